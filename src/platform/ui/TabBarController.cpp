/*
 * Keeps a row of tabs and the screens they choose between. TabBarItem holds what a tab shows and
 * signals each change, and TabBar makes one button per item, lays them side by side and reports a
 * tap by index. TabBarController owns the screens, one item each, and on a tap shows the chosen
 * screen above the bar, passing on its appear and disappear calls. Title colours set for all bars
 * live in one shared record that each bar joins while it lives, so a change reaches every bar and
 * a new bar starts with them.
 */
#include "TabBarController.h"
#include "InputFocus.h"
#include "TabBarButton.h"
#include "platform/Lifetime.h"

#include <QPainter>

namespace {

// The colours every new bar starts with, and the bars alive now that setAppearanceTitleColors
// repaints.
struct TabAppearance
{
    QColor normal = QColor(146, 146, 146);
    QColor selected = QColor(0, 122, 255);
    QList<TabBar *> bars;
};

TabAppearance &tabAppearance()
{
    static TabAppearance a;
    return a;
}

} // namespace

// ---- TabBarItem ----

void TabBarItem::setTitle(const QString &title)
{
    m_title = title;
    Q_EMIT changed();
}

void TabBarItem::setImage(const QImage &image)
{
    m_image = image;
    Q_EMIT changed();
}

void TabBarItem::setSelectedImage(const QImage &image)
{
    m_selectedImage = image;
    Q_EMIT changed();
}

// ---- TabBar ----

TabBar::TabBar(QWidget *parent)
    : QWidget(parent), m_normal(tabAppearance().normal), m_selectedColor(tabAppearance().selected)
{
    setObjectName(QStringLiteral("tabBar"));
    tabAppearance().bars.append(this);
}

TabBar::~TabBar()
{
    tabAppearance().bars.removeAll(this);
}

void TabBar::setItems(const QList<TabBarItem *> &items)
{
    m_items.clear();
    for (TabBarItem *item : items)
        m_items.append(item);
    // A selection still in range is kept; otherwise the first tab is chosen, or none when there
    // are no items. For example, selected 2 with three items, then given two items, becomes 0.
    if (m_selected >= int(m_items.size()))
        m_selected = m_items.isEmpty() ? -1 : 0;
    rebuild();
}

QList<TabBarItem *> TabBar::items() const
{
    QList<TabBarItem *> list;
    for (const QPointer<TabBarItem> &item : m_items)
        list.append(item);
    return list;
}

void TabBar::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        static_cast<TabBarButton *>(m_buttons.at(i))->setSelected(i == index);
}

QWidget *TabBar::buttonAt(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

void TabBar::setTitleColors(const QColor &normal, const QColor &selected)
{
    m_normal = normal;
    m_selectedColor = selected;
    for (QWidget *b : std::as_const(m_buttons))
        static_cast<TabBarButton *>(b)->setTitleColors(normal, selected);
}

void TabBar::setAppearanceTitleColors(const QColor &normal, const QColor &selected)
{
    tabAppearance().normal = normal;
    tabAppearance().selected = selected;
    for (TabBar *bar : std::as_const(tabAppearance().bars))
        bar->setTitleColors(normal, selected);
}

void TabBar::rebuild()
{
    // Every setItems replaces all the buttons, so the index each tap lambda captures always
    // matches the current list.
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_items.size(); ++i) {
        auto *button = new TabBarButton(m_items.at(i), this);
        button->setTitleColors(m_normal, m_selectedColor);
        button->setSelected(i == m_selected);
        connect(button, &QAbstractButton::clicked, this, [this, i] { Q_EMIT tabTapped(i); });
        button->show();
        m_buttons.append(button);
    }
    relayout();
}

void TabBar::relayout()
{
    const int n = int(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        // Integer division spreads the remainder over the tabs with no gaps: width 100 with three
        // tabs gives 0 to 33, 33 to 66 and 66 to 100, which are widths 33, 33 and 34.
        const int left = width() * i / n;
        const int right = width() * (i + 1) / n;
        m_buttons.at(i)->setGeometry(left, 0, right - left, height());
        // Raised so that a child lowered beneath the tabs (a coloured strip) stays behind them.
        m_buttons.at(i)->raise();
    }
}

void TabBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TabBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(248, 248, 248));
    p.fillRect(QRect(0, 0, width(), 1), QColor(178, 178, 178));
}

// ---- TabBarController ----

TabBarController::TabBarController(QWidget *parent)
    : BaseViewController(parent), m_content(new QWidget(this)), m_tabBar(new TabBar(this))
{
    m_content->setObjectName(QStringLiteral("tabContent"));
    connect(m_tabBar, &TabBar::tabTapped, this, &TabBarController::setSelectedIndex);
    layoutContents();
}

TabBarController::~TabBarController()
{
    // Tabs still answering requests outlive the tab screen.
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers)) {
        // A screen Lifetime still holds is taken out of this screen's children and handed to
        // Lifetime::destroyWhenFree; the others go down with m_content as its children.
        if (c && Lifetime::holds(c) > 0) {
            c->hide();
            c->setParent(nullptr);
            Lifetime::destroyWhenFree(c);
        }
    }
}

void TabBarController::setViewControllers(const QList<BaseViewController *> &controllers)
{
    BaseViewController *old = selectedViewController();
    const bool onScreen = isOnScreen();
    // The old selection gets its whole disappear pair here, because the selection is reset below
    // and setSelectedIndex then has no from to send it to.
    if (old && onScreen) {
        old->beginAppearanceTransition(false, false);
        old->hide();
        old->endAppearanceTransition();
    }
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers)) {
        // Screens dropped from the list are let go the same way the destructor lets them go;
        // screens that stay are parented and hidden again below.
        if (c && !controllers.contains(c.data())) {
            c->hide();
            c->setParent(nullptr);
            Lifetime::destroyWhenFree(c);
        }
    }
    // The old items are deleted; the bar holds them through QPointer, and setItems below gives it
    // the new ones.
    qDeleteAll(m_items);
    m_items.clear();
    m_controllers.clear();
    for (BaseViewController *c : controllers) {
        // Null entries, this screen itself and repeats are skipped, so tab indexes count only the
        // screens taken.
        if (!c || c == this || m_controllers.contains(c))
            continue;
        c->setParent(m_content);
        c->setGeometry(m_content->rect());
        c->hide();
        m_controllers.append(c);
        auto *item = new TabBarItem(this);
        item->setTitle(c->navigationItem()->title());
        m_items.append(item);
    }
    m_tabBar->setItems(m_items);
    // Reset so that setSelectedIndex(0) is not ignored as a repeat when the first tab was already
    // selected before.
    m_selected = -1;
    if (!m_controllers.isEmpty())
        setSelectedIndex(0);
}

QList<BaseViewController *> TabBarController::viewControllers() const
{
    QList<BaseViewController *> list;
    for (const QPointer<BaseViewController> &c : m_controllers)
        if (c)
            list.append(c);
    return list;
}

BaseViewController *TabBarController::selectedViewController() const
{
    return m_selected >= 0 && m_selected < m_controllers.size() ? m_controllers.at(m_selected).data() : nullptr;
}

void TabBarController::setSelectedViewController(BaseViewController *controller)
{
    const int index = int(m_controllers.indexOf(controller));
    if (index >= 0)
        setSelectedIndex(index);
}

void TabBarController::setSelectedIndex(int index)
{
    // An index out of range, the tab already selected or a screen already gone is ignored, and no
    // signal is sent.
    if (index < 0 || index >= m_controllers.size() || index == m_selected)
        return;
    BaseViewController *from = selectedViewController();
    BaseViewController *to = m_controllers.at(index);
    if (!to)
        return;
    InputFocus::leave(this, to); // the tab left stops typing
    m_selected = index;
    m_tabBar->setSelectedIndex(index);
    // On screen, both screens get their appear and disappear pairs around the switch. Off screen,
    // the new screen only loads, and it gets its appear calls later through viewWillAppear.
    const bool onScreen = isOnScreen();
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false); // loads it the first time
    } else {
        to->loadViewIfNeeded();
    }
    // The new screen fills the content area and is raised above the others before the old one
    // hides.
    to->setGeometry(m_content->rect());
    to->show();
    to->raise();
    if (from)
        from->hide();
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
    Q_EMIT selectionChanged(index);
}

TabBarItem *TabBarController::tabBarItem(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

TabBarItem *TabBarController::tabBarItem(BaseViewController *controller) const
{
    return tabBarItem(int(m_controllers.indexOf(controller)));
}

void TabBarController::viewWillAppear(bool animated)
{
    // The appear and disappear calls pass only to the selected screen; the other tabs stay hidden
    // and get none.
    if (BaseViewController *c = selectedViewController())
        c->beginAppearanceTransition(true, animated);
}

void TabBarController::viewDidAppear(bool)
{
    if (BaseViewController *c = selectedViewController())
        c->endAppearanceTransition();
}

void TabBarController::viewWillDisappear(bool animated)
{
    if (BaseViewController *c = selectedViewController())
        c->beginAppearanceTransition(false, animated);
}

void TabBarController::viewDidDisappear(bool)
{
    if (BaseViewController *c = selectedViewController())
        c->endAppearanceTransition();
}

void TabBarController::layoutContents()
{
    const int barHeight = TabBar::barHeight();
    // The bar takes the bottom 49 pixels and the content the rest, never less than zero. A height
    // of 600 gives the content 551 pixels and puts the bar at y 551.
    m_content->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    m_tabBar->setGeometry(0, height() - barHeight, width(), barHeight);
    for (const QPointer<BaseViewController> &c : std::as_const(m_controllers))
        if (c)
            c->setGeometry(m_content->rect());
}

void TabBarController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutContents();
}
