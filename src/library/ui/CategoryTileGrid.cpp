/*
 * Rebuilds the album tiles from scratch on every reloadData and turns a left-button release on a
 * tile into a queued tileTapped carrying the tile's index. Each tile is a white rounded widget
 * with a faint shadow holding one centred label; CommonTools::SetBtnTitleColor picks the label's
 * colour from the tile index, and a selected entry's label is filled with that colour. m_keys
 * holds each tile's album id by index, so rowPlaces reports where each album lay before and after
 * a reload, and RowPlacesCheck compares the two. Labels ignore the mouse, so presses on them reach
 * the tile's event filter.
 */
#include "library/ui/CategoryTileGrid.h"

#include "core/ui/Common.h"

#include "core/CommonTools.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>

CategoryTileGrid::CategoryTileGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BtnCate3BtnView"));
    setAutoFillBackground(true);
    // Starts grey, the colour for a grid with tiles to show.
    setBlank(false);
}

void CategoryTileGrid::setBlank(bool blank)
{
    m_blank = blank;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, blank ? QColor(Qt::white) : QColor(238, 238, 238));
    setPalette(pal);
}

QLabel *CategoryTileGrid::tileLabel(int i) const
{
    // Returns null for an index outside the tiles; each tile has only the one label.
    return i >= 0 && i < m_tiles.size() ? m_tiles.at(i)->findChild<QLabel *>() : nullptr;
}

RowPlaces CategoryTileGrid::rowPlaces() const
{
    RowPlaces places;
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        if (!m_keys.value(i).isEmpty())
            places.append({m_keys.value(i), m_tiles.at(i)->geometry()});
    return places;
}

void CategoryTileGrid::reloadData(const TreasuryModeList &entries, const BrowserLayout &layout, qreal inset)
{
    // Taken before the old tiles are deleted, to compare with where the new ones land.
    const RowPlaces before = rowPlaces();
    qDeleteAll(m_tiles);
    m_tiles.clear();
    m_keys.clear();
    for (const auto &entry : entries)
        m_keys.append(entry->TCateId.text());
    for (int i = 0; i < entries.size(); ++i) {
        const TreasuryMode &entry = *entries.at(i);
        const QRect frame = layout.tileFrame(i).toRect();
        auto *tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("cate3Tile"));
        tile->setGeometry(frame);
        tile->setAttribute(Qt::WA_StyledBackground);
        tile->setStyleSheet(QStringLiteral("#cate3Tile { background: white; border-radius: 5px; }"));
        auto *shadow = new QGraphicsDropShadowEffect(tile);
        shadow->setColor(QColor(0, 0, 0, 26));
        shadow->setOffset(0.1, 0.2);
        shadow->setBlurRadius(3);
        tile->setGraphicsEffect(shadow);

        // Falls back to black when the palette gives no colour for the index.
        const QColor colour = CommonTools::SetBtnTitleColor(QString::number(i)).value_or(QColor(Qt::black));
        auto *label = new QLabel(tile);
        label->setTextFormat(Qt::PlainText);
        label->setText(entry.TCateIdName.text());
        label->setAlignment(Qt::AlignCenter);
        const int side = qRound(inset);
        // With an inset of 2 and an 80-pixel tile, the label starts at x 2 and is 76 wide; the max
        // keeps a narrow tile from giving a negative width.
        label->setGeometry(side, 0, std::max(0, frame.width() - 2 * side), frame.height());
        label->setStyleSheet(entry.Selected ? QStringLiteral("QLabel { color: white; background: %1; border: 1px solid "
                                                             "%1; border-radius: 5px; }")
                                                  .arg(colour.name())
                                            : QStringLiteral("QLabel { color: %1; background: white; border: 1px "
                                                             "solid white; border-radius: 5px; }")
                                                  .arg(colour.name()));
        // The label's size in pixels, smaller where a long name needs it.
        label->setFont(Common::fittingFont(label->text(), m_pointSize, label->width() - 2));
        label->setProperty("selected", entry.Selected);
        // eventFilter reads this index back when the tile is tapped.
        tile->setProperty("tileIndex", i);
        tile->installEventFilter(this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        tile->show();
        m_tiles.append(tile);
    }
    RowPlacesCheck::report(this, before, rowPlaces());
}

bool CategoryTileGrid::eventFilter(QObject *watched, QEvent *event)
{
    // A release counts only inside the tile, so a press that is dragged off the tile taps nothing.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *tile = qobject_cast<QWidget *>(watched);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (tile && m_tiles.contains(tile) && mouse->button() == Qt::LeftButton &&
            tile->rect().contains(mouse->position().toPoint())) {
            const int index = tile->property("tileIndex").toInt();
            // The tiles may be rebuilt by the tap's answer: report after
            // this event has been handled.
            QMetaObject::invokeMethod(
                this, [this, index] { Q_EMIT tileTapped(index); }, Qt::QueuedConnection);
            return true;
        }
    }
    // Presses on a tile are swallowed, so only the release acts.
    if (event->type() == QEvent::MouseButtonPress)
        return true;
    return QWidget::eventFilter(watched, event);
}
