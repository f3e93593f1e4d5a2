/*
 * Implements NavigationItem, which holds what a screen shows in the bar and emits changed() when
 * it is set, and BaseViewController, the base screen with a load-once hook, an appearance state
 * machine and modal presentation. Presentation builds a chain of m_presented and m_presenting
 * links; presenting over a host that is already covered moves up to the topmost link, and
 * dismissal takes down the top of the chain first. Presenting and dismissing call begin on the
 * leaving screen and then on the arriving one, and end in the reverse order. Stack membership,
 * held in m_nav and m_leftStack, decides which screen a presentation or a question belongs to.
 */
#include "BaseViewController.h"
#include "AppWindow.h"
#include "InputFocus.h"
#include "InputGate.h"
#include "NavigationController.h"
#include "platform/Lifetime.h"

#include <QHideEvent>
#include <QShowEvent>

// ---- NavigationItem ----

void NavigationItem::setTitle(const QString &title)
{
    // An equal title emits nothing.
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

// Bar widgets belong to the item's screen: a widget without a parent is
// taken in (hidden) so that it goes away with the screen.
void NavigationItem::adopt(QWidget *view)
{
    if (!view)
        return;
    // A widget that already has another parent keeps it and is not hidden; only one that ends up a
    // child of the screen is hidden.
    auto *screen = qobject_cast<QWidget *>(parent());
    if (!view->parent() && screen)
        view->setParent(screen);
    if (view->parentWidget() == screen)
        view->hide();
}

void NavigationItem::setTitleView(QWidget *view)
{
    adopt(view);
    m_titleView = view;
    Q_EMIT changed();
}

QWidget *NavigationItem::leftBarButton() const
{
    const QList<QWidget *> buttons = leftBarButtons();
    return buttons.isEmpty() ? nullptr : buttons.first();
}

void NavigationItem::setLeftBarButton(QWidget *button)
{
    // A null button clears the left side.
    setLeftBarButtons(button ? QList<QWidget *>{button} : QList<QWidget *>{});
}

QList<QWidget *> NavigationItem::leftBarButtons() const
{
    QList<QWidget *> buttons;
    // Buttons deleted since they were set drop out of the returned list.
    for (const QPointer<QWidget> &b : m_lefts)
        if (b)
            buttons.append(b);
    return buttons;
}

void NavigationItem::setLeftBarButtons(const QList<QWidget *> &buttons)
{
    m_lefts.clear();
    for (QWidget *b : buttons) {
        // Nulls and repeats are skipped: {back, null, back} keeps a single back button.
        if (!b || m_lefts.contains(b))
            continue;
        adopt(b);
        m_lefts.append(b);
    }
    Q_EMIT changed();
}

void NavigationItem::setRightBarButton(QWidget *button)
{
    adopt(button);
    m_right = button;
    Q_EMIT changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    if (m_hidesBack == hides)
        return;
    m_hidesBack = hides;
    Q_EMIT changed();
}

// ---- BaseViewController ----

BaseViewController::BaseViewController(QWidget *parent) : QWidget(parent), m_item(new NavigationItem(this))
{
    // A screen covers what lies under it.
    // Like a phone screen's view, it starts with the window's content size.
    resize(AppWindow::defaultContentSize());
    paintBackground(this);
    InputGate::watchTaps();
}

void BaseViewController::paintBackground(QWidget *view, const QColor &color)
{
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
}

BaseViewController::~BaseViewController()
{
    // Releases any input lock this screen still holds before it goes.
    InputGate::setLocked(this, false);
    // A screen that is still presenting tears down what it presents, first unlinking both sides so
    // that the presented screen's destructor does not reach back into this one.
    if (m_presented) {
        BaseViewController *presented = m_presented;
        presented->m_presenting = nullptr;
        m_presented = nullptr;
        presented->hide();
        presented->setParent(nullptr);
        Lifetime::destroyWhenFree(presented);
    }
    // Clears the host's link only if that link still points here.
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
}

NavigationController *BaseViewController::navigationController() const
{
    if (m_nav)
        return m_nav;
    // A screen inside another one (a tab of a tab bar screen) belongs to the
    // navigation controller of the screen that holds it.
    for (QWidget *p = parentWidget(); p; p = p->parentWidget())
        if (auto *container = qobject_cast<BaseViewController *>(p))
            return qobject_cast<NavigationController *>(container) ? nullptr : container->navigationController();
    return nullptr;
}

void BaseViewController::setNavigationControllerInternal(NavigationController *nav)
{
    // The flag is set when a screen that had a controller has it cleared, and it stays set through
    // later clears; joining a stack resets it. For example, a pop (m_nav set, nav null) gives
    // true, and a push again gives false.
    m_leftStack = !nav && (m_nav || m_leftStack);
    m_nav = nav;
}

void BaseViewController::setPrefersNavigationBarHidden(bool hidden)
{
    if (m_prefersBarHidden == hidden)
        return;
    m_prefersBarHidden = hidden;
    if (NavigationController *nav = m_nav)
        nav->applyBarPreference();
}

BaseViewController *BaseViewController::stackScreenOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        auto *screen = qobject_cast<BaseViewController *>(const_cast<QWidget *>(w));
        if (!screen)
            continue;
        // Unlike stackScreen, a screen that has left its stack still counts here, so that
        // questions it asks can be refused.
        if (screen->m_nav || screen->m_leftStack)
            return screen;
        // Reaching the navigation controller itself, for example from its bar, maps to the top
        // screen.
        if (auto *nav = qobject_cast<NavigationController *>(screen))
            return nav->topViewController();
    }
    return nullptr;
}

void BaseViewController::loadViewIfNeeded()
{
    // m_loaded is set before viewDidLoad, so a reentrant call made from inside it does nothing.
    if (m_loaded)
        return;
    m_loaded = true;
    viewDidLoad();
}

void BaseViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // An appear while Appearing or Appeared is ignored, as is a disappear while Disappearing
        // or Disappeared; viewDidLoad runs first if it has not run yet.
        if (isOnScreen())
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::Appearing;
        m_transitionAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (!isOnScreen())
            return;
        m_appearance = Appearance::Disappearing;
        m_transitionAnimated = animated;
        viewWillDisappear(animated);
    }
}

void BaseViewController::endAppearanceTransition()
{
    // When no transition has begun, the state is Appeared or Disappeared and this call does
    // nothing; the animated flag stored by the begin call is passed on.
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_transitionAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_transitionAnimated);
    }
}

// A screen shown as a window of its own appears with it; screens inside a
// window are driven by their containers.
void BaseViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (isWindow() && !event->spontaneous()) {
        beginAppearanceTransition(true, false);
        endAppearanceTransition();
    }
}

void BaseViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (isWindow() && !event->spontaneous()) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
}

BaseViewController *BaseViewController::presentationHost()
{
    // Recursive: the navigation controller asks its own navigationController(), so nested stacks
    // resolve to the first controller up the chain that has none.
    if (NavigationController *nav = navigationController())
        return static_cast<BaseViewController *>(nav)->presentationHost();
    return this;
}

BaseViewController *BaseViewController::presentedViewController() const
{
    // Falls back to the navigation controller's link, since a screen on a stack presents through
    // it.
    if (m_presented)
        return m_presented;
    NavigationController *nav = navigationController();
    return nav ? nav->presentedViewController() : nullptr;
}

BaseViewController *BaseViewController::presentingViewController() const
{
    if (m_presenting)
        return m_presenting;
    NavigationController *nav = navigationController();
    return nav ? nav->presentingViewController() : nullptr;
}

BaseViewController *BaseViewController::stackScreen()
{
    // Only m_nav counts here, so a screen that has left its stack is passed over and the search
    // goes on to its parents.
    for (QWidget *w = this; w; w = w->parentWidget()) {
        auto *screen = qobject_cast<BaseViewController *>(w);
        if (!screen)
            continue;
        if (screen->m_nav)
            return screen;
        if (auto *nav = qobject_cast<NavigationController *>(screen))
            return nav->topViewController();
    }
    return nullptr;
}

void BaseViewController::presentViewController(BaseViewController *controller, bool animated)
{
    present(controller, animated, stackScreen());
}

void BaseViewController::present(BaseViewController *controller, bool animated, BaseViewController *from)
{
    BaseViewController *host = presentationHost();
    // Refuses null, presenting the host over itself, and a controller that is already presented.
    if (!controller || controller == host || controller->m_presenting)
        return;
    if (host->m_presented) {
        // Something covers the host already: present over that.
        host->m_presented->present(controller, animated, from);
        return;
    }
    // The layer above the host: the app window's content area, else the
    // host's own window (or the host itself when it is a window).
    QWidget *layer = nullptr;
    if (auto *window = qobject_cast<AppWindow *>(host->window()))
        layer = window->contentArea();
    else
        layer = host->isWindow() ? static_cast<QWidget *>(host) : host->window();

    // The focus of the window (also while another window is active), given
    // back when the presented screen goes.
    QWidget *focus = layer->window()->focusWidget();

    controller->m_presenting = host;
    controller->m_presentedFrom = from;
    host->m_presented = controller;
    controller->setParent(layer);
    controller->setGeometry(layer->rect());
    controller->loadViewIfNeeded();

    // Read before show(): lifecycle calls run only when the host was on screen, and a hidden host
    // leaves both screens without them.
    const bool onScreen = host->isOnScreen();
    if (onScreen) {
        host->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
    }
    controller->show();
    // raise() puts it above the root, which setRootViewController lowered, and above earlier
    // children of the layer.
    controller->raise();
    InputGate::cameIn(controller);
    // The keys go to the screen on top; an input under it stops editing and
    // the keyboard goes down.
    InputFocus::cover(controller, focus);
    if (onScreen) {
        controller->endAppearanceTransition();
        host->endAppearanceTransition();
    }
}

void BaseViewController::dismissViewController(bool animated)
{
    // When the host presents nothing, the host itself is dismissed from whatever presents it.
    BaseViewController *host = presentationHost();
    if (host->m_presented)
        dismissPresentedBy(host, animated);
    else if (host->m_presenting)
        dismissPresentedBy(host->m_presenting, animated);
}

void BaseViewController::dismissPresentedFrom(const BaseViewController *screen)
{
    // Walks up the chain from the host; the first screen presented from `screen` is dismissed
    // without animation, along with everything above it.
    for (BaseViewController *host = presentationHost(); host && host->m_presented; host = host->m_presented) {
        if (host->m_presented->m_presentedFrom == screen) {
            dismissPresentedBy(host, false);
            return;
        }
    }
}

void BaseViewController::dismissPresentedBy(BaseViewController *host, bool animated)
{
    // Kept in a QPointer because the nested dismissal and the lifecycle callbacks may destroy or
    // unlink it; each later check returns if that happened.
    QPointer<BaseViewController> presented = host->m_presented.data();
    if (!presented)
        return;
    // Whatever the presented controller covers with its own presentation goes first.
    if (presented->m_presented)
        dismissPresentedBy(presented, false);
    // Stops if the nested dismissal removed the controller or left the host presenting something
    // else.
    if (!presented || host->m_presented != presented)
        return;

    const bool onScreen = presented->isOnScreen();
    if (onScreen) {
        presented->beginAppearanceTransition(false, animated);
        host->beginAppearanceTransition(true, animated);
    }
    InputFocus::uncover(presented, host);
    presented->hide();
    InputGate::cameIn(host);
    if (onScreen) {
        host->endAppearanceTransition();
        presented->endAppearanceTransition();
    }
    if (!presented)
        return;
    // Both links are cleared before the controller is detached and handed to Lifetime, so its
    // destructor finds no host link to clear.
    presented->m_presenting = nullptr;
    host->m_presented = nullptr;
    presented->setParent(nullptr);
    Lifetime::destroyWhenFree(presented);
}

void BaseViewController::setUserInteractionEnabled(bool enabled)
{
    // The flag only answers isUserInteractionEnabled; InputGate keeps the actual lock for each
    // screen.
    m_interaction = enabled;
    InputGate::setLocked(this, !enabled);
}
