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
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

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

} // namespace

StuTaskInfViewController::StuTaskInfViewController(QWidget *parent) : BaseViewController(parent), m_fileQueue(1)
{}

StuTaskInfViewController::~StuTaskInfViewController()
{
    m_fileQueue.waitForDone();
}

void StuTaskInfViewController::setDelegate(TaskInfDelegate *delegate, const QSharedPointer<AsmMode> &tMode,
                                           const QSharedPointer<StuAsmMode> &sMode)
{
    m_delegate.set(delegate);
    m_tMode = tMode;
    m_sMode = sMode;
}

QString StuTaskInfViewController::childFolder() const
{
    return StringHelper::getStuAsmDictrity(m_tMode->assignmentId, ModifyMode::shared().selectedStuId,
                                           ModifyMode::shared().selectedClassId);
}

QString StuTaskInfViewController::markingFolder() const
{
    return StringHelper::getSaveZipFile(m_tMode->assignmentId, ModifyMode::shared().selectedStuId,
                                        ModifyMode::shared().selectedClassId);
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
    c.classId = ModifyMode::shared().selectedClassId;
    c.stuId = ModifyMode::shared().selectedStuId;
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
    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this, [this](const QRect &frame, int) {
        if (isOnScreen())
            move(x(), -frame.height());
    });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int) {
        if (isOnScreen())
            move(x(), 0);
    });

    QPushButton *next = Common::GetButtonWithName(QStringLiteral("下一个"), Qt::white);
    next->setObjectName(QStringLiteral("nextButton"));
    connect(next, &QPushButton::clicked, this, &StuTaskInfViewController::NextStu);
    navigationItem()->setRightBarButton(next);
    QPushButton *back = Common::GetButtonWithPic(QStringLiteral("NavBtn_back.png"));
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, &StuTaskInfViewController::BackToPre);
    navigationItem()->setLeftBarButton(back);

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
    m_table->viewport()->installEventFilter(this);
    m_table->setDataSource(this);
    connect(m_table, &TableView::scrolled, this, [] {
        // Starting to drag the conversation ends any typing.
        if (Keyboard::shared().isVisible())
            Keyboard::shared().endEditing();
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
    m_tapToHide = false;
}

void StuTaskInfViewController::GetBaseScore()
{
    int s = CommonTools::intValue(m_sMode->score);
    if (s == 0)
        s = 4;
    m_header->showScore(s, canEdit());
    m_taskScore = s;
    m_sMode->score = QString::number(s);
}

void StuTaskInfViewController::setScore(int tag)
{
    m_header->showScore(tag + 1, canEdit());
    m_taskScore = tag + 1;
}

void StuTaskInfViewController::viewWillDisappear(bool)
{
    stopVoice();
    if (!canEdit())
        return;
    m_sMode->score = QString::number(m_taskScore);
    m_sMode->statusId = QStringLiteral("7");
    DataBase::sharedDataBase().updateWithObject(*m_sMode, childTable(m_tMode->assignmentId), QStringLiteral("stuId"),
                                                m_sMode->stuId);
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

bool StuTaskInfViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_tapToHide && m_table && watched == m_table->viewport() && event->type() == QEvent::MouseButtonPress) {
        if (m_bar)
            m_bar->textkeyBordHide();
    }
    return BaseViewController::eventFilter(watched, event);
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
    SaveMessageDB(entry);
    ChartTableViewToLastItem();
}

void StuTaskInfViewController::textFiledBegin(KeyBordVIew *, QLineEdit *)
{
    m_tapToHide = true;
}

void StuTaskInfViewController::SaveMessageDB(const ChartMessage &entry)
{
    ModifyMode &modify = ModifyMode::shared();
    const QString asmId = m_tMode->assignmentId;
    const AnswerItems::Item item = MarkingConversation::itemDictionary(entry, m_questionId);
    auto lists = modify.dataCountDic.find(modify.selectedStuId);
    if (lists != modify.dataCountDic.end() && MarkingConversation::appendItem(*lists, item))
        modify.updateStuAnswer(asmId);

    DataBase &db = DataBase::sharedDataBase();
    const AnswerItemMode row = MarkingConversation::modeForDic(item, m_questionId);
    const QString table = MarkingConversation::storeRow(db, m_sMode->AnsItemTableName, asmId, m_sMode->stuId, row);
    if (!table.isEmpty() && table != m_sMode->AnsItemTableName.text()) {
        m_sMode->AnsItemTableName = table;
        // The row is found again after a restart even if the screen is never
        // left: the children table learns the name at once.
        StuAsmMode nameOnly;
        nameOnly.AnsItemTableName = table;
        db.updateWithObject(nameOnly, childTable(asmId), QStringLiteral("stuId"), m_sMode->stuId);
    }
    getCurrentAnswer();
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
    m_recoder = std::make_unique<Recoder>(RecoderShowView::shareRecoderView());
    m_recoder->setDelegate(this);
    const QString folder = MarkingFiles::questionFolder(markingFolder(), m_questionId);
    QDir().mkpath(folder);
    QDir().mkpath(Recoder::recordingFolder());
    m_recordingNumber = m_currentAnswerItem;
    m_recoder->setRecoder(QDir(Recoder::recordingFolder()).filePath(m_fileName),
                          folder + QStringLiteral("/%1.cmaud").arg(m_recordingNumber));
    m_recoder->startRecord();
}

void StuTaskInfViewController::finishRecord()
{
    m_recording = false;
    if (!m_recoder)
        return;
    AudioRecorder *recorder = m_recoder->recorder();
    if (!recorder || recorder->currentTime() < shortestRecording)
        m_recoder->touchOut();
    else
        m_recoder->stopRecord();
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
    m_recording = false;
    if (m_recoder)
        m_recoder->touchOut();
}

void StuTaskInfViewController::SaveFileDone()
{
    Dispatch::onMain(
        [this] {
            const int number = m_recordingNumber;
            m_currentAnswerItem = std::max(m_currentAnswerItem, number + 1);
            const ChartMessage entry = MarkingConversation::teacherEntry(
                context(), ChartMessage::Voice, MarkingFiles::teacherFileName(m_questionId, number, u"cmaud"_qs),
                number, nowSeconds());
            SaveMessageDB(entry);
            if (m_recoder)
                m_recoder->hideview();
            ChartTableViewToLastItem();
        },
        this);
}

void StuTaskInfViewController::SaveFileFailed()
{
    Dispatch::onMain(
        [this] {
            if (m_recoder)
                m_recoder->hideview();
            saveFailed();
        },
        this);
}

void StuTaskInfViewController::addBtnClick()
{
    stopVoice();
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
    const QString folder = markingFolder();
    const QSize screen = AppSettings::instance().effectiveSize();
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
        m_fileQueue.async([this, entry, path, source, screen, number] {
            QImage image = readPicture(source);
            if (!image.isNull() && (image.width() > screen.width() || image.height() > screen.height()))
                image = image.scaled(screen, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const bool ok = !image.isNull() && !path.isEmpty() && image.save(&buffer, "PNG") &&
                            MarkingFiles::writeAtomically(path, png);
            Dispatch::onMain(
                [this, entry, ok, number] {
                    m_pendingNumbers.remove(number);
                    if (!ok) {
                        saveFailed();
                        return;
                    }
                    SaveMessageDB(entry);
                    ChartTableViewToLastItem();
                },
                this);
        });
    }
}

void StuTaskInfViewController::waitForFileWrites()
{
    m_fileQueue.waitForDone();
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
        if (entry.contentType == ChartMessage::Voice || entry.contentType == ChartMessage::Picture)
            MarkingFiles::removeTeacherFile(markingFolder(), entry.content);
        MarkingConversation::deleteTeacherRow(DataBase::sharedDataBase(), itemTable(), entry.content,
                                              entry.resourceIndex);
        ModifyMode &modify = ModifyMode::shared();
        auto lists = modify.dataCountDic.find(modify.selectedStuId);
        if (lists != modify.dataCountDic.end() &&
            MarkingConversation::removeItem(*lists, entry.content, entry.resourceIndex))
            modify.updateStuAnswer(m_tMode->assignmentId);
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
        m_scanIV = new ScanImageView(rect(), this, this);
        m_scanIV->setObjectName(QStringLiteral("scanIV"));
    }
    m_scanIV->setGeometry(rect());
    m_scanIV->imageV()->setImage(path.isEmpty() ? QImage() : readPicture(path));
    m_scanIV->show();
    m_scanIV->raise();
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(true, true);
}

void StuTaskInfViewController::RemoveView()
{
    if (m_scanIV)
        m_scanIV->hide();
    if (NavigationController *nav = navigationController())
        nav->setNavigationBarHidden(false, true);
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
