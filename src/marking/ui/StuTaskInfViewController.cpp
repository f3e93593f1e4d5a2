#include "marking/ui/StuTaskInfViewController.h"

#include "core/CommonTools.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "core/ui/Common.h"
#include "core/ui/ZoomImageView.h"
#include "marking/AnswerFiling.h"
#include "marking/ConversationMedia.h"
#include "marking/MarkingFiles.h"
#include "marking/Recoder.h"
#include "marking/ui/ChartTableViewCell.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/RecoderShowView.h"
#include "platform/AppSettings.h"
#include "platform/AudioRecorder.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "session/ModifyMode.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

Q_LOGGING_CATEGORY(lcMarking, "tc.marking.screen")

namespace {

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

QString childTable(const QString &asmId)
{
    return AnswerFiling::childTableName(asmId);
}

// A picture from a file, decoded under the allocation limit.
QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAllocationLimit(ConversationMedia::allocationLimitMb);
    return reader.read();
}

// Picture comments are decoded, encoded and written here, one after the
// other, for every marking screen: a write goes on when its screen is gone.
WorkQueue &pictureQueue()
{
    static WorkQueue queue(1);
    return queue;
}

} // namespace

// One voice comment on its way from the press to its filing: its number and
// target are fixed when the recording starts. Once the recording is stopped
// it lives on its own until the recorder has written the MP3 (or failed),
// so the comment is filed to its child even when the screen is gone or the
// next child is open by then.
class VoiceCommentFiler : public RecoderDelegate
{
public:
    VoiceCommentFiler(StuTaskInfViewController *screen, const CommentTarget &target, int number)
        : m_screen(screen), m_target(target), m_number(number)
    {}
    int number() const { return m_number; }

    void recoderTimeOut() override
    {
        if (m_screen)
            m_screen->recoderTimeOut();
    }
    void SaveFileDone() override
    {
        Dispatch::onMain([this] { done(true); });
    }
    void SaveFileFailed() override
    {
        Dispatch::onMain([this] { done(false); });
    }

private:
    void done(bool ok)
    {
        if (ok) {
            const ChartMessage entry = MarkingConversation::teacherEntry(
                entryContext(), ChartMessage::Voice,
                MarkingFiles::teacherFileName(m_target.questionId, m_number, u"cmaud"_qs), m_number, nowSeconds());
            ok = TeacherComments::store(m_target, entry);
        }
        if (m_screen) {
            m_screen->voiceFiled(m_number, ok);
        } else {
            RecoderShowView::shareRecoderView()->hide();
            if (!ok)
                ProgressHUD::showErrorWithStatus(QStringLiteral("保存失败"));
        }
        delete this;
    }
    MarkingConversation::Context entryContext() const
    {
        MarkingConversation::Context c;
        c.assignmentId = m_target.assignmentId();
        c.questionId = m_target.questionId;
        c.classId = m_target.classId;
        c.stuId = m_target.stuId();
        c.teacherName = Helper::shared().userName;
        c.teacherPortrait = Helper::shared().portraitUrl;
        return c;
    }

    QPointer<StuTaskInfViewController> m_screen;
    const CommentTarget m_target;
    const int m_number;
};

StuTaskInfViewController::StuTaskInfViewController(QWidget *parent) : BaseViewController(parent)
{}

StuTaskInfViewController::~StuTaskInfViewController()
{
    // A recording still running is thrown away with its recorder; one being
    // encoded is filed by its filer.
    m_recoder.reset();
    if (m_recording)
        delete m_voiceFiler;
}

void StuTaskInfViewController::setDelegate(TaskInfDelegate *delegate, const QSharedPointer<AsmMode> &tMode,
                                           const QSharedPointer<StuAsmMode> &sMode)
{
    m_delegate.set(delegate);
    m_tMode = tMode;
    m_sMode = sMode;
}

CommentTarget StuTaskInfViewController::target() const
{
    CommentTarget t;
    t.tMode = m_tMode;
    t.sMode = m_sMode;
    t.classId = m_classId.isNull() ? ModifyMode::shared().selectedClassId : m_classId;
    t.questionId = m_questionId;
    return t;
}

QString StuTaskInfViewController::childFolder() const
{
    return target().childFolder();
}

QString StuTaskInfViewController::markingFolder() const
{
    return target().markingFolder();
}

QString StuTaskInfViewController::itemTable() const
{
    // A child filed without a table name of its own reads the table that the
    // first comment would make.
    const QString table = m_sMode->AnsItemTableName;
    return table.isEmpty() ? AnswerFiling::itemTableName(m_tMode->assignmentId, m_sMode->stuId) : table;
}

bool StuTaskInfViewController::canEdit() const
{
    return CommonTools::intValue(m_sMode->statusId) < 8;
}

MarkingConversation::Context StuTaskInfViewController::context() const
{
    MarkingConversation::Context c;
    c.assignmentId = m_tMode->assignmentId;
    c.questionId = m_questionId;
    c.classId = target().classId;
    c.stuId = m_sMode->stuId;
    c.stuName = m_sMode->stuName;
    c.stuPortrait = m_sMode->portraitUrl;
    c.teacherName = Helper::shared().userName;
    c.teacherPortrait = Helper::shared().portraitUrl;
    c.statusId = m_sMode->statusId;
    c.beginSubmitTime = m_sMode->beginSubmitTime;
    c.beginSendbackTime = m_sMode->beginSendbackTime;
    return c;
}

void StuTaskInfViewController::viewDidLoad()
{
    // The screen works on its own child of its own class from now on,
    // whichever child or class is selected later.
    m_classId = ModifyMode::shared().selectedClassId;
    if (m_classId.isNull())
        m_classId = QLatin1String("");
    // The view rides on the keyboard for as long as the screen exists, also
    // while another screen covers it: a keyboard that goes down meanwhile
    // (a picker took the keys) leaves it back in its place.
    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this,
            [this](const QRect &frame, int) { move(x(), -frame.height()); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int) { move(x(), 0); });

    QPushButton *next = Common::GetButtonWithName(QStringLiteral("下一个"), Qt::white);
    next->setObjectName(QStringLiteral("nextButton"));
    connect(next, &QPushButton::clicked, this, &StuTaskInfViewController::NextStu);
    navigationItem()->setRightBarButton(next);
    Common::SetBackButton(this, &StuTaskInfViewController::BackToPre);

    readJsonFile();

    const int W = AppSettings::instance().effectiveSize().width();
    m_header = new MarkingHeaderView(W);
    m_header->SetTask(*m_tMode);
    // The attachment box is the hub's: its rows open the attachments over this screen.
    m_header->setResourceViewSource([this](int width) -> QWidget * {
        TaskInfDelegate *hub = m_delegate.get();
        return hub ? hub->GetResourceView(this, width) : nullptr;
    });
    connect(m_header, &MarkingHeaderView::flowerTapped, this, &StuTaskInfViewController::setScore);
    connect(m_header, &MarkingHeaderView::heightChanged, this, [this] {
        if (m_table)
            m_table->reloadData();
    });

    m_table = new TableView(this);
    m_table->setObjectName(QStringLiteral("ChatTableView"));
    m_table->setStyleSheet(QStringLiteral("TableView { background: rgb(238, 238, 238); border: none; }"));
    m_table->viewport()->setAutoFillBackground(true);
    QPalette palette = m_table->viewport()->palette();
    palette.setColor(QPalette::Window, QColor(238, 238, 238));
    m_table->viewport()->setPalette(palette);
    m_table->setDataSource(this);
    // A tap on the conversation or its header, or starting to scroll it,
    // ends the typing; the tap still reaches the picture, voice or video
    // under the finger. The table takes no focus on the press: the input
    // would stop editing, and the screen come down, before the release.
    m_table->setFocusPolicy(Qt::NoFocus);
    new KeyboardTapDismiss(
        m_table,
        [this] {
            if (m_bar)
                m_bar->textkeyBordHide();
        },
        KeyboardTapDismiss::Gestures::TapsAndScrolls);

    // A voice length read on a worker lays the conversation out again, from
    // the event loop.
    connect(&ConversationMedia::shared(), &ConversationMedia::voiceSecondsKnown, this, [this] {
        if (m_table)
            m_table->reloadData();
    });

    InitData();
    layoutViews();
}

void StuTaskInfViewController::readJsonFile()
{
    QFile file(StringHelper::getAssignmentJsonPath(m_tMode->assignmentId));
    m_jsonDic = file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    const QJsonValue id =
        m_jsonDic.value(QStringLiteral("questionList")).toArray().at(0).toObject().value(QStringLiteral("questionId"));
    m_questionId = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

void StuTaskInfViewController::InitData()
{
    readJsonFile();
    restoreMissingAnswerLists();
    getCurrentAnswer();
}

void StuTaskInfViewController::restoreMissingAnswerLists()
{
    // A child whose lists were filed but never saved (the app ended in
    // between) gets them back from its package and its teacher rows, so that
    // its comments are uploaded with it.
    ModifyMode &modify = ModifyMode::shared();
    const QString stuId = m_sMode->stuId;
    if (stuId.isEmpty() || modify.dataCountDic.contains(stuId))
        return;
    const QList<DataBase::Row> rows = DataBase::sharedDataBase().selectAllItemInTable(itemTable(), AnswerItemMode());
    QList<AnswerItemMode> modes;
    for (const DataBase::Row &row : rows) {
        AnswerItemMode mode;
        for (auto it = row.begin(); it != row.end(); ++it)
            mode.setValue(it.key(), it.value());
        modes.append(mode);
    }
    const AnswerItems::Lists lists =
        MarkingConversation::rebuildLists(AnswerFiling::readAnswerJson(childFolder(), m_tMode->assignmentId), modes);
    if (lists.isEmpty())
        return;
    modify.dataCountDic.insert(stuId, lists);
    modify.updateStuAnswer(m_tMode->assignmentId);
}

void StuTaskInfViewController::getCurrentAnswer()
{
    const QList<DataBase::Row> rows = DataBase::sharedDataBase().selectAllItemInTable(itemTable(), AnswerItemMode());
    const MarkingConversation::Built built = MarkingConversation::build(rows, context());
    m_rows = built.rows;
    m_messages = built.messages;
    m_currentAnswerItem = built.nextNumber;
    // Numbers handed to pictures still being written stay taken.
    for (int pending : std::as_const(m_pendingNumbers))
        m_currentAnswerItem = std::max(m_currentAnswerItem, pending + 1);
    if (m_table)
        m_table->reloadData();
}

void StuTaskInfViewController::layoutViews()
{
    if (!m_table)
        return;
    m_table->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    if (m_bar)
        m_bar->setGeometry(0, height() - barHeight, width(), barHeight);
}

void StuTaskInfViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutViews();
}

void StuTaskInfViewController::viewWillAppear(bool)
{
    keyBordViewWithMode();
    GetBaseScore();
    navigationItem()->setTitle(m_sMode->stuName);
}

void StuTaskInfViewController::keyBordViewWithMode()
{
    if (m_bar)
        m_bar->deleteLater();
    m_bar = new KeyBordVIew(QRect(0, height() - barHeight, width(), barHeight), canEdit(), this);
    m_bar->setDelegate(this);
    m_bar->show();
}

void StuTaskInfViewController::GetBaseScore()
{
    const int s = MarkingConversation::openingScore(m_sMode->score);
    m_header->showScore(s, canEdit());
    m_taskScore = s;
    m_sMode->score = QString::number(s);
}

void StuTaskInfViewController::setScore(int tag)
{
    if (!canEdit())
        return; // sent back: the flowers stay as given
    m_header->showScore(tag + 1, canEdit());
    m_taskScore = tag + 1;
    // Kept at once, as every comment is, so a run cut off keeps her flowers.
    storeMarking();
}

void StuTaskInfViewController::viewWillDisappear(bool)
{
    stopVoice();
    storeMarking();
}

void StuTaskInfViewController::storeMarking()
{
    if (!canEdit())
        return;
    StuAsmMode marked = *m_sMode;
    marked.score = QString::number(m_taskScore);
    marked.statusId = QStringLiteral("7");
    DataBase::Batch batch;
    batch.update(marked, childTable(m_tMode->assignmentId), QStringLiteral("stuId"), marked.stuId);
    if (!DataBase::sharedDataBase().runBatch(batch).ok) {
        // The record is the hub's: it keeps its state, so the child is not
        // shown marked (nor offered for upload) while her row says otherwise.
        qCWarning(lcMarking) << "score and state of" << m_sMode->stuId.text() << "not stored";
        saveFailed();
        return;
    }
    m_sMode->score = marked.score;
    m_sMode->statusId = marked.statusId;
}

void StuTaskInfViewController::NextStu()
{
    if (TaskInfDelegate *d = m_delegate.get())
        d->NextStuTaskView();
}

void StuTaskInfViewController::BackToPre()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // Back to the task hub: the screen under the first marking screen, so
    // that every marking screen stacked by "下一个" closes at once.
    const QList<BaseViewController *> stack = nav->viewControllers();
    for (qsizetype i = 1; i < stack.size(); ++i) {
        if (qobject_cast<StuTaskInfViewController *>(stack.at(i))) {
            nav->popToViewController(stack.at(i - 1), true);
            return;
        }
    }
    nav->popViewController(true);
}

// ---- Table

int StuTaskInfViewController::numberOfRows(TableView *)
{
    return int(m_messages.size()) + 1; // the header first
}

QString StuTaskInfViewController::keyForRow(TableView *, int row)
{
    if (row == 0)
        return QStringLiteral("header");
    const int section = row - 1;
    if (section >= m_messages.size())
        return {};
    const ChartMessage &entry = m_messages.at(section);
    // The first time row is the hand-in's, a later one the sending back's.
    if (entry.showTime)
        return section == 0 ? QStringLiteral("time:handedIn") : QStringLiteral("time:sentBack");
    return (entry.isTeacher() ? QStringLiteral("teacher:") : QStringLiteral("child:")) +
           QString::number(entry.resourceIndex) + QLatin1Char(':') + entry.content;
}

int StuTaskInfViewController::heightForRow(TableView *, int row)
{
    if (row == 0)
        return m_header->headerHeight();
    if (row - 1 >= m_messages.size())
        return 0;
    return qCeil(std::max(ChartTableViewCell::GetHeight(m_messages.at(row - 1)), 30.0f));
}

TableViewCell *StuTaskInfViewController::cellForRow(TableView *tableView, int row)
{
    if (row == 0)
        return m_header;
    const int section = row - 1;
    const QString identifier = QStringLiteral("cell%1").arg(section);
    auto *cell = static_cast<ChartTableViewCell *>(tableView->dequeueReusableCell(identifier));
    const bool pad = AppSettings::instance().isPad();
    if (!cell)
        cell = pad ? ChartTableViewCell::initForPadWithStyle(1, identifier, this)
                   : new ChartTableViewCell(1, identifier, this);
    if (section < m_messages.size()) {
        if (pad)
            cell->SetMVForPadWith(m_messages.at(section), section);
        else
            cell->SetMVWith(m_messages.at(section), section);
    }
    return cell;
}

void StuTaskInfViewController::ChartTableViewToLastItem()
{
    if (m_messages.size() < 2 || !m_table)
        return;
    m_table->setContentOffset(std::max(0, m_table->contentHeight() - m_table->viewport()->height()));
}

// ---- Comments

int StuTaskInfViewController::takeNumber()
{
    return m_currentAnswerItem++;
}

void StuTaskInfViewController::textFiledReturn(KeyBordVIew *bar, QLineEdit *textField)
{
    Q_UNUSED(bar)
    textField->clearFocus();
    Keyboard::shared().endEditing();
    const QString text = textField->text();
    const QString refusal = MarkingConversation::textRefusal(text);
    if (!refusal.isEmpty()) {
        ProgressHUD::showErrorWithStatus(refusal);
        return;
    }
    const ChartMessage entry =
        MarkingConversation::teacherEntry(context(), ChartMessage::Text, text, takeNumber(), nowSeconds());
    textField->clear();
    if (!SaveMessageDB(entry)) {
        saveFailed();
        // A comment that did not reach the conversation stays in the field.
        const bool shown = std::any_of(m_messages.cbegin(), m_messages.cend(), [&entry](const ChartMessage &m) {
            return m.isTeacher() && m.resourceIndex == entry.resourceIndex && m.content == entry.content;
        });
        if (!shown)
            textField->setText(text);
    }
    ChartTableViewToLastItem();
}

// The conversation ends the typing on a tap whenever there is typing to end.
void StuTaskInfViewController::textFiledBegin(KeyBordVIew *, QLineEdit *)
{}

bool StuTaskInfViewController::SaveMessageDB(const ChartMessage &entry)
{
    const bool saved = TeacherComments::store(target(), entry);
    getCurrentAnswer();
    return saved;
}

void StuTaskInfViewController::saveFailed()
{
    ProgressHUD::showErrorWithStatus(QStringLiteral("保存失败"));
}

void StuTaskInfViewController::beginRecord()
{
    stopVoice();
    if (m_recording || (m_recoder && m_recoder->recorder() && m_recoder->recorder()->isRecording()))
        return;
    m_recording = true;
    m_fileName = QStringLiteral("%1.wmv").arg(QDateTime::currentMSecsSinceEpoch());
    // The number is the recording's own from the press on: a second
    // recording begun while this one is still encoded takes the next one.
    const int number = takeNumber();
    m_pendingNumbers.insert(number);
    m_voiceFiler = new VoiceCommentFiler(this, target(), number);
    m_recoder = std::make_unique<Recoder>(RecoderShowView::shareRecoderView());
    m_recoder->setDelegate(m_voiceFiler);
    const QString folder = MarkingFiles::questionFolder(markingFolder(), m_questionId);
    QDir().mkpath(folder);
    QDir().mkpath(Recoder::recordingFolder());
    m_recoder->setRecoder(QDir(Recoder::recordingFolder()).filePath(m_fileName),
                          folder + QStringLiteral("/%1.cmaud").arg(number));
    m_recoder->startRecord();
}

void StuTaskInfViewController::dropRecording()
{
    if (m_voiceFiler) {
        m_pendingNumbers.remove(m_voiceFiler->number());
        delete m_voiceFiler;
        m_voiceFiler = nullptr;
    }
    getCurrentAnswer();
}

void StuTaskInfViewController::voiceFiled(int number, bool ok)
{
    m_pendingNumbers.remove(number);
    if (m_recoder && !m_recording)
        m_recoder->hideview();
    if (!ok)
        saveFailed();
    showFiledComment(ok);
}

void StuTaskInfViewController::showFiledComment(bool filed)
{
    // A comment written in the background comes in by itself: the
    // conversation keeps its places under her finger, and shows it (down at
    // the newest) once she has let go. Items that came to lie where others
    // were take no tap until she has seen them.
    const QPointer<StuTaskInfViewController> self(this);
    m_table->whenStill(this, [self, filed] {
        if (!self || !self->m_table)
            return;
        const RowPlaces before = self->m_table->rowPlaces();
        self->getCurrentAnswer();
        if (filed)
            self->ChartTableViewToLastItem();
        RowPlacesCheck::report(self->m_table, before, self->m_table->rowPlaces());
    });
}

void StuTaskInfViewController::finishRecord()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (!m_recoder)
        return;
    AudioRecorder *recorder = m_recoder->recorder();
    if (!recorder || recorder->currentTime() < shortestRecording || !m_recoder->isEncoding()) {
        m_recoder->touchOut();
        dropRecording();
    } else {
        m_recoder->stopRecord();
        m_voiceFiler = nullptr; // files the comment, or reports the failure
    }
}

void StuTaskInfViewController::recoderTimeOut()
{
    if (m_recording)
        finishRecord();
}

void StuTaskInfViewController::cancleRecord()
{
    if (m_recoder)
        m_recoder->cancleRecord();
}

void StuTaskInfViewController::ReRecord()
{
    if (m_recoder)
        m_recoder->reRecorde();
}

void StuTaskInfViewController::touchOut()
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_recoder)
        m_recoder->touchOut();
    dropRecording();
}

// Each recording reports to its own filer; these stay for the interface.
void StuTaskInfViewController::SaveFileDone()
{}

void StuTaskInfViewController::SaveFileFailed()
{}

void StuTaskInfViewController::addBtnClick()
{
    stopVoice();
    // The tap that opens the picker ends the typing for good: the picker
    // has no input to hand the keys back to when it goes.
    if (m_bar)
        m_bar->textkeyBordHide();
    auto *picker = new PhotoPickerController;
    picker->setDelegate(this);
    picker->setShowsCancelButton(true);
    picker->setAllowsMultipleSelection(true);
    picker->setMinimumNumberOfSelection(1);
    picker->setMaximumNumberOfSelection(5);
    presentViewController(picker, true);
}

void StuTaskInfViewController::imagePickerControllerDidCancel(PhotoPickerController *picker)
{
    picker->dismissViewController(true);
}

void StuTaskInfViewController::imagePickerControllerDidSelectAssets(PhotoPickerController *, const QList<Asset> &assets,
                                                                    bool)
{
    const CommentTarget target = this->target();
    const QString folder = target.markingFolder();
    const QSize screen = AppSettings::instance().effectiveSize();
    const QPointer<StuTaskInfViewController> self(this);
    for (const Asset &asset : assets) {
        if (!asset.isValid())
            continue;
        const int number = takeNumber();
        m_pendingNumbers.insert(number);
        const ChartMessage entry = MarkingConversation::teacherEntry(
            context(), ChartMessage::Picture, MarkingFiles::teacherFileName(m_questionId, number, u"cmimg"_qs), number,
            nowSeconds());
        const QString path = MarkingFiles::resolve(folder, entry.content);
        const QString source = asset.path();
        // Decoding, PNG encoding and the write run on the worker, one picture
        // after the other; each is filed on the main thread once written.
        // The result is filed to this child whether or not the screen is still
        // there by then.
        pictureQueue().async([self, target, entry, path, source, screen, number] {
            QImage image = readPicture(source);
            if (!image.isNull() && (image.width() > screen.width() || image.height() > screen.height()))
                image = image.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const bool ok = !image.isNull() && !path.isEmpty() && image.save(&buffer, "PNG") &&
                            MarkingFiles::writeAtomically(path, png);
            Dispatch::onMain([self, target, entry, written = ok, number] {
                const bool ok = written && TeacherComments::store(target, entry);
                if (!self) {
                    if (!ok)
                        ProgressHUD::showErrorWithStatus(QStringLiteral("保存失败"));
                    return;
                }
                self->m_pendingNumbers.remove(number);
                if (!ok)
                    self->saveFailed();
                self->showFiledComment(ok);
            });
        });
    }
}

void StuTaskInfViewController::waitForFileWrites()
{
    pictureQueue().waitForDone();
}

// ---- Deleting

void StuTaskInfViewController::LongPress(ChartTableViewCell *cell)
{
    const ChartMessage &entry = cell->GetMessage();
    if (entry.showTime)
        return;
    if (!entry.isTeacher()) {
        ProgressHUD::showErrorWithStatus(QStringLiteral("学生提交信息无权编辑"));
        return;
    }
    const auto row = ModifyMode::shared().exitInDB(m_sMode, m_tMode->assignmentId);
    if (row && CommonTools::intValue(m_sMode->statusId) > 7) {
        ProgressHUD::showErrorWithStatus(QStringLiteral("提交不可以编辑"));
        return;
    }
    auto *sheet =
        new ActionSheet(QStringLiteral("您要删除该条信息？"), this, QStringLiteral("Cancel"), QStringLiteral("删除"));
    sheet->setTag(cell->ContentBtn()->property("tag").toInt());
    sheet->showInView(this);
}

void StuTaskInfViewController::actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex)
{
    const int index = sheet->tag();
    if (buttonIndex == 0 && index >= 0 && index < m_messages.size() && m_messages.at(index).isTeacher() &&
        !m_messages.at(index).showTime) {
        const ChartMessage entry = m_messages.at(index);
        // The row goes first: while it cannot be removed (a full disk), the
        // comment stays whole, its file included.
        bool removed = MarkingConversation::deleteTeacherRow(DataBase::sharedDataBase(), itemTable(), entry.content,
                                                             entry.resourceIndex);
        if (removed) {
            if (entry.contentType == ChartMessage::Voice || entry.contentType == ChartMessage::Picture)
                MarkingFiles::removeTeacherFile(markingFolder(), entry.content);
            ModifyMode &modify = ModifyMode::shared();
            auto lists = modify.dataCountDic.find(m_sMode->stuId);
            if (lists != modify.dataCountDic.end() &&
                MarkingConversation::removeItem(*lists, entry.content, entry.resourceIndex))
                removed = modify.updateStuAnswer(m_tMode->assignmentId);
        }
        if (!removed)
            ProgressHUD::showErrorWithStatus(QStringLiteral("删除失败"));
    }
    Dispatch::onMain([this] { getCurrentAnswer(); }, this);
}

// ---- Playback

void StuTaskInfViewController::ItemContentCheck(ChartTableViewCell *cell, int tag)
{
    if (tag < 0 || tag >= m_messages.size())
        return;
    const ChartMessage &entry = m_messages.at(tag);
    switch (entry.contentType) {
    case ChartMessage::Picture:
        showDownLoadPic(MarkingFiles::findItemFile(childFolder(), markingFolder(), entry.content));
        break;
    case ChartMessage::Video: {
        const QString path = MarkingFiles::findItemFile(childFolder(), markingFolder(), entry.content);
        if (path.isEmpty())
            return;
        const QString copy = MarkingFiles::playableCopyPath(path);
        playVideo(QFileInfo::exists(copy) ? copy : path);
        break;
    }
    case ChartMessage::Voice:
        playVoice(cell, MarkingFiles::findVoiceFile(childFolder(), markingFolder(), entry.content, m_questionId,
                                                    entry.resourceIndex));
        break;
    default:
        break;
    }
}

void StuTaskInfViewController::showDownLoadPic(const QString &path)
{
    if (!m_scanIV) {
        m_scanIV = new ScanImageView(QRect(0, height(), width(), height()), this, this);
        m_scanIV->setObjectName(QStringLiteral("scanIV"));
    }
    m_scanIV->imageV()->setImage(path.isEmpty() ? QImage() : readPicture(path));
    // Over the whole screen, the input bar included, and the keys with it.
    m_scanIV->showOver(this, ScanImageView::Bar::Hidden);
}

void StuTaskInfViewController::RemoveView()
{
    // The viewer has slid away and put the screen back as it was.
}

void StuTaskInfViewController::playVideo(const QString &path)
{
    if (presentedViewController())
        return;
    auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
    connect(player, &MoviePlayerViewController::playbackFinished, this, [this] {
        if (presentedViewController())
            dismissViewController(true);
    });
    presentViewController(player, true);
}

bool StuTaskInfViewController::isPlayingVoice() const
{
    return m_audioPlayer && m_audioPlayer->playbackState() == QMediaPlayer::PlayingState;
}

void StuTaskInfViewController::playVoice(ChartTableViewCell *cell, const QString &path)
{
    stopVoice();
    m_currentPlayAudioCell = cell;
    cell->startAudioPlayAnimation(cell->GetMessage().messageType);
    if (path.isEmpty() || QMediaDevices::audioOutputs().isEmpty())
        return; // nothing to play, or nowhere to play it: nothing sounds
    if (!m_audioPlayer) {
        m_audioPlayer = new QMediaPlayer(this);
        m_audioOutput = new QAudioOutput(this);
        m_audioOutput->setVolume(1.0f);
        m_audioPlayer->setAudioOutput(m_audioOutput);
        connect(m_audioPlayer, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
                if (m_currentPlayAudioCell)
                    m_currentPlayAudioCell->stopAudioPlayAnimation();
            }
        });
    }
    m_audioPlayer->setSource(QUrl::fromLocalFile(path));
    m_audioPlayer->play();
}

void StuTaskInfViewController::stopVoice()
{
    if (m_audioPlayer)
        m_audioPlayer->stop();
    if (m_currentPlayAudioCell)
        m_currentPlayAudioCell->stopAudioPlayAnimation();
    m_currentPlayAudioCell = nullptr;
}
