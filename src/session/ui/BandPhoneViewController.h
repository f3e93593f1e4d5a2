#pragma once
#include "session/ui/PhoneCheckViewController.h"

// "绑定新手机": takes a new number, has the server send a check code to it
// and binds the number when the teacher types the code back. It returns to
// the personal-information page, the third screen of the stack.
class BandPhoneViewController : public PhoneCheckViewController
{
    Q_OBJECT
public:
    explicit BandPhoneViewController(QWidget *parent = nullptr);
    ~BandPhoneViewController() override;

    void getVerifyCode() override;
    void confirm() override { SendVerify(); }
    void SendVerify();
    // Back to the third screen of the stack (home, settings, personal
    // information), skipping the change page when it lies between.
    void BackToPre() override;

    QLineEdit *TF_newPhone() const { return numberField(); }
    QLineEdit *TF_VerifyCode() const { return codeField(); }
    QPushButton *Btn_OK() const { return confirmButton(); }

protected:
    QString pageTitle() const override { return QStringLiteral("绑定新手机"); }
    bool numberEditable() const override { return true; }
    QString confirmTitle() const override { return QStringLiteral("确定"); }
    bool returnEndsEditing() const override { return false; }

private:
    // The number field's text, refused with an alert when empty or not a
    // mobile number.
    bool checkNumber(const QString &phone);
};
