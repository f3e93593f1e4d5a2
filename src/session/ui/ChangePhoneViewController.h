#pragma once
#include "session/ui/PhoneCheckViewController.h"

// "更换手机": proves that the teacher still holds the bound number. The
// server sends a check code to that number; once she types it back, the
// binding page for the new number opens.
class ChangePhoneViewController : public PhoneCheckViewController
{
    Q_OBJECT
public:
    explicit ChangePhoneViewController(QWidget *parent = nullptr);
    ~ChangePhoneViewController() override;

    // The bound number; given before the page is pushed.
    void OldPhone(const QString &phone);

    void getVerifyCode() override;
    void confirm() override { SendNext(); }
    void SendNext();
    void BackToPre() override;

    QLineEdit *TF_Phone() const { return numberField(); }
    QLineEdit *TF_Code() const { return codeField(); }
    QPushButton *Btn_Next() const { return confirmButton(); }

protected:
    QString pageTitle() const override { return QStringLiteral("更换手机"); }
    bool numberEditable() const override { return false; }
    QString confirmTitle() const override { return QStringLiteral("下一步"); }
    QString headerText() const override { return QStringLiteral("更换手机号，需要向原手机验证"); }
    bool returnEndsEditing() const override { return true; }
};
