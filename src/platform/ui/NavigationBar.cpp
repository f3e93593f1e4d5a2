#include "NavigationBar.h"
#include "BaseViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {

struct Appearance
{
    QColor tint = QColor(0, 122, 255);
    QColor barTint = QColor(247, 247, 247);
    QColor titleColor; // invalid: the title follows the tint
    QFont titleFont = [] {
        QFont f;
        f.setPixelSize(17);
        f.setBold(true);
        return f;
    }();
    QList<NavigationBar *> bars;
};

Appearance &appearance()
{
    static Appearance a;
    return a;
}

// A bar item's size: the size its owner gave it, else its preferred size,
// never larger than the room there is.
QSize itemSize(QWidget *w, int maxWidth, int maxHeight)
{
    QSize s = w->testAttribute(Qt::WA_Resized) ? w->size() : w->sizeHint();
    if (!s.isValid() || s.isEmpty())
        s = QSize(maxHeight, maxHeight);
    // A button with a caption is never narrower than its caption.
    if (auto *button = qobject_cast<QAbstractButton *>(w); button && !button->text().isEmpty()) {
        int caption = button->fontMetrics().horizontalAdvance(button->text()) + 8;
        if (!button->icon().isNull())
            caption += button->iconSize().width() + 4;
        s.setWidth(std::max(s.width(), caption));
    }
    return s.boundedTo(QSize(std::max(0, maxWidth), maxHeight));
}

constexpr int kMargin = 8;
constexpr int kItemGap = 6; // between two left items

} // namespace

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_back(new QPushButton(this))
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(barHeight());
    m_title->setObjectName(QStringLiteral("navigationTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    // Titles may carry names from the server: shown as text, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_back->setObjectName(QStringLiteral("navigationBackButton"));
    m_back->setFlat(true);
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->hide();
    connect(m_back, &QPushButton::clicked, this, &NavigationBar::backRequested);

    Appearance &a = appearance();
    m_tint = a.tint;
    m_barTint = a.barTint;
    m_titleColor = a.titleColor;
    m_titleFont = a.titleFont;
    a.bars.append(this);
    applyTint();
}

NavigationBar::~NavigationBar()
{
    appearance().bars.removeAll(this);
}

void NavigationBar::setTopItem(NavigationItem *item, bool canGoBack, const QString &backTitle)
{
    if (item != m_item) {
        for (QWidget *w : itemWidgets())
            giveBack(w);
        m_lefts.clear();
        m_right = m_titleView = nullptr;
        if (m_item)
            disconnect(m_item, nullptr, this, nullptr);
        m_item = item;
        m_owner = item ? item->parent() : nullptr;
        if (item) {
            connect(item, &NavigationItem::changed, this, &NavigationBar::refresh);
            // The screen went away while on show: its widgets go with it.
            connect(item, &QObject::destroyed, this, [this] {
                for (QWidget *w : itemWidgets())
                    giveBack(w);
                m_lefts.clear();
                m_right = m_titleView = nullptr;
                m_item = nullptr;
                m_canGoBack = false;
                refresh();
            });
        }
    }
    m_canGoBack = canGoBack;
    m_backTitle = backTitle;
    refresh();
}

void NavigationBar::take(QWidget *w)
{
    if (!w)
        return;
    if (w->parentWidget() != this)
        w->setParent(this);
    // An item that changes its caption or size (a "完成(2/9)" button) is
    // laid out again, so that it fits its caption inside the bar.
    w->installEventFilter(this);
    w->show();
}

// Hands a widget back to the screen that owns it (hidden), or drops it when
// that screen is gone.
void NavigationBar::giveBack(QWidget *w)
{
    if (!w || w->parentWidget() != this)
        return;
    w->removeEventFilter(this);
    if (auto *owner = qobject_cast<QWidget *>(m_owner.data())) {
        w->setParent(owner);
        // Hidden for good: a widget that is only hidden by the move would
        // show again over the screen when the screen next shows.
        w->hide();
    } else
        w->deleteLater();
}

QList<QWidget *> NavigationBar::itemWidgets() const
{
    QList<QWidget *> widgets;
    for (const QPointer<QWidget> &w : m_lefts)
        if (w)
            widgets.append(w);
    for (QWidget *w : {m_right.data(), m_titleView.data()})
        if (w)
            widgets.append(w);
    return widgets;
}

void NavigationBar::refresh()
{
    NavigationItem *item = m_item;
    const QList<QWidget *> lefts = item ? item->leftBarButtons() : QList<QWidget *>{};
    QWidget *right = item ? item->rightBarButton() : nullptr;
    QWidget *titleView = item ? item->titleView() : nullptr;
    for (QWidget *old : itemWidgets())
        if (!lefts.contains(old) && old != right && old != titleView)
            giveBack(old);
    m_lefts.clear();
    for (QWidget *w : lefts) {
        m_lefts.append(w);
        take(w);
    }
    m_right = right;
    m_titleView = titleView;
    take(right);
    take(titleView);

    const bool showBack = item && lefts.isEmpty() && m_canGoBack && !item->hidesBackButton();
    m_back->setText(QStringLiteral("‹ ") + (m_backTitle.isEmpty() ? QStringLiteral("返回") : m_backTitle));
    m_back->setVisible(showBack);
    m_title->setVisible(!titleView);
    relayout();
    update();
}

bool NavigationBar::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_relayingOut && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
        watched->parent() == this && itemWidgets().contains(static_cast<QWidget *>(watched)))
        relayout();
    return QWidget::eventFilter(watched, event);
}

bool NavigationBar::event(QEvent *event)
{
    // A child's size hint changed (its text, its font).
    if (event->type() == QEvent::LayoutRequest && !m_relayingOut)
        relayout();
    return QWidget::event(event);
}

void NavigationBar::relayout()
{
    const QScopedValueRollback<bool> guard(m_relayingOut, true);
    const int w = width(), h = height();
    int leftEdge = 0, rightEdge = 0;
    for (QWidget *left : leftWidgets()) {
        const QSize s = itemSize(left, w / 3 - leftEdge, h);
        const int x = leftEdge == 0 ? kMargin : leftEdge + kItemGap;
        left->setGeometry(x, (h - s.height()) / 2, s.width(), s.height());
        leftEdge = x + s.width();
    }
    if (m_right) {
        const QSize s = itemSize(m_right, w / 3, h);
        m_right->setGeometry(w - kMargin - s.width(), (h - s.height()) / 2, s.width(), s.height());
        rightEdge = kMargin + s.width();
    }
    // The title is centred on the bar, in the room the buttons leave.
    const int side = std::max(leftEdge, rightEdge);
    const int room = std::max(0, w - 2 * side);
    if (m_titleView) {
        const QSize s = itemSize(m_titleView, room, h);
        m_titleView->setGeometry((w - s.width()) / 2, (h - s.height()) / 2, s.width(), s.height());
    } else {
        const QString full = m_item ? m_item->title() : QString();
        m_title->setText(QFontMetrics(m_titleFont).elidedText(full, Qt::ElideRight, room));
        m_title->setGeometry(side, 0, room, h);
    }
}

void NavigationBar::applyTint()
{
    m_title->setFont(m_titleFont);
    QFont backFont;
    backFont.setPixelSize(17);
    m_back->setFont(backFont);
    // Text buttons in the bar are tinted text without button chrome, as bar
    // items are on the phone; a screen's own style sheet still wins.
    setStyleSheet(QStringLiteral("QPushButton, QToolButton { color: %1; border: none; background: transparent; }"
                                 "QLabel#navigationTitle { color: %2; }")
                      .arg(m_tint.name(QColor::HexArgb), titleColor().name(QColor::HexArgb)));
    refresh();
}

void NavigationBar::setTintColor(const QColor &color)
{
    m_tint = color;
    applyTint();
}

void NavigationBar::setBarTintColor(const QColor &color)
{
    m_barTint = color;
    update();
    if (parentWidget())
        parentWidget()->window()->update();
}

void NavigationBar::setTitleTextAttributes(const QColor &color, const QFont &font)
{
    m_titleColor = color;
    m_titleFont = font;
    applyTint();
}

void NavigationBar::setAppearanceTintColor(const QColor &color)
{
    appearance().tint = color;
    for (NavigationBar *bar : std::as_const(appearance().bars))
        bar->setTintColor(color);
}

void NavigationBar::setAppearanceBarTintColor(const QColor &color)
{
    appearance().barTint = color;
    for (NavigationBar *bar : std::as_const(appearance().bars))
        bar->setBarTintColor(color);
}

void NavigationBar::setAppearanceTitleTextAttributes(const QColor &color, const QFont &font)
{
    appearance().titleColor = color;
    appearance().titleFont = font;
    for (NavigationBar *bar : std::as_const(appearance().bars))
        bar->setTitleTextAttributes(color, font);
}

QWidget *NavigationBar::leftWidget() const
{
    const QList<QWidget *> lefts = leftWidgets();
    return lefts.isEmpty() ? nullptr : lefts.first();
}

QList<QWidget *> NavigationBar::leftWidgets() const
{
    QList<QWidget *> lefts;
    for (const QPointer<QWidget> &w : m_lefts)
        if (w)
            lefts.append(w);
    if (lefts.isEmpty() && !m_back->isHidden())
        lefts.append(m_back);
    return lefts;
}

QWidget *NavigationBar::rightWidget() const
{
    return m_right;
}

QWidget *NavigationBar::titleWidget() const
{
    return m_titleView ? m_titleView.data() : m_title;
}

QPushButton *NavigationBar::backButton() const
{
    return m_back->isHidden() ? nullptr : m_back;
}

QString NavigationBar::titleText() const
{
    return m_item ? m_item->title() : QString();
}

void NavigationBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_barTint);
    p.fillRect(QRect(0, height() - 1, width(), 1), m_barTint.darker(115));
}
