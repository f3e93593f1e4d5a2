#include "RelayWire.h"
#include "Waits.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace relay_test {

namespace {

// A self-signed certificate for 127.0.0.1 (good until 2126) and its key.
constexpr char kFrontCertificate[] = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUIXzvqBzriaK2v/yn0MIMiyyJRTgwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjEwMDM0MloYDzIxMjYxMTIy
MTAwMzQyWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAAQM8kCaG4a5Jhhq8Fgtq/YECa31QprytMmpLSDPa1Sdsd8WOlBtAUKg
L24Jk8Xqvxcipd/5gLZfwvSAdWAo/d2fo2QwYjAdBgNVHQ4EFgQUQlISGoC/npzP
KMiFuPD67F55fucwHwYDVR0jBBgwFoAUQlISGoC/npzPKMiFuPD67F55fucwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC
IQCWYGEPfqwPCrDlpiVjUjjx+6WKExpFExMG1E/LD3ZxxQIhAPXbkkeDPu/xbHxV
ouPem6wpSfuxHEOP+l8s06XG7k04
-----END CERTIFICATE-----
)";
constexpr char kFrontKey[] = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgG1NWQvm/df8l414v
6tO28tGoX7NcsHAAZAT3toByKbGhRANCAAQM8kCaG4a5Jhhq8Fgtq/YECa31Qpry
tMmpLSDPa1Sdsd8WOlBtAUKgL24Jk8Xqvxcipd/5gLZfwvSAdWAo/d2f
-----END PRIVATE KEY-----
)";

} // namespace

QByteArray exchange(quint16 port, const QByteArray &requestLine)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\nUser-Agent: player\r\n\r\n");
    if (!closed.wait(tc_test::kWaitMs))
        return {};
    return answer + socket.readAll();
}

QByteArray exchangeEnding(quint16 port, const QByteArray &requestLine, bool *reset)
{
    QByteArray answer;
    bool wasReset = false;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval patience{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const QByteArray request = requestLine + "\r\nHost: 127.0.0.1\r\nUser-Agent: player\r\n\r\n";
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
            ::send(fd, request.constData(), size_t(request.size()), 0) == request.size()) {
            char buffer[65536];
            ssize_t got = 0;
            while ((got = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, got);
            wasReset = got < 0 && errno == ECONNRESET;
        }
        ::close(fd);
        done = true;
    });
    static_cast<void>(QTest::qWaitFor([&] { return done.load(); }, 30000)); // the socket's own wait ends it
    reader.join();
    *reset = wasReset;
    return answer;
}

Answer readAnswer(const QByteArray &raw, bool headOnly)
{
    Answer answer;
    const qsizetype endOfHead = raw.indexOf("\r\n\r\n");
    if (endOfHead < 0)
        return answer;
    const QList<QByteArray> lines = raw.left(endOfHead).split('\n');
    answer.status = lines.first().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        answer.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    QByteArray rest = raw.mid(endOfHead + 4);
    answer.chunked = answer.headers.value("transfer-encoding") == "chunked";
    if (headOnly) {
        answer.whole = rest.isEmpty();
    } else if (answer.chunked) {
        while (true) {
            const qsizetype lineEnd = rest.indexOf("\r\n");
            bool ok = false;
            const qsizetype size = rest.left(lineEnd).toLongLong(&ok, 16);
            if (lineEnd < 0 || !ok)
                break;
            if (size == 0) {
                answer.whole = rest.mid(lineEnd + 2).startsWith("\r\n");
                break;
            }
            answer.body += rest.mid(lineEnd + 2, size);
            if (rest.size() < lineEnd + 2 + size + 2)
                break;
            rest = rest.mid(lineEnd + 2 + size + 2);
        }
    } else if (answer.headers.contains("content-length")) {
        const qsizetype length = answer.headers.value("content-length").toLongLong();
        answer.body = rest.left(length);
        answer.whole = rest.size() >= length;
    } else {
        answer.body = rest; // to the close
        answer.whole = true;
    }
    return answer;
}

QList<QByteArray> playlistAddresses(const QByteArray &playlist)
{
    QList<QByteArray> addresses;
    for (const QByteArray &raw : playlist.split('\n')) {
        const QByteArray line = raw.startsWith("\xEF\xBB\xBF") ? raw.mid(3).trimmed() : raw.trimmed();
        if (line.isEmpty())
            continue;
        if (!line.startsWith('#'))
            addresses.append(line);
        else if (const qsizetype at = line.indexOf("URI=\""); at >= 0)
            addresses.append(line.mid(at + 5, line.indexOf('"', at + 5) - at - 5));
    }
    return addresses;
}

QByteArray playlistOf(const QList<QByteArray> &addresses, const QByteArray &lead)
{
    QByteArray text = lead + "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (const QByteArray &address : addresses)
        text += "#EXTINF:2.0,\n" + address + '\n';
    return text;
}

QByteArray chunks(const QByteArray &body, bool last)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 4096)
        out += QByteArray::number(qMin<qsizetype>(4096, body.size() - at), 16) + "\r\n" + body.mid(at, 4096) + "\r\n";
    return last ? out + "0\r\n\r\n" : out;
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

RawOrigin::RawOrigin()
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

QString RawOrigin::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void RawOrigin::answerWith(const QByteArray &raw, const QByteArray &rest)
{
    m_answer = raw;
    m_rest = rest;
}

void RawOrigin::release()
{
    for (QTcpSocket *socket : std::as_const(m_held)) {
        if (!socket)
            continue;
        socket->write(m_rest);
        socket->disconnectFromHost();
    }
    m_held.clear();
}

void RawOrigin::serve(QTcpSocket *socket)
{
    socket->setParent(this);
    ++accepted;
    connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        QByteArray head = socket->property("head").toByteArray() + socket->readAll();
        socket->setProperty("head", head);
        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        if (head.startsWith("CONNECT ")) {
            // As a proxy: the tunnel's own request follows.
            socket->setProperty("head", head.mid(head.indexOf("\r\n\r\n") + 4));
            socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
            return;
        }
        socket->setProperty("answered", true);
        heads.append(head);
        socket->write(m_answer);
        if (m_rest.isEmpty())
            socket->disconnectFromHost();
        else
            m_held.append(socket);
    });
}

SchemeFront::SchemeFront(quint16 httpServer, quint16 httpsServer)
    : m_http(httpServer), m_https(httpsServer), m_certificate(QByteArray(kFrontCertificate), QSsl::Pem),
      m_key(QByteArray(kFrontKey), QSsl::Ec, QSsl::Pem), m_trusted(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_trusted;
    trusting.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    listen(QHostAddress::LocalHost);
}

SchemeFront::~SchemeFront()
{
    QSslConfiguration::setDefaultConfiguration(m_trusted);
}

void SchemeFront::incomingConnection(qintptr descriptor)
{
    // Handed to a socket of its scheme once its first byte tells which.
    auto *first = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(first, &QSocketNotifier::activated, this, [this, first, descriptor] {
        first->setEnabled(false);
        first->deleteLater();
        char byte = 0;
        const bool tls = ::recv(int(descriptor), &byte, 1, MSG_PEEK) == 1 && byte == 0x16; // a handshake record
        if (!tls) {
            auto *client = new QTcpSocket(this);
            client->setSocketDescriptor(descriptor);
            return pipe(client, m_http);
        }
        auto *client = new QSslSocket(this);
        client->setSocketDescriptor(descriptor);
        client->setLocalCertificate(m_certificate);
        client->setPrivateKey(m_key);
        client->startServerEncryption();
        pipe(client, m_https);
    });
}

void SchemeFront::pipe(QTcpSocket *client, quint16 server)
{
    auto *back = new QTcpSocket(this);
    back->connectToHost(QHostAddress::LocalHost, server);
    connect(client, &QTcpSocket::readyRead, back, [client, back] { back->write(client->readAll()); });
    connect(back, &QTcpSocket::readyRead, client, [client, back] { client->write(back->readAll()); });
    connect(back, &QTcpSocket::disconnected, client, [client, back] {
        client->write(back->readAll());
        client->disconnectFromHost();
    });
    connect(client, &QTcpSocket::disconnected, back, [back] { back->disconnectFromHost(); });
    // What came before the pipe stood.
    if (client->bytesAvailable() > 0)
        back->write(client->readAll());
}

} // namespace relay_test
