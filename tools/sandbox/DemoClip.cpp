/*
 * Draws a demo clip frame by frame and has ClipWriter encode it into a temporary file, then
 * returns that file's bytes. The picture callback draws frame i, and the sound callback gives one
 * tone sample per sample index. The temporary folder and its file are removed when mp4 returns.
 */
#include "DemoClip.h"
#include "media/ClipWriter.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>

namespace {

constexpr int kFps = 15;

QImage picture(const QString &title, int i, int frames, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 230, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(16, 172, 132));
    p.drawRect(QRectF(0, height * 0.7, width, height * 0.3));
    // x runs evenly from 20 to width−20 over the frames. For 320 wide and 30 frames, frame 15 is
    // at 20 + 280·15/29 ≈ 164.8. The max(1, …) keeps a one-frame clip from dividing by zero.
    const qreal x = 20 + (width - 40) * qreal(i) / std::max(1, frames - 1);
    // abs(sin(3π·i/frames)) makes three hops over the clip, each rising at most a quarter of the
    // height.
    const qreal bounce = std::abs(std::sin(M_PI * 3 * i / std::max(1, frames))) * height * 0.25;
    p.setBrush(QColor(254, 116, 114));
    p.drawEllipse(QPointF(x, height * 0.62 - bounce), height * 0.08, height * 0.08);
    p.setPen(Qt::black);
    QFont font = p.font();
    font.setPixelSize(std::max(10, height / 12));
    p.setFont(font);
    p.drawText(QRectF(8, 8, width - 16, height / 5.0), Qt::AlignLeft | Qt::AlignVCenter, title);
    return image;
}

} // namespace

QByteArray DemoClip::mp4(const QString &title, double seconds, int width, int height)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    ClipWriter::Clip clip;
    // Sizes are rounded down to even numbers: 321×241 becomes 320×240.
    clip.width = width & ~1;
    clip.height = height & ~1;
    clip.fps = kFps;
    // The default 2 s at 15 fps gives 30 frames, and a clip always has at least one frame.
    clip.frames = std::max(1, int(std::lround(seconds * kFps)));
    clip.videoBitRate = 400000;
    clip.picture = [&](int i) { return picture(title, i, clip.frames, clip.width, clip.height); };
    // A 523.25 Hz sine at amplitude 0.15, where n is the sample index at ClipWriter's sample rate.
    clip.sound = [](qint64 n) {
        return 0.15f * float(std::sin(2 * M_PI * 523.25 * double(n) / ClipWriter::kSampleRate));
    };
    if (!ClipWriter::write(path, clip))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
