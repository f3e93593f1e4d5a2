#pragma once
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>

// What the marking conversation shows of an item's file, kept by path and
// modification time so that layouts and row heights do not read a picture,
// take a video's first frame or walk a voice file again and again: the
// picture at its display size, the video's marked first frame at its display
// size, and the voice length. A file that changes is read anew.
//
// Main thread (one instance per thread would do as well: no locks).
class ConversationMedia
{
public:
    static ConversationMedia &shared();

    // Pictures decode under this allocation limit (megabytes).
    static constexpr int allocationLimitMb = 128;

    // The picture at its display size (at most 0.3 of the screen's width
    // wide); null when the file is missing or does not decode.
    QImage picture(const QString &path);
    // The picture's display size, from the file's header when it tells it
    // (no decoding); 0 x 0 when the file is missing or unreadable.
    QSizeF pictureSize(const QString &path);
    // The first frame with the "movie_thumb" mark, at display size; null
    // when no frame is had.
    QImage videoThumb(const QString &path);
    // The voice length in seconds: from the MP3 frame headers, else from the
    // media framework; 0 when the file cannot be read.
    double voiceSeconds(const QString &path);

    static QSizeF displaySize(const QImage &image);
    void clear();

private:
    ConversationMedia() = default;
    static QString keyOf(const QString &path);

    QHash<QString, QImage> m_pictures;
    QHash<QString, QSizeF> m_sizes;
    QHash<QString, QImage> m_thumbs;
    QHash<QString, double> m_seconds;
};
