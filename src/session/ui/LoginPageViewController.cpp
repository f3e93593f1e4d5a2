/*
 * The teacher sign-in screen: an account field, a password field, a remember toggle and a sign-in
 * button, all placed as fractions of the view's size. The stored account and password fill the
 * fields on load, and the page signs in on its own if both are present and the teacher has not yet
 * typed. An accepted reply fills the shared Helper, queues a row in the account's database, stores
 * the account and (if remembered) the password, posts a success notice and pops to the root. A
 * rejection or a transport failure makes the page usable again and shakes both fields. Keyboard
 * notices lift the view so the field last entered stays visible.
 */
#include "LoginPageViewController.h"
#include "core/ApiUrl.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/CredentialStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QFocusEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSequentialAnimationGroup>

Q_LOGGING_CATEGORY(lcLogin, "tc.session.login")

// The pictures live in this static library; registering them here links
// them into every program that shows the screen.
static int loginImagesRegistered()
{
    // Q_INIT_RESOURCE is called from a function outside any namespace, since the macro cannot be
    // used inside one; the return value lets a function-local static run it once.
    Q_INIT_RESOURCE(login_images);
    return 1;
}

namespace {

const QString kAccountKey = QStringLiteral("account");
const QString kUserInfoTable = QStringLiteral("UserInfo");
// Each shake leg lasts 100 ms and shifts 8 pixels, so the five legs take half a second.
constexpr int kShakeStepMs = 100;
constexpr int kShakeShift = 8;

void registerLoginImages()
{
    // A function-local static is set up on the first call only, so every later call does nothing.
    static const int once = loginImagesRegistered();
    Q_UNUSED(once);
}

QPixmap picture(const QString &name, qreal width, qreal height)
{
    registerLoginImages();
    return QPixmap::fromImage(Common::GetPicWithName(name, float(width), float(height)));
}

// A text field of the sign-in form: no frame, a picture in its left view.
QLineEdit *makeField(QWidget *parent, const QString &placeholder, const QString &imageName)
{
    auto *field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFrame(false);
    // Editing begins on a tap (or when the form moves to the field), never
    // because the window got the focus.
    field->setFocusPolicy(Qt::ClickFocus);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    field->setFont(Common::pixelFont(QStringLiteral("Times New Roman"), AppSettings::instance().isPad() ? 24 : 18));
    // layoutControls finds this label by its object name and reads its picture name from the
    // property; the label lets clicks through to the field.
    auto *left = new QLabel(field);
    left->setObjectName(QStringLiteral("leftView"));
    left->setProperty("imageName", imageName);
    left->setAttribute(Qt::WA_TransparentForMouseEvents);
    return field;
}

QWidget *makeLine(QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    line->setPalette(pal);
    return line;
}

} // namespace

LoginPageViewController::LoginPageViewController(QWidget *parent) : BaseViewController(parent)
{
    registerLoginImages();
    // The page fills the screen: no bar above it.
    setPrefersNavigationBarHidden(true);
}

LoginPageViewController::~LoginPageViewController() = default;

QString LoginPageViewController::logoImageName()
{
    return QStringLiteral("Log_logo.png");
}

void LoginPageViewController::viewDidLoad()
{
    navigationItem()->setTitle(QStringLiteral("登录页"));
    UserSite = &UserDefaults::standard();
    navigationItem()->setHidesBackButton(true);

    // Keyboard events; the connections end with this screen.
    connect(&Keyboard::shared(), &Keyboard::keyboardWillShow, this,
            [this](const QRect &frame, int) { keyboardWillShow(frame); });
    connect(&Keyboard::shared(), &Keyboard::keyboardWillHide, this, [this](const QRect &, int) { keyboardWillHide(); });

    InitLoginView();

    // The remembered account shows at once; the password follows when the
    // store answers (a keychain may take its time, or not answer at all).
    const QString account = UserSite->string(kAccountKey);
    TF_account->setText(account);
    // The account is captured as it was loaded, so the callback pairs the password with the stored
    // account, whatever the field holds by then.
    CredentialStore::shared().readPassword(
        [this, account](const QString &password) { applyRemembered(account, password); }, this);
}

void LoginPageViewController::applyRemembered(const QString &account, const QString &password)
{
    // The store answers a moment after loading; what the teacher typed or
    // sent in the meantime wins, and no second sign-in leaves. A password
    // without an account leaves both fields empty.
    if (m_edited || m_signInSent || account.isEmpty() || password.isEmpty())
        return;
    TF_password->setText(password);
    // This automatic sign-in sets m_signInSent, so a second answer from the store cannot start
    // another.
    LoginWithAccout(account, password);
}

void LoginPageViewController::InitLoginView()
{
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("logo"));
    m_logo->setScaledContents(true);

    TF_account = makeField(this, QStringLiteral(" 账号:"), QStringLiteral("Log_ac.png"));
    TF_account->setObjectName(QStringLiteral("TF_account"));
    m_accountLine = makeLine(this);

    TF_password = makeField(this, QStringLiteral(" 密码:"), QStringLiteral("Log_key.png"));
    TF_password->setObjectName(QStringLiteral("TF_password"));
    TF_password->setEchoMode(QLineEdit::Password);
    m_passwordLine = makeLine(this);

    // Both fields share the same three paths: FocusIn through eventFilter, typed edits setting
    // m_edited (which blocks the remembered sign-in), and Return moving on or closing the
    // keyboard.
    for (QLineEdit *field : {TF_account, TF_password}) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
        connect(field, &QLineEdit::returnPressed, this, [this, field] { textFieldShouldReturn(field); });
    }

    Bth_RemPassword = new QPushButton(this);
    Bth_RemPassword->setObjectName(QStringLiteral("Bth_RemPassword"));
    Bth_RemPassword->setFocusPolicy(Qt::NoFocus);
    Bth_RemPassword->setFlat(true);
    Bth_RemPassword->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; }"));
    // The toggle starts on: a password is remembered unless the teacher switches it off.
    Bth_RemPassword->setProperty("selected", true);
    // Bound to pressed, not clicked, so the state flips as soon as the press begins.
    connect(Bth_RemPassword, &QPushButton::pressed, this, [this] { AffirmRem(Bth_RemPassword); });

    m_remLabel = new QLabel(QStringLiteral("记住密码"), this);
    m_remLabel->setObjectName(QStringLiteral("remLabel"));
    m_remLabel->setFont(Common::pixelFont(16));
    m_remLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_remLabel->setStyleSheet(QStringLiteral("color: gray;"));

    Btn_login = new QPushButton(this);
    Btn_login->setObjectName(QStringLiteral("Btn_login"));
    Btn_login->setFocusPolicy(Qt::NoFocus);
    Btn_login->setStyleSheet(
        QStringLiteral("QPushButton { background-color: rgb(230, 101, 17); border: none; border-radius: 4px; }"));
    // The caption is a child label, not button text; it ignores the mouse so presses reach the
    // button under it.
    m_loginLabel = new QLabel(QStringLiteral("登录"), Btn_login);
    m_loginLabel->setObjectName(QStringLiteral("loginLabel"));
    m_loginLabel->setAlignment(Qt::AlignCenter);
    m_loginLabel->setFont(Common::pixelFont(AppSettings::instance().isPad() ? 24 : 18));
    m_loginLabel->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_loginLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(Btn_login, &QPushButton::clicked, this, [this] { AffirmLogin(); });

    // Draws the toggle's picture for its current state without flipping it; layoutControls redraws
    // it once the toggle has its real size.
    AffirmRem(nullptr);
    layoutControls();
}

void LoginPageViewController::layoutControls()
{
    // A resize can come before viewDidLoad has built the controls, and then there is nothing to
    // place.
    if (!TF_account)
        return;
    const qreal W = width(), H = height();
    // On a 375×667 view: h = 34.2; the logo is a 150 square at (112.5, 100); the account field is
    // 285×34.2 at y≈261; the password field is at y≈307, the toggle at y≈351, and the 281×45
    // sign-in button at y≈414.
    const qreal h = 0.0912 * W;

    const QRectF logo(0.3 * W, 0.15 * H, 0.4 * W, 0.4 * W);
    m_logo->setGeometry(logo.toRect());
    m_logo->setPixmap(picture(logoImageName(), logo.width(), logo.height()));

    auto placeField = [&](QLineEdit *field, QWidget *line, qreal y) {
        const QRectF frame(0.12 * W, y, 0.76 * W, h);
        field->setGeometry(frame.toRect());
        // The resting position is stored so that a shake returns here and textFieldDidBeginEditing
        // can read where the field belongs even during a shake.
        field->setProperty("shakeBase", field->pos());
        // Text starts one field height in, past the picture, which is two thirds of h square and
        // inset by h/6.
        field->setTextMargins(int(h), 0, 0, 0);
        auto *left = field->findChild<QLabel *>(QStringLiteral("leftView"));
        left->setGeometry(QRectF(h / 6, h / 6, 2 * h / 3, 2 * h / 3).toRect());
        left->setPixmap(picture(left->property("imageName").toString(), 2 * h / 3, 2 * h / 3));
        // A one-pixel underline runs along the field's bottom edge.
        line->setGeometry(QRectF(frame.x(), frame.bottom(), frame.width(), 1).toRect());
        return frame;
    };
    const QRectF account = placeField(TF_account, m_accountLine, logo.bottom() + 0.017 * H);
    const QRectF password = placeField(TF_password, m_passwordLine, account.bottom() + 0.017 * H);

    const QRectF toggle(password.x() + h / 6, password.bottom() + 10, 2 * h / 3, 2 * h / 3);
    Bth_RemPassword->setGeometry(toggle.toRect());
    Bth_RemPassword->setIconSize(toggle.size().toSize());
    // Now that the toggle has its size, its picture is redrawn to fit it.
    AffirmRem(nullptr);

    m_remLabel->setGeometry(
        QRectF(toggle.right() + 10, password.bottom() + 10, 0.4 * password.width(), 2 * h / 3).toRect());

    const QRectF login(0.125 * W, toggle.bottom() + 0.06 * H, 0.75 * W, 0.12 * W);
    Btn_login->setGeometry(login.toRect());
    m_loginLabel->setGeometry(Btn_login->rect());
}

void LoginPageViewController::keyBordHide()
{
    // Focus is dropped from whichever field holds it before the keyboard is closed, so no field
    // stays in editing after a tap on the background.
    for (QLineEdit *field : {TF_account, TF_password})
        if (field && field->hasFocus())
            field->clearFocus();
    Keyboard::shared().endEditing();
}

void LoginPageViewController::AffirmLogin()
{
    // Input is blocked first. It is enabled again on each path: at once for empty input, otherwise
    // by the reply handlers.
    setUserInteractionEnabled(false);
    const QString account = TF_account->text();
    const QString password = TF_password->text();
    // Both fields must be non-empty; nothing is trimmed, so a single space counts as text.
    if (!account.isEmpty() && !password.isEmpty()) {
        LoginWithAccout(account, password);
    } else {
        setUserInteractionEnabled(true);
        ProgressHUD::showErrorWithStatus(QStringLiteral("账号和密码不能为空"));
    }
}

void LoginPageViewController::AffirmRem(QPushButton *sender)
{
    // A touch flips the toggle; without a sender only the picture follows.
    if (sender)
        sender->setProperty("selected", !sender->property("selected").toBool());
    if (!Bth_RemPassword)
        return;
    const bool selected = Bth_RemPassword->property("selected").toBool();
    const QSize size = Bth_RemPassword->size();
    Bth_RemPassword->setIcon(QIcon(picture(
        selected ? QStringLiteral("Log_remyes.png") : QStringLiteral("Log_remno.png"), size.width(), size.height())));
}

void LoginPageViewController::LoginWithAccout(const QString &account, const QString &passWord)
{
    const QUrl url = ApiUrl::action(QStringLiteral("TeacherLogin"), QStringLiteral("iosLogin="), QString()).url();
    // Set before the request leaves so that a late remembered password cannot start a second
    // sign-in; nothing in this page clears it again.
    m_signInSent = true;
    // The QPointer lets each callback check whether the page was destroyed before touching it.
    QPointer<LoginPageViewController> self(this);
    RequestOperation::postForm(url, {{QStringLiteral("account"), account}, {QStringLiteral("pwd"), passWord}},
                               RequestSetting::Short)
        ->setOwner(this)
        ->onSuccess([self, account, passWord](RequestOperation *, const QByteArray &body) {
            if (!self)
                return;
            const QJsonObject reply = QJsonDocument::fromJson(body).object();
            // Any resultCode other than 0 goes to loginAccepted; 0 shows the reply's msg, makes
            // the page usable again and shakes the fields.
            if (jsonInt(reply.value(QStringLiteral("resultCode"))) != 0) {
                self->loginAccepted(reply, account, passWord);
                return;
            }
            qCInfo(lcLogin) << "sign-in rejected";
            self->setUserInteractionEnabled(true);
            ProgressHUD::showErrorWithStatus(jsonText(reply.value(QStringLiteral("msg"))));
            self->shakeFields();
        })
        ->onFailure([self](RequestOperation *, const RequestError &error) {
            if (!self)
                return;
            qCInfo(lcLogin) << "sign-in failed in transport";
            // Unlike a rejection, a transport failure also posts __loginFailed_not for other
            // listeners.
            self->setUserInteractionEnabled(true);
            self->shakeFields();
            ReplyHandlerUi::showTransportFailure(error, self);
            NotificationCenter::defaultCenter().post(QStringLiteral("__loginFailed_not"));
        })
        ->start();
}

void LoginPageViewController::loginAccepted(const QJsonObject &reply, const QString &account, const QString &passWord)
{
    setUserInteractionEnabled(true);

    db = &DataBase::sharedDataBase();
    // The account name reaches the database before the UserInfo row below is queued on it.
    db->createDataBaseWithUserName(account);

    shareHelp = &Helper::shareHelper();
    auto text = [&reply](const char *key) { return jsonText(reply.value(QLatin1String(key))); };
    shareHelp->tokenId = text("tokenId");
    shareHelp->userId = text("userId");
    shareHelp->account = account;
    shareHelp->userName = text("userName");
    shareHelp->portraitUrl = text("portraitUrl");
    shareHelp->thumbPortraitUrl = text("thumbPortraitUrl");

    // The one "UserInfo" row: written into an empty table only, without the
    // token, on the database's worker.
    Helper row = *shareHelp;
    row.tokenId = QString();
    row.version = QString();
    row.phoneNum = QString();
    DataBase::Batch batch;
    // The batch first creates the table from shareHelp, then adds the row; it runs on the worker
    // with no completion callbacks.
    batch.createTable(*shareHelp, kUserInfoTable).insertIfEmpty(row, kUserInfoTable);
    db->runBatchAsync(batch, nullptr, nullptr);

    // The password's write saves its mark (nothing the store holds counts)
    // before it begins, and so before the account: a start after a crash in
    // between finds the previous account with no password counting, never
    // this account with the previous one's password.
    UserSite = &UserDefaults::standard();
    const bool remember = Bth_RemPassword->property("selected").toBool();
    // With the toggle off an empty password is stored, and applyRemembered skips an empty password
    // on the next start.
    CredentialStore::shared().writePassword(remember ? passWord : QString());
    UserSite->setValue(kAccountKey, account);
    qCInfo(lcLogin) << "sign-in accepted";

    NotificationCenter::defaultCenter().post(QStringLiteral("__loginSuccess_not"));
    // Popping to the root without animation takes this page off the stack once the success notice
    // is out.
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(false);
}

void LoginPageViewController::shakeFields()
{
    animateShake(TF_account);
    animateShake(TF_password);
}

void LoginPageViewController::animateShake(QWidget *view)
{
    if (!view)
        return;
    // A shake still running starts over from the unshifted place.
    if (auto *running = view->findChild<QSequentialAnimationGroup *>(QStringLiteral("shake"))) {
        running->stop();
        delete running;
    }
    // A field that has not been laid out yet has no shakeBase and shakes around its current
    // position.
    QPoint base = view->property("shakeBase").toPoint();
    if (!view->property("shakeBase").isValid())
        base = view->pos();
    view->move(base);

    // The group is a child of the view, and its name lets a repeated shake find it and replace it.
    auto *group = new QSequentialAnimationGroup(view);
    group->setObjectName(QStringLiteral("shake"));
    QPoint from = base;
    // The legs run base → −8 → +8 → −8 → +8 → base, each starting where the one before ended.
    for (int dx : {-kShakeShift, kShakeShift, -kShakeShift, kShakeShift, 0}) {
        auto *step = new QPropertyAnimation(view, "pos", group);
        step->setDuration(kShakeStepMs);
        step->setStartValue(from);
        step->setEndValue(base + QPoint(dx, 0));
        from = base + QPoint(dx, 0);
        group->addAnimation(step);
    }
    // When the animation reaches its end, the view is put back exactly at base.
    connect(group, &QAbstractAnimation::finished, view, [view, base] { view->move(base); });
    // DeleteWhenStopped frees the group once it stops.
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

bool LoginPageViewController::textFieldShouldReturn(QLineEdit *textField)
{
    if (textField == TF_account) {
        // Moving focus with OtherFocusReason counts as new editing in eventFilter, so the password
        // field is cleared as it gains focus.
        TF_password->setFocus(Qt::OtherFocusReason);
    } else if (textField == TF_password) {
        // Return in the password field only closes the keyboard; it does not sign in.
        TF_password->clearFocus();
        Keyboard::shared().endEditing();
    }
    return true;
}

void LoginPageViewController::textFieldDidBeginEditing(QLineEdit *textField)
{
    // textFrame is the field's frame as laid out; during a shake, the stored resting position
    // replaces the shifted one.
    textFrame = textField->geometry();
    if (textField->property("shakeBase").isValid())
        textFrame.moveTopLeft(textField->property("shakeBase").toPoint());
}

void LoginPageViewController::keyboardWillShow(const QRect &keyboardFrame)
{
    // The keyboard's height over this view, measured from the unlifted place.
    QWidget *window = AppWindow::forWidget(this);
    int k = keyboardFrame.height();
    if (window && parentWidget()) {
        // The keyboard's top edge is mapped from window coordinates into the parent's. For a view
        // 667 high and a keyboard top at 407, k = 260. Without a window or a parent, the
        // keyboard's own height is used.
        const int keyboardTop = parentWidget()->mapFrom(window, keyboardFrame.topLeft()).y();
        k = height() - keyboardTop;
    }
    const int b = textFrame.y() + textFrame.height();
    // For a field bottom at 341 in a 667 view with k = 260: gap = 326 − 260 = 66, so nothing
    // moves. With k = 350, gap = −24 and the view moves up 24.
    const int gap = (height() - b) - k;
    if (gap < 1) {
        // x is set to 0, and a gap of exactly 0 moves the view to y = 0.
        move(0, gap);
    }
}

void LoginPageViewController::keyboardWillHide()
{
    // The view returns to the top whether or not it was lifted.
    move(0, 0);
}

bool LoginPageViewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == TF_account || field == TF_password) && event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Coming back to the window is no new editing.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            field->clear(); // the fields clear their text when editing begins
            // Entering a field counts as editing, so a remembered password that arrives later is
            // not applied.
            m_edited = true;
            textFieldDidBeginEditing(field);
        }
    }
    // The filter only watches; every event is passed on.
    return BaseViewController::eventFilter(watched, event);
}

void LoginPageViewController::paintEvent(QPaintEvent *)
{
    // "Log_bg.png" at the view's width, repeated as a pattern.
    if (m_backgroundWidth != width()) {
        // The tiled picture is rebuilt only when the width changes, not on every repaint.
        m_backgroundWidth = width();
        m_background = picture(QStringLiteral("Log_bg.png"), width(), 0).toImage();
    }
    QPainter p(this);
    if (m_background.isNull()) {
        // Without a picture the view is painted plain white.
        p.fillRect(rect(), Qt::white);
        return;
    }
    p.drawTiledPixmap(rect(), QPixmap::fromImage(m_background));
}

void LoginPageViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    // Layout runs after every resize, so all positions follow the current size.
    layoutControls();
}

void LoginPageViewController::mousePressEvent(QMouseEvent *event)
{
    // A tap on the background closes the keyboard before the base class handles the press.
    keyBordHide();
    BaseViewController::mousePressEvent(event);
}
