#include "StreamRelay.h"
#include "StreamRelayServer.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)
Q_LOGGING_CATEGORY(lcRelay, "tc.platform.relay")

namespace {

// Blank lines and spaces before a playlist's first line, at most.
constexpr qsizetype kRelayLeadLimit = 1024;

// An address's path and query, from its root.
QByteArray relayPath(const QUrl &url)
{
    QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!path.startsWith('/'))
        path.prepend('/');
    return path;
}

// One address in a playlist read from `from`, through the relay when it is
// an http(s) one.
QByteArray relayAddress(const QByteArray &address, const QUrl &from, const QByteArray &base)
{
    const QUrl url = from.resolved(QUrl::fromEncoded(address.trimmed()));
    if (!StreamRelay::relays(url))
        return address;
    return StreamRelay::relayed(url, base);
}

} // namespace

StreamRelay::StreamRelay(const QUrl &stream, QObject *parent) : QObject(parent)
{
    if (!relays(stream)) {
        qCWarning(lcRelay) << "relay not listening";
        return;
    }
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("stream relay"));
    m_server = new StreamRelayServer(stream);
    m_server->moveToThread(m_thread);
    m_thread->start();
    StreamRelayServer *server = m_server;
    QUrl address;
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
    if (StreamRelayServer *server = m_server)
        QMetaObject::invokeMethod(
            server, [server] { server->cut(); }, Qt::BlockingQueuedConnection);
}

int StreamRelay::connectionCount() const
{
    int count = 0;
    if (StreamRelayServer *server = m_server)
        QMetaObject::invokeMethod(
            server, [server, &count] { count = server->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
}

QByteArray StreamRelay::relayed(const QUrl &url, const QByteArray &base)
{
    const QString scheme = url.scheme().toLower();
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
    if (head.startsWith(bom))
        at = bom.size();
    else if (head.size() < bom.size() && bom.startsWith(head) && !whole)
        return std::nullopt;
    while (at < head.size() && at <= kRelayLeadLimit &&
           (head.at(at) == ' ' || head.at(at) == '\t' || head.at(at) == '\r' || head.at(at) == '\n'))
        ++at;
    if (at > kRelayLeadLimit)
        return false;
    const QByteArray first = head.mid(at, tag.size());
    if (first == tag)
        return true;
    if (!tag.startsWith(first) || whole)
        return false;
    return std::nullopt;
}

QByteArray StreamRelay::rewritePlaylist(const QByteArray &playlist, const QUrl &address, const QByteArray &base)
{
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""));
    const QUrl from = address.adjusted(QUrl::RemoveUserInfo);
    // A byte order mark before the first line stays as it is.
    const QByteArray bom = playlist.startsWith("\xEF\xBB\xBF") ? playlist.left(3) : QByteArray();
    QList<QByteArray> lines = playlist.mid(bom.size()).split('\n');
    for (QByteArray &line : lines) {
        const bool cr = line.endsWith('\r');
        QByteArray text = cr ? line.chopped(1) : line;
        if (text.trimmed().isEmpty())
            continue;
        if (text.startsWith('#')) {
            // Tags name addresses in their URI attribute (keys, maps, renditions).
            if (!text.contains("URI=\""))
                continue;
            const QString tag = QString::fromUtf8(text);
            QString out;
            qsizetype at = 0;
            for (auto it = uriAttribute.globalMatch(tag); it.hasNext();) {
                const QRegularExpressionMatch match = it.next();
                out += tag.mid(at, match.capturedStart(1) - at);
                out += QString::fromUtf8(relayAddress(match.captured(1).toUtf8(), from, base));
                at = match.capturedEnd(1);
            }
            out += tag.mid(at);
            text = out.toUtf8();
        } else {
            text = relayAddress(text, from, base);
        }
        line = cr ? text + '\r' : text;
    }
    return bom + lines.join('\n');
}
