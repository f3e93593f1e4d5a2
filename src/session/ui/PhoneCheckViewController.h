#pragma once
#include "platform/ui/BaseViewController.h"

#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>

class Helper;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// What the phone change page and the phone binding page share: the number
// field, the check-code field with its "获取验证码" button and 60-second
// resend countdown, the confirm button, the keyboard handling and the
// reading of the four check-code answers.
class PhoneCheckViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit PhoneCheckViewController(QWidget *parent = nullptr);
    ~PhoneCheckViewController() override;

    void viewDidLoad() override;

    // The code button's action and the confirm button's action.
    virtual void getVerifyCode() = 0;
    virtual void confirm() = 0;
    virtual void BackToPre() = 0;

    // One tick of the countdown.
    void timerFire();
    // The background tap: ends editing in the page's fields.
    void keyBordHide();

    QLineEdit *numberField() const { return m_numberField; }
    QLineEdit *codeField() const { return m_codeField; }
    QPushButton *getcode() const { return m_getcode; }
    QLabel *getcodeText() const { return m_getcodeText; }
    QPushButton *confirmButton() const { return m_confirm; }
    QWidget *tableView() const { return m_table; }
    int waittime() const { return m_waittime; }
    bool isCountingDown() const { return m_timerRunning; }
    QRect textFrame() const { return m_textFrame; }

    QString PhoneNUM() const { return m_phoneNum; }
    void setPhoneNUM(const QString &phone) { m_phoneNum = phone; }
    QString VerifyCode() const { return m_verifyCode; }
    void setVerifyCode(const QString &code) { m_verifyCode = code; }

    static constexpr int kCountdownSeconds = 60;

protected:
    // The differences of the two pages.
    virtual QString pageTitle() const = 0;
    virtual bool numberEditable() const = 0;
    virtual QString confirmTitle() const = 0;
    // A first section with one row of this text; none when empty.
    virtual QString headerText() const { return {}; }
    // The return key ends editing (change page) or only keeps the text.
    virtual bool returnEndsEditing() const = 0;

    // Sends one check-code call and reads its answer: success shows
    // `successText` and runs `then`; "10002" (and "10009" when `knows10009`)
    // show their texts.
    void sendCheck(const QUrl &url, const QString &successText, bool knows10009, std::function<void()> then);
    // The confirm step of both pages: takes the code field's text as
    // VerifyCode and ends its editing; an empty code is refused with
    // "验证码不能为空", otherwise `verb` goes to the server with the token,
    // `phone` and the code.
    void sendVerifyCode(const QString &verb, const QString &phone, const QString &successText,
                        std::function<void()> then);
    // Starts (or restarts) the resend countdown.
    void startCountdown();
    // A client-side refusal: an alert titled `text` with the button "确定".
    static void alert(const QString &text);

    Helper *shareHelp() const { return m_session; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void buildTable();
    QLineEdit *makeField(const QString &leftImage, int height);
    void keyboardWillShow(const QRect &frame);
    void keyboardWillHide();
    void pauseTimer();

    Helper *m_session = nullptr;
    QLineEdit *m_numberField = nullptr;
    QLineEdit *m_codeField = nullptr;
    QWidget *m_codePanel = nullptr;
    QPushButton *m_getcode = nullptr;
    QLabel *m_getcodeText = nullptr;
    QPushButton *m_confirm = nullptr;
    QWidget *m_table = nullptr;
    QString m_phoneNum;
    QString m_verifyCode;
    int m_waittime = 0;
    bool m_timerRunning = false;
    quint64 m_timerGeneration = 0;
    QRect m_textFrame;
};
