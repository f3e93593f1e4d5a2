#include "ReplyTunnel.h"
#include "ReplyTunnelAnswers.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

Q_LOGGING_CATEGORY(lcTunnel, "tc.platform.tunnel")

namespace {

// What a socket of the tunnel buffers of what it reads, and what the tunnel
// leaves unwritten on the other side at most: half of what it may hold of
// one direction each.
constexpr qint64 kTunnelPiece = ReplyTunnel::kHeldPerDirection / 2;
constexpr char kTunnelFailureHeader[] = "X-Reply-Tunnel-Failure";
// How often a client held back by its host is looked for.
constexpr int kClientCheckMs = 1000;

ReplyTunnel *g_sharedTunnel = nullptr;

#ifdef Q_OS_LINUX
quint16 tunnelPortOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port);
    return 0;
}
#endif

// Whether a connection the tunnel accepted comes from a socket of this
// process: one open here whose two ends are the connection's, the other
// way round. (A loopback connection tells nothing of its owner; the system
// allows each pair of ends once.)
bool tunnelFromThisProcess(const QTcpSocket *socket, const QByteArray &descriptorFolder)
{
#ifdef Q_OS_LINUX
    const QHostAddress peer = socket->peerAddress();
    const QHostAddress own = socket->localAddress();
    const quint16 peerPort = socket->peerPort();
    const quint16 ownPort = socket->localPort();
    DIR *descriptors = opendir(descriptorFolder.constData());
    if (!descriptors)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(descriptors)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0')
            continue;
        sockaddr_storage near{}, far{};
        socklen_t nearSize = sizeof near, farSize = sizeof far;
        if (getsockname(int(fd), reinterpret_cast<sockaddr *>(&near), &nearSize) != 0 ||
            getpeername(int(fd), reinterpret_cast<sockaddr *>(&far), &farSize) != 0)
            continue;
        if (tunnelPortOf(near) == peerPort && tunnelPortOf(far) == ownPort &&
            QHostAddress(reinterpret_cast<const sockaddr *>(&near)).isEqual(peer) &&
            QHostAddress(reinterpret_cast<const sockaddr *>(&far)).isEqual(own)) {
            found = true;
            break;
        }
    }
    closedir(descriptors);
    return found;
#else
    Q_UNUSED(socket);
    Q_UNUSED(descriptorFolder);
    return false;
#endif
}

bool tunnelDigits(const QByteArray &text, qsizetype most)
{
    return !text.isEmpty() && text.size() <= most &&
           std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

bool tunnelHostNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

struct TunnelOrigin
{
    QString host;
    quint16 port = 80;
    bool operator==(const TunnelOrigin &other) const = default;
};

// The host and port of an address's authority: "host", "host:port" or
// "[v6]:port", without user information.
std::optional<TunnelOrigin> tunnelOrigin(const QByteArray &authority)
{
    QByteArray host, port;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return std::nullopt;
        host = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return std::nullopt;
        port = rest.mid(1);
        if (QHostAddress(QString::fromLatin1(host)).protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else {
        const qsizetype colon = authority.indexOf(':');
        host = colon < 0 ? authority : authority.left(colon);
        port = colon < 0 ? QByteArray() : authority.mid(colon + 1);
        if (host.isEmpty() || host.size() > 253 || !std::all_of(host.cbegin(), host.cend(), tunnelHostNameChar))
            return std::nullopt;
    }
    TunnelOrigin origin{QString::fromLatin1(host).toLower(), 80};
    if (!port.isEmpty()) {
        if (!tunnelDigits(port, 5) || port.toInt() < 1 || port.toInt() > 65535)
            return std::nullopt;
        origin.port = quint16(port.toInt());
    }
    return origin;
}

// The lines of a request head that ends in CRLF, each without it; none when
// a line ends in a bare LF or holds a CR of its own.
std::optional<QList<QByteArray>> tunnelHeadLines(const QByteArray &head)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < head.size()) {
        const qsizetype lf = head.indexOf('\n', from);
        if (lf < 0)
            return std::nullopt;
        const QByteArray line = head.mid(from, lf - from);
        if (!line.endsWith('\r') || line.chopped(1).contains('\r'))
            return std::nullopt;
        lines.append(line.chopped(1));
        from = lf + 1;
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines;
}

// A request as it goes on to its host, or why it does not.
struct TunnelRequest
{
    int refusal = 0; // an HTTP status; 0: it goes on
    const char *reason = nullptr;
    QByteArray head; // in origin form, without the proxy's headers
    qint64 bodyLength = 0;
    bool headOnly = false; // its answer has no body
    TunnelOrigin origin;
};

TunnelRequest tunnelRefusal(int status, const char *reason)
{
    TunnelRequest request;
    request.refusal = status;
    request.reason = reason;
    return request;
}

// `head`: a request head up to and with the CRLF of its last line.
TunnelRequest tunnelRequest(const QByteArray &head)
{
    const TunnelRequest bad = tunnelRefusal(400, "Bad Request");
    const std::optional<QList<QByteArray>> lines = tunnelHeadLines(head);
    if (!lines)
        return bad;
    const QList<QByteArray> parts = lines->first().split(' ');
    if (parts.size() != 3 || !httpToken(parts.at(0)) || (parts.at(2) != "HTTP/1.1" && parts.at(2) != "HTTP/1.0"))
        return bad;
    const QByteArray &method = parts.at(0);
    const QByteArray &target = parts.at(1);
    if (method == "CONNECT")
        return tunnelRefusal(405, "Method Not Allowed");
    if (!target.left(7).toLower().startsWith("http://") ||
        std::any_of(target.cbegin(), target.cend(), [](char c) { return uchar(c) <= 0x20 || uchar(c) == 0x7f; }))
        return bad;
    const QByteArray rest = target.mid(7);
    qsizetype authorityEnd = rest.size();
    for (const char stop : {'/', '?', '#'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            authorityEnd = std::min(authorityEnd, at);
    if (rest.mid(authorityEnd).contains('#'))
        return bad;
    const std::optional<TunnelOrigin> origin = tunnelOrigin(rest.left(authorityEnd));
    if (!origin)
        return bad;
    QByteArray path = rest.mid(authorityEnd);
    if (!path.startsWith('/'))
        path.prepend('/');

    TunnelRequest request;
    request.origin = *origin;
    request.headOnly = method == "HEAD";
    request.head = method + ' ' + path + ' ' + parts.at(2) + "\r\n";
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const QByteArray &line = lines->at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !httpToken(line.left(colon)))
            return bad;
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "proxy-authorization" || name == "proxy-connection")
            continue; // the tunnel's, not the host's
        if (name == "transfer-encoding")
            return tunnelRefusal(501, "Not Implemented");
        if (name == "content-length") {
            if (lengthSeen || !tunnelDigits(value, 18))
                return bad;
            lengthSeen = true;
            request.bodyLength = value.toLongLong();
        }
        request.head += line + "\r\n";
    }
    request.head += "\r\n";
    return request;
}

// One client connection: its requests passed on to the one host they
// name, and the host's answers passed back.
class TunnelConnection : public QObject
{
public:
    TunnelConnection(QTcpSocket *client, int headTimeoutMs, const QByteArray &descriptorFolder, QObject *parent)
        : QObject(parent), m_client(client), m_descriptorFolder(descriptorFolder)
    {
        m_client->setParent(this);
        m_client->setReadBufferSize(kTunnelPiece);
        connect(m_client, &QTcpSocket::readyRead, this, [this] {
            if (m_phase == Phase::Refused)
                m_client->readAll(); // what it still sends goes nowhere
            else
                serveRequests();
        });
        connect(m_client, &QTcpSocket::bytesWritten, this, [this] { passAnswers(); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { sideClosed(m_client); });
        connect(m_client, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError)
                end();
        });
        qCDebug(lcTunnel) << "accepted" << m_client->peerPort();
        if (!tunnelFromThisProcess(m_client, m_descriptorFolder)) {
            qCWarning(lcTunnel) << "refused a connection from another process";
            refuse(403, "Forbidden");
            return;
        }
        m_headTimer.setSingleShot(true);
        connect(&m_headTimer, &QTimer::timeout, this, [this] {
            if (m_phase == Phase::Head && !m_origin)
                refuse(408, "Request Timeout");
        });
        m_headTimer.start(headTimeoutMs);
        m_clientCheck.setInterval(kClientCheckMs);
        connect(&m_clientCheck, &QTimer::timeout, this, [this] {
            if (tunnelFromThisProcess(m_client, m_descriptorFolder))
                return;
            qCDebug(lcTunnel) << "client left" << m_client->peerPort();
            end();
        });
        serveRequests();
    }

private:
    enum class Phase { Head, Connecting, Body, Refused, Ended };

    // Client to host, and the client watched while the host holds it back.
    void serveRequests()
    {
        takeRequests();
        // While the host takes nothing more, the tunnel reads nothing of
        // the client, and its socket tells nothing of the client's leaving
        // (the close waits behind what the client's system still has to
        // send): whether the client's end is still open in this process is
        // looked at now and then instead.
        const bool held = m_phase != Phase::Ended && m_upstream && m_upstream->bytesToWrite() >= kTunnelPiece;
        if (!held)
            m_clientCheck.stop();
        else if (!m_clientCheck.isActive())
            m_clientCheck.start();
    }

    // Each request head read whole, checked and rewritten, then its body,
    // while the host's side has room.
    void takeRequests()
    {
        for (;;) {
            if (m_phase != Phase::Head && m_phase != Phase::Body)
                return;
            if (m_upstream && m_upstream->state() != QAbstractSocket::ConnectedState)
                return;
            if (m_phase == Phase::Head) {
                if (m_upstream && m_upstream->bytesToWrite() >= kTunnelPiece)
                    return;
                m_in += m_client->read(ReplyTunnel::kHeadLimit + 1 - m_in.size());
                const qsizetype headEnd = m_in.indexOf("\r\n\r\n");
                if (headEnd < 0 || headEnd + 4 > ReplyTunnel::kHeadLimit) {
                    if (m_in.size() > ReplyTunnel::kHeadLimit)
                        failHead(431, "Request Header Fields Too Large");
                    return;
                }
                const TunnelRequest request = tunnelRequest(m_in.left(headEnd + 2));
                m_in.remove(0, headEnd + 4);
                if (request.refusal != 0) {
                    failHead(request.refusal, request.reason);
                    return;
                }
                m_bodyLeft = request.bodyLength;
                m_answers.expect(request.headOnly);
                if (!m_origin) {
                    m_headTimer.stop();
                    m_origin = request.origin;
                    m_waitingHead = request.head;
                    connectToOrigin();
                    return;
                }
                if (!(request.origin == *m_origin)) {
                    end(); // one host per connection, as the network layer keeps them
                    return;
                }
                m_upstream->write(request.head);
                m_phase = Phase::Body;
            }
            while (m_bodyLeft > 0 && m_upstream->bytesToWrite() < kTunnelPiece) {
                const qint64 room = std::min(m_bodyLeft, kTunnelPiece - m_upstream->bytesToWrite());
                QByteArray data;
                if (!m_in.isEmpty()) {
                    data = m_in.left(room);
                    m_in.remove(0, data.size());
                } else {
                    data = m_client->read(room);
                }
                if (data.isEmpty())
                    break;
                m_upstream->write(data);
                m_bodyLeft -= data.size();
            }
            if (m_bodyLeft > 0)
                return;
            m_phase = Phase::Head; // the next request, when it comes
            if (m_in.isEmpty() && m_client->bytesAvailable() == 0)
                return;
        }
    }

    void connectToOrigin()
    {
        m_phase = Phase::Connecting;
        m_upstream = new QTcpSocket(this);
        m_upstream->setProxy(QNetworkProxy::NoProxy);
        m_upstream->setReadBufferSize(kTunnelPiece);
        connect(m_upstream, &QTcpSocket::connected, this, [this] {
            qCDebug(lcTunnel) << "connected" << m_client->peerPort();
            m_phase = Phase::Body;
            m_upstream->write(std::exchange(m_waitingHead, QByteArray()));
            serveRequests();
            passAnswers();
        });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] { passAnswers(); });
        connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] { serveRequests(); });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] { sideClosed(m_upstream); });
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (m_phase == Phase::Connecting)
                answerFailure(error);
            else if (error != QAbstractSocket::RemoteHostClosedError)
                end();
        });
        qCDebug(lcTunnel) << "connecting" << m_client->peerPort() << m_origin->host << m_origin->port;
        m_upstream->connectToHost(m_origin->host, m_origin->port);
    }

    // Host to client, while the client's side has room; once the host has
    // closed and all it sent has gone on, the client's connection closes.
    void passAnswers()
    {
        if (!m_upstream || m_phase == Phase::Connecting || m_phase == Phase::Refused || m_phase == Phase::Ended ||
            m_client->state() != QAbstractSocket::ConnectedState)
            return;
        while (m_upstream->bytesAvailable() > 0 && m_client->bytesToWrite() < kTunnelPiece) {
            const QByteArray data = m_upstream->read(kTunnelPiece - m_client->bytesToWrite());
            if (data.isEmpty())
                break;
            const qsizetype passed = m_answers.take(data);
            if (passed < data.size()) {
                // Read on, the network layer would keep the head whole
                // however long it grows, or read the answer otherwise than
                // it is followed here: the call fails now instead, what
                // came before still passed on.
                qCWarning(lcTunnel).noquote() << "an answer's connection ended:" << m_answers.refusal();
                m_client->write(data.first(passed));
                m_client->flush();
                end();
                return;
            }
            m_client->write(data);
        }
        if (m_upstream->state() == QAbstractSocket::UnconnectedState && m_upstream->bytesAvailable() == 0)
            m_client->disconnectFromHost(); // once what it still has to write has gone
    }

    void sideClosed(QTcpSocket *side)
    {
        // A client that has gone takes no answer: the host's side ends at
        // once, whatever it still has to write (a host that has stopped
        // reading would hold the connection for good).
        if (side == m_client || !m_upstream || m_phase == Phase::Connecting || m_phase == Phase::Refused) {
            end();
            return;
        }
        passAnswers();
        if (m_client->state() == QAbstractSocket::UnconnectedState)
            end();
    }

    // A head that cannot go on: the first is answered; a later one ends the
    // connection, whose answers may still be under way.
    void failHead(int status, const char *reason)
    {
        if (m_origin)
            end();
        else
            refuse(status, reason);
    }

    void answerFailure(QAbstractSocket::SocketError error)
    {
        QByteArray why = "network";
        if (error == QAbstractSocket::HostNotFoundError)
            why = "host-not-found";
        else if (error == QAbstractSocket::ConnectionRefusedError)
            why = "connection-refused";
        refuse(502, "Bad Gateway", kTunnelFailureHeader + QByteArray(": ") + why + "\r\n");
    }

    // Answers the client before any host is asked, and closes.
    void refuse(int status, const char *reason, const QByteArray &header = {})
    {
        if (m_phase == Phase::Refused || m_phase == Phase::Ended)
            return;
        m_phase = Phase::Refused;
        m_headTimer.stop();
        m_in.clear();
        if (m_upstream) {
            m_upstream->disconnect(this);
            m_upstream->abort();
        }
        m_client->readAll();
        m_client->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                        "\r\nConnection: close\r\nContent-Length: 0\r\n" + header + "\r\n");
        m_client->disconnectFromHost();
        if (m_client->state() == QAbstractSocket::UnconnectedState)
            end();
    }

    void end()
    {
        if (m_phase == Phase::Ended)
            return;
        m_phase = Phase::Ended;
        m_headTimer.stop();
        m_clientCheck.stop();
        // Nothing of either socket reaches this connection any more.
        m_client->disconnect(this);
        m_client->abort();
        if (m_upstream) {
            m_upstream->disconnect(this);
            m_upstream->abort();
        }
        deleteLater();
    }

    QTcpSocket *m_client;
    const QByteArray m_descriptorFolder;
    QTcpSocket *m_upstream = nullptr;
    std::optional<TunnelOrigin> m_origin; // the host of its first request
    QByteArray m_in;                      // read from the client, not yet passed on
    QByteArray m_waitingHead;             // the first head, until the host's connection stands
    qint64 m_bodyLeft = 0;
    ReplyTunnelAnswers m_answers{ReplyTunnel::kHeadLimit, ReplyTunnel::kInterimAnswers};
    QTimer m_headTimer;
    QTimer m_clientCheck; // while the host holds the client back
    Phase m_phase = Phase::Head;
};

// The listening side, on the tunnel's thread.
class TunnelServer : public QObject
{
public:
    TunnelServer(int headTimeoutMs, const QByteArray &descriptorFolder)
        : m_server(new QTcpServer(this)), m_headTimeoutMs(headTimeoutMs), m_descriptorFolder(descriptorFolder)
    {
        m_server->setProxy(QNetworkProxy::NoProxy);
    }

    // Its port, once it listens and knows a connection of this process for
    // one (0 and why not, else).
    std::pair<quint16, const char *> listen()
    {
        if (!m_server->listen(QHostAddress::LocalHost))
            return {0, "it cannot listen"};
        // A connection to itself: it refuses every connection of this
        // process alike when it cannot tell this one for its own.
        constexpr int kWaitMs = 5000; // both are there at once on loopback
        QTcpSocket probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        probe.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        bool own = false;
        if (probe.waitForConnected(kWaitMs) && m_server->waitForNewConnection(kWaitMs)) {
            const std::unique_ptr<QTcpSocket> accepted(m_server->nextPendingConnection());
            own = tunnelFromThisProcess(accepted.get(), m_descriptorFolder);
        }
        if (!own) {
            m_server->close();
            return {0, "it cannot tell this process's connections from others' (its open files cannot be listed)"};
        }
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server->nextPendingConnection())
                new TunnelConnection(client, m_headTimeoutMs, m_descriptorFolder, this);
        });
        return {m_server->serverPort(), nullptr};
    }

    int connectionCount() const
    {
        const QObjectList &children = this->children();
        return int(std::count_if(children.cbegin(), children.cend(),
                                 [](QObject *child) { return dynamic_cast<TunnelConnection *>(child) != nullptr; }));
    }

private:
    QTcpServer *m_server;
    int m_headTimeoutMs;
    QByteArray m_descriptorFolder;
};

// Plain HTTP through the tunnel as through a proxy that forwards (never
// one that tunnels), everything else directly.
class TunnelProxyFactory : public QNetworkProxyFactory
{
public:
    explicit TunnelProxyFactory(quint16 port) : m_proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), port)
    {
        m_proxy.setCapabilities(QNetworkProxy::CachingCapability | QNetworkProxy::HostNameLookupCapability);
    }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        if (query.queryType() == QNetworkProxyQuery::UrlRequest &&
            query.url().scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0)
            return {m_proxy};
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    QNetworkProxy m_proxy;
};

} // namespace

ReplyTunnel::ReplyTunnel(int headTimeoutMs, const QByteArray &descriptorFolder)
{
#ifndef Q_OS_LINUX
    // It tells its own process's connections from others' on Linux only.
    Q_UNUSED(headTimeoutMs);
    Q_UNUSED(descriptorFolder);
    qCWarning(lcTunnel) << "no reply tunnel on this system: replies are read without its bound";
    return;
#else
    auto *server = new TunnelServer(headTimeoutMs, descriptorFolder);
    m_server = server;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("reply tunnel"));
    server->moveToThread(m_thread);
    m_thread->start();
    std::pair<quint16, const char *> listening{0, nullptr};
    QMetaObject::invokeMethod(
        server, [server, &listening] { listening = server->listen(); }, Qt::BlockingQueuedConnection);
    m_port = listening.first;
    // The app then talks to its server directly.
    if (m_port == 0)
        qCWarning(lcTunnel).noquote() << "no reply tunnel:" << listening.second
                                      << "- replies are read without its bound";
#endif
}

ReplyTunnel::~ReplyTunnel()
{
    if (!m_thread)
        return;
    QObject *server = std::exchange(m_server, nullptr);
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

ReplyTunnel &ReplyTunnel::shared()
{
    if (!g_sharedTunnel) {
        g_sharedTunnel = new ReplyTunnel;
        // Its thread stopped and joined as the application ends.
        qAddPostRoutine([] { delete std::exchange(g_sharedTunnel, nullptr); });
    }
    return *g_sharedTunnel;
}

void ReplyTunnel::route(QNetworkAccessManager *manager) const
{
    if (m_port != 0)
        manager->setProxyFactory(new TunnelProxyFactory(m_port));
}

std::optional<QNetworkReply::NetworkError> ReplyTunnel::failureOf(const QNetworkReply *reply)
{
    if (reply->url().scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 502 ||
        !reply->hasRawHeader(kTunnelFailureHeader))
        return std::nullopt;
    const QByteArray why = reply->rawHeader(kTunnelFailureHeader);
    if (why == "host-not-found")
        return QNetworkReply::HostNotFoundError;
    if (why == "connection-refused")
        return QNetworkReply::ConnectionRefusedError;
    return QNetworkReply::UnknownNetworkError;
}

int ReplyTunnel::connectionCount() const
{
    auto *server = static_cast<TunnelServer *>(m_server);
    if (!server)
        return 0;
    int count = 0;
    QMetaObject::invokeMethod(
        server, [server, &count] { count = server->connectionCount(); }, Qt::BlockingQueuedConnection);
    return count;
}
