#pragma once
#include "platform/ui/BaseViewController.h"

#include <QImage>
#include <QPointer>
#include <QRect>

class DataBase;
class QJsonObject;
class Helper;
class QLabel;
class QLineEdit;
class QPushButton;
class QSequentialAnimationGroup;
class UserDefaults;

// The sign-in screen: account and password, the remember-password toggle,
// automatic sign-in with a remembered account and password, and what an
// accepted sign-in sets up (the per-user database, the session, the
// "UserInfo" row, the remembered values, "__loginSuccess_not").
class LoginPageViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit LoginPageViewController(QWidget *parent = nullptr);
    ~LoginPageViewController() override;

    void viewDidLoad() override;

    // Builds the controls.
    void InitLoginView();
    // Ends editing in both fields.
    void keyBordHide();
    // The sign-in button.
    void AffirmLogin();
    // The remember toggle: flips its selected state.
    void AffirmRem(QPushButton *sender);
    // Sends the sign-in request with the two texts as typed.
    void LoginWithAccout(const QString &account, const QString &passWord);
    // The shake of a field: five 0.1 s moves (left, right, left, right, back).
    void animateShake(QWidget *view);
    // Return key: from the account to the password field; in the password
    // field it ends editing.
    bool textFieldShouldReturn(QLineEdit *textField);
    void textFieldDidBeginEditing(QLineEdit *textField);
    void keyboardWillShow(const QRect &keyboardFrame);
    void keyboardWillHide();

    // The controls (also found by object name).
    QLineEdit *TF_account = nullptr;
    QLineEdit *TF_password = nullptr;
    QPushButton *Btn_login = nullptr;
    QPushButton *Bth_RemPassword = nullptr;

    // The logo picture's resource name.
    static QString logoImageName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutControls();
    void applyRemembered(const QString &account, const QString &password);
    void loginAccepted(const QJsonObject &reply, const QString &account, const QString &passWord);
    void shakeFields();

    UserDefaults *UserSite = nullptr;
    DataBase *db = nullptr;
    Helper *shareHelp = nullptr;
    QRect textFrame;

    QLabel *m_logo = nullptr;
    QWidget *m_accountLine = nullptr;
    QWidget *m_passwordLine = nullptr;
    QLabel *m_remLabel = nullptr;
    QLabel *m_loginLabel = nullptr;
    QImage m_background;
    int m_backgroundWidth = -1;
    bool m_edited = false;     // the teacher began editing a field
    bool m_signInSent = false; // a sign-in request has left
};
