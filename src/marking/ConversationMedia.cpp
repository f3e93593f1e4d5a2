/*
 * Caches what the conversation shows of a file under the key from keyOf (path, modification time
 * and size), so a changed file misses the cache and is read anew. pictureSize reads only the
 * header when it can and falls back to picture. voiceSeconds measures MP3 on the spot and hands
 * other formats to one worker. The worker's result is stored on the main thread, which then emits
 * voiceSecondsKnown. clear empties every cache.
 */
#include "marking/ConversationMedia.h"

#include "core/CommonTools.h"
#include "marking/Mp3Duration.h"
#include "platform/AppSettings.h"

#include "platform/Dispatch.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {
// One worker, so the lengths are read one after another.
WorkQueue &lengthQueue()
{
    static WorkQueue queue(1);
    return queue;
}
} // namespace

ConversationMedia &ConversationMedia::shared()
{
    static ConversationMedia media;
    return media;
}

// Gives an empty key for an empty path or anything that is not a regular file; every caller then
// returns its empty value and caches nothing.
QString ConversationMedia::keyOf(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    return path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') +
           QString::number(info.size());
}

QSizeF ConversationMedia::displaySize(const QImage &image)
{
    return CommonTools::GetPicthumbnaiSize(image);
}

// Scales to the size GetPicthumbnaiSize gives, rounded and at least 1 x 1, and skips the scaling
// when the image already has it.
static QImage toDisplaySize(const QImage &image)
{
    if (image.isNull())
        return {};
    const QSizeF size = CommonTools::GetPicthumbnaiSize(image);
    const QSize target(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ConversationMedia::picture(const QString &path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return {};
    const auto it = m_pictures.constFind(key);
    if (it != m_pictures.constEnd())
        return *it;
    QImageReader reader(path);
    reader.setAllocationLimit(allocationLimitMb);
    reader.setAutoTransform(false);
    // Decoded straight at its display size where the format allows it.
    const QSize full = reader.size();
    // On a screen 1000 wide the limit is 300, so a 600 x 400 file is decoded at 300 x 200.
    const double limit = 0.3 * AppSettings::instance().effectiveSize().width();
    if (full.isValid() && full.width() >= limit && full.width() > 0)
        reader.setScaledSize(QSize(qMax(1, qRound(limit)), qMax(1, qRound(limit * full.height() / full.width()))));
    const QImage image = toDisplaySize(reader.read());
    // A null result is cached as well, so a file that does not decode is not tried again until it
    // changes.
    m_pictures.insert(key, image);
    return image;
}

QSizeF ConversationMedia::pictureSize(const QString &path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return QSizeF(0, 0);
    const auto it = m_pictures.constFind(key);
    if (it != m_pictures.constEnd())
        return displaySize(*it);
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.constEnd())
        return *known;
    // The header alone tells the size; a file it cannot tell is decoded.
    QImageReader reader(path);
    reader.setAutoTransform(false);
    const QSize full = reader.size();
    QSizeF size;
    if (full.isValid() && !full.isEmpty() && reader.canRead()) {
        const double limit = 0.3 * AppSettings::instance().effectiveSize().width();
        // Pictures narrower than the limit keep their size; a wider one is scaled to the limit's
        // width with its aspect ratio kept.
        size =
            full.width() < limit ? QSizeF(full) : QSizeF(limit, limit * double(full.height()) / double(full.width()));
    } else {
        // Decoding here also fills m_pictures for a later picture().
        size = displaySize(picture(path));
    }
    m_sizes.insert(key, size);
    return size;
}

QImage ConversationMedia::videoThumb(const QString &path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return {};
    const auto it = m_thumbs.constFind(key);
    if (it != m_thumbs.constEnd())
        return *it;
    const QImage thumb = toDisplaySize(CommonTools::getThumbImageFromPath(path));
    m_thumbs.insert(key, thumb);
    return thumb;
}

double ConversationMedia::containerSeconds(const QString &path)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return 0;
    double seconds = 0;
    // The duration counts in AV_TIME_BASE units; a duration that is missing or not positive leaves
    // 0.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
        seconds = double(format->duration) / AV_TIME_BASE;
    avformat_close_input(&format);
    return seconds;
}

double ConversationMedia::voiceSeconds(const QString &path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return 0;
    const auto it = m_seconds.constFind(key);
    if (it != m_seconds.constEnd())
        return *it;
    if (const auto mp3 = Mp3Duration::fileSeconds(path)) {
        m_seconds.insert(key, *mp3);
        return *mp3;
    }
    // Another format: read on the worker, told when known.
    if (!m_reading.contains(key)) {
        m_reading.insert(key);
        lengthQueue().async([this, key, path] {
            const double seconds = containerSeconds(path);
            // Both hashes change only on the main thread, inside this object's context.
            Dispatch::onMain(
                [this, key, path, seconds] {
                    m_reading.remove(key);
                    m_seconds.insert(key, seconds);
                    Q_EMIT voiceSecondsKnown(path);
                },
                this);
        });
    }
    return 0;
}

void ConversationMedia::waitForVoiceLengths()
{
    lengthQueue().waitForDone();
}

void ConversationMedia::clear()
{
    m_pictures.clear();
    m_sizes.clear();
    m_thumbs.clear();
    m_seconds.clear();
    // Clearing m_reading lets a later call queue the file again; a read still in flight still
    // stores its length afterwards.
    m_reading.clear();
}
