#include "PlayerWatch.h"
#include "support/Waits.h"

#include "platform/ui/MovieVideoView.h"
#include "platform/ui/MoviePlayerViewController.h"

#include <QPointer>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace screen_test {

namespace {

// Waits until `plays` holds for the frame times the player has shown since
// the wait began (the first and the latest), or until the player gives up.
bool waitForPicture(MoviePlayerViewController *player, int timeoutMs,
                    const std::function<bool(std::optional<qint64> firstAt, qint64 shownAt)> &plays, QString *why)
{
    // A player that fails is dismissed and deleted while the wait runs the
    // event loop: it is watched through a guard, and its error is taken as
    // it finishes.
    QPointer<MoviePlayerViewController> watched(player);
    std::optional<qint64> firstAt;
    qint64 shownAt = -1;
    bool finished = player->isFinished();
    QString error = player->errorString();
    QObject watching; // goes before what its connections write to
    QObject::connect(player->videoView()->videoSink(), &QVideoSink::videoFrameChanged, &watching,
                     [&](const QVideoFrame &frame) {
                         if (!frame.isValid())
                             return;
                         if (!firstAt)
                             firstAt = frame.startTime();
                         shownAt = frame.startTime();
                     });
    QObject::connect(player, &MoviePlayerViewController::playbackFinished, &watching, [&] {
        finished = true;
        error = watched ? watched->errorString() : QString();
    });
    const auto onward = [&] { return plays(firstAt, shownAt); };
    const int limit = tc_test::waitMs(timeoutMs);
    const bool settled = QTest::qWaitFor([&] { return onward() || finished || !watched; }, limit);
    if (settled && onward() && !finished && watched)
        return true;
    if (!settled)
        tc_test::noteGaveUp(limit);
    if (why) {
        if (finished)
            *why = u"the player finished: "_s + (error.isEmpty() ? u"no error"_s : error);
        else if (!watched)
            *why = u"the player is gone"_s;
        else
            *why = u"the picture did not move on within %1 ms"_s.arg(limit);
    }
    return false;
}

} // namespace

bool playsOnward(MoviePlayerViewController *player, int timeoutMs, QString *why)
{
    return waitForPicture(
        player, timeoutMs,
        [](std::optional<qint64> firstAt, qint64 shownAt) { return firstAt && shownAt - *firstAt >= 1000000; }, why);
}

bool showsPicture(MoviePlayerViewController *player, int timeoutMs, QString *why)
{
    const bool shownBefore = player->videoView()->currentFrame().isValid();
    return waitForPicture(
        player, timeoutMs,
        [shownBefore](std::optional<qint64> firstAt, qint64) { return shownBefore || firstAt.has_value(); }, why);
}

} // namespace screen_test
