#pragma once

class MoviePlayerViewController;

namespace screen_test {

// Waits until the player's picture has moved on through a second of its
// stream (by the frames' own times, not by how many came), or until the
// player has given up. True when it plays; the player's error tells why not.
bool playsOnward(MoviePlayerViewController *player, int timeoutMs);

} // namespace screen_test
