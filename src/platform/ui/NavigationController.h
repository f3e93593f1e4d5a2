#pragma once
#include "BaseViewController.h"

#include <QList>

class NavigationBar;

// A stack of screens under one navigation bar. Popped screens are
// destroyed once their outstanding requests have answered (Lifetime).
class NavigationController : public BaseViewController
{
    Q_OBJECT
public:
    explicit NavigationController(BaseViewController *root = nullptr, QWidget *parent = nullptr);
    ~NavigationController() override;

    void pushViewController(BaseViewController *controller, bool animated = true);
    BaseViewController *popViewController(bool animated = true);
    QList<BaseViewController *> popToRootViewController(bool animated = true);
    QList<BaseViewController *> popToViewController(BaseViewController *controller, bool animated = true);
    void setViewControllers(const QList<BaseViewController *> &controllers, bool animated = false);

    QList<BaseViewController *> viewControllers() const;
    BaseViewController *topViewController() const;
    BaseViewController *visibleViewController() const; // the top, or what it presents

    NavigationBar *navigationBar() const { return m_bar; }
    // The top screen's wish (BaseViewController::setPrefersNavigationBarHidden):
    // it holds while that screen is on top, and again whenever it comes back.
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isNavigationBarHidden() const;

    // Bar look: tint (buttons, title) and bar colour.
    void setTintColor(const QColor &color);
    void setBarTintColor(const QColor &color);
    QColor tintColor() const;
    QColor barTintColor() const;

    // The app window's root navigation controller, where screens push from.
    // AppWindow::setRootViewController sets it.
    static NavigationController *root();
    static void setRoot(NavigationController *nav);

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

Q_SIGNALS:
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class BaseViewController; // tells it of a changed bar wish

    void showTop();
    // Shows or hides the bar as the top screen wishes.
    void applyBarPreference();
    void layoutContents();
    void adoptController(BaseViewController *controller);
    // Moves the view from `from` to the present top, with lifecycle calls
    // when this controller is on screen.
    void transitionFrom(BaseViewController *from, bool animated);
    // Takes a screen that left the stack off this controller and destroys it
    // once its outstanding work allows.
    void release(BaseViewController *controller);
    void prune();

    NavigationBar *m_bar;
    QWidget *m_stack; // holds the screens; only the top is visible
    QList<QPointer<BaseViewController>> m_controllers;
};
