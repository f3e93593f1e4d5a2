/*
 * Shows plug-in items as flat tool buttons in a four-column grid. Each button stores its tag in a
 * dynamic "tag" property, which is how removal, lookup and listing find it. Inserting a tag that
 * already exists replaces the old button, and the new one goes to the end of the grid. A click
 * re-emits the button's tag through itemClicked.
 */
#include "ImPluginBoardView.h"

#include <QPainter>
#include <QToolButton>

ImPluginBoardView::ImPluginBoardView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pluginBoardView"));
}

void ImPluginBoardView::insertItem(const QPixmap &icon, const QString &title, int tag)
{
    // Keeps tags unique, which lets removal stop at the first match.
    removeItemWithTag(tag);
    auto *item = new QToolButton(this);
    item->setObjectName(QStringLiteral("pluginItem%1").arg(tag));
    item->setProperty("tag", tag);
    item->setIcon(QIcon(icon));
    item->setIconSize(QSize(36, 36));
    item->setText(title);
    item->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    item->setFocusPolicy(Qt::NoFocus);
    item->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: #606060; }"
                                       "QToolButton:pressed { background: #e6e6e6; border-radius: 8px; }"));
    // The tag is captured by value, so each button reports its own tag.
    connect(item, &QToolButton::clicked, this, [this, tag] { Q_EMIT itemClicked(tag); });
    item->show();
    m_items.append(item);
    relayout();
}

void ImPluginBoardView::removeItemWithTag(int tag)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->property("tag").toInt() == tag) {
            // takeAt drops the button from the list, and delete destroys it as a child widget.
            delete m_items.takeAt(i);
            relayout();
            return;
        }
    }
}

QList<int> ImPluginBoardView::itemTags() const
{
    QList<int> tags;
    for (const QToolButton *item : m_items)
        tags.append(item->property("tag").toInt());
    return tags;
}

QToolButton *ImPluginBoardView::itemButton(int tag) const
{
    for (QToolButton *item : m_items)
        if (item->property("tag").toInt() == tag)
            return item;
    return nullptr;
}

void ImPluginBoardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ImPluginBoardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    p.setPen(QColor(215, 215, 215));
    p.drawLine(0, 0, width(), 0);
}

void ImPluginBoardView::relayout()
{
    constexpr int columns = 4, cell = 80;
    // A 400 px board gives gap (400 − 320) / 5 = 16, and columns at x = 16, 112, 208 and 304.
    // Narrower than 320 px, the gap is 0.
    const int gap = std::max(0, (width() - columns * cell) / (columns + 1));
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const int row = int(i / columns), col = int(i % columns);
        // Rows start 16 px down and step 92 px, an 80 px cell plus 12.
        m_items.at(i)->setGeometry(gap + col * (cell + gap), 16 + row * (cell + 12), cell, cell);
    }
}
