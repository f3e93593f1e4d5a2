#include "marking/ConversationMedia.h"

#include "core/CommonTools.h"
#include "marking/Mp3Duration.h"
#include "platform/AppSettings.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

ConversationMedia &ConversationMedia::shared()
{
    static ConversationMedia media;
    return media;
}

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
    const double limit = 0.3 * AppSettings::instance().effectiveSize().width();
    if (full.isValid() && full.width() >= limit && full.width() > 0)
        reader.setScaledSize(QSize(qMax(1, qRound(limit)), qMax(1, qRound(limit * full.height() / full.width()))));
    const QImage image = toDisplaySize(reader.read());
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
        size =
            full.width() < limit ? QSizeF(full) : QSizeF(limit, limit * double(full.height()) / double(full.width()));
    } else {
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

// The media framework's idea of the length, waited for at most a second.
static double frameworkSeconds(const QString &path)
{
    QMediaPlayer player;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::durationChanged, &loop, [&loop](qint64 ms) {
        if (ms > 0)
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&loop](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            loop.quit();
    });
    player.setSource(QUrl::fromLocalFile(path));
    if (player.duration() <= 0 && player.error() == QMediaPlayer::NoError) {
        limit.start(1000);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return player.duration() > 0 ? player.duration() / 1000.0 : 0.0;
}

double ConversationMedia::voiceSeconds(const QString &path)
{
    const QString key = keyOf(path);
    if (key.isEmpty())
        return 0;
    const auto it = m_seconds.constFind(key);
    if (it != m_seconds.constEnd())
        return *it;
    double seconds = 0;
    if (const auto mp3 = Mp3Duration::fileSeconds(path))
        seconds = *mp3;
    else
        seconds = frameworkSeconds(path);
    m_seconds.insert(key, seconds);
    return seconds;
}

void ConversationMedia::clear()
{
    m_pictures.clear();
    m_sizes.clear();
    m_thumbs.clear();
    m_seconds.clear();
}
