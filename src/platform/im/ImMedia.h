#pragma once
#include "platform/im/ImTypes.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QObject;

// What the kit accepts as a message's picture or voice, and how it reads and
// writes pictures. Pictures from outside are decoded with a pixel cap, so a
// small file cannot ask for a huge image, and off the main thread.
namespace ImMedia {

// The largest picture or voice file a message may carry.
constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
// The largest picture (in pixels) the kit decodes.
constexpr qint64 kMaxPixels = qint64(6000) * 6000;
// Sent pictures fit within this square.
constexpr int kSendEdge = 1280;

bool isPng(const QByteArray &data);
bool isJpeg(const QByteArray &data);
// An AMR-NB file (its "#!AMR\n" header).
bool isAmr(const QByteArray &data);
// Whether the bytes are acceptable media of that kind, size included.
bool acceptable(ImMessageKind kind, const QByteArray &data);
// "png", "jpg" or "amr" for acceptable media; empty otherwise.
QString fileSuffix(ImMessageKind kind, const QByteArray &data);

// Decodes a picture of at most kMaxPixels, scaled down (never up) to fit
// `bound` when it is valid; a null image when the picture is missing,
// unreadable or too large.
QImage decodePicture(const QString &path, const QSize &bound = {});
QImage decodePictureData(const QByteArray &data, const QSize &bound = {});
// Decodes on a worker thread; `done` runs on the main thread, unless `guard`
// is gone by then.
void decodePictureAsync(const QString &path, const QSize &bound, const QObject *guard,
                        std::function<void(const QImage &)> done);

// A picture as it is sent: scaled down to fit kSendEdge, as JPEG.
QByteArray encodeForSending(const QImage &image);

} // namespace ImMedia
