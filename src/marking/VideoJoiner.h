#pragma once
#include <QString>
#include <QStringList>

// Joins movie files into one square MP4: every picture is scaled so that its
// shorter side fills the square and cut to the middle, the side being the
// smaller of the largest width and the largest height among the inputs; the
// pictures run at 30 frames a second, each input for its own length, and the
// sound follows in the same order (silence where an input has none). The
// index sits at the front of the file. Runs where it is called (a worker).
namespace VideoJoiner {

struct Result
{
    bool ok = false;
    QString error;
    int side = 0;   // the square's side
    int frames = 0; // pictures written
    double seconds = 0;
};

// Inputs that cannot be opened, or have no picture, are left out; with none
// left the join fails. On failure nothing stays at `output`.
Result join(const QStringList &inputs, const QString &output);

} // namespace VideoJoiner
