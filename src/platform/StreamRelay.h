#pragma once
#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class StreamRelayGate;
class StreamRelayServer;

// A loopback relay for one web stream (http or https), owned by the player
// that shows it, standing in for the player's own HTTP source. The player
// opens address() instead of the stream's own address. Every relay address
// names the origin it stands for:
//
//     http://127.0.0.1:<port>/<key>/<scheme>/<host>:<port>/<path>?<query>
//
// so that one relay serves every host the stream leads to (a redirect to a
// file store, segments named on another host), and an address relative to
// one of them resolves to the same origin through the relay. For each
// request the relay asks that origin and hands the answer back as it came
// (status, headers, body, one request per connection): a redirect goes back
// to the player as a redirect to the relay's address for its target, and a
// body broken off reaches the player broken off. Playlists (HLS; told by
// their name, their type or their first line) come with every address they
// name made the relay's (but for relative ones that come to the relay as
// they are), so that every request of the player comes this way. They are
// handed on as they arrive, line by line, so that a playlist the origin
// sends slowly reaches the player as it would on its own.
//
// The user name and password in the stream's address are kept here, in
// memory: they answer the challenges of the stream's own origin (scheme,
// host and port) and of no other, and appear in no relay address. So are
// the cookies each origin sets: they go with that origin's later requests
// and no other's. The player, which sees one host (the relay) for all of
// them, is handed none, and the cookies it sends go nowhere.
//
// It takes no connection until open(): the player's connections wait at the
// system until then. Its owner opens it once the player has taken the
// relay's address, so that nothing of the stream reaches the player while
// it is still being given its source (GStreamer's streaming threads,
// decoding what came, would then wait on locks the player's thread holds
// meanwhile, and it on them).
//
// cut() ends every transfer at once and closes the port, so that every later
// connection is refused by the system: from then on no request of the player
// can wait on the network, whatever the stream's servers do. It returns at
// once, whatever the relay's thread is doing (a long playlist, say): the
// port and the player's connections are shut down at the system from the
// owner's thread, no request goes to an origin after it, and the relay's
// thread lets go of the rest when it comes to it.
//
// A connection that gives no request head with the relay's key in time is
// closed, and only so many are open at a time. Nothing of an address is
// logged.
//
// The relay works on a thread of its own, never waiting on its owner's: the
// player's streaming threads wait on the relay while the owner's thread may
// wait on them (a query of a playlist reader that holds its lock while it
// reads), which on one thread would stall both until the player's read
// timed out. Its functions are called on its owner's thread; all but open()
// and cut() return once done.
class StreamRelay : public QObject
{
    Q_OBJECT
public:
    // Open connections at most; past it the oldest one without its request
    // head yet goes first, or the new one when every one is under way.
    static constexpr int maxConnections = 32;
    // How long a connection may take to send its request head (scaled by
    // Dispatch).
    static constexpr int headTimeoutMs = 10000;
    // The most of a playlist read from its origin (as the origin sends it,
    // and decoded): past it, the playlist ends broken off for the player.
    static constexpr qsizetype playlistLimit = 16 << 20;
    // The most of a playlist held rewritten for a player of HTTP/1.0, which
    // gets it whole (its rewrite may be many times what came): past it,
    // that player gets a 502. playlistLimit, unless a test set less for
    // every relay of the process (0: playlistLimit again); from any thread.
    static qsizetype heldPlaylistLimit();
    static void setHeldPlaylistLimit(qsizetype bytes);

    explicit StreamRelay(const QUrl &stream, QObject *parent = nullptr);
    ~StreamRelay() override;

    // Whether `url` can go through a relay (http or https with a host).
    static bool relays(const QUrl &url);

    // The stream's address through the relay (without its user name and
    // password); empty when the relay could not listen, or once it is cut.
    QUrl address() const;
    // Starts taking the player's connections (those that came meanwhile
    // first); returns at once. A cut relay stays shut.
    void open();
    // Ends every transfer and refuses every later connection; at once.
    void cut();
    bool isCut() const { return m_cut; }
    // Connections open now.
    int connectionCount() const;

    // The relay address of `url` (http or https) under `base`, the relay's
    // address up to its key ("http://127.0.0.1:<port>/<key>").
    static QByteArray relayed(const QUrl &url, const QByteArray &base);
    // Whether a body starting with `head` is a playlist: "#EXTM3U" first,
    // after a byte order mark and blanks. Undecided (nullopt) while `head`
    // is too short to tell and more may come (`whole` false).
    static std::optional<bool> startsPlaylist(const QByteArray &head, bool whole);

    // For tests, for every relay of the process: told on a relay's thread
    // as it sends a request to an origin, connected (with the address
    // asked), and before each slice of a playlist it rewrites (with the
    // playlist's); it may hold that thread. None by default; set from any
    // thread (a step under way keeps the observer it started with).
    enum class Step { Asking, Rewriting };
    using Observer = std::function<void(Step, const QUrl &)>;
    static void setObserver(Observer observer);
    static void observe(Step step, const QUrl &url);

private:
    std::shared_ptr<StreamRelayGate> m_gate;
    QThread *m_thread = nullptr;
    StreamRelayServer *m_server = nullptr; // on m_thread
    QUrl m_address;                        // empty when not listening
    bool m_cut = false;
};
