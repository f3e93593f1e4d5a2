#pragma once
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

// The library's demo files, made when the sandbox seeds its catalogue:
// tunes encoded with LAME, clips with libavcodec's own MPEG-4 and AAC
// encoders (index first, so they play while they stream), pictures drawn
// with QPainter and web pages that carry their picture inside.
namespace LibraryMedia {

// A tune of the given notes (MIDI numbers, 0 for a rest), each `noteMs`
// long, as an MP3 file's bytes; empty on failure.
QByteArray mp3Tune(const QList<int> &notes, int noteMs);
// A clip of `seconds` with the title on a coloured ground and a ball
// crossing it, with a tone, in "mp4" or "mov"; false on failure.
bool writeClip(const QString &path, const QString &container, const QString &title, const QColor &colour, int seconds);
// A JPEG picture with the title.
QByteArray jpeg(const QString &title, const QColor &colour, int width = 640, int height = 480);
// An HTML page titled `title` with a heading, a paragraph and `picture`
// (JPEG bytes) inline.
QByteArray htmlPage(const QString &title, const QString &text, const QByteArray &picture);

} // namespace LibraryMedia
