/*
 * Builds a page that checks a phone number by an SMS code: a number field, a code field with a
 * "获取验证码" button at its right, and a confirm button, laid out in a grouped, non-scrolling table
 * under an optional header. The title, header, confirm title, whether the number is editable and
 * whether Return ends editing come from pageTitle(), headerText(), confirmTitle(),
 * numberEditable() and returnEndsEditing(). startCountdown disables the code button and counts
 * down once a second, and a generation counter keeps only the newest chain of delayed ticks alive.
 * sendVerifyCode reads the typed code, refuses an empty one, and sends it with the number through
 * sendCheck, which turns the reply's outcome into messages and runs a follow-up step on success.
 */
#include "session/ui/PhoneCheckViewController.h"

#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/ui/Common.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "session/ui/AccountImages.h"
#include "session/ui/KeyboardLift.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString kGetCode = QStringLiteral("获取验证码");

// Returns the pad size on a pad and the phone size anywhere else.
int phoneFontSize(int phone, int pad)
{
    return AppSettings::instance().isPad() ? pad : phone;
}

// A row of the grouped table: white, holding one control.
QWidget *makeRow(QWidget *table, const QRect &frame)
{
    auto *row = new QWidget(table);
    row->setObjectName(QStringLiteral("Inf"));
    row->setGeometry(frame);
    BaseViewController::paintBackground(row);
    return row;
}

// A button whose title is a label filling it.
QPushButton *makeLabelButton(const QRect &frame, const QString &title, const QFont &font, const QColor &background,
                             QLabel **label)
{
    auto *button = new QPushButton;
    button->setGeometry(frame);
    // A button that takes no focus leaves focus, and with it the keyboard, on the field being
    // edited when it is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 4px; background: %1; }"
                                         "QPushButton:pressed { background: %2; }")
                              .arg(background.name(), background.darker(115).name()));
    auto *text = new QLabel(title, button);
    text->setGeometry(button->rect());
    text->setAlignment(Qt::AlignCenter);
    text->setFont(font);
    text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    // The label lets clicks through to the button underneath.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (label)
        *label = text;
    return button;
}

} // namespace

PhoneCheckViewController::PhoneCheckViewController(QWidget *parent) : BaseViewController(parent)
{
    AccountImages::registerImages();
}

PhoneCheckViewController::~PhoneCheckViewController() = default;

void PhoneCheckViewController::viewDidLoad()
{
    navigationItem()->setTitle(pageTitle());
    paintBackground(this);
    m_session = &Helper::shareHelper();

    Common::SetBackButton(this, &PhoneCheckViewController::BackToPre);

    Keyboard &keyboard = Keyboard::shared();
    connect(&keyboard, &Keyboard::keyboardWillShow, this, [this](const QRect &frame, int) { keyboardWillShow(frame); });
    connect(&keyboard, &Keyboard::keyboardWillHide, this, [this](const QRect &, int) { keyboardWillHide(); });

    buildControls();
    buildTable();
}

QLineEdit *PhoneCheckViewController::makeField(const QString &leftImage, int height)
{
    auto *field = new QLineEdit;
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setFont(Common::pixelFont(QStringLiteral("Times New Roman"), phoneFontSize(18, 24)));
    field->setFrame(false);
    field->setGeometry(0, 0, width(), height);
    auto *icon = new QLabel(field);
    // With a height of 60, the icon is 40 by 40 at (10, 10), and the left text margin of 60 starts
    // the text just past it.
    const int inset = height / 6;
    icon->setGeometry(inset, inset, height - 2 * inset, height - 2 * inset);
    icon->setPixmap(QPixmap::fromImage(
        Common::imageNamed(leftImage).scaled(icon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    icon->setAlignment(Qt::AlignCenter);
    field->setTextMargins(height, 0, 0, 0);
    // Lets eventFilter see this field's focus-in events.
    field->installEventFilter(this);
    return field;
}

void PhoneCheckViewController::buildControls()
{
    const int W = width(), H = height();
    // The same fraction as the row height in buildTable, so each field fills its row; with a page
    // height of 600, that is 49 pixels.
    const int fieldHeight = int(0.083 * H);

    m_numberField = makeField(QStringLiteral("Pic_pac.png"), fieldHeight);
    m_numberField->setObjectName(QStringLiteral("numberField"));
    // When the number cannot be edited, the field is disabled and shows m_phoneNum only as its
    // placeholder.
    if (numberEditable()) {
        m_numberField->setPlaceholderText(QStringLiteral("新手机号码"));
    } else {
        m_numberField->setEnabled(false);
        m_numberField->setPlaceholderText(m_phoneNum);
    }

    m_codeField = makeField(QStringLiteral("Pic_phone.png"), fieldHeight);
    m_codeField->setObjectName(QStringLiteral("codeField"));
    m_codeField->setPlaceholderText(QStringLiteral("验证码"));

    // The code button's panel is the code field's right view.
    m_codePanel = new QWidget(m_codeField);
    // The panel covers the right 36% of the field: with W at 320 it starts at x 204 and is 116
    // pixels wide.
    m_codePanel->setGeometry(int(0.64 * W), 0, W - int(0.64 * W), fieldHeight);
    paintBackground(m_codePanel);
    m_codePanel->setCursor(Qt::ArrowCursor);
    const int pw = m_codePanel->width(), ph = m_codePanel->height();
    // Inside a 116-pixel panel the button starts at x 12 and is 90 pixels wide.
    m_getcode = makeLabelButton(QRect(int(0.11 * pw), int(0.16 * ph), int(0.78 * pw), int(0.68 * ph)), kGetCode,
                                Common::pixelFont(phoneFontSize(12, 20)), QColor(113, 211, 152), &m_getcodeText);
    m_getcode->setObjectName(QStringLiteral("getcode"));
    m_getcode->setParent(m_codePanel);
    connect(m_getcode, &QPushButton::clicked, this, [this] { getVerifyCode(); });
    // The right text margin equals the panel's width, so the typed code never runs underneath the
    // button.
    m_codeField->setTextMargins(fieldHeight, 0, pw, 0);

    m_confirm = makeLabelButton(QRect(int(0.08 * W), int(0.0192 * H), int(0.84 * W), int(0.0816 * H)), confirmTitle(),
                                Common::pixelFont(phoneFontSize(18, 24)), QColor(230, 101, 17), nullptr);
    m_confirm->setObjectName(QStringLiteral("confirm"));
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });

    for (QLineEdit *field : {m_numberField, m_codeField}) {
        // Return clears focus only when returnEndsEditing() says so; otherwise the field keeps it.
        connect(field, &QLineEdit::returnPressed, this, [this, field] {
            if (returnEndsEditing())
                field->clearFocus();
        });
    }
}

void PhoneCheckViewController::buildTable()
{
    const int W = width(), H = height();
    const int rowHeight = int(0.083 * H);
    const int buttonRowHeight = int(0.12 * H);
    // Grouped, filling the page, not scrolling.
    m_table = new QWidget(this);
    m_table->setObjectName(QStringLiteral("tableView"));
    m_table->setGeometry(rect());
    paintBackground(m_table, QColor(239, 239, 244));

    int y = 0;
    const QString header = headerText();
    // A header row adds a 1-pixel gap above it and 2 pixels below it; without a header there is
    // only the 1-pixel gap at the top.
    if (!header.isEmpty()) {
        y += 1;
        QWidget *row = makeRow(m_table, QRect(0, y, W, rowHeight));
        auto *label = new QLabel(header, row);
        label->setFont(Common::pixelFont(phoneFontSize(14, 23)));
        label->setGeometry(15, 0, W - 30, rowHeight);
        y += rowHeight + 2;
    } else {
        y += 1;
    }
    // The fields are moved into these rows, so buildControls must run before buildTable, as
    // viewDidLoad does.
    for (QWidget *control : {static_cast<QWidget *>(m_numberField), static_cast<QWidget *>(m_codeField)}) {
        QWidget *row = makeRow(m_table, QRect(0, y, W, rowHeight));
        auto *container = new QWidget(row);
        container->setGeometry(row->rect());
        control->setParent(container);
        control->move(0, 0);
        y += rowHeight;
    }
    // The confirm row is taller than the field rows, and the button keeps the position that
    // makeLabelButton gave it, now inside the container.
    QWidget *row = makeRow(m_table, QRect(0, y, W, buttonRowHeight));
    auto *container = new QWidget(row);
    container->setGeometry(row->rect());
    m_confirm->setParent(container);
    m_table->show();
}

bool PhoneCheckViewController::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field && (field == m_numberField || field == m_codeField) && event->type() == QEvent::FocusIn) {
        // Editing begins: the field's frame as it reports it, and a fresh,
        // empty text when the teacher herself moved into the field. Focus
        // the page puts there (the code button's number check) keeps the
        // number she typed.
        m_textFrame = field->geometry();
        // Focus arriving for any other reason, such as a window being activated or the page
        // setting it itself, keeps the text.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
            reason == Qt::ShortcutFocusReason)
            field->clear();
    }
    // The event is never consumed here; the base filter decides.
    return BaseViewController::eventFilter(watched, event);
}

void PhoneCheckViewController::mousePressEvent(QMouseEvent *event)
{
    keyBordHide();
    BaseViewController::mousePressEvent(event);
}

void PhoneCheckViewController::keyBordHide()
{
    for (QLineEdit *field : {m_numberField, m_codeField})
        if (field && field->hasFocus())
            field->clearFocus();
}

void PhoneCheckViewController::keyboardWillShow(const QRect &frame)
{
    // The lift uses the frame recorded when the field gained focus.
    KeyboardLift::keyboardWillShow(this, m_textFrame, frame);
}

void PhoneCheckViewController::keyboardWillHide()
{
    KeyboardLift::keyboardWillHide(this);
}

void PhoneCheckViewController::alert(const QString &text)
{
    AlertView::showMessage(text, QString(), QStringLiteral("确定"));
}

void PhoneCheckViewController::startCountdown()
{
    m_waittime = kCountdownSeconds;
    m_getcode->setEnabled(false);
    m_timerRunning = true;
    // Any tick still pending from an earlier chain sees a stale generation and stops.
    ++m_timerGeneration; // a running chain of ticks ends; the first tick comes at once
    // The first tick decrements at once, so the button shows one less than kCountdownSeconds right
    // away.
    timerFire();
}

void PhoneCheckViewController::timerFire()
{
    if (!m_timerRunning)
        return;
    --m_waittime;
    // The tick that takes the count below 1 stops the chain and restores the button's title and
    // its enabled state.
    if (m_waittime < 1) {
        pauseTimer();
        m_getcodeText->setText(kGetCode);
        m_getcode->setEnabled(true);
        return;
    }
    m_getcodeText->setText(QStringLiteral("%1s").arg(m_waittime));
    // The captured generation makes this delayed tick do nothing if pauseTimer or a new countdown
    // has run in the meantime.
    const quint64 generation = m_timerGeneration;
    Dispatch::after(
        1000,
        [this, generation] {
            if (generation == m_timerGeneration)
                timerFire();
        },
        this);
}

void PhoneCheckViewController::pauseTimer()
{
    m_timerRunning = false;
    ++m_timerGeneration;
}

// knows10009 decides whether error code 10009 gets its own message; then runs only after a
// success, and only if the page still exists.
void PhoneCheckViewController::sendCheck(const QUrl &url, const QString &successText, bool knows10009,
                                         std::function<void()> then)
{
    QPointer<PhoneCheckViewController> self(this);
    RequestOperation::get(url)
        ->setOwner(this)
        ->onSuccess(
            [self, successText, knows10009, then = std::move(then)](RequestOperation *op, const QByteArray &body) {
                // An empty body is ignored without any message.
                if (body.isEmpty())
                    return;
                const auto reply = Reply::textJson(body, op->contentType());
                switch (ReplyHandler::check(reply)) {
                case ReplyHandler::Outcome::Success:
                    ReplyHandler::showSuccess(successText);
                    if (self && then)
                        then();
                    break;
                case ReplyHandler::Outcome::OtherCode: {
                    // Codes other than these show nothing here.
                    const QString code = Reply::errorCode(*reply).text;
                    if (code == QLatin1String("10002"))
                        ReplyHandler::showError(QStringLiteral("手机号格式校验失败"));
                    else if (knows10009 && code == QLatin1String("10009"))
                        ReplyHandler::showError(QStringLiteral("该手机已经被绑定"));
                    break;
                }
                default:
                    break;
                }
            })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void PhoneCheckViewController::sendVerifyCode(const QString &verb, const QString &phone, const QString &successText,
                                              std::function<void()> then)
{
    // The typed code is stored first, and the field loses focus so the keyboard closes.
    setVerifyCode(m_codeField->text());
    m_codeField->clearFocus();
    if (m_verifyCode.isEmpty()) {
        alert(QStringLiteral("验证码不能为空"));
        return;
    }
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), verb)
                         .text(QStringLiteral("phone"), phone)
                         .text(QStringLiteral("checkCode"), m_verifyCode)
                         .url();
    // Here 10009 gets no message of its own, since knows10009 is passed as false.
    sendCheck(url, successText, false, std::move(then));
}
