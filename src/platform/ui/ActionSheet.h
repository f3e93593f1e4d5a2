#pragma once
#include "AskingScreen.h"
#include "platform/WeakDelegate.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class ActionSheet;
class QPropertyAnimation;

// The sheet's delegate; the sheet holds it without ownership.
class ActionSheetDelegate
{
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int buttonIndex) {}
};

// A choice of actions rising from the bottom edge of the app window: the
// window dims, and a panel shows the title, then the buttons in index order
// (44 points high each), then the cancel button on its own with 8 points
// above and below it.
//
// Button indexes: the destructive button first (0) when there is one, then
// the other buttons in order, the cancel button last. A pressed button (a
// tap on the dimmed window counts as cancel) tells the delegate its index,
// then the sheet closes and deletes itself.
//
// The sheet lies over the window like an alert: the screen beneath is not
// covered by a presentation and hears no appear or disappear, and the keys
// reach the sheet alone while it is up (InputFocus).
//
// A sheet shown in a screen's view (or, shown in no view, whose delegate
// lies in a screen) is that screen's question (AskingScreen): it closes
// unanswered when the screen leaves its navigation stack for good, and is
// not shown by a screen that has left it.
class ActionSheet : public QWidget
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                const QString &destructiveButtonTitle, const QStringList &otherButtonTitles = {});
    ~ActionSheet() override;

    static constexpr int buttonHeight = 44;
    static constexpr int cancelGap = 8;
    static constexpr int riseMs = 250;

    // Over the app window that holds `view` (the current one when null).
    void showInView(QWidget *view);
    void show() { showInView(nullptr); }
    void dismiss(); // closes without telling the delegate
    bool isOpen() const { return m_open; }

    QString title() const { return m_title; }
    QStringList buttonTitles() const { return m_buttons; }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    int numberOfButtons() const { return int(m_buttons.size()); }
    int cancelButtonIndex() const { return m_cancelIndex; }           // -1 without one
    int destructiveButtonIndex() const { return m_destructiveIndex; } // -1 without one
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // A delegate that is a QObject guards itself; for any other the guard
    // is an object that lives exactly as long as the delegate.
    void setDelegate(ActionSheetDelegate *delegate) { m_delegate.set(delegate); }
    void setDelegateGuard(QObject *guard) { m_delegate.setGuard(guard); }
    ActionSheetDelegate *delegate() const { return m_delegate.get(); }

    // Presses the button as a user does: calls the delegate, then closes.
    void clickButtonAtIndex(int index);
    bool clickButton(const QString &title);
    // The panel (tests read where it stands) and a button on it.
    QWidget *panel() const { return m_panel; }
    QWidget *buttonAtIndex(int index) const;

    // Test hooks: the sheets now open, oldest first.
    static QList<ActionSheet *> openSheets();
    static ActionSheet *findOpen(const QString &title);

Q_SIGNALS:
    void clicked(int index);

protected:
    bool focusNextPrevChild(bool next) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void build();
    QRect panelRect() const;

    QWidget *m_panel = nullptr;
    QPropertyAnimation *m_rise = nullptr;
    QList<QWidget *> m_buttonWidgets;
    bool m_open = false;
    bool m_closed = false;
    QString m_title;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    int m_tag = 0;
    WeakDelegate<ActionSheetDelegate> m_delegate;
    AskingScreen m_asker;
};
