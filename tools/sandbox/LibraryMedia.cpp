/*
 * Makes the sandbox library's demo media in memory or on disk. Tunes are sine notes synthesised
 * into 16-bit mono PCM and encoded to MP3 through LAME. Clips hand ClipWriter a title card, drawn
 * once, plus per-frame and per-sample callbacks. Pictures are that same card saved as JPEG. Pages
 * embed such a JPEG as a base64 data URI, so they need no separate file.
 */
#include "LibraryMedia.h"
#include "media/ClipWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>

#include <lame/lame.h>

namespace LibraryMedia {

namespace {

constexpr int kRate = 44100;

double noteFrequency(int midi)
{
    // Equal temperament with MIDI 69 at 440 Hz: note 60 gives 440 × 2^(−9/12) ≈ 261.6 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// The title card shared by clips and JPEGs: a fill, a lighter circle at the upper right of radius
// 0.35 × height, and bold white wrapped title text.
void drawCard(QPainter &p, const QSize &size, const QString &title, const QColor &colour)
{
    p.fillRect(QRect(QPoint(0, 0), size), colour);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(130));
    p.drawEllipse(QPointF(size.width() * 0.8, size.height() * 0.25), size.height() * 0.35, size.height() * 0.35);
    QFont font;
    // The font scales with height but never goes below 12 px: a 480-high card gets 53 px.
    font.setPixelSize(std::max(12, size.height() / 9));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size).adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, title);
}

} // namespace

QByteArray mp3Tune(const QList<int> &notes, int noteMs)
{
    // Samples per note: at 44100 Hz a 300 ms note is 13230 samples. A note of 0 or below becomes
    // that many zero samples.
    const int perNote = kRate * noteMs / 1000;
    QList<short> pcm;
    pcm.reserve(perNote * notes.size());
    for (const int note : notes) {
        const double f = note > 0 ? noteFrequency(note) : 0;
        for (int i = 0; i < perNote; ++i) {
            // A soft attack and decay per note, so the notes do not click.
            const double envelope = std::min(1.0, i / 400.0) * std::exp(-3.0 * i / perNote);
            // The attack reaches full level after 400 samples (about 9 ms). The decay falls to
            // e^−3 ≈ 5% by the note's end. Peak 9000 stays well inside the 16-bit range.
            pcm.append(f > 0 ? short(9000 * envelope * std::sin(2 * M_PI * f * i / kRate)) : short(0));
        }
    }

    lame_global_flags *lame = lame_init();
    if (!lame)
        return {};
    lame_set_in_samplerate(lame, kRate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_quality(lame, 5);
    QByteArray out;
    if (lame_init_params(lame) >= 0) {
        const int chunk = 8192;
        // LAME's documented worst case for output is 1.25 × samples + 7200 bytes, sized here for
        // one 8192-sample chunk.
        QByteArray buffer(int(1.25 * chunk + 7200), Qt::Uninitialized);
        bool ok = true;
        for (qsizetype at = 0; ok && at < pcm.size(); at += chunk) {
            const int n = int(std::min<qsizetype>(chunk, pcm.size() - at));
            // Mono input passes nullptr for the right channel. A negative return stops the loop
            // and, below, empties the result.
            const int written =
                lame_encode_buffer(lame, pcm.constData() + at, nullptr, n,
                                   reinterpret_cast<unsigned char *>(buffer.data()), int(buffer.size()));
            ok = written >= 0;
            if (ok)
                out.append(buffer.constData(), written);
        }
        // Flushing emits the frames LAME still buffers; the whole result is discarded if any step
        // failed. When lame_init_params fails, the function returns empty bytes.
        const int tail = lame_encode_flush(lame, reinterpret_cast<unsigned char *>(buffer.data()), int(buffer.size()));
        if (!ok || tail < 0)
            out.clear();
        else
            out.append(buffer.constData(), tail);
    }
    lame_close(lame);
    return out;
}

bool writeClip(const QString &path, const QString &container, const QString &title, const QColor &colour, int seconds)
{
    ClipWriter::Clip clip;
    clip.container = container;
    clip.fps = 12;
    // At 12 fps a 5-second clip has 60 frames.
    clip.frames = seconds * clip.fps;
    clip.videoBitRate = 400000;
    clip.swscale = true;
    // The card is drawn once; each frame adds the ball to a copy.
    QImage card(clip.width, clip.height, QImage::Format_RGB32);
    {
        QPainter p(&card);
        drawCard(p, card.size(), title, colour);
    }
    // The lambda holds card and clip by reference, which stays valid because ClipWriter::write
    // runs before this function returns.
    clip.picture = [&](int i) {
        QImage image = card.copy();
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::yellow);
        p.setPen(Qt::NoPen);
        // The ball moves linearly from x = 20 to width − 20 over the frames. The max(1, …) keeps a
        // one-frame clip from dividing by zero.
        p.drawEllipse(QPointF(20 + (clip.width - 40) * double(i) / std::max(1, clip.frames - 1), clip.height - 30), 14,
                      14);
        p.end();
        return image;
    };
    // A tone that steps between C and E every half second.
    clip.sound = [](qint64 n) {
        // The sample index is turned into seconds at kRate, and the fractional part of t picks the
        // pitch.
        const double t = double(n) / kRate;
        const double f = t - std::floor(t) < 0.5 ? 523.25 : 659.25;
        return 0.15f * float(std::sin(2 * M_PI * f * t));
    };
    return ClipWriter::write(path, clip);
}

QByteArray jpeg(const QString &title, const QColor &colour, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    drawCard(p, image.size(), title, colour);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Saved as JPEG at quality 85 into the byte array through the buffer.
    image.save(&buffer, "JPG", 85);
    return bytes;
}

QByteArray htmlPage(const QString &title, const QString &text, const QByteArray &picture)
{
    auto escape = [](const QString &s) { return s.toHtmlEscaped(); };
    const QString page =
        QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>\n"
                       "<body style=\"font-family: sans-serif; margin: 16px\"><h2>%1</h2><p>%2</p>\n"
                       "<img alt=\"%1\" style=\"max-width: 100%\" src=\"data:image/jpeg;base64,%3\"></body></html>\n")
            .arg(escape(title), escape(text), QString::fromLatin1(picture.toBase64()));
    return page.toUtf8();
}

} // namespace LibraryMedia
