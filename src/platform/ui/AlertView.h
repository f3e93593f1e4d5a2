#pragma once
#include "AskingScreen.h"
#include "platform/WeakDelegate.h"
#include <QPointer>
#include <QStringList>
#include <QWidget>

class AlertView;

// The alert's delegate; the alert holds it without ownership.
class AlertViewDelegate
{
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) {}
};

// A non-blocking alert over the app window: the window dims and a panel
// shows the title, the message and the buttons. Button 0 is the cancel
// button (when given), the other buttons follow in order. A pressed button
// tells the delegate, then the alert closes and deletes itself. While it is
// up the keys reach the alert alone, and the keyboard is down; once it has
// gone, the input she typed in before edits again (InputFocus).
//
// An alert whose delegate is a screen, or lies in one, is that screen's
// question (AskingScreen): it closes unanswered when the screen leaves its
// navigation stack for good, and is not shown by a screen that has left it.
class AlertView : public QWidget
{
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate,
              const QString &cancelButtonTitle, const QStringList &otherButtonTitles = {});
    ~AlertView() override;

    void show();
    void dismiss(); // closes without telling the delegate
    bool isOpen() const { return m_open; }
    QString title() const { return m_title; }
    QString message() const { return m_message; }
    QStringList buttonTitles() const { return m_buttons; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // A delegate that is a QObject guards itself; for any other the guard
    // is an object that lives exactly as long as the delegate. Once the
    // guard is gone the delegate is not called.
    void setDelegate(AlertViewDelegate *delegate);
    AlertViewDelegate *delegate() const;
    void setDelegateGuard(QObject *guard);

    // Presses the button as a user does: calls the delegate, then closes.
    void clickButtonAtIndex(int index);
    bool clickButton(const QString &title);

    // Test hooks: the alerts now open, oldest first.
    static QList<AlertView *> openAlerts();
    static AlertView *findOpen(const QString &messageOrTitle);

    // Shortcut for an alert with no delegate.
    static AlertView *showMessage(const QString &title, const QString &message, const QString &button);

Q_SIGNALS:
    void clicked(int index);

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void placePanel();
    QWidget *m_panel = nullptr;
    bool m_open = false;
    bool m_closed = false;
    QString m_title, m_message;
    QStringList m_buttons;
    WeakDelegate<AlertViewDelegate> m_delegate;
    AskingScreen m_asker;
    int m_tag = 0;
};
