#pragma once
#include <QPointer>
#include <QWidget>

#include "BaseViewController.h"

// The app's one top-level window: a strip at the top where the phone's
// status bar would be (a one-line status window can be laid into it), and
// below it the content area holding the root controller and whatever is
// presented over it. Alerts and the progress overlay cover the whole window.
class AppWindow : public QWidget
{
    Q_OBJECT
public:
    // `size` is the window's size (the phone's screen); invalid takes the
    // size from the settings.
    explicit AppWindow(QSize size = QSize(), QWidget *parent = nullptr);
    ~AppWindow() override;

    static int statusBarHeight() { return 20; }
    // The size a screen's view has below the status strip, before any bar.
    static QSize defaultContentSize();

    // The newest app window still open, or null.
    static AppWindow *current();
    // The app window that `widget` lives in, or null.
    static AppWindow *forWidget(const QWidget *widget);

    // Takes the controller; a navigation controller becomes
    // NavigationController::root().
    void setRootViewController(BaseViewController *controller);
    BaseViewController *rootViewController() const { return m_root; }

    QWidget *statusArea() const { return m_status; }
    QWidget *contentArea() const { return m_content; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutLayers();
    QWidget *m_status;
    QWidget *m_content;
    QPointer<BaseViewController> m_root;
};
