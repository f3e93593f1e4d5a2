#pragma once
#include <QString>

class MoviePlayerViewController;

namespace screen_test {

// Waits until the player's picture has moved on through a second of its
// stream (by the frames' own times, not by how many came), or until the
// player has given up (finished, or gone with the screen that dismissed
// it). True when it plays; otherwise `why` tells why not: the player's error
// as it finished, kept from that moment, or that the picture did not move on.
bool playsOnward(MoviePlayerViewController *player, int timeoutMs, QString *why);
// Waits until the player shows a picture (one it showed already counts), or
// until it gives up, as playsOnward() does; a stream that starts playing
// but may not move on far in the time (a short window of a live camera on a
// starved machine) is waited for this way.
bool showsPicture(MoviePlayerViewController *player, int timeoutMs, QString *why);

} // namespace screen_test
