/*
 * Keeps a stack of screens under a bar and shows only the top one. The stack holds QPointers, so a
 * screen deleted elsewhere leaves a null entry; each call that changes the stack prunes those
 * first. Every change follows the same order: take the old top, adopt and load the new screens
 * into m_stack, let transitionFrom() run the appearance callbacks around showTop(), release the
 * removed screens, then emit stackChanged(). showTop() also sets the bar from the top screen's
 * item and hides the bar when that screen prefers it hidden.
 */
#include "NavigationController.h"
#include "InputFocus.h"
#include "InputGate.h"
#include "NavigationBar.h"
#include "platform/Lifetime.h"

namespace {
// The app's root navigation controller, set by setRoot(); as a QPointer it reads null once that
// controller is destroyed.
QPointer<NavigationController> g_root;
}

NavigationController::NavigationController(BaseViewController *root, QWidget *parent)
    : BaseViewController(parent), m_bar(new NavigationBar(this)), m_stack(new QWidget(this))
{
    m_stack->setObjectName(QStringLiteral("navigationStack"));
    connect(m_bar, &NavigationBar::backRequested, this, [this] { popViewController(true); });
    layoutContents();
    // The root is adopted and shown directly, with no appearance callbacks and no stackChanged(),
    // because nothing is on screen yet.
    if (root) {
        adoptController(root);
        m_controllers.append(root);
        root->loadViewIfNeeded();
        showTop();
    }
}

NavigationController::~NavigationController()
{
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers)) {
        if (!c)
            continue;
        // No screen belongs to a stack that is going: one destroyed with it
        // finds no navigation controller, not this one half destroyed.
        c->setNavigationControllerInternal(nullptr);
        // Screens still answering requests outlive the stack.
        QPointer<BaseViewController> screen = c.data();
        // A screen still held by Lifetime is taken out of the widget tree, so the QWidget
        // destructor that runs after this body does not delete it with the stack.
        if (Lifetime::holds(screen) > 0) {
            screen->hide();
            screen->setParent(nullptr);
        }
        // Gone with the stack, it asks her nothing more (AskingScreen).
        Q_EMIT screen->leftStack();
        // The QPointer is checked again because a leftStack() handler may have deleted the screen;
        // one still parented to the stack is deleted with it instead.
        if (screen && !screen->parent())
            Lifetime::destroyWhenFree(screen);
    }
}

void NavigationController::prune()
{
    m_controllers.removeIf([](const QPointer<BaseViewController> &c) { return !c; });
}

QList<BaseViewController *> NavigationController::viewControllers() const
{
    QList<BaseViewController *> list;
    for (const QPointer<BaseViewController> &c : m_controllers)
        if (c)
            list.append(c);
    return list;
}

BaseViewController *NavigationController::topViewController() const
{
    // Searches from the end and skips null entries, so a deleted top yields the live screen
    // beneath it.
    for (auto it = m_controllers.crbegin(); it != m_controllers.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

BaseViewController *NavigationController::visibleViewController() const
{
    BaseViewController *presented = presentedViewController();
    if (!presented)
        return topViewController();
    // A presented navigation controller is followed down to its own visible screen, at any depth.
    if (auto *nav = qobject_cast<NavigationController *>(presented))
        return nav->visibleViewController();
    return presented;
}

void NavigationController::adoptController(BaseViewController *controller)
{
    controller->setNavigationControllerInternal(this);
    if (controller->parentWidget() != m_stack)
        controller->setParent(m_stack); // hidden until it is the top
    // A screen lays itself out when it loads: give it its final size first.
    controller->setGeometry(m_stack->rect());
}

void NavigationController::pushViewController(BaseViewController *controller, bool animated)
{
    prune();
    // A null controller, this controller itself, or a screen already on the stack is ignored, and
    // no signal is emitted.
    if (!controller || controller == this || m_controllers.contains(controller))
        return;
    // Taken before the append, so transitionFrom() sees the old top leaving.
    BaseViewController *from = topViewController();
    adoptController(controller);
    m_controllers.append(controller);
    // Loading may push further screens; they land above this one.
    controller->loadViewIfNeeded();
    transitionFrom(from, animated);
    Q_EMIT stackChanged();
}

BaseViewController *NavigationController::popViewController(bool animated)
{
    prune();
    // The root is never popped: with fewer than two live screens this returns null and changes
    // nothing.
    if (m_controllers.size() < 2)
        return nullptr;
    BaseViewController *popped = m_controllers.takeLast();
    // The popped screen is passed as the one leaving, and released only after its disappear
    // callbacks have run.
    transitionFrom(popped, animated);
    release(popped);
    Q_EMIT stackChanged();
    return popped;
}

QList<BaseViewController *> NavigationController::popToViewController(BaseViewController *controller, bool animated)
{
    prune();
    const qsizetype index = m_controllers.indexOf(controller);
    // Returns empty when the screen is not on the stack or is already the top. Example: stack A,
    // B, C, D and B at index 1 takes D, then C, and returns [C, D] in stack order.
    if (!controller || index < 0 || index == m_controllers.size() - 1)
        return {};
    BaseViewController *from = topViewController();
    QList<BaseViewController *> popped;
    while (m_controllers.size() > index + 1)
        popped.prepend(m_controllers.takeLast());
    transitionFrom(from, animated);
    for (BaseViewController *c : std::as_const(popped))
        release(c);
    Q_EMIT stackChanged();
    return popped;
}

QList<BaseViewController *> NavigationController::popToRootViewController(bool animated)
{
    prune();
    if (m_controllers.isEmpty())
        return {};
    // With only the root left, it is also the last index, so this returns empty.
    return popToViewController(m_controllers.first(), animated);
}

void NavigationController::setViewControllers(const QList<BaseViewController *> &controllers, bool animated)
{
    prune();
    QList<BaseViewController *> next;
    // Null entries, this controller and repeats are dropped; the first occurrence fixes each
    // screen's place.
    for (BaseViewController *c : controllers)
        if (c && c != this && !next.contains(c))
            next.append(c);
    BaseViewController *from = topViewController();
    QList<BaseViewController *> removed;
    // Only screens missing from the new list are released; screens kept keep their loaded state.
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers))
        if (!next.contains(c.data()))
            removed.append(c);
    m_controllers.clear();
    for (BaseViewController *c : std::as_const(next)) {
        adoptController(c);
        m_controllers.append(c);
    }
    // Only the new top is loaded here; an empty list leaves no top and a null screen arriving.
    if (BaseViewController *top = topViewController())
        top->loadViewIfNeeded();
    transitionFrom(from, animated);
    for (BaseViewController *c : std::as_const(removed))
        release(c);
    Q_EMIT stackChanged();
}

void NavigationController::transitionFrom(BaseViewController *from, bool animated)
{
    BaseViewController *to = topViewController();
    // The same top screen runs no appearance callbacks; showTop() only refreshes its size and the
    // bar.
    if (from == to) {
        showTop();
        return;
    }
    // The screen left stops typing before anything hides.
    InputFocus::leave(this, to);
    // Appearance callbacks run only while this controller is on screen; otherwise the new top is
    // just loaded. Both begins come before showTop() and both ends after it.
    const bool onScreen = isOnScreen();
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        if (to)
            to->beginAppearanceTransition(true, animated);
    } else if (to) {
        to->loadViewIfNeeded();
    }
    showTop();
    // What she sees now is another screen: it takes no tap she aimed at the
    // one before.
    InputGate::cameIn(this);
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
}

void NavigationController::release(BaseViewController *controller)
{
    if (!controller)
        return;
    // Nothing it presented outlives it: nobody else would close that.
    dismissPresentedFrom(controller);
    controller->setNavigationControllerInternal(nullptr);
    // A screen already moved under another parent keeps that parent.
    if (controller->parentWidget() == m_stack) {
        controller->hide();
        controller->setParent(nullptr);
    }
    // Hidden first, so that the keys do not go back into it as its
    // questions close.
    Q_EMIT controller->leftStack();
    Lifetime::destroyWhenFree(controller);
}

void NavigationController::showTop()
{
    // The bar first: the screen on top takes its room under the bar, or the
    // whole height.
    applyBarPreference();
    BaseViewController *top = topViewController();
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers))
        if (c && c != top)
            c->hide();
    if (top) {
        top->setGeometry(m_stack->rect());
        top->show();
        top->raise();
    }
    const QList<BaseViewController *> list = viewControllers();
    // The second-to-last live screen; its title becomes the back button's caption, and without it
    // there is no back button.
    BaseViewController *below = list.size() >= 2 ? list.at(list.size() - 2) : nullptr;
    m_bar->setTopItem(top ? top->navigationItem() : nullptr, below != nullptr,
                      below ? below->navigationItem()->title() : QString());
}

void NavigationController::layoutContents()
{
    // Only the stack moves when the bar hides: at 600 pixels tall, the stack is at y 44 and 556
    // tall with the bar, or at y 0 and 600 tall without it.
    const int barHeight = m_bar->isHidden() ? 0 : NavigationBar::barHeight();
    m_bar->setGeometry(0, 0, width(), NavigationBar::barHeight());
    m_stack->setGeometry(0, barHeight, width(), std::max(0, height() - barHeight));
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers))
        if (c)
            c->setGeometry(m_stack->rect());
}

void NavigationController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutContents();
}

void NavigationController::applyBarPreference()
{
    const BaseViewController *top = topViewController();
    const bool hidden = top && top->prefersNavigationBarHidden();
    // Returns at once when the bar already matches, so layout runs only on a change.
    if (m_bar->isHidden() == hidden)
        return;
    m_bar->setHidden(hidden);
    layoutContents();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    Q_UNUSED(animated);
    // Recorded as the top screen's preference, which applyBarPreference() reads; with no screens
    // nothing happens.
    if (BaseViewController *top = topViewController())
        top->setPrefersNavigationBarHidden(hidden);
}

bool NavigationController::isNavigationBarHidden() const
{
    return m_bar->isHidden();
}

void NavigationController::setTintColor(const QColor &color)
{
    m_bar->setTintColor(color);
}
void NavigationController::setBarTintColor(const QColor &color)
{
    m_bar->setBarTintColor(color);
}
QColor NavigationController::tintColor() const
{
    return m_bar->tintColor();
}
QColor NavigationController::barTintColor() const
{
    return m_bar->barTintColor();
}

NavigationController *NavigationController::root()
{
    return g_root;
}
void NavigationController::setRoot(NavigationController *nav)
{
    g_root = nav;
}

void NavigationController::viewWillAppear(bool animated)
{
    // The outer appearance callbacks are passed on to the top screen only, as the screens beneath
    // it are hidden.
    if (BaseViewController *top = topViewController())
        top->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool animated)
{
    Q_UNUSED(animated);
    if (BaseViewController *top = topViewController())
        top->endAppearanceTransition();
}

void NavigationController::viewWillDisappear(bool animated)
{
    if (BaseViewController *top = topViewController())
        top->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool animated)
{
    Q_UNUSED(animated);
    if (BaseViewController *top = topViewController())
        top->endAppearanceTransition();
}
