/*
 * Builds and lays out a horizontal strip of picture tiles. A content widget inside the scroll area
 * holds one button per picture, then the add button, and place() positions them all from the tile
 * side and the gap. setTileSide and setPictures both end in place(), so the layout always follows
 * the latest side, screen width and picture list. setPictures also takes itemPlaces() before and
 * after the rebuild and passes both to RowPlacesCheck::report.
 */
#include "communication/ui/PictureStrip.h"

#include "communication/ui/ComposerImages.h"
#include "core/CommonTools.h"
#include "platform/ui/SidewaysScroll.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

// m_add is created as a child of m_content, which has no parent until setWidget hands it to the
// scroll area.
PictureStrip::PictureStrip(int gap, QWidget *parent)
    : QScrollArea(parent), m_gap(gap), m_content(new QWidget), m_add(new QPushButton(m_content))
{
    ComposerImages::registerImages();
    setObjectName(QStringLiteral("PicScroller"));
    setFrameShape(QFrame::NoFrame);
    // Scrolled by dragging or the wheel; the phone shows no bar that takes room.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SidewaysScroll::enable(this);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    setWidget(m_content);
    // Not resizable: the content keeps the width contentWidth() gives it, which is wider than the
    // viewport, and that extra width is what scrolls.
    setWidgetResizable(false);

    m_add->setObjectName(QStringLiteral("AdPicButton"));
    // Tag -1 sets the add button apart from the thumbnails, whose tags are their indices from 0.
    m_add->setProperty("tag", -1);
    m_add->setFocusPolicy(Qt::NoFocus);
    m_add->setStyleSheet(QStringLiteral("QPushButton { border: none; border-image: url(%1); }")
                             .arg(CommonTools::imageResourcePath(QStringLiteral("AdPic_But"))));
    connect(m_add, &QPushButton::pressed, this, &PictureStrip::addPressed);
    // Lays out with the defaults (side 64, screen width 320) until setTileSide is called.
    place();
}

void PictureStrip::setTileSide(int side, int screenWidth)
{
    // The side is clamped to at least 1, so a zero or negative value still gives nonempty tiles
    // and a positive step between them.
    m_side = qMax(1, side);
    m_screenWidth = screenWidth;
    place();
}

void PictureStrip::setPictures(const QList<QImage> &pictures)
{
    // Taken before the old buttons are deleted, so the comparison sees where the previous
    // thumbnails were.
    const RowPlaces before = itemPlaces();
    m_pictures = pictures;
    // Old thumbnails are deleted and built anew rather than reused; their picture labels go with
    // them as children.
    qDeleteAll(m_thumbnails);
    m_thumbnails.clear();
    for (int i = 0; i < pictures.size(); ++i) {
        auto *button = new QPushButton(m_content);
        button->setObjectName(QStringLiteral("thumbnail"));
        button->setProperty("tag", i);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        auto *image = new QLabel(button);
        image->setObjectName(QStringLiteral("picture"));
        image->setScaledContents(true);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        image->setPixmap(QPixmap::fromImage(pictures.at(i)));
        // The index is captured by value; these buttons are deleted on the next setPictures, so no
        // old index outlives its list.
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT thumbnailClicked(i); });
        button->show();
        m_thumbnails.append(button);
    }
    place();
    RowPlacesCheck::report(this, before, itemPlaces());
}

RowPlaces PictureStrip::itemPlaces() const
{
    RowPlaces places;
    const QRect shown = viewport()->rect();
    const auto add = [&](const QString &key, const QWidget *item) {
        // Adding the content's position, which becomes negative as the strip scrolls, gives
        // viewport coordinates: a tile at x 200 with the content scrolled by 150 lies at x 50.
        const QRect frame = item->geometry().translated(m_content->pos());
        if (frame.intersects(shown))
            places.append({key, frame});
    };
    // The key comes from the image's cacheKey, so a picture keeps its key when its index changes,
    // while a different picture at an old index gets a new key.
    for (qsizetype i = 0; i < m_thumbnails.size() && i < m_pictures.size(); ++i)
        add(QStringLiteral("picture %1").arg(m_pictures.at(i).cacheKey()), m_thumbnails.at(i));
    add(QStringLiteral("add"), m_add);
    return places;
}

int PictureStrip::contentWidth() const
{
    // Example: 3 thumbnails, side 64, gap 20 give 3 × 84 + 64 = 316 for the tiles and the add
    // button; with a screen width of 320 the result is max(640, 316) = 640.
    const int tiles = int(m_thumbnails.size()) * (m_side + m_gap) + m_side;
    return qMax(2 * m_screenWidth, tiles);
}

void PictureStrip::place()
{
    for (int i = 0; i < m_thumbnails.size(); ++i) {
        QPushButton *button = m_thumbnails.at(i);
        button->setGeometry(i * (m_side + m_gap), 0, m_side, m_side);
        // Finds the picture label that setPictures created inside the button.
        if (auto *image = button->findChild<QLabel *>())
            image->setGeometry(0, 0, m_side, m_side);
    }
    // The add button takes the slot after the last thumbnail, or x 0 when there are no pictures.
    m_add->setGeometry(int(m_thumbnails.size()) * (m_side + m_gap), 0, m_side, m_side);
    m_content->resize(contentWidth(), m_side);
}
