/*
 * Writes a test video by passing the requested shape to ClipWriter, with every frame the same
 * single-colour picture and, when asked, a sine tone; ClipWriter::write's result is returned
 * unchanged.
 */
#include "VideoFixture.h"

#include "media/ClipWriter.h"

#include <QImage>
#include <cmath>

namespace Fixtures {

bool writeVideo(const QString &path, const VideoShape &shape)
{
    ClipWriter::Clip clip;
    clip.container = shape.container;
    clip.width = shape.width;
    clip.height = shape.height;
    clip.fps = shape.fps;
    clip.frames = shape.frames;
    // Pictures of one colour.
    QImage picture(shape.width, shape.height, QImage::Format_RGB32);
    picture.fill(shape.colour);
    // The lambda holds picture by reference, so it is valid only until writeVideo returns.
    clip.picture = [&](int) { return picture; };
    if (shape.withSound)
        clip.sound = [](qint64 n) {
            // Sample n at kSampleRate gives a 440 Hz sine at 0.2 of full scale.
            return 0.2f * float(std::sin(2 * M_PI * 440 * double(n) / ClipWriter::kSampleRate));
        };
    return ClipWriter::write(path, clip);
}

} // namespace Fixtures
