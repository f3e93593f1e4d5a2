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

} // namespace screen_test
