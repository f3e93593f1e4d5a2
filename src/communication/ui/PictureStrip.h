#pragma once
#include "platform/ui/RowPlaces.h"

#include <QImage>
#include <QList>
#include <QScrollArea>

class QPushButton;

// The composers' picture strip: square thumbnails of side `side`, picture i
// at x = i × (side + gap), each a button (tagged with its index) filled by
// the picture, then the add button ("AdPic_But", tag −1) right after the
// last one. It scrolls horizontally over at least twice the screen width,
// further when the tiles reach beyond that.
//
// New pictures that put a thumbnail where another one or the add button
// was count as come in for presses on the strip (InputGate::rowsMoved).
class PictureStrip : public QScrollArea
{
    Q_OBJECT
public:
    PictureStrip(int gap, QWidget *parent = nullptr);

    // Side of a tile and the screen width the scroll range is made from.
    void setTileSide(int side, int screenWidth);
    // Rebuilds the thumbnails; the add button moves behind the last one.
    void setPictures(const QList<QImage> &pictures);

    QList<QPushButton *> thumbnails() const { return m_thumbnails; }
    // The pictures and the add button in view, and where they lie.
    RowPlaces itemPlaces() const;
    QPushButton *addButton() const { return m_add; }
    int contentWidth() const;

Q_SIGNALS:
    // The add button on touch-down.
    void addPressed();
    // A thumbnail's touch-up-inside, with its index.
    void thumbnailClicked(int index);

private:
    void place();

    int m_gap;
    int m_side = 64;
    int m_screenWidth = 320;
    QWidget *m_content;
    QPushButton *m_add;
    QList<QPushButton *> m_thumbnails;
    QList<QImage> m_pictures;
};
