/*
 * Builds the new-post screen and runs the sending of a post. viewDidLoad creates the type buttons,
 * the text view with its placeholder and the picture strip, and layoutViews then places them from
 * the widget width and the screen height. ReleaseMesage reads the text and packs the post
 * asynchronously, and CommitMessage uploads the zip. The answer either pops the screen or shows
 * 发布失败; when the answer is not JSON, findStoredPost first looks in the feed. m_sending and
 * disabled interaction keep one post in flight per screen, while the static s_uploads counts
 * packages across all screens so that removeLeftStaging deletes staging files only when none are
 * on their way.
 */
#include "communication/ui/ReleaseNewTitleViewController.h"

#include "communication/ComposerPhotos.h"
#include "platform/ui/AlertView.h"
#include "communication/ui/ComposerImages.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/PictureStrip.h"
#include "communication/ClassCircleFeed.h"
#include "core/ApiUrl.h"
#include "core/CommonTools.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Lifetime.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>

namespace {
Q_LOGGING_CATEGORY(lcRelease, "tc.communication.release")

const QStringList &typeTitles()
{
    // The order matches the tags 0, 1 and 2 that RadioView gives the type buttons, and that m_type
    // sends.
    static const QStringList titles = {QStringLiteral("照片"), QStringLiteral("课程表"), QStringLiteral("食谱")};
    return titles;
}

// Each character is tested against newline, carriage return and the two Unicode separators, so
// pasted text holding any of them counts as a line break.
bool holdsLineBreak(const QString &text)
{
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            return true;
    return false;
}
} // namespace

ReleaseNewTitleViewController::ReleaseNewTitleViewController(QWidget *parent) : BaseViewController(parent)
{}

ReleaseNewTitleViewController::~ReleaseNewTitleViewController() = default;

void ReleaseNewTitleViewController::viewDidLoad()
{
    ComposerImages::registerImages();
    // A tap anywhere, on the type buttons and the picture strip too, closes
    // the keyboard; the tap still reaches what lies under it.
    new KeyboardTapDismiss(this, [this] { HideKeyBoard(); });
    // Runs before this screen can start a post, so m_sending is still false here and only
    // s_uploads decides whether the files go.
    removeLeftStaging();
    navigationItem()->setTitle(QStringLiteral("发布新主题"));
    m_release = Common::GetButtonWithName(QStringLiteral("发布"), QColor(255, 240, 151));
    m_release->setObjectName(QStringLiteral("releaseButton"));
    connect(m_release, &QPushButton::clicked, this, &ReleaseNewTitleViewController::ReleaseMesage);
    navigationItem()->setRightBarButton(m_release);
    Common::SetBackButton(this, &ReleaseNewTitleViewController::BackToPre);

    // The order matters: layoutViews returns early while m_input is null, so MesseageView must run
    // before it.
    RadioView();
    MesseageView();
    AddPicView();
    layoutViews();
}

void ReleaseNewTitleViewController::RadioView()
{
    m_titleType = new QLabel(QStringLiteral("发布类别:"), this);
    m_titleType->setObjectName(QStringLiteral("Titletype"));
    m_titleType->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    // A button's tag is its index in m_typeButtons, in typeTitles() and in the type that is sent.
    const char *names[] = {"BtPIC", "BtSCH", "BtREC"};
    for (int tag = 0; tag < 3; ++tag) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(names[tag]));
        button->setProperty("tag", tag);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::NoFocus);
        auto *caption = new QLabel(typeTitles().at(tag), button);
        caption->setAlignment(Qt::AlignCenter);
        // The caption lets mouse events through, so a tap on its text still clicks the button.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QPushButton::clicked, this, [this, tag] { RadioButton(tag); });
        m_typeButtons.append(button);
        m_typeCaptions.append(caption);
    }
    // Starts with 照片 selected, which sets m_type to 0 and styles the buttons.
    RadioButton(0);
}

void ReleaseNewTitleViewController::RadioButton(int tag)
{
    // A tag out of range leaves the current selection unchanged.
    if (tag < 0 || tag >= m_typeButtons.size())
        return;
    for (int i = 0; i < m_typeButtons.size(); ++i)
        m_typeButtons.at(i)->setChecked(i == tag);
    m_type = tag;
    UpdateBoound();
}

void ReleaseNewTitleViewController::UpdateBoound()
{
    // Every button is restyled on each call, so its look always follows its checked state.
    const QString selectedImage = CommonTools::imageResourcePath(QStringLiteral("Btn_redSelected.png"));
    for (int i = 0; i < m_typeButtons.size(); ++i) {
        const bool selected = m_typeButtons.at(i)->isChecked();
        // The selected picture stays as it is while pressed: no pressed look.
        m_typeButtons.at(i)->setStyleSheet(
            selected ? QStringLiteral("QPushButton { border: none; border-radius: 5px; border-image: url(%1); }")
                           .arg(selectedImage)
                     : QStringLiteral("QPushButton { border: 1px solid rgb(243, 243, 245); border-radius: 5px; "
                                      "background: transparent; }"));
        m_typeCaptions.at(i)->setStyleSheet(selected ? QStringLiteral("QLabel { color: white; }")
                                                     : QStringLiteral("QLabel { color: black; }"));
    }
}

void ReleaseNewTitleViewController::MesseageView()
{
    m_input = new ComposerTextView(this);
    m_input->setObjectName(QStringLiteral("InPutWords"));
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(18);
    m_input->setFont(font);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: rgb(238, 238, 238); }"));
    // The hook is asked before each insertion and is given the text about to be inserted.
    m_input->shouldChangeText = [this](const QString &inserted) { return textViewShouldChangeText(inserted); };
    new KeyboardToolbar(m_input);
    // The Done button is connected only if the toolbar just created is found as the input's
    // accessory view.
    if (auto *bar = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(m_input)))
        connect(bar, &KeyboardToolbar::doneClicked, this, &ReleaseNewTitleViewController::pickerDoneClicked);

    m_placeholder = new QLabel(QStringLiteral("想说点什么..."), m_input->viewport());
    m_placeholder->setObjectName(QStringLiteral("pText"));
    m_placeholder->setGeometry(5, 0, 120, 30);
    m_placeholder->setStyleSheet(QStringLiteral("QLabel { color: lightgray; background: transparent; }"));
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_input, &ComposerTextView::editingBegan, this, [this] { m_placeholder->hide(); });
    // When editing ends, the text is stored and the placeholder comes back only if the text is
    // empty.
    connect(m_input, &ComposerTextView::editingEnded, this, [this] {
        m_content = m_input->toPlainText();
        m_placeholder->setVisible(m_content->isEmpty());
    });
    // Every change of the caret (every keystroke moves it) keeps the text.
    connect(m_input, &QPlainTextEdit::cursorPositionChanged, this, [this] { m_content = m_input->toPlainText(); });
}

bool ReleaseNewTitleViewController::textViewShouldChangeText(const QString &inserted)
{
    if (holdsLineBreak(inserted)) {
        // A line break ends editing instead of being inserted, so Return closes the keyboard.
        Keyboard::shared().endEditing();
        return false;
    }
    // Length is counted in UTF-16 units and a paste is refused whole: 138 units plus a 3-unit
    // paste gives 141, which is over 140.
    return m_input->toPlainText().size() + inserted.size() <= kMaxLength;
}

void ReleaseNewTitleViewController::AddPicView()
{
    // The 20 is the gap between tiles in the strip.
    m_strip = new PictureStrip(20, this);
    m_photos = new ComposerPictures(this, m_strip, kMaxPictures, ComposerPhotos::roughQuality,
                                    QStringLiteral("最大只能选9张"));
}

QPushButton *ReleaseNewTitleViewController::AdPicButton() const
{
    return m_strip ? m_strip->addButton() : nullptr;
}

void ReleaseNewTitleViewController::layoutViews()
{
    // Resize events can arrive before viewDidLoad has built the views; until the text view exists
    // there is nothing to place.
    if (!m_input)
        return;
    // The view starts below the navigation bar: its top is the bar's bottom.
    const int W = width();
    // The height comes from the app's effective screen size, not from this widget's height.
    const int H = AppSettings::instance().effectiveSize().height();
    m_titleType->setGeometry(10, 10, 120, 30);
    int x = 10;
    for (int i = 0; i < m_typeButtons.size(); ++i) {
        m_typeButtons.at(i)->setGeometry(x, 45, 80, 30);
        m_typeCaptions.at(i)->setGeometry(0, 5, 80, 20);
        x += 85;
    }
    m_input->setGeometry(10, 85, W - 20, qRound(0.25 * H));
    // Example: W 320, H 568 give a text view 300 wide and 142 high at y 85, whose bottom() is 226;
    // the strip goes at y 247, is 280 wide and uses tiles of side 64.
    const int side = W / 5;
    m_strip->setGeometry(20, m_input->geometry().bottom() + 1 + 20, W - 40, side);
    m_strip->setTileSide(side, W);
}

void ReleaseNewTitleViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutViews();
}

void ReleaseNewTitleViewController::HideKeyBoard()
{
    // Acts only while the text view has focus, so taps made while no one is typing do nothing.
    if (m_input && m_input->hasFocus())
        Keyboard::shared().endEditing();
}

void ReleaseNewTitleViewController::pickerDoneClicked()
{
    Keyboard::shared().endEditing();
}

void ReleaseNewTitleViewController::BackToPre()
{
    // Pops without animation, and does nothing when the screen has no navigation controller.
    if (NavigationController *nav = navigationController())
        nav->popViewController(false);
}

void ReleaseNewTitleViewController::PicPicked()
{
    m_photos->pick();
}

void ReleaseNewTitleViewController::RefreshPicView()
{
    m_photos->refresh();
}

void ReleaseNewTitleViewController::PicPress(int index)
{
    m_photos->askToDelete(index);
}

void ReleaseNewTitleViewController::ReleaseMesage()
{
    // A second tap while a post is on its way sends nothing.
    if (m_sending)
        return;
    // The text is read fresh from the view instead of relying on m_content from caret and editing
    // signals.
    m_content = m_input->toPlainText();
    // A text made only of spaces counts as not empty here.
    if (m_content->isEmpty()) {
        AlertView::showMessage(QString(), QStringLiteral("内容不能为空"), QStringLiteral("OK"));
        return;
    }
    // Cleared only by sendEnded, which each end path calls: pack failure, upload answer, transport
    // failure, or the feed lookup.
    m_sending = true;
    setUserInteractionEnabled(false);
    ProgressHUD::showWithStatus(QStringLiteral("正在组织信息"));
    // The class is read from the shared ModifyMode at the moment of sending.
    const UploadPackage::Contents contents = UploadPackage::classCirclePost(ModifyMode::shareModify().selectedClassId,
                                                                            m_type, *m_content, m_photos->pictures());
    // The screen stays until the packing is done, even if the teacher leaves.
    Lifetime::hold(this);
    // Counted before packing starts, so a screen opened during the packing leaves the staging
    // folder in place.
    ++s_uploads;
    // contents is captured by value for the upload that follows; the hold above is released at the
    // end of this callback, after either branch has run.
    UploadPackage::packAsync(contents, this, [this, contents](const UploadPackage::Result &package) {
        if (package.ok) {
            CommitMessage(contents, package);
        } else {
            // After a failed pack the counter goes down and this post's staging folder is removed
            // at once.
            uploadEnded(contents);
            ProgressHUD::showErrorWithStatus(QStringLiteral("发布失败"));
            sendEnded();
        }
        Lifetime::release(this);
    });
}

void ReleaseNewTitleViewController::sendEnded()
{
    m_sending = false;
    setUserInteractionEnabled(true);
}

void ReleaseNewTitleViewController::CommitMessage(const UploadPackage::Contents &contents,
                                                  const UploadPackage::Result &package)
{
    ProgressHUD::showWithStatus(UploadPackage::sendingStatus(contents.kind));
    // The answer may come after the screen is gone; every use of self below checks it, while the
    // HUD calls run in any case.
    QPointer<ReleaseNewTitleViewController> self(this);
    RequestOperation::uploadFile(UploadPackage::uploadUrl(contents.kind), package.zip, contents.zipName,
                                 QStringLiteral("application/zip"))
        ->setOwner(this)
        ->onSuccess([self, contents](RequestOperation *op, const QByteArray &body) {
            // The counter and the staging folder are released first, on every answer, before the
            // outcome is looked at.
            uploadEnded(contents);
            const auto reply = Reply::textJson(body, op->contentType());
            const ReplyHandler::Outcome outcome = ReplyHandler::check(reply);
            // An answer that is no JSON says nothing of the post: the server
            // may have stored it. The feed is asked before "发布" is offered
            // again, so that a stored post is not sent twice.
            if (outcome == ReplyHandler::Outcome::NotJson && self) {
                qCInfo(lcRelease) << "post answered without JSON; looking for it in the feed";
                self->findStoredPost(contents);
                return;
            }
            if (self)
                self->sendEnded();
            ProgressHUD::dismiss();
            switch (outcome) {
            case ReplyHandler::Outcome::Success:
                // Pops only while this screen is still on top, so a screen pushed over it is not
                // popped in its place.
                if (self && self->navigationController() &&
                    self->navigationController()->topViewController() == self.data())
                    self->navigationController()->popViewController(false);
                break;
            case ReplyHandler::Outcome::SignedInElsewhere:
                // No message is shown here for this outcome.
                break;
            case ReplyHandler::Outcome::ServerError: // "服务器异常" is up; this replaces it
            case ReplyHandler::Outcome::OtherCode:
            case ReplyHandler::Outcome::NotJson:
                qCInfo(lcRelease) << "post refused:"
                                  << (reply ? Reply::errorCode(*reply).text : QStringLiteral("no JSON"));
                ProgressHUD::showErrorWithStatus(QStringLiteral("发布失败"));
                break;
            }
        })
        ->onFailure([self, contents](RequestOperation *, const RequestError &error) {
            uploadEnded(contents);
            if (self)
                self->sendEnded();
            // self.data() may be null if the screen is gone.
            ReplyHandlerUi::showTransportFailure(error, self.data());
        })
        ->start();
}

// Shared by every instance, so a screen opened later still sees packages started by an earlier
// one.
int ReleaseNewTitleViewController::s_uploads = 0;

void ReleaseNewTitleViewController::uploadEnded(const UploadPackage::Contents &contents)
{
    // The package went out with its bytes: its staging files are done with.
    --s_uploads;
    // Removes only this post's folder under its user folder.
    UploadPackage::removeFolder(contents.userFolder, contents.folder);
}

void ReleaseNewTitleViewController::removeLeftStaging()
{
    // Files of a post whose sending was cut off (the app ended meanwhile).
    if (s_uploads == 0 && !m_sending)
        UploadPackage::removeFolder(StringHelper::getUserPath(), StringHelper::GetClassCirclePath());
}

void ReleaseNewTitleViewController::findStoredPost(const UploadPackage::Contents &contents)
{
    // The user name and the post's content are what holdsPost looks for in the feed answer.
    const QString userName = Helper::shareHelper().userName.text();
    const QString content = contents.json.value(QLatin1String("content")).toString();
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("refreshClassSnsMessage"))
                         .text(QStringLiteral("classId"), contents.json.value(QLatin1String("classId")).toString())
                         .text(QStringLiteral("messageType"), contents.json.value(QLatin1String("type")).toString())
                         .text(QStringLiteral("pageIndex"), QStringLiteral("0"))
                         .text(QStringLiteral("existMessageIdList"), QString())
                         .url();
    QPointer<ReleaseNewTitleViewController> self(this);
    // The one ending for every path that cannot confirm the post: no JSON, no matching post, or a
    // transport failure.
    const auto refused = [self] {
        if (self)
            self->sendEnded();
        ProgressHUD::showErrorWithStatus(QStringLiteral("发布失败"));
    };
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self, refused, userName, content](RequestOperation *op, const QByteArray &body) {
            const auto answer = Reply::textJson(body, op->contentType());
            // A post is treated as stored only when the feed holds one with this user and this
            // exact content.
            if (!answer || !ClassCircleFeed::holdsPost(*answer, userName, content)) {
                refused();
                return;
            }
            qCInfo(lcRelease) << "the post was stored";
            if (self)
                self->sendEnded();
            ProgressHUD::dismiss();
            if (self && self->navigationController() &&
                self->navigationController()->topViewController() == self.data())
                self->navigationController()->popViewController(false);
        })
        ->onFailure([refused](RequestOperation *, const RequestError &) { refused(); })
        ->start();
}
