/*
 * Checks, decodes and encodes the media of chat messages. acceptable() admits images and voice by
 * their size and leading signature, and fileSuffix() picks a file suffix from the same test. Both
 * picture decoders end in readCapped. It refuses a picture whose header reports too many pixels,
 * and it has the reader scale down to a bound while decoding. decodePictureAsync runs the decode
 * on a shared work queue and hands the result back through Dispatch::onMain. encodeForSending
 * shrinks a picture and flattens it to JPEG.
 */
#include "ImMedia.h"

#include "platform/Dispatch.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace ImMedia {

namespace {

WorkQueue &decodeQueue()
{
    static WorkQueue queue(2);
    return queue;
}

QImage readCapped(QImageReader &reader, const QSize &bound)
{
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The size comes from the header, so an oversized picture is refused before any pixel is
    // decoded.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > kMaxPixels)
        return {};
    // This only shrinks: e.g. 4000×3000 under a 400×400 bound reads as 400×300, while a smaller
    // picture keeps its size.
    if (bound.isValid() && !bound.isEmpty() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    QImage image;
    if (!reader.read(&image))
        return {};
    return image;
}

} // namespace

bool isPng(const QByteArray &data)
{
    return data.startsWith("\x89PNG\r\n\x1a\n");
}

bool isJpeg(const QByteArray &data)
{
    return data.startsWith("\xff\xd8\xff");
}

bool isAmr(const QByteArray &data)
{
    return data.startsWith("#!AMR\n");
}

bool acceptable(ImMessageKind kind, const QByteArray &data)
{
    // Empty data and data over kMaxBytes fail for every kind; a text message never carries media.
    if (data.isEmpty() || data.size() > kMaxBytes)
        return false;
    switch (kind) {
    case ImMessageKind::Image:
        return isPng(data) || isJpeg(data);
    case ImMessageKind::Voice:
        return isAmr(data);
    case ImMessageKind::Text:
        break;
    }
    return false;
}

QString fileSuffix(ImMessageKind kind, const QByteArray &data)
{
    if (!acceptable(kind, data))
        return {};
    if (kind == ImMessageKind::Voice)
        return QStringLiteral("amr");
    // acceptable() has passed, so an image that is not PNG is JPEG.
    return isPng(data) ? QStringLiteral("png") : QStringLiteral("jpg");
}

QImage decodePicture(const QString &path, const QSize &bound)
{
    QFile file(path);
    // The byte cap is checked against the file's size before anything is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return {};
    QImageReader reader(&file);
    return readCapped(reader, bound);
}

QImage decodePictureData(const QByteArray &data, const QSize &bound)
{
    if (data.size() > kMaxBytes)
        return {};
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readCapped(reader, bound);
}

void decodePictureAsync(const QString &path, const QSize &bound, const QObject *guard,
                        std::function<void(const QImage &)> done)
{
    // The guard is watched from the main thread, where it lives.
    auto deliver = [guard, done = std::move(done)](const QImage &image) {
        // The decode runs off the main thread; only the delivery of its result goes back to the
        // main thread.
        Dispatch::onMain([done, image] { done(image); }, guard);
    };
    decodeQueue().async([path, bound, deliver] { deliver(decodePicture(path, bound)); });
}

QByteArray encodeForSending(const QImage &image)
{
    if (image.isNull())
        return {};
    QImage scaled = image;
    // Scales to fit within a kSendEdge square, keeping the aspect ratio, so only the longer edge
    // reaches kSendEdge.
    if (image.width() > kSendEdge || image.height() > kSendEdge)
        scaled = image.scaled(kSendEdge, kSendEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.hasAlphaChannel()) {
        // JPEG has no transparency: lay the picture on white.
        QImage flat(scaled.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, scaled);
        painter.end();
        scaled = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(80);
    // A failed write gives empty bytes, as a null image does.
    if (!writer.write(scaled))
        return {};
    return bytes;
}

} // namespace ImMedia
