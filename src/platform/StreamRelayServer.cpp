/*
 * The relay's server listens on the loopback, takes the player's connections and makes one
 * StreamRelayTransfer of each, within StreamRelay::maxConnections and only while the gate is not
 * cut. It maps a request target to its origin: originOf() reads "/<key>/<scheme>/<authority>" and
 * the path, and upstream() leaves out the scheme's own port. credentialsFor() gives the stream's
 * user name and password only to the stream's own origin, and cookiesFor() keeps one jar per
 * origin. listen() comes before open(), and cut() ends the port and every transfer.
 */
#include "StreamRelayServer.h"
#include "StreamRelay.h"
#include "StreamRelayGate.h"
#include "StreamRelayTransfer.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkCookieJar>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)

namespace {

// An address's scheme, host and port (the scheme's own when none is named).
QUrl relayServerOrigin(const QUrl &url)
{
    QUrl origin;
    const QString scheme = url.scheme().toLower();
    origin.setScheme(scheme);
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(scheme == QLatin1String("https") ? 443 : 80));
    return origin;
}

bool relayAuthorityChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':' || c == '[' || c == ']' || c == '_';
}

} // namespace

StreamRelayServer::StreamRelayServer(const QUrl &stream, std::shared_ptr<StreamRelayGate> gate)
    : m_gate(std::move(gate)), m_stream(stream.adjusted(QUrl::RemoveUserInfo)), m_credOrigin(relayServerOrigin(stream)),
      m_credentials{stream.userName(QUrl::FullyDecoded), stream.password(QUrl::FullyDecoded), {}, {}, 0},
      m_server(new QTcpServer(this))
{
    // A key of its own in every address: a port used again later by another
    // relay answers none of this one's requests.
    const quint64 words[2] = {QRandomGenerator::system()->generate64(), QRandomGenerator::system()->generate64()};
    // Two 64-bit words make 16 random bytes, so the key is 32 hex characters.
    m_key = QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex();
    connect(m_server, &QTcpServer::newConnection, this, &StreamRelayServer::accept);
}

StreamRelayServer::~StreamRelayServer()
{
    cut();
}

bool StreamRelayServer::listen()
{
    if (!m_server->listen(QHostAddress::LocalHost))
        return false;
    // Paused so that nothing is taken before open(); a negative descriptor from the gate means the
    // port is not kept, and it is closed again.
    m_server->pauseAccepting();
    m_listening = m_gate->open(m_server->socketDescriptor());
    if (m_listening < 0) {
        m_server->close();
        return false;
    }
    return true;
}

void StreamRelayServer::open()
{
    if (!m_cut && m_server->isListening())
        m_server->resumeAccepting();
}

QByteArray StreamRelayServer::base() const
{
    return "http://127.0.0.1:" + QByteArray::number(m_server->serverPort()) + '/' + m_key;
}

QUrl StreamRelayServer::relayUrl(const QByteArray &target) const
{
    return QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(m_server->serverPort()) + target);
}

QUrl StreamRelayServer::address() const
{
    if (m_cut || !m_server->isListening())
        return {};
    return QUrl::fromEncoded(StreamRelay::relayed(m_stream, base()));
}

void StreamRelayServer::cut()
{
    if (m_cut)
        return;
    m_cut = true;
    m_gate->cut();
    m_gate->close(std::exchange(m_listening, -1));
    m_server->close();
    // A copy: end() reaches forget(), which removes the transfer from m_transfers while the loop
    // runs.
    const QList<StreamRelayTransfer *> transfers = m_transfers;
    for (StreamRelayTransfer *transfer : transfers)
        transfer->end();
}

void StreamRelayServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // When full, the oldest transfer still waiting for its request is ended, and forget()
        // shrinks the list at once; if every one has a request, the size stays at the maximum and
        // the new socket is refused below.
        if (!m_cut && m_transfers.size() >= StreamRelay::maxConnections) {
            // Room for a request under way before one that has asked nothing yet.
            const auto idle = std::find_if(m_transfers.cbegin(), m_transfers.cend(),
                                           [](const StreamRelayTransfer *t) { return !t->hasRequest(); });
            if (idle != m_transfers.cend())
                (*idle)->end();
        }
        // Refused when cut, still full, or when the gate gives no descriptor for the socket.
        const int own =
            m_cut || m_transfers.size() >= StreamRelay::maxConnections ? -1 : m_gate->open(socket->socketDescriptor());
        if (own < 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_transfers.append(new StreamRelayTransfer(this, socket, own));
    }
}

QUrl StreamRelayServer::originOf(const QByteArray &target, bool *keyed) const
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
    // Decoded before the check, so "%5B::1%5D:8080" passes as "[::1]:8080", while a '@' or '%'
    // left after decoding is refused.
    const QByteArray authority = QByteArray::fromPercentEncoding(rest.mid(schemeEnd + 1, authorityEnd - schemeEnd - 1));
    if (authority.isEmpty() || !std::all_of(authority.cbegin(), authority.cend(), relayAuthorityChar))
        return {};
    QByteArray path = rest.mid(authorityEnd);
    // A target that ends with the authority or goes on with a query, as in ".../h:80?x", gets the
    // root path "/?x".
    if (!path.startsWith('/'))
        path.prepend('/');
    const QUrl url = QUrl::fromEncoded(scheme + "://" + authority + path, QUrl::StrictMode);
    // The port must be written in the target: an authority without one gives -1 here and is
    // refused.
    if (!StreamRelay::relays(url) || url.port() < 0)
        return {};
    return url;
}

QUrl StreamRelayServer::upstream(const QUrl &url)
{
    QUrl asked = url.adjusted(QUrl::RemoveUserInfo);
    // For example, https on 443 loses its port, while http on 443 keeps it.
    if (url.port() == (url.scheme() == QLatin1String("https") ? 443 : 80))
        asked.setPort(-1);
    return asked;
}

StreamRelayCredentials *StreamRelayServer::credentialsFor(const QUrl &url)
{
    // Without a user name no credentials go anywhere, not even to the stream's own origin.
    if (m_credentials.user.isEmpty() || relayServerOrigin(url) != m_credOrigin)
        return nullptr;
    return &m_credentials;
}

QNetworkCookieJar *StreamRelayServer::cookiesFor(const QUrl &url)
{
    const QUrl origin = relayServerOrigin(url);
    // The first use of an origin inserts a null entry, which gets a jar owned by the server, so
    // its cookies last as long as the relay.
    QNetworkCookieJar *&jar = m_cookies[origin];
    if (!jar)
        jar = new QNetworkCookieJar(this);
    return jar;
}
