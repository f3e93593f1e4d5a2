/*
 * Builds the app's top-level window as two child layers, a status strip of fixed height over a
 * content area, and keeps a process-wide list of windows so that current() can find the newest one
 * still alive. The root controller is reparented into the content area and given appearance calls
 * when it is swapped while the window is visible, and when the window itself is shown or hidden.
 * layoutLayers sizes both layers, each controller directly in the content area and each alert
 * child of the window; it runs at construction and on every resize.
 */
#include "AppWindow.h"
#include "AlertView.h"
#include "Keyboard.h"
#include "NavigationController.h"
#include "platform/AppSettings.h"
#include "platform/Lifetime.h"

#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>

namespace {
// A function-local static, so the list is built on first use; each QPointer goes null once its
// window is destroyed.
QList<QPointer<AppWindow>> &windows()
{
    static QList<QPointer<AppWindow>> list;
    return list;
}
} // namespace

AppWindow::AppWindow(QSize size, QWidget *parent)
    : QWidget(parent), m_status(new QWidget(this)), m_content(new QWidget(this))
{
    setObjectName(QStringLiteral("appWindow"));
    m_status->setObjectName(QStringLiteral("statusArea"));
    m_content->setObjectName(QStringLiteral("contentArea"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // An invalid or empty size, such as the default QSize() (-1 x -1) or 0 x 300, falls back to
    // the settings' effective size; setFixedSize then pins the window to it.
    setFixedSize(size.isValid() && !size.isEmpty() ? size : AppSettings::instance().effectiveSize());
    // Lays the layers out for the fixed size right away, so the content area has its final rect
    // before a root controller takes it.
    layoutLayers();
    windows().append(this);
    Keyboard::shared(); // starts following the focus
}

AppWindow::~AppWindow()
{
    windows().removeAll(this);
    // Also sweeps out entries whose windows are already gone, so nulls do not pile up in the list.
    windows().removeIf([](const QPointer<AppWindow> &w) { return !w; });
}

QSize AppWindow::defaultContentSize()
{
    const QSize screen = AppSettings::instance().effectiveSize();
    // Clamped at zero: a screen 15 px tall would otherwise give 15 - 20 = -5.
    return QSize(screen.width(), std::max(0, screen.height() - statusBarHeight()));
}

AppWindow *AppWindow::current()
{
    const auto &list = windows();
    // Walks from the last appended entry backward and skips nulls, so the most recently
    // constructed window still alive wins.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

AppWindow *AppWindow::forWidget(const QWidget *widget)
{
    // window() gives the top-level widget; the cast yields null when that is not an AppWindow.
    return widget ? qobject_cast<AppWindow *>(widget->window()) : nullptr;
}

void AppWindow::setRootViewController(BaseViewController *controller)
{
    if (controller == m_root)
        return;
    // The old root gets a disappear cycle only while the window is visible; it is then detached
    // and handed to Lifetime::destroyWhenFree instead of being deleted at once.
    if (BaseViewController *old = m_root) {
        if (isVisible()) {
            old->beginAppearanceTransition(false, false);
            old->endAppearanceTransition();
        }
        old->hide();
        old->setParent(nullptr);
        Lifetime::destroyWhenFree(old);
    }
    m_root = controller;
    if (!controller)
        return;
    // The new root fills the content area; lower() puts it beneath anything already presented
    // there.
    controller->setParent(m_content);
    controller->setGeometry(m_content->rect());
    controller->lower();
    controller->loadViewIfNeeded();
    if (auto *nav = qobject_cast<NavigationController *>(controller))
        NavigationController::setRoot(nav);
    // The appear calls bracket show() only while the window is visible; a hidden window gives the
    // root its cycle later, in showEvent.
    if (isVisible())
        controller->beginAppearanceTransition(true, false);
    controller->show();
    if (isVisible())
        controller->endAppearanceTransition();
    update();
}

void AppWindow::layoutLayers()
{
    m_status->setGeometry(0, 0, width(), statusBarHeight());
    m_content->setGeometry(0, statusBarHeight(), width(), std::max(0, height() - statusBarHeight()));
    for (QObject *child : m_content->children())
        if (auto *vc = qobject_cast<BaseViewController *>(child))
            vc->setGeometry(m_content->rect());
    for (QObject *child : children())
        if (auto *alert = qobject_cast<AlertView *>(child))
            alert->setGeometry(rect());
}

void AppWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on minimising, and leave the
    // root's appearance alone; only show() and hide() calls drive it.
    if (!event->spontaneous() && m_root) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void AppWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous() && m_root) {
        m_root->beginAppearanceTransition(false, false);
        m_root->endAppearanceTransition();
    }
}

void AppWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

// The status strip takes the colour of the root bar, as the phone's status
// bar shows through to the bar beneath it.
void AppWindow::paintEvent(QPaintEvent *)
{
    // A root that is not a navigation controller, or no root at all, leaves the strip white.
    QColor strip = Qt::white;
    if (auto *nav = qobject_cast<NavigationController *>(m_root.data()))
        strip = nav->barTintColor();
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), statusBarHeight()), strip);
}
