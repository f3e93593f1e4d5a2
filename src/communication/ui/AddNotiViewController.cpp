/*
 * Runs the "发布新通知" screen. viewDidLoad builds the class row and its sideways strip of class names,
 * the title field, the body editor with its placeholder and the picture strip, then lays them out
 * and fills the class list from the shared modify state. While the body is being edited,
 * keepBodyVisible lifts the whole view so the caret stays above the keyboard. m_restPos and
 * m_moved record that lift, so resizes skip layout and the end of editing puts the view back.
 * Publishing checks the title and body, packs the contents asynchronously, and CommitMessage
 * uploads the zip and handles the reply; sendEnded gives input back and, when a retry is allowed,
 * re-enables "发布".
 */
#include "communication/ui/AddNotiViewController.h"

#include "communication/ui/ComposerImages.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/PictureStrip.h"
#include "core/Reply.h"
#include "core/StringHelper.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/Lifetime.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/CaretLift.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/SidewaysScroll.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QValidator>

namespace {
Q_LOGGING_CATEGORY(lcNotice, "tc.communication.notice")

constexpr int kKeyboardRoom = 302; // the keyboard with its bar, as the layout counts it

// Refuses any edit after which the title would be longer than 128 UTF-16 units.
class TitleLengthValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // Invalid rejects the whole edit, so typing or pasting that would pass 128 units leaves
        // the previous text untouched instead of cutting the paste short.
        return input.size() <= AddNotiViewController::kMaxTitle ? Acceptable : Invalid;
    }
};

QString joinIds(const ClassModelList &classes)
{
    // The class ids are joined with commas in list order; an empty list gives an empty string.
    QStringList ids;
    for (const auto &model : classes)
        ids << model->classId.text();
    return ids.join(QLatin1Char(','));
}

QFont timesNewRoman()
{
    QFont font(QStringLiteral("Times New Roman"));
    // This one 18-pixel font is shared by the title, the body and the body's placeholder.
    font.setPixelSize(18);
    return font;
}

} // namespace

AddNotiViewController::AddNotiViewController(QWidget *parent) : BaseViewController(parent)
{}

AddNotiViewController::~AddNotiViewController() = default;

void AddNotiViewController::viewDidLoad()
{
    ComposerImages::registerImages();
    // A tap anywhere, on the type buttons and the picture strip too, closes
    // the keyboard; the tap still reaches what lies under it.
    new KeyboardTapDismiss(this, [this] { HideKeyBoard(); });
    navigationItem()->setTitle(QStringLiteral("发布新通知"));
    m_release = Common::GetButtonWithName(QStringLiteral("发布"), QColor(255, 240, 151));
    m_release->setObjectName(QStringLiteral("FaBuBtn"));
    connect(m_release, &QPushButton::clicked, this, &AddNotiViewController::ReleaseNoti);
    navigationItem()->setRightBarButton(m_release);
    Common::SetBackButton(this, &AddNotiViewController::BackToPre);

    paintBackground(this);

    // Today's staging folder starts empty.
    const QDate today = QDate::currentDate();
    m_todayFileName = UploadPackage::dayName(today);
    m_todayFilePath = UploadPackage::noticeFolder(today);
    UploadPackage::removeFolder(StringHelper::getUserPath(), m_todayFilePath);

    // A one-row table serves as the tappable "班级" row. Selection, editing, focus and scrolling are
    // switched off, so a tap only emits cellClicked.
    m_classTable = new QTableWidget(1, 1, this);
    m_classTable->setObjectName(QStringLiteral("ClassTableview"));
    m_classTable->horizontalHeader()->hide();
    m_classTable->verticalHeader()->hide();
    m_classTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_classTable->setShowGrid(false);
    m_classTable->setFrameShape(QFrame::NoFrame);
    m_classTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_classTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_classTable->setFocusPolicy(Qt::NoFocus);
    m_classTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_classTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_classTable->setRowHeight(0, 30);
    auto *row =
        new QTableWidgetItem(QIcon(Common::pixmapNamed(QStringLiteral("But_Class.png"))), QStringLiteral("班级"));
    m_classTable->setItem(0, 0, row);
    // The arrow sits in the viewport and lets mouse events pass through, so a tap on it still
    // reaches the cell underneath.
    auto *disclosure = new QLabel(QStringLiteral("›"), m_classTable->viewport());
    disclosure->setObjectName(QStringLiteral("disclosure"));
    disclosure->setStyleSheet(QStringLiteral("QLabel { color: rgb(199, 199, 204); font-size: 22px; }"));
    disclosure->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_classTable, &QTableWidget::cellClicked, this, [this] { ChoseNotiClass(); });

    m_classScroller = new QScrollArea(this);
    m_classScroller->setObjectName(QStringLiteral("ClassScroller"));
    m_classScroller->setFrameShape(QFrame::NoFrame);
    m_classScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_classScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SidewaysScroll::enable(m_classScroller);
    m_classScroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The strip's size is set by showClasses and layoutViews; the scroll area owns it from this
    // point on.
    m_classStrip = new QWidget;
    m_classScroller->setWidget(m_classStrip);

    m_divider = new QWidget(this);
    m_divider->setStyleSheet(QStringLiteral("background: rgb(238, 238, 238);"));

    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("NAdTitle"));
    m_title->setFont(timesNewRoman());
    m_title->setPlaceholderText(QStringLiteral("点此输入标题..."));
    m_title->setClearButtonEnabled(true);
    m_title->setValidator(new TitleLengthValidator(m_title));
    m_title->setStyleSheet(QStringLiteral(
        "QLineEdit { color: black; background: rgb(238, 238, 238); border: none; border-radius: 2px; }"));
    // The filter watches the title's focus-in, so the first tap can clear it.
    m_title->installEventFilter(this);
    // textEdited fires only for the user's own edits, not for setText or clear, so this flag marks
    // real typing.
    connect(m_title, &QLineEdit::textEdited, this, [this] { m_titleTyped = true; });
    connect(m_title, &QLineEdit::editingFinished, this, [this] { m_saveTitle = m_title->text(); });

    m_body = new ComposerTextView(this);
    m_body->setObjectName(QStringLiteral("NAdBody"));
    m_body->setFont(timesNewRoman());
    m_body->setFrameShape(QFrame::NoFrame);
    m_body->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: rgb(238, 238, 238); }"));
    new KeyboardToolbar(m_body);
    // The toolbar's done button goes through pickerDoneClicked, which ends editing only while the
    // body has focus.
    if (auto *bar = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(m_body)))
        connect(bar, &KeyboardToolbar::doneClicked, this, &AddNotiViewController::pickerDoneClicked);
    // The placeholder lives in the viewport and lets mouse events pass through, so taps reach the
    // editor beneath it.
    m_bodyPlaceholder = new QLabel(QStringLiteral("点此输入正文..."), m_body->viewport());
    m_bodyPlaceholder->setObjectName(QStringLiteral("NAdText"));
    m_bodyPlaceholder->setGeometry(0, 0, 200, 30);
    m_bodyPlaceholder->setFont(timesNewRoman());
    m_bodyPlaceholder->setStyleSheet(QStringLiteral("QLabel { color: rgb(181, 181, 182); background: transparent; }"));
    m_bodyPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_body, &ComposerTextView::editingBegan, this, [this] { m_bodyPlaceholder->hide(); });
    connect(m_body, &QPlainTextEdit::textChanged, this, &AddNotiViewController::bodyChanged);
    // The caret moves, the body scrolls under it, the keyboard comes up:
    // each time the line she types is brought into sight.
    connect(m_body, &QPlainTextEdit::cursorPositionChanged, this, &AddNotiViewController::keepBodyVisible);
    connect(m_body->verticalScrollBar(), &QScrollBar::valueChanged, this, &AddNotiViewController::keepBodyVisible);
    connect(&Keyboard::shared(), &Keyboard::keyboardWillShow, this, &AddNotiViewController::keepBodyVisible);
    connect(m_body, &ComposerTextView::editingEnded, this, [this] {
        bodyChanged();
        // The placeholder comes back only when the body is left empty.
        m_bodyPlaceholder->setVisible(m_body->toPlainText().isEmpty());
        if (m_moved) { // the screen back in its place
            move(m_restPos);
            m_moved = false;
        }
    });

    m_strip = new PictureStrip(5, this);
    m_strip->setObjectName(QStringLiteral("NAdPicScroller"));
    m_photos = new ComposerPictures(this, m_strip, kMaxPictures, -1, QStringLiteral("最大只能选6张"));

    // Layout runs before the class list is filled; showClasses then sizes the strip from the
    // view's width.
    layoutViews();
    GetDefaultList();
}

void AddNotiViewController::layoutViews()
{
    // Until viewDidLoad has built the body there is nothing to place.
    if (!m_body)
        return;
    // The view starts below the navigation bar, so the bar's bottom is y 0
    // and the screen's height less the bar is the view's height.
    const int W = width(), viewH = height();
    m_classTable->setGeometry(0, 10, W, 30);
    if (auto *disclosure = m_classTable->viewport()->findChild<QLabel *>(QStringLiteral("disclosure")))
        disclosure->setGeometry(W - 25, 0, 15, 30);
    m_classScroller->setGeometry(5, 45, W - 20, 30);
    m_divider->setGeometry(5, 70, W - 10, 1);
    m_title->setGeometry(10, 76, W - 20, 30);
    // The picture strip lies 88 above the bottom, where a phone's thumbnails
    // fit; larger ones (a pad's) lift it, and the body gives up as much.
    const int side = W / 5;
    // At W = 320 the side is 64, the lift stays 88 and the body is viewH − 205 tall. At W = 768
    // the side is 153, the lift is 169 and the body loses 81 points.
    const int stripLift = qMax(88, side + 16);
    // The body is never shorter than 30.
    m_body->setGeometry(10, 112, W - 20, qMax(30, viewH - 205 - (stripLift - 88)));
    m_strip->setGeometry(10, viewH - stripLift, W - 20, side);
    m_strip->setTileSide(side, W);
    if (m_classStrip)
        m_classStrip->resize(qMax(2 * W, m_classStrip->width()), 30);
}

void AddNotiViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // No layout happens while the view is lifted for the keyboard; layout resumes once editing
    // ends and m_moved is cleared.
    if (!m_moved)
        layoutViews();
}

bool AddNotiViewController::eventFilter(QObject *watched, QEvent *event)
{
    // A tap into the title clears it only while she has typed nothing there:
    // the focus coming back (another window, a closed alert) keeps her title.
    if (watched == m_title && event->type() == QEvent::FocusIn && !m_titleTyped &&
        static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
        m_title->clear();
    return BaseViewController::eventFilter(watched, event);
}

void AddNotiViewController::HideKeyBoard()
{
    // Editing ends only when one of the text fields holds focus, so a tap on a screen with no
    // keyboard does nothing.
    if ((m_title && m_title->hasFocus()) || (m_body && m_body->hasFocus()))
        Keyboard::shared().endEditing();
}

void AddNotiViewController::pickerDoneClicked()
{
    if (m_body && m_body->hasFocus())
        Keyboard::shared().endEditing();
}

void AddNotiViewController::viewWillDisappear(bool animated)
{
    BaseViewController::viewWillDisappear(animated);
    // Leaving the screen hides any progress display, including one left by a send still in flight.
    ProgressHUD::dismiss();
}

void AddNotiViewController::BackToPre()
{
    if (NavigationController *nav = navigationController())
        nav->popViewController(false);
}

void AddNotiViewController::bodyChanged()
{
    // noticeBody returns an optional; ReleaseNoti treats "none" and "empty" alike as a missing
    // body.
    m_saveContent = UploadPackage::noticeBody(m_body->toPlainText());
}

void AddNotiViewController::keepBodyVisible()
{
    const Keyboard &keyboard = Keyboard::shared();
    QWidget *window = AppWindow::forWidget(this);
    // Nothing moves unless the body is editing under the visible keyboard and the view has both a
    // window and a parent.
    if (!m_body->hasFocus() || !keyboard.isVisible() || keyboard.input() != m_body || !window || !parentWidget())
        return;
    if (!m_moved)
        m_restPos = pos();
    // In the coordinates of the view's parent, whose top edge is the bar's
    // bottom: the caret as it lies with the screen in its place, and the
    // keyboard's top with its bar.
    const QRect caret = CaretLift::caretIn(m_body, this).translated(m_restPos);
    const int keyboardTop = parentWidget()->mapFrom(window, keyboard.frame().topLeft()).y();
    // The screen rises line by line, just far enough to bring the caret
    // above the keyboard, and comes down when she moves up a line that
    // would go under the bar; once the caret is on the last line the body
    // shows, it rises on to its fullest lift, the body's bottom 30 above the
    // keyboard as the layout counts it, which brings the picture strip into
    // reach.
    const QRect inBody = m_body->cursorRect();
    int fullest = 0;
    if (CaretLift::below(caret, keyboardTop) > 0 && inBody.bottom() + inBody.height() >= m_body->viewport()->height()) {
        const int belowBody = height() - (m_body->geometry().bottom() + 1);
        // For viewH 600 and W 320 the body ends at 507, so belowBody is 93 and fullest is 302 −
        // (93 − 30) = 239.
        fullest = kKeyboardRoom - (belowBody - 30);
    }
    // The current lift is passed in as rest y minus current y. A lift of zero puts the view back
    // at rest and clears m_moved.
    const int lift = CaretLift::lift(caret, keyboardTop, m_restPos.y() - y(), fullest);
    move(m_restPos.x(), m_restPos.y() - lift);
    m_moved = lift > 0;
}

void AddNotiViewController::GetDefaultList()
{
    const ModifyMode &modify = ModifyMode::shareModify();
    ClassModelList classes;
    // For "all classes", every class's id is sent. Otherwise the selected id is used as it is,
    // together with its single entry from classListDic.
    if (modify.selectedClassId == allClasses()) {
        for (const QVariantMap &dic : modify.classListDic)
            classes.append(ClassModel::fromDictionary(dic));
        m_classIdList = joinIds(classes);
    } else {
        classes.append(ClassModel::fromDictionary(modify.classListDic.value(modify.selectedClassId)));
        m_classIdList = modify.selectedClassId;
    }
    showClasses(classes);
}

void AddNotiViewController::showClasses(const ClassModelList &classes)
{
    // The old name labels are deleted first, so repeated calls replace the list instead of
    // stacking onto it.
    qDeleteAll(m_classStrip->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly));
    const int W = width();
    QFont font;
    font.setPixelSize(18);
    int right = 0;
    for (int i = 0; i < classes.size(); ++i) {
        auto *label = new QLabel(m_classStrip);
        label->setObjectName(QStringLiteral("className"));
        label->setTextFormat(Qt::PlainText);
        label->setText(classes.at(i)->className);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("QLabel { color: rgb(149, 149, 149); }"));
        // At W = 375 each label is 125 wide, 10 apart, placed at x 0, 135 and 270. Three classes
        // end at 395, so the strip takes max(750, 395) = 750.
        label->setGeometry(i * (W / 3 + 10), 5, W / 3, 20);
        label->show();
        right = label->geometry().right() + 1;
    }
    m_classStrip->resize(qMax(2 * W, right), 30);
}

QStringList AddNotiViewController::shownClassNames() const
{
    QStringList names;
    for (QLabel *label : m_classStrip->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        names << label->text();
    return names;
}

void AddNotiViewController::ChoseNotiClass()
{
    // Every row opens unticked, whatever the notice goes to now: what she
    // ticks and confirms with "完成" replaces the list.
    ClassModelList classes;
    for (const QVariantMap &dic : ModifyMode::shareModify().classListDic)
        classes.append(ClassModel::fromDictionary(dic));
    // The chooser covers the whole view. This screen is its delegate and receives the ticked
    // classes through GetSelectedClass.
    auto *chooser = new ChoseNotiClassView(rect(), this, classes, this);
    chooser->show();
    chooser->raise();
    // The QPointer empties itself when the chooser is destroyed, so chooser() never returns a dead
    // object.
    m_chooser = chooser;
}

void AddNotiViewController::GetSelectedClass(const ClassModelList &classes)
{
    // The id list and the shown names are replaced together; an empty selection leaves both empty.
    m_classIdList = joinIds(classes);
    showClasses(classes);
}

void AddNotiViewController::NAdPicPicked()
{
    m_photos->pick();
}

void AddNotiViewController::RefreshPicView()
{
    m_photos->refresh();
}

void AddNotiViewController::PicPress(int index)
{
    m_photos->askToDelete(index);
}

void AddNotiViewController::ReleaseNoti()
{
    // "发布" stays disabled from the send until sendEnded, so a second tap cannot start another
    // send.
    if (!m_release->isEnabled())
        return;
    // The field is read directly, so text that editingFinished has not yet stored is still sent.
    m_saveTitle = m_title->text();
    if (m_saveTitle.isEmpty()) {
        AlertView::showMessage(QString(), QStringLiteral("请填写标题"), QStringLiteral("OK"));
        return;
    }
    // bodyChanged refreshes m_saveContent from the editor's current text before it is checked.
    bodyChanged();
    if (!m_saveContent || m_saveContent->isEmpty()) {
        AlertView::showMessage(QString(), QStringLiteral("请填写内容"), QStringLiteral("OK"));
        return;
    }
    ProgressHUD::showWithStatus(QStringLiteral("正在打包"));
    m_release->setEnabled(false);
    // The whole screen is blocked while packing; sendEnded unblocks it.
    setUserInteractionEnabled(false);

    // The day is taken anew: a notice sent after midnight packs under the new day.
    const QDate today = QDate::currentDate();
    m_todayFileName = UploadPackage::dayName(today);
    m_todayFilePath = UploadPackage::noticeFolder(today);
    const UploadPackage::Contents contents =
        UploadPackage::notice(m_classIdList, m_saveTitle, *m_saveContent, m_photos->pictures(), today);
    // This is paired with the release inside the callback, which runs after either outcome.
    Lifetime::hold(this);
    // contents is captured by value, so CommitMessage gets the same kind and zip name that were
    // packed.
    UploadPackage::packAsync(contents, this, [this, contents](const UploadPackage::Result &package) {
        if (package.ok) {
            CommitMessage(contents, package);
        } else {
            ProgressHUD::showErrorWithStatus(QStringLiteral("发布失败"));
            // When packing fails, input comes back and "发布" is ready again, with everything the
            // user entered kept.
            sendEnded(true);
        }
        Lifetime::release(this);
    });
}

void AddNotiViewController::sendEnded(bool sendAgain)
{
    setUserInteractionEnabled(true);
    if (sendAgain && m_release)
        m_release->setEnabled(true);
}

void AddNotiViewController::CommitMessage(const UploadPackage::Contents &contents, const UploadPackage::Result &package)
{
    // Input stays blocked for the upload, and the status text follows the package's kind.
    setUserInteractionEnabled(false);
    ProgressHUD::showWithStatus(UploadPackage::sendingStatus(contents.kind));
    // The callbacks can run after the screen is gone; the QPointer lets them check for that.
    QPointer<AddNotiViewController> self(this);
    RequestOperation::uploadFile(UploadPackage::uploadUrl(contents.kind), package.zip, contents.zipName,
                                 QStringLiteral("application/zip"))
        ->setOwner(this)
        ->onSuccess([self](RequestOperation *op, const QByteArray &body) {
            ProgressHUD::dismiss();
            const auto reply = Reply::textJson(body, op->contentType());
            const ReplyHandler::Outcome outcome = ReplyHandler::checkText0(reply);
            if (self)
                self->sendEnded(outcome != ReplyHandler::Outcome::Success);
            switch (outcome) {
            case ReplyHandler::Outcome::Success:
                // The screen is popped only while it is still on top, so a screen opened over it
                // in the meantime stays open.
                if (self && self->navigationController() &&
                    self->navigationController()->topViewController() == self.data())
                    self->navigationController()->popViewController(false);
                break;
            case ReplyHandler::Outcome::ServerError: // "服务器异常" is up; this replaces it
                ProgressHUD::showErrorWithStatus(QStringLiteral("失败"));
                break;
            case ReplyHandler::Outcome::SignedInElsewhere:
            case ReplyHandler::Outcome::OtherCode:
            case ReplyHandler::Outcome::NotJson:
                // These outcomes are only logged here, with the reply's error code or "no JSON".
                qCInfo(lcNotice) << "notice not accepted:"
                                 << (reply ? Reply::errorCode(*reply).text : QStringLiteral("no JSON"));
                break;
            }
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            if (self)
                self->sendEnded(true);
            // When the screen is gone, self.data() is null.
            ReplyHandlerUi::showTransportFailure(error, self.data());
        })
        ->start();
}
