#pragma once
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>

// What the marking conversation shows of an item's file, kept by path and
// modification time so that layouts and row heights do not read a picture,
// take a video's first frame or walk a voice file again and again: the
// picture at its display size, the video's marked first frame at its display
// size, and the voice length. A file that changes is read anew.
//
// Main thread. The length of a voice file that is not MP3 is read on a
// worker: until it is known it counts as 0, and voiceSecondsKnown() tells
// when it is, so the conversation lays itself out again from the event loop
// (never from inside a layout).
class ConversationMedia : public QObject
{
    Q_OBJECT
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
    // The voice length in seconds: from the MP3 frame headers; for another
    // format 0 until the worker has read it (see voiceSecondsKnown); 0 when
    // the file cannot be read.
    double voiceSeconds(const QString &path);
    // The length of any sound file by libavformat (any thread); 0 when
    // unknown.
    static double containerSeconds(const QString &path);
    // Waits until the lengths being read are in (tests).
    void waitForVoiceLengths();

Q_SIGNALS:
    // The length of the voice file at `path` is now known.
    void voiceSecondsKnown(const QString &path);

public:
    static QSizeF displaySize(const QImage &image);
    void clear();

private:
    ConversationMedia() = default;
    static QString keyOf(const QString &path);

    QHash<QString, QImage> m_pictures;
    QHash<QString, QSizeF> m_sizes;
    QHash<QString, QImage> m_thumbs;
    QHash<QString, double> m_seconds;
    QSet<QString> m_reading; // keys whose length a worker reads
};
