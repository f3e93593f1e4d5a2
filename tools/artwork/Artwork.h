// Shared drawing helpers of tc-artwork, the program that draws the app's own
// pictures into resources/images, and the one entry per group of pictures.
#pragma once

#include <QColor>
#include <QPen>
#include <QString>
#include <functional>

class QPainter;

namespace artwork {

// The app's accent colour.
inline const QColor kCoral(254, 116, 114);

// Draws `name` (a PNG of w×h pixels on a transparent background) into `dir`:
// `fn` paints with antialiasing on.
void draw(const QString &dir, const QString &name, int w, int h, const std::function<void(QPainter &)> &fn);

// A solid pen with round caps and joins.
QPen pen(const QColor &color, qreal width);

void drawCircleImages(const QString &dir);
void drawCircleActionImages(const QString &dir);
void drawCoreImages(const QString &dir);
void drawHomeImages(const QString &dir);
void drawLoginImages(const QString &dir);
void drawSessionImages(const QString &dir);
void drawAdministrationImages(const QString &dir);
void drawAssignmentImages(const QString &dir);
void drawChatImages(const QString &dir);
void drawRecorderImages(const QString &dir);
void drawAnswerImages(const QString &dir);
void drawMarkingImages(const QString &dir);
void drawHubImages(const QString &dir);
void drawComposerImages(const QString &dir);
void drawLibraryImages(const QString &dir);

} // namespace artwork
