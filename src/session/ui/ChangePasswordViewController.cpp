/*
 * Lets the teacher change her password. Three password fields and a submit button sit as rows of a
 * fixed page, and each field's text is captured when its editing ends. SendOk checks the captured
 * texts and sends them, and handleAnswer reads the verdict; on success it replaces a remembered
 * password and returns to the previous page. Keyboard notifications lift the page using the frame
 * noted when the edited field gained focus.
 */
#include "session/ui/ChangePasswordViewController.h"

#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/CredentialStore.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "session/ui/KeyboardLift.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>

namespace {

// Only the password-replacement warning below goes here.
Q_LOGGING_CATEGORY(lcPassword, "tc.session.password")

const QColor kBackground(238, 238, 238);

int fontSize()
{
    // Text is 24 px on a pad and 18 px otherwise; the layout sizes stay the same.
    return AppSettings::instance().isPad() ? 24 : 18;
}

} // namespace

ChangePasswordViewController::ChangePasswordViewController(QWidget *parent) : BaseViewController(parent)
{}

ChangePasswordViewController::~ChangePasswordViewController() = default;

void ChangePasswordViewController::viewDidLoad()
{
    paintBackground(this, kBackground);
    navigationItem()->setTitle(QStringLiteral("修改密码"));
    m_session = &Helper::shareHelper();

    Common::SetBackButton(this, &ChangePasswordViewController::BackToPre);

    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this, [this](const QRect &frame, int) { keyboardWillShow(frame); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int) { keyboardWillHide(); });

    InitCPTableView();
}

QLineEdit *ChangePasswordViewController::makeField(const QString &placeholder, const QRect &frame)
{
    auto *field = new QLineEdit;
    field->setGeometry(frame);
    field->setPlaceholderText(placeholder);
    field->setEchoMode(QLineEdit::Password);
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFont(Common::pixelFont(QStringLiteral("Times New Roman"), fontSize()));
    field->setFrame(false);
    paintBackground(field);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: white; }"));
    // A blank left margin a tenth of the field's height wide.
    field->setTextMargins(frame.height() / 10, 0, 0, 0);
    // This is what routes each field's focus changes to eventFilter.
    field->installEventFilter(this);
    // Return records the text at once, then takes the focus away.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        textFieldDidEndEditing(field);
        field->clearFocus();
    });
    return field;
}

void ChangePasswordViewController::InitCPTableView()
{
    // Sizes are fractions of the page at this moment; for W=320 and H=480 a field is 290×38 at
    // (14, 9), a row is 48 and the button row is 52.
    const int W = width(), H = height();
    // The pad keeps the phone's rows; only its fonts grow.
    const QRect fieldFrame(int(0.046 * W), int(0.02 * H), int(0.908 * W), int(0.08 * H));
    const int rowHeight = int(0.1 * H);
    const int buttonRowHeight = int(1.1 * rowHeight);

    m_cur = makeField(QStringLiteral("当前密码"), fieldFrame);
    m_cur->setObjectName(QStringLiteral("TF_curPassword"));
    m_new = makeField(QStringLiteral("新密码"), fieldFrame);
    m_new->setObjectName(QStringLiteral("TF_newPassword"));
    m_conf = makeField(QStringLiteral("确认新密码"), fieldFrame);
    m_conf->setObjectName(QStringLiteral("TF_confPassword"));

    m_ok = new QPushButton;
    m_ok->setObjectName(QStringLiteral("Btn_Ok"));
    m_ok->setGeometry(int(0.046 * W), int(0.03 * H), int(0.908 * W), int(0.08 * H));
    m_ok->setFocusPolicy(Qt::NoFocus);
    m_ok->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 4px; background: rgb(230, 101, 17); }"
                       "QPushButton:pressed { background: rgb(200, 88, 15); }"));
    auto *title = new QLabel(QStringLiteral("确定提交"), m_ok);
    title->setGeometry(m_ok->rect());
    title->setAlignment(Qt::AlignCenter);
    title->setFont(Common::pixelFont(fontSize()));
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // Clicks pass through the label to the button under it.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_ok, &QPushButton::clicked, this, &ChangePasswordViewController::SendOk);

    // Grouped, filling the page, not scrolling, no separators; a 1-point
    // header and four rows: the three fields, then the button.
    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("CPTableView"));
    m_table->setGeometry(rect());
    paintBackground(m_table, kBackground);
    // Starts below the 1-point header; with H=480 the rows begin at 1, 49, 97 and 145.
    int y = 1;
    const QList<QWidget *> controls{m_cur, m_new, m_conf, m_ok};
    for (QWidget *control : controls) {
        const int h = control == m_ok ? buttonRowHeight : rowHeight;
        auto *cell = new QWidget(m_table);
        cell->setObjectName(QStringLiteral("Inf"));
        cell->setGeometry(0, y, W, h);
        paintBackground(cell, kBackground);
        auto *container = new QWidget(cell);
        container->setGeometry(cell->rect());
        // The field's geometry now counts from its cell's container.
        control->setParent(container);
        y += h;
    }
    m_table->show();
}

bool ChangePasswordViewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == m_cur || field == m_new || field == m_conf)) {
        if (event->type() == QEvent::FocusIn) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // Focus that comes back through window activation or a popup is not a new edit, so the
            // field keeps its text.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // Editing begins, with an empty field.
                m_nowtext = field;
                m_textFrame = field->geometry();
                // The stored text keeps its old value until this field's editing ends.
                field->clear();
            }
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                textFieldDidEndEditing(field);
        }
    }
    return BaseViewController::eventFilter(watched, event);
}

void ChangePasswordViewController::textFieldDidEndEditing(QLineEdit *field)
{
    // Fields other than these three are ignored.
    if (field == m_cur)
        m_curText = field->text();
    else if (field == m_new)
        m_newText = field->text();
    else if (field == m_conf)
        m_confText = field->text();
}

void ChangePasswordViewController::mousePressEvent(QMouseEvent *event)
{
    // A tap anywhere on the page ends the current edit.
    keyBordHide();
    BaseViewController::mousePressEvent(event);
}

void ChangePasswordViewController::keyBordHide()
{
    // Null until some field has gained focus once.
    if (!m_nowtext)
        return;
    textFieldDidEndEditing(m_nowtext);
    if (m_nowtext->hasFocus())
        m_nowtext->clearFocus();
}

void ChangePasswordViewController::keyboardWillShow(const QRect &frame)
{
    KeyboardLift::keyboardWillShow(this, m_textFrame, frame);
}

void ChangePasswordViewController::keyboardWillHide()
{
    KeyboardLift::keyboardWillHide(this);
}

void ChangePasswordViewController::showProblem(const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, nullptr, QStringLiteral("否"), {QStringLiteral("是")});
    alert->show();
}

void ChangePasswordViewController::SendOk()
{
    keyBordHide();
    // Each text stays empty until its field has ended editing at least once, and that counts as
    // blank here.
    if (!m_curText || m_curText->isEmpty()) {
        showProblem(QStringLiteral("当前密码不能为空"));
        return;
    }
    if (!m_newText || m_newText->isEmpty() || !m_confText || m_confText->isEmpty()) {
        showProblem(QStringLiteral("密码不能为空"));
        return;
    }
    // Compared exactly, character for character.
    if (*m_newText != *m_confText) {
        showProblem(QStringLiteral("密码与设定密码不一致"));
        return;
    }
    // The passwords travel in the query as the server expects; the request
    // layer logs addresses without their query.
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("changePwd"))
                         .text(QStringLiteral("oldPwd"), *m_curText)
                         .text(QStringLiteral("newPwd1"), *m_newText)
                         .text(QStringLiteral("newPwd2"), *m_confText)
                         .url();
    // Copied so the reply handler still has the password the request sent.
    const QString newPassword = *m_newText;
    QPointer<ChangePasswordViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess([self, newPassword](RequestOperation *op, const QByteArray &body) {
            // The QPointer is null once the page is gone, so a late reply does nothing.
            if (self)
                self->handleAnswer(body, op->contentType(), newPassword);
        })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void ChangePasswordViewController::handleAnswer(const QByteArray &body, const QByteArray &contentType,
                                                const QString &newPassword)
{
    if (body.isEmpty())
        return;
    const auto reply = Reply::textJson(body, contentType);
    // Any outcome other than Success stops here; the check is given the Landing wording.
    if (ReplyHandler::check(reply, ReplyHandler::Wording::Landing) != ReplyHandler::Outcome::Success)
        return;
    const QJsonValue result = Reply::object(reply).value(QStringLiteral("changePwdResult"));
    // A reply without a verdict is no success (read as a number it would be 0).
    if (result.isUndefined() || result.isNull())
        return;
    // 0 means success, 1 a wrong old password and 2 new passwords that differ; any other value is
    // ignored without a message.
    switch (jsonInt(result)) {
    case 0:
        ReplyHandler::showSuccess(QStringLiteral("修改成功"));
        // Stored before leaving the page.
        rememberNewPassword(newPassword);
        BackToPre();
        break;
    case 1:
        ReplyHandler::showError(QStringLiteral("原密码错误"));
        break;
    case 2:
        ReplyHandler::showError(QStringLiteral("新密码不一致"));
        break;
    default:
        break;
    }
}

// A remembered sign-in password would otherwise be the old one, which the
// next automatic sign-in would send and have refused. Only a remembered
// password is replaced; none stays none. The old one stops counting at
// once, so a replacement cut short (a keychain that does not answer, the
// app ended) leaves no automatic sign-in with it.
void ChangePasswordViewController::rememberNewPassword(const QString &password)
{
    CredentialStore::shared().replacePassword(password, [](CredentialStore::Outcome outcome) {
        // Only a failure is logged; the caller is not told either way.
        if (outcome != CredentialStore::Outcome::Stored)
            qCWarning(lcPassword) << "the remembered password could not be replaced";
    });
}

void ChangePasswordViewController::BackToPre()
{
    // Does nothing when the page is not inside a navigation controller.
    if (navigationController())
        navigationController()->popViewController(true);
}
