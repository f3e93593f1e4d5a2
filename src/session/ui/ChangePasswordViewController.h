#pragma once
#include "platform/ui/BaseViewController.h"

#include <QJsonValue>
#include <QRect>
#include <optional>

class Helper;
class QLineEdit;
class QPushButton;

// "修改密码": the current password, the new one and the new one again are
// checked, sent to the server, and its verdict is shown. A successful change
// returns to the settings page; a remembered sign-in password follows the
// change. 确定提交 sends nothing more while its change is on its way.
class ChangePasswordViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ChangePasswordViewController(QWidget *parent = nullptr);
    ~ChangePasswordViewController() override;

    void viewDidLoad() override;

    void SendOk();
    void BackToPre();
    // The background tap: keeps the edited field's text and ends editing.
    void keyBordHide();

    QLineEdit *TF_curPassword() const { return m_cur; }
    QLineEdit *TF_newPassword() const { return m_new; }
    QLineEdit *TF_confPassword() const { return m_conf; }
    QPushButton *Btn_Ok() const { return m_ok; }
    QWidget *CPTableView() const { return m_table; }
    // The page's copies of the three texts (absent until a field first ends editing).
    std::optional<QString> curPasswordtext() const { return m_curText; }
    std::optional<QString> newPasswordtext() const { return m_newText; }
    std::optional<QString> confPasswordtext() const { return m_confText; }
    QRect textFrame() const { return m_textFrame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void InitCPTableView();
    QLineEdit *makeField(const QString &placeholder, const QRect &frame);
    void textFieldDidEndEditing(QLineEdit *field);
    void keyboardWillShow(const QRect &frame);
    void keyboardWillHide();
    void showProblem(const QString &message);
    void setSending(bool sending);
    void handleAnswer(const std::optional<QJsonValue> &reply);

    Helper *m_session = nullptr;
    QLineEdit *m_cur = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_conf = nullptr;
    QPushButton *m_ok = nullptr;
    QWidget *m_table = nullptr;
    std::optional<QString> m_curText, m_newText, m_confText;
    QLineEdit *m_nowtext = nullptr;
    QRect m_textFrame;
    bool m_sending = false; // a change sent and not yet answered
};
