/*
 * Draws one tab as a button that takes no focus: the item's picture in a 30-pixel square above a
 * 10-pixel title. The selected picture is used only while the tab is selected and only when that
 * picture is set. Each change the item signals sets the text again and repaints, and setSelected
 * and setTitleColors store their value and repaint.
 */
#include "TabBarButton.h"
#include "TabBarController.h"

#include <QPainter>

namespace {
constexpr int kImageSide = 30;
constexpr int kTitlePixels = 10;
} // namespace

TabBarButton::TabBarButton(TabBarItem *item, QWidget *parent) : QAbstractButton(parent), m_item(item)
{
    setObjectName(QStringLiteral("tabBarButton"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    if (item) {
        setText(item->title());
        connect(item, &TabBarItem::changed, this, [this] {
            if (m_item)
                setText(m_item->title());
            update();
        });
    }
}

void TabBarButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void TabBarButton::setTitleColors(const QColor &normal, const QColor &selected)
{
    m_normal = normal;
    m_selectedColor = selected;
    update();
}

void TabBarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QString title = m_item ? m_item->title() : text();
    QImage image;
    if (m_item)
        image = m_selected && !m_item->selectedImage().isNull() ? m_item->selectedImage() : m_item->image();

    const int titleHeight = title.isEmpty() ? 0 : kTitlePixels + 4;
    // The picture and the title are centred together but start no nearer the top than 2 pixels. In
    // a 49-pixel bar with a title this is (49 - 30 - 14) / 2 = 2; with no title it is (49 - 30) /
    // 2 = 9.
    const int imageTop = image.isNull() ? 0 : std::max(2, (height() - kImageSide - titleHeight) / 2);
    if (!image.isNull()) {
        const QSize s = image.size().scaled(QSize(kImageSide, kImageSide), Qt::KeepAspectRatio);
        p.drawImage(QRect((width() - s.width()) / 2, imageTop + (kImageSide - s.height()) / 2, s.width(), s.height()),
                    image);
    }
    if (!title.isEmpty()) {
        QFont f = font();
        f.setPixelSize(kTitlePixels);
        p.setFont(f);
        p.setPen(currentTitleColor());
        // Below a picture the title sits in its own 14-pixel band, aligned to its top; with no
        // picture it is centred in the whole button.
        const int top = image.isNull() ? 0 : imageTop + kImageSide;
        const QRect box(0, top, width(), image.isNull() ? height() : titleHeight);
        p.drawText(box, Qt::AlignHCenter | (image.isNull() ? Qt::AlignVCenter : Qt::AlignTop), title);
    }
}
