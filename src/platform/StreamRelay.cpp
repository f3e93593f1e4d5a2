/*
 * Runs the relay's server on a thread of its own and drives it from the owner's thread. The
 * constructor starts that thread and waits there for the server to listen. address() answers at
 * once, while connectionCount() and the destructor wait on that thread, and open() and cut() only
 * queue their call. cut() shuts the shared gate first, from the owner's thread, so the stop takes
 * hold before the server's thread reaches its own cut. Process-wide settings (the held playlist
 * limit and the test observer) live in statics here, beside the helpers that map an origin address
 * into the relay's and tell a playlist by its first bytes.
 */
#include "StreamRelay.h"
#include "StreamRelayGate.h"
#include "StreamRelayServer.h"

#include <QLoggingCategory>
#include <QThread>
#include <atomic>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)
Q_LOGGING_CATEGORY(lcRelay, "tc.platform.relay")

namespace {

// Blank lines and spaces before a playlist's first line, at most.
constexpr qsizetype kRelayLeadLimit = 1024;

// Zero means playlistLimit, and setHeldPlaylistLimit() stores any negative value as zero; the
// value is atomic because it may be set and read from any thread.
std::atomic<qsizetype> relayHeldLimit{0}; // 0: StreamRelay::playlistLimit

// Function-local statics are made on first use; this mutex guards every read and write of the
// observer below.
std::mutex &relayObserverMutex()
{
    static std::mutex mutex;
    return mutex;
}

StreamRelay::Observer &relayObserver()
{
    static StreamRelay::Observer observer;
    return observer;
}

// An address's path and query, from its root.
QByteArray relayPath(const QUrl &url)
{
    QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

} // namespace

StreamRelay::StreamRelay(const QUrl &stream, QObject *parent) : QObject(parent)
{
    // An address that can't be relayed gets no thread and no server. With m_server null, open(),
    // cut() and the destructor return early, connectionCount() gives 0 and address() gives an
    // empty address.
    if (!relays(stream)) {
        qCWarning(lcRelay) << "relay not listening";
        return;
    }
    m_gate = std::make_shared<StreamRelayGate>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("stream relay"));
    // The server has no parent, so it can be moved to the thread; the destructor deletes it on
    // that thread.
    m_server = new StreamRelayServer(stream, m_gate);
    m_server->moveToThread(m_thread);
    m_thread->start();
    StreamRelayServer *server = m_server;
    QUrl address;
    // The call blocks until listen() has run on the relay's thread, which is why `address` may be
    // captured by reference.
    QMetaObject::invokeMethod(
        server, [server, &address] { address = server->listen() ? server->address() : QUrl(); },
        Qt::BlockingQueuedConnection);
    m_address = address;
    if (m_address.isEmpty())
        qCWarning(lcRelay) << "relay not listening";
}

StreamRelay::~StreamRelay()
{
    if (!m_server)
        return;
    cut();
    // The server is deleted on the thread it lives on, and only then is the thread quit: a thread
    // that had already quit would never run the queued deletion, and this blocking call would not
    // return.
    StreamRelayServer *server = std::exchange(m_server, nullptr);
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

bool StreamRelay::relays(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QUrl StreamRelay::address() const
{
    return m_cut ? QUrl() : m_address;
}

void StreamRelay::cut()
{
    if (m_cut)
        return;
    m_cut = true;
    StreamRelayServer *server = m_server;
    if (!server)
        return;
    // What the player and the origins may see stops here; the relay's thread
    // ends its transfers when it comes to it.
    m_gate->cut();
    // The call is queued, so cut() returns without waiting for whatever the relay's thread is
    // doing.
    QMetaObject::invokeMethod(server, &StreamRelayServer::cut, Qt::QueuedConnection);
}

void StreamRelay::open()
{
    if (m_cut || !m_server)
        return;
    QMetaObject::invokeMethod(m_server, &StreamRelayServer::open, Qt::QueuedConnection);
}

qsizetype StreamRelay::heldPlaylistLimit()
{
    const qsizetype limit = relayHeldLimit.load();
    // If a test sets 1 MiB, the limit is min(1 MiB, 16 MiB) = 1 MiB. If it sets 64 MiB, the limit
    // stays 16 MiB, and 0 gives 16 MiB.
    return limit > 0 ? std::min(limit, playlistLimit) : playlistLimit;
}

void StreamRelay::setHeldPlaylistLimit(qsizetype bytes)
{
    relayHeldLimit.store(std::max<qsizetype>(bytes, 0));
}

void StreamRelay::setObserver(Observer observer)
{
    const std::lock_guard lock(relayObserverMutex());
    relayObserver() = std::move(observer);
}

void StreamRelay::observe(Step step, const QUrl &url)
{
    Observer observer;
    {
        const std::lock_guard lock(relayObserverMutex());
        // The observer is copied under the lock and called outside it, so an observer that holds
        // the relay's thread never blocks setObserver(), and a step under way keeps the copy it
        // took.
        observer = relayObserver();
    }
    if (observer)
        observer(step, url);
}

int StreamRelay::connectionCount() const
{
    int count = 0;
    // The call blocks on the relay's thread; with no server, the count stays 0.
    if (StreamRelayServer *server = m_server)
        QMetaObject::invokeMethod(
            server, [server, &count] { count = server->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

QByteArray StreamRelay::relayed(const QUrl &url, const QByteArray &base)
{
    const QString scheme = url.scheme().toLower();
    // An IPv6 literal is bracketed so that its colons don't run into the port's colon.
    QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    const QByteArray authority = QUrl::toPercentEncoding(host + QLatin1Char(':') + QString::number(port), ":");
    return base + '/' + scheme.toLatin1() + '/' + authority + relayPath(url);
}

std::optional<bool> StreamRelay::startsPlaylist(const QByteArray &head, bool whole)
{
    static const QByteArray bom = "\xEF\xBB\xBF";
    static const QByteArray tag = "#EXTM3U";
    qsizetype at = 0;
    // A head that is so far only part of a byte order mark can't be told yet. Once the body is
    // whole, it falls through and is judged as it stands.
    if (head.startsWith(bom))
        at = bom.size();
    else if (head.size() < bom.size() && bom.startsWith(head) && !whole)
        return std::nullopt;
    // The byte order mark counts toward the lead limit. More than kRelayLeadLimit leading blanks
    // settle the answer as false, even before the tag could be seen.
    while (at < head.size() && at <= kRelayLeadLimit &&
           (head.at(at) == ' ' || head.at(at) == '\t' || head.at(at) == '\r' || head.at(at) == '\n'))
        ++at;
    if (at > kRelayLeadLimit)
        return false;
    const QByteArray first = head.mid(at, tag.size());
    if (first == tag)
        return true;
    // A head that is only a prefix of the tag, such as "  #EXT", stays undecided until more comes.
    // When the body is whole, or when the bytes can't begin the tag, the answer is false.
    if (!tag.startsWith(first) || whole)
        return false;
    return std::nullopt;
}
