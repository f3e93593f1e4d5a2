#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The play length of an MP3 file from its frame headers alone (MPEG 1, 2
// and 2.5, layer III): a leading ID3v2 tag is skipped, the frames are
// walked header by header and their samples counted; the info frame LAME
// writes first ("Xing"/"Info") carries no sound and is not counted.
namespace Mp3Duration {

// Seconds of the data, or nothing when no run of valid frames starts it
// (not an MP3 stream).
std::optional<double> seconds(const QByteArray &data);
// The same for a file; nothing when it cannot be read.
std::optional<double> fileSeconds(const QString &path);

} // namespace Mp3Duration
