#include "StreamRelay.h"
#include "StreamRelayTransfer.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)
Q_LOGGING_CATEGORY(lcRelay, "tc.platform.relay")

namespace {

// Blank lines and spaces before a playlist's first line, at most.
constexpr qsizetype kRelayLeadLimit = 1024;

// An address's scheme, host and port (the scheme's own when none is named).
QUrl relayOrigin(const QUrl &url)
{
    QUrl origin;
    const QString scheme = url.scheme().toLower();
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return origin;
}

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

bool relayAuthorityChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']' || c == '_';
}

} // namespace

StreamRelay::StreamRelay(const QUrl &stream, QObject *parent)
    : QObject(parent), m_stream(stream.adjusted(QUrl::RemoveUserInfo)), m_credOrigin(relayOrigin(stream)),
      m_credentials{stream.userName(QUrl::FullyDecoded), stream.password(QUrl::FullyDecoded), {}, {}, 0},
      m_server(new QTcpServer(this))
{
    // A key of its own in every address: a port used again later by another
    // relay answers none of this one's requests.
    const quint64 words[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    m_key = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    connect(m_server, &QTcpServer::newConnection, this, &StreamRelay::accept);
    if (!relays(stream) || !m_server->listen(QHostAddress::LocalHost))
        qCWarning(lcRelay) << "relay not listening";
}

StreamRelay::~StreamRelay()
{
    cut();
}

bool StreamRelay::relays(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QByteArray StreamRelay::base() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server->serverPort()) + '/' + m_key;
}

QUrl StreamRelay::address() const
{
    if (m_cut || !m_server->isListening())
        return {};
    return QUrl::fromEncoded(relayed(m_stream, base()));
}

void StreamRelay::cut()
{
    if (m_cut)
        return;
    m_cut = true;
    m_server->close();
    const QList<StreamRelayTransfer *> transfers = m_transfers;
    for (StreamRelayTransfer *transfer : transfers)
        transfer->end();
}

void StreamRelay::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!m_cut && m_transfers.size() >= maxConnections) {
            // Room for a request under way before one that has asked nothing yet.
            const auto idle = std::find_if(m_transfers.cbegin(), m_transfers.cend(),
                                           [](const StreamRelayTransfer *t) { return !t->hasRequest(); });
            if (idle != m_transfers.cend())
                (*idle)->end();
        }
        if (m_cut || m_transfers.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_transfers.append(new StreamRelayTransfer(this, socket));
    }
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

QUrl StreamRelay::originOf(const QByteArray &target, bool *keyed) const
{
    // "/<key>/<scheme>/<host>:<port>" and the path and query at the origin.
    const QByteArray prefix = '/' + m_key + '/';
    *keyed = target.startsWith(prefix);
    if (!*keyed)
        return {};
    const QByteArray rest = target.mid(prefix.size());
    const qsizetype schemeEnd = rest.indexOf('/');
    if (schemeEnd <= 0)
        return {};
    const QByteArray scheme = rest.left(schemeEnd);
    if (scheme != "http" && scheme != "https")
        return {};
    qsizetype authorityEnd = schemeEnd + 1;
    while (authorityEnd < rest.size() && rest.at(authorityEnd) != '/' && rest.at(authorityEnd) != '?')
        ++authorityEnd;
    const QByteArray authority = QByteArray::fromPercentEncoding(rest.mid(schemeEnd + 1, authorityEnd - schemeEnd - 1));
    if (authority.isEmpty() || !std::all_of(authority.cbegin(), authority.cend(), relayAuthorityChar))
        return {};
    QByteArray path = rest.mid(authorityEnd);
    if (!path.startsWith('/'))
        path.prepend('/');
    const QUrl url = QUrl::fromEncoded(scheme + "://" + authority + path, QUrl::StrictMode);
    if (!relays(url) || url.port() < 0)
        return {};
    return url;
}

QUrl StreamRelay::upstream(const QUrl &url)
{
    QUrl asked = url.adjusted(QUrl::RemoveUserInfo);
    if (url.port() == (url.scheme() == QLatin1String("https") ? 443 : 80))
        asked.setPort(-1);
    return asked;
}

StreamRelayCredentials *StreamRelay::credentialsFor(const QUrl &url)
{
    if (m_credentials.user.isEmpty() || relayOrigin(url) != m_credOrigin)
        return nullptr;
    return &m_credentials;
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
