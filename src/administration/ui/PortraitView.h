#pragma once
#include <QRectF>
#include <QString>

class QLabel;

// How the administration tiles show a child's portrait.
namespace PortraitView {

// With an empty address: the placeholder "Pic_yellowman.png" scaled to the
// square's width (aspect kept), centred horizontally in a tile `tileWidth`
// wide, at the top. Otherwise the label takes the square and the picture
// is loaded from the address into it, without a placeholder.
void show(QLabel *view, const QString &url, const QRectF &square, double tileWidth);

// Loads the picture at `url` into the view at its size (nothing shown until
// it arrives; a view given another address meanwhile keeps that one).
void load(QLabel *view, const QString &url);

} // namespace PortraitView
