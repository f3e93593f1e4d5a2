#pragma once
#include <QPointer>
#include <QWidget>

class BaseViewController;
class NavigationController;
class QLabel;
class QLineEdit;
class QPushButton;

// The search field with its button that a library search screen lays over
// the navigation bar. It lives in the app window, over the status strip and
// the bar, and shows only while its screen is the top screen of its
// navigation stack, on screen and wants it shown, so a screen pushed or
// presented above (sign-in after "Relogin", a player) is never covered. It goes when its screen leaves the
// stack or is deleted.
class SearchBarPanel : public QWidget
{
    Q_OBJECT
public:
    // `fontSize` and `cornerRadius` are the phone's; a pad takes its own.
    SearchBarPanel(BaseViewController *owner, int fontSize, int cornerRadius, bool padSizes);

    QLineEdit *SearchText() const { return m_field; }
    QPushButton *DoBtn() const { return m_button; }
    QLabel *DoBtnText() const { return m_buttonText; }

    // The clear button stays while the field is empty too, where it is the
    // way out of the screen (the results): emptied with Backspace, the field
    // keeps it.
    void keepClearButton();

    // Shown while the screen is on top; hidden while it wants it hidden.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }
    // Places the panel again and shows or hides it as the stack stands.
    void update();
    // Removes the panel (its screen leaves).
    void remove();

Q_SIGNALS:
    // The field's clear button was used; sent once the tap is over and the
    // field empty (after its textEdited(""), where the field's own button
    // cleared it).
    void cleared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void layoutParts();

    QPointer<BaseViewController> m_owner;
    QPointer<NavigationController> m_nav;
    QLineEdit *m_field;
    QPushButton *m_button;
    QLabel *m_buttonText;
    int m_cornerRadius;
    bool m_wanted = true;
};
