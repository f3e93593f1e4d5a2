#include "PlayerWatch.h"

#include "platform/ui/MovieVideoView.h"
#include "platform/ui/MoviePlayerViewController.h"

#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <optional>

namespace screen_test {

bool playsOnward(MoviePlayerViewController *player, int timeoutMs)
{
    std::optional<qint64> firstAt;
    qint64 shownAt = -1;
    QObject watching; // goes before what its connection writes to
    QObject::connect(player->videoView()->videoSink(), &QVideoSink::videoFrameChanged, &watching,
                     [&](const QVideoFrame &frame) {
                         if (!frame.isValid())
                             return;
                         if (!firstAt)
                             firstAt = frame.startTime();
                         shownAt = frame.startTime();
                     });
    const auto onward = [&] { return firstAt && shownAt - *firstAt >= 1000000; };
    QTest::qWaitFor([&] { return onward() || player->isFinished(); }, timeoutMs);
    return onward() && !player->isFinished();
}

} // namespace screen_test
