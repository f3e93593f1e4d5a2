#pragma once
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class NavigationController;
class QAbstractButton;

// What a screen shows in the navigation bar while it is on top.
class NavigationItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QWidget *titleView() const { return m_titleView; }
    void setTitleView(QWidget *view); // owned by the item's screen
    // The left side holds one button or several, laid out left to right in
    // the order given (e.g. back, a spacer, search); any of them hides the
    // default back button.
    QWidget *leftBarButton() const;         // the first one
    void setLeftBarButton(QWidget *button); // owned by the item's screen; null: none
    QList<QWidget *> leftBarButtons() const;
    void setLeftBarButtons(const QList<QWidget *> &buttons);
    QWidget *rightBarButton() const { return m_right; }
    void setRightBarButton(QWidget *button);
    bool hidesBackButton() const { return m_hidesBack; }
    void setHidesBackButton(bool hides);

Q_SIGNALS:
    void changed();

private:
    void adopt(QWidget *view);
    QString m_title;
    QPointer<QWidget> m_titleView, m_right;
    QList<QPointer<QWidget>> m_lefts;
    bool m_hidesBack = false;
};

// Base of every screen. The widget itself is the screen's content view;
// the navigation controller shows its bar above it.
class BaseViewController : public QWidget
{
    Q_OBJECT
public:
    explicit BaseViewController(QWidget *parent = nullptr);
    ~BaseViewController() override;

    NavigationItem *navigationItem() const { return m_item; }
    // The navigation controller whose stack holds this screen; null once the
    // screen has left the stack (a popped screen may still be answering).
    NavigationController *navigationController() const;
    void setNavigationControllerInternal(NavigationController *nav);
    // Whether the screen has left its navigation stack for good (popped, or
    // the stack set anew without it) and joined none since. It may live on
    // while its requests answer, but asks her nothing more: the alerts and
    // sheets it asked close with it, unanswered (AskingScreen).
    bool hasLeftStack() const { return m_leftStack; }
    // The screen of a navigation stack that `widget` is or lies in (the top
    // when it lies in the navigation controller itself, its bar say), or the
    // screen it lies in that has left its stack; null outside both (a window
    // of its own, a screen presented without a stack).
    static BaseViewController *stackScreenOf(const QWidget *widget);

    // Whether this screen wants its navigation controller's bar out of the
    // way while it is the top screen (a sign-in page, a full-screen editor,
    // a picture over the screen). A screen that never asks has its bar. The
    // controller shows or hides the bar for whichever screen is on top, at
    // every push, pop and stack set anew, and when the top screen changes
    // its wish; a wish of a screen further down waits until it is on top.
    bool prefersNavigationBarHidden() const { return m_prefersBarHidden; }
    void setPrefersNavigationBarHidden(bool hidden);

    // Loads the content once (calls viewDidLoad the first time).
    void loadViewIfNeeded();
    bool isViewLoaded() const { return m_loaded; }

    // Lifecycle, called by the navigation controller and by presentation.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}

    // Where the screen is in its appearance cycle. Containers drive it with
    // begin/endAppearanceTransition, which call each lifecycle method once per
    // change (a second "appear" while appearing or appeared is ignored).
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return m_appearance; }
    bool isOnScreen() const { return m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared; }
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    // Modal presentation over this screen (covering the whole window).
    // The presented controller is owned by the presentation until dismissed.
    // A screen inside a navigation controller presents from that controller.
    // The presented screen takes the keys: a text input under it stops
    // editing, so the keyboard never lies over it. When it goes, the keyboard
    // is left as it was found: the input that was editing edits again, and
    // with none, no input under it takes the focus (the keyboard stays down).
    // See InputFocus.
    // What a screen presents goes at the latest when that screen leaves its
    // navigation stack for good (see dismissPresentedFrom).
    void presentViewController(BaseViewController *controller, bool animated = true);
    void dismissViewController(bool animated = true); // dismisses what this presents, or itself
    BaseViewController *presentedViewController() const;
    BaseViewController *presentingViewController() const;

    // Touch lock of the content (not the bar): mouse and key input to this
    // screen and everything inside it is dropped while disabled.
    void setUserInteractionEnabled(bool enabled);
    bool isUserInteractionEnabled() const { return m_interaction; }

    // Fills `view` (a screen or a panel of one) with `color` behind its
    // children; white is what every screen starts with.
    static void paintBackground(QWidget *view, const QColor &color = QColor(Qt::white));

Q_SIGNALS:
    // The screen has just left its navigation stack for good, and is hidden.
    void leftStack();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

    // Dismisses, with whatever covers it, what `screen` presented: called by
    // the navigation controller when `screen` leaves its stack for good, so
    // that nothing stays up that only its screen would have closed (a
    // player's end, a viewer's close).
    void dismissPresentedFrom(const BaseViewController *screen);

private:
    BaseViewController *presentationHost();
    // The screen of a navigation stack that this one is or lies in (the top
    // when this is the navigation controller); null outside any stack.
    BaseViewController *stackScreen();
    void present(BaseViewController *controller, bool animated, BaseViewController *from);
    static void dismissPresentedBy(BaseViewController *host, bool animated);

    NavigationItem *m_item;
    QPointer<NavigationController> m_nav;
    QPointer<BaseViewController> m_presented, m_presenting;
    // The stack screen this one was presented from (see stackScreen).
    QPointer<BaseViewController> m_presentedFrom;
    bool m_loaded = false;
    bool m_leftStack = false;
    bool m_interaction = true;
    bool m_prefersBarHidden = false;
    bool m_transitionAnimated = false;
    Appearance m_appearance = Appearance::Disappeared;
};
