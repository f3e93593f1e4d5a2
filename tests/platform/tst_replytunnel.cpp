// The proxy the request layer's plain HTTP goes through, as a client meets
// it on the wire: requests of this process passed on to their host as the
// client would have sent them directly, and the host's answers passed back
// whole, each answer's head bounded; anything else refused cleanly; no more
// held of a side that does not read than its bound; one side closed with the
// other, a client that has gone let go of, and every connection with its
// owner. The network layer uses it as it would the server itself, and reads
// what it passes as the tunnel does, or the call fails.
#include "platform/ReplyTunnel.h"
#include "support/ProcessMemory.h"
#include "support/TestServer.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/socket.h>

using Action = TestServer::Action;

namespace {

QByteArray statusLine(const QByteArray &answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

// `size` bytes in which no stretch of a few KiB repeats nearby.
QByteArray patternOf(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 4093) % 251);
    return data;
}

QByteArray getThrough(const QByteArray &target, const QByteArray &host)
{
    return "GET http://" + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

// Sends `bytes` to the tunnel and reads what comes back until the tunnel
// closes the connection; with `hangUp`, closes it right after sending.
QByteArray answerTo(quint16 port, const QByteArray &bytes, bool hangUp = false)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(tc_test::kWaitMs))
        return "not connected";
    socket.write(bytes);
    if (hangUp) {
        socket.abort();
        return {};
    }
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(tc_test::kWaitMs))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// The most the system lets a socket hold of what it sends.
qint64 tcpSendBufferMax()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/tcp_wmem"));
    const QList<QByteArray> fields =
        f.open(QIODevice::ReadOnly) ? f.readAll().simplified().split(' ') : QList<QByteArray>();
    return fields.size() == 3 ? fields.last().toLongLong() : 4 * 1024 * 1024;
}

// A host on the test's thread that keeps what each connection sends and
// answers it with what the test gives it (each connection once), then
// closes if told to.
class RawHost : public QTcpServer
{
public:
    RawHost()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++accepted;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answered = false]() mutable {
                    received += socket->readAll();
                    if (!answered && !answer.isEmpty() && received.size() >= answerAfter) {
                        answered = true;
                        socket->write(answer);
                        if (closeAfterAnswer)
                            socket->disconnectFromHost();
                    }
                });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++closed;
                    socket->deleteLater();
                });
            }
        });
    }
    QByteArray received;
    QByteArray answer;
    qsizetype answerAfter = 0;
    bool closeAfterAnswer = false;
    int accepted = 0;
    int closed = 0;
};

} // namespace

class TestReplyTunnel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void passesRequestsAndAnswers_data();
    void passesRequestsAndAnswers();
    void boundsEveryAnswersHead_data();
    void boundsEveryAnswersHead();
    void rewritesTheTarget_data();
    void rewritesTheTarget();
    void refusesWhatIsNotItsOwn_data();
    void refusesWhatIsNotItsOwn();
    void refusesOtherProcesses();
    void standsAsideWhenBlindToItsOwn_data();
    void standsAsideWhenBlindToItsOwn();
    void networkLayerSeesTheServer_data();
    void networkLayerSeesTheServer();
    void networkLayerReadsAnswersAsPassed_data();
    void networkLayerReadsAnswersAsPassed();
    void passesWhatServersSend_data();
    void passesWhatServersSend();
    void closingSideClosesTheOther();
    void holdsNoMoreThanItsBound();
    void letsGoOfAClientThatLeft_data();
    void letsGoOfAClientThatLeft();
    void endsWithItsOwner();

private:
    std::unique_ptr<ReplyTunnel> m_tunnel;
};

void TestReplyTunnel::initTestCase()
{
    m_tunnel = std::make_unique<ReplyTunnel>();
    QVERIFY(m_tunnel->port() != 0);
}

// Every form of host the network layer names; two requests on one
// connection, a body and the proxy's own headers among them, reach the host
// as a direct client would have sent them, and an answer larger than the
// tunnel holds comes back whole.
void TestReplyTunnel::passesRequestsAndAnswers_data()
{
    QTest::addColumn<QString>("listenOn");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << QByteArray("127.0.0.1");
    QTest::newRow("host name, resolved by the tunnel") << QStringLiteral("127.0.0.1") << QByteArray("localhost");
    QTest::newRow("IPv6") << QStringLiteral("::1") << QByteArray("[::1]");
}

void TestReplyTunnel::passesRequestsAndAnswers()
{
    QFETCH(QString, listenOn);
    QFETCH(QByteArray, host);
    RawHost origin;
    if (!origin.listen(QHostAddress(listenOn)))
        QSKIP("no loopback address of that kind here");
    const QByteArray authority = host + ':' + QByteArray::number(origin.serverPort());
    const QByteArray body = patternOf(3 * ReplyTunnel::kHeldPerDirection + 5);
    const QByteArray first = "POST http://" + authority + "/up?a=1&b=%20 HTTP/1.1\r\nHost: " + authority +
                             "\r\nProxy-Authorization: Basic eDp5\r\nContent-Type: application/zip\r\n"
                             "Proxy-Connection: Keep-Alive\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: Keep-Alive\r\n\r\n";
    const QByteArray second = getThrough(authority + "/next", authority);
    const QByteArray expected =
        "POST /up?a=1&b=%20 HTTP/1.1\r\nHost: " + authority +
        "\r\nContent-Type: application/zip\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: Keep-Alive\r\n\r\n" + body + "GET /next HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    const QByteArray answer = "HTTP/1.1 200 OK\r\n\r\n" + patternOf(5 * ReplyTunnel::kHeldPerDirection + 3);
    origin.answer = answer;
    origin.answerAfter = expected.size();

    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write(first + body + second);
    QTRY_COMPARE(received.size(), answer.size());
    QCOMPARE(origin.received, expected);
    QVERIFY(received == answer);
    QCOMPARE(origin.accepted, 1);

    client.disconnectFromHost();
    QTRY_COMPARE(origin.closed, 1);
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
}

// The host's answers on one connection, each followed by its framing: what
// the first request is answered with goes on whole, however its body is
// framed, and a head (or a chunk's size line, or the lines after the last
// chunk) that goes on past the tunnel's limit ends the connection, the
// client having got no more than the limit of it.
void TestReplyTunnel::boundsEveryAnswersHead_data()
{
    QTest::addColumn<QByteArray>("method"); // of the first request; the second is a GET
    QTest::addColumn<QByteArray>("first");  // goes on whole
    QTest::addColumn<QByteArray>("start");  // then this,
    QTest::addColumn<QByteArray>("more");   // and this over and over
    const QByteArray body = patternOf(200000);
    const QByteArray line(70000, 'c'); // longer than any head, as a chunk's data
    const QByteArray longHead = "HTTP/1.1 200 OK\r\nX-Long: ";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray sized = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    const auto row = [](const char *name, const QByteArray &method, const QByteArray &first, const QByteArray &start,
                        const QByteArray &more) { QTest::newRow(name) << method << first << start << more; };
    row("one header line without end", "GET", {}, longHead, "a");
    row("header lines without end", "GET", {}, "HTTP/1.1 200 OK\r\n", "X-Many: 1\r\n");
    row("a status line without end", "GET", {}, "HTTP/1.1 200 ", "O");
    row("after a body of its length", "GET", "HTTP/1.1 200 OK\r\n" + sized + body, longHead, "a");
    row("after an empty body of its length", "GET", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", longHead, "a");
    row("after chunks with extensions and trailers", "GET",
        chunked + "10000;name=\"v\"\r\n" + body.left(0x10000) + "\r\n11170 \r\n" + line + // 70,000 bytes in one line
            "\r\n0\r\nX-Sum: 1\r\n\r\n",
        longHead, "a");
    row("after chunks, named among other codings", "GET",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip,\r\n Chunked\r\n\r\n11170\r\n" + line + "\r\n0\r\n\r\n", longHead,
        "a");
    row("after a head asked for alone", "HEAD", "HTTP/1.1 200 OK\r\n" + sized, longHead, "a");
    row("after no content", "GET", "HTTP/1.1 204 No Content\r\n" + sized, longHead, "a");
    row("after not modified", "GET", "HTTP/1.1 304 Not Modified\r\n" + sized, longHead, "a");
    row("after an interim answer", "GET", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + sized + body, longHead,
        "a");
    row("after bare line feeds and a line end left over", "GET", "\r\nHTTP/1.1 200 OK\nContent-Length: 5\n\nhello",
        longHead, "a");
    row("a chunk size line without end", "GET", chunked + "5\r\nhello\r\n", {}, "1");
    row("lines after the last chunk without end", "GET", chunked + "0\r\n", {}, "X-Trailer: 1\r\n");
}

void TestReplyTunnel::boundsEveryAnswersHead()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, more);
    RawHost origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(origin.serverPort());
    const QByteArray host = "Host: " + authority + "\r\n\r\n";
    origin.answer = first + start;
    while (origin.answer.size() < first.size() + 16 * ReplyTunnel::kHeadLimit)
        origin.answer += more;
    origin.answerAfter = (method + " /a HTTP/1.1\r\n" + host + "GET /b HTTP/1.1\r\n" + host).size();

    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write(method + " http://" + authority + "/a HTTP/1.1\r\n" + host + getThrough(authority + "/b", authority));
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(received.size() <= first.size() + ReplyTunnel::kHeadLimit, qPrintable(QString::number(received.size())));
    QVERIFY(received.left(first.size()) == first);
    QTRY_COMPARE(origin.closed, 1);
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
}

// What of the address the host is asked for: its path and query, as they
// came, "/" for none.
void TestReplyTunnel::rewritesTheTarget_data()
{
    QTest::addColumn<QByteArray>("target"); // %1: the host's port
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("path and query") << QByteArray("http://127.0.0.1:%1/a/b.action?x&tokenId=t%2Bk")
                                    << QByteArray("GET /a/b.action?x&tokenId=t%2Bk HTTP/1.1");
    QTest::newRow("no path") << QByteArray("http://127.0.0.1:%1") << QByteArray("GET / HTTP/1.1");
    QTest::newRow("a query, no path") << QByteArray("http://127.0.0.1:%1?q=1") << QByteArray("GET /?q=1 HTTP/1.1");
    QTest::newRow("scheme and host in capitals")
        << QByteArray("HTTP://LOCALHOST:%1/Path") << QByteArray("GET /Path HTTP/1.1");
}

void TestReplyTunnel::rewritesTheTarget()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, line);
    RawHost origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    origin.answer = "HTTP/1.1 204 No Content\r\n\r\n";
    origin.answerAfter = line.size() + 13; // and "\r\nHost: h\r\n\r\n"
    origin.closeAfterAnswer = true;
    const QByteArray request =
        "GET " + target.replace("%1", QByteArray::number(origin.serverPort())) + " HTTP/1.1\r\nHost: h\r\n\r\n";
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write(request);
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(received, QByteArray("HTTP/1.1 204 No Content\r\n\r\n"));
    QCOMPARE(origin.received, line + "\r\nHost: h\r\n\r\n");
}

// Whatever comes that is not a request for an http address, well formed,
// its body framed by its length, is answered with an error and closed, the
// host untouched; what never makes a whole head is closed at its time-out
// or its length.
void TestReplyTunnel::refusesWhatIsNotItsOwn_data()
{
    QTest::addColumn<QByteArray>("request"); // %1: the host's port
    QTest::addColumn<QByteArray>("status");  // empty: closed without an answer
    QTest::addColumn<bool>("hangUp");        // the client leaves right after sending
    QTest::addColumn<bool>("timesOut");      // never a whole head: ended by the time-out, if not by the client
    const QByteArray bad = "HTTP/1.1 400 Bad Request";
    const QByteArray late = "HTTP/1.1 408 Request Timeout";
    const QByteArray get = "GET http://127.0.0.1:%1/ HTTP/1.1\r\n";
    const auto row = [](const char *name, const QByteArray &request, const QByteArray &status, bool hangUp = false,
                        bool timesOut = false) { QTest::newRow(name) << request << status << hangUp << timesOut; };
    row("a tunnel asked for", "CONNECT 127.0.0.1:%1 HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed");
    row("another scheme", "GET https://127.0.0.1:%1/ HTTP/1.1\r\n\r\n", bad);
    row("no host named", "GET /velmora/mobile/a.action HTTP/1.1\r\nHost: x\r\n\r\n", bad);
    row("wrong version", "GET http://127.0.0.1:%1/ HTTP/2.0\r\n\r\n", bad);
    row("no version", "GET http://127.0.0.1:%1/\r\n\r\n", bad);
    row("a method that is no token", "G(T http://127.0.0.1:%1/ HTTP/1.1\r\n\r\n", bad);
    row("user information", "GET http://u:p@127.0.0.1:%1/ HTTP/1.1\r\n\r\n", bad);
    row("an empty host", "GET http://:%1/ HTTP/1.1\r\n\r\n", bad);
    row("port 0", "GET http://127.0.0.1:0/ HTTP/1.1\r\n\r\n", bad);
    row("port past the range", "GET http://127.0.0.1:70000/ HTTP/1.1\r\n\r\n", bad);
    row("port no number", "GET http://127.0.0.1:8x/ HTTP/1.1\r\n\r\n", bad);
    row("bracket left open", "GET http://[::1:%1/ HTTP/1.1\r\n\r\n", bad);
    row("a huge host name", "GET http://" + QByteArray(300, 'a') + ":%1/ HTTP/1.1\r\n\r\n", bad);
    row("a fragment", "GET http://127.0.0.1:%1/#top HTTP/1.1\r\n\r\n", bad);
    row("a control byte in the address", "GET http://127.0.0.1:%1/\x01 HTTP/1.1\r\n\r\n", bad);
    row("a body in chunks", get + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented");
    row("two lengths", get + "Content-Length: 1\r\nContent-Length: 1\r\n\r\nx", bad);
    row("a length below zero", get + "Content-Length: -1\r\n\r\n", bad);
    row("a folded header", get + "X-A: 1\r\n b\r\n\r\n", bad);
    row("a header without a name", get + ": x\r\n\r\n", bad);
    row("a carriage return inside a line", get + "X-Note: a\rb\r\n\r\n", bad);
    row("binary with a head's end", QByteArray("\x05\x01\x00\x03\xff\r\n\r\n", 9), bad);
    row("a SOCKS greeting", QByteArray("\x05\x02\x00\x02", 4), late, false, true);
    row("bare line feeds", "GET http://127.0.0.1:%1/ HTTP/1.1\n\n", late, false, true);
    row("nothing at all", QByteArray(), late, false, true);
    row("a head past its limit", QByteArray(ReplyTunnel::kHeadLimit + 1, 'x'),
        "HTTP/1.1 431 Request Header Fields Too Large");
    row("cut off midway", "GET http://127.0.0.1:%1/ HTTP/1.1\r\nHo", {}, true, true);
    row("whole, then gone", get + "\r\n", {}, true);
}

void TestReplyTunnel::refusesWhatIsNotItsOwn()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QFETCH(bool, hangUp);
    QFETCH(bool, timesOut);
    QTcpServer origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    // A short time-out for heads that never come whole; the others go to
    // the tunnel of the usual time-out, which no load makes them miss.
    ReplyTunnel quick(200);
    ReplyTunnel &tunnel = timesOut ? quick : *m_tunnel;
    const QByteArray answer =
        answerTo(tunnel.port(), QByteArray(request).replace("%1", QByteArray::number(origin.serverPort())), hangUp);
    QCOMPARE(statusLine(answer), status);
    QTRY_COMPARE(tunnel.connectionCount(), 0);
    if (!hangUp || timesOut) {
        // It would have connected before it answered.
        QCoreApplication::processEvents();
        QVERIFY(!origin.hasPendingConnections());
    }
}

// A connection of another process is refused before it is read.
void TestReplyTunnel::refusesOtherProcesses()
{
    QProcess other;
    other.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/$0; cat <&3"),
                                         QString::number(m_tunnel->port())});
    QVERIFY(other.waitForFinished(tc_test::kWaitMs));
    QCOMPARE(statusLine(other.readAllStandardOutput()), QByteArray("HTTP/1.1 403 Forbidden"));
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
}

// A tunnel that cannot find its own connections among the process's open
// files would refuse every call as another process's: it says why and
// routes nothing, and the network manager reaches the server directly.
void TestReplyTunnel::standsAsideWhenBlindToItsOwn_data()
{
    QTest::addColumn<bool>("folderExists");
    QTest::newRow("the list of open files cannot be read") << false;
    QTest::newRow("the list holds none of its sockets") << true;
}

void TestReplyTunnel::standsAsideWhenBlindToItsOwn()
{
    QFETCH(bool, folderExists);
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QByteArray folder = QFile::encodeName(folderExists ? empty.path() : empty.filePath(QStringLiteral("none")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no reply tunnel: .*open files")));
    ReplyTunnel blind(ReplyTunnel::kHeadTimeoutMs, folder);
    QCOMPARE(blind.port(), quint16(0));

    TestServer server;
    const QByteArray json = R"({"errorCode":"0"})";
    server.routePath(QStringLiteral("/a.json"), Action::json(json));
    QNetworkAccessManager network;
    blind.route(&network);
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/a.json")))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(tc_test::kWaitMs));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->readAll(), json);
    QCOMPARE(server.requests().size(), 1);
}

// A network manager routed through the tunnel: a reply as the server gave
// it, its request in the form a direct one takes; a server that refuses the
// connection reported as refused; https asked directly.
void TestReplyTunnel::networkLayerSeesTheServer_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("tunnelFailure");
    QTest::newRow("through") << QStringLiteral("http") << true << int(QNetworkReply::NoError) << false;
    QTest::newRow("refused") << QStringLiteral("http") << false << int(QNetworkReply::ConnectionRefusedError) << true;
    QTest::newRow("https, directly") << QStringLiteral("https") << false << int(QNetworkReply::ConnectionRefusedError)
                                     << false;
}

void TestReplyTunnel::networkLayerSeesTheServer()
{
    QFETCH(QString, scheme);
    QFETCH(bool, listening);
    QFETCH(int, error);
    QFETCH(bool, tunnelFailure);
    TestServer server;
    const QByteArray json = R"({"errorCode":"0"})";
    server.routePath(QStringLiteral("/a.json"), Action::json(json));
    quint16 port = server.port();
    if (!listening) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    QNetworkAccessManager network;
    m_tunnel->route(&network);
    const QUrl url(QStringLiteral("%1://127.0.0.1:%2/a.json?x=1").arg(scheme).arg(port));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(tc_test::kWaitMs));
    const std::optional<QNetworkReply::NetworkError> failure = ReplyTunnel::failureOf(reply.get());
    QCOMPARE(int(failure.value_or(reply->error())), error);
    QCOMPARE(failure.has_value(), tunnelFailure);
    if (error == QNetworkReply::NoError) {
        QCOMPARE(reply->readAll(), json);
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().first().rawQuery, QStringLiteral("x=1"));
        QVERIFY(!server.requests().first().headers.contains("proxy-connection"));
    }
}

// What the network layer makes of the answers the tunnel passes, framed in
// chunks: framed as servers frame them, they arrive whole. Framed where the
// network layer may read them otherwise than the tunnel (a size line ended
// by a bare line feed, which it reads on to a CRLF as one line; a size below
// zero, after which it reads another size line; a size that is no plain
// hexadecimal number, or blank lines before one; a chunk's data not followed
// by CRLF, where it skips two bytes whatever they are; more interim answers
// than a server sends), the call fails at once as on a broken connection:
// the host gets no further than the tunnel's bound and what the sockets
// hold, and the process holds no more than its buffers, where the network
// layer, read on, keeps a line without end.
void TestReplyTunnel::networkLayerReadsAnswersAsPassed_data()
{
    QTest::addColumn<QByteArray>("answer"); // written first
    QTest::addColumn<QByteArray>("more");   // then over and over; none: the host closes after the answer
    QTest::addColumn<QByteArray>("body");   // null: the call fails
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray interim = "HTTP/1.1 100 Continue\r\n\r\n";
    const QByteArray hello = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
    const QByteArray data = patternOf(70000);
    const QByteArray line(64 * 1024, 'a'); // bytes without a line end
    const auto row = [](const char *name, const QByteArray &answer, const QByteArray &more, const QByteArray &body) {
        QTest::newRow(name) << answer << more << body;
    };
    row("chunks with extensions and trailers",
        chunked + "5;a=b\r\nhello\r\n6 ; q=\"x;y\"\r\n world\r\n0\r\nX-Sum: 1\r\nX-More: 2\r\n\r\n", {}, "hello world");
    row("sizes in capitals, with leading zeros and blanks after them",
        chunked + "000A \r\n0123456789\r\n1\t\r\n!\r\n11170\r\n" + data + "\r\n0000\r\n\r\n", {}, "0123456789!" + data);
    row("as many interim answers as a server may send", interim.repeated(ReplyTunnel::kInterimAnswers) + hello, {},
        "hello");
    row("a size line ended by a bare line feed", chunked + "5\nhello\r\n0\r\n\r\n", {}, {});
    row("a size below zero, then a size", chunked + "-1\r\n5\r\nhello\r\n0\r\n\r\n", {}, {});
    row("a size that is no number", chunked + "zz\r\nhello\r\n0\r\n\r\n", {}, {});
    row("a size past 63 bits", chunked + "8000000000000000\r\nhello\r\n0\r\n\r\n", {}, {});
    row("two blank lines before a size", chunked + "\r\n\r\n5\r\nhello\r\n0\r\n\r\n", {}, {});
    row("a chunk's data not followed by CRLF", chunked + "5\r\nhelloXY5\r\nworld\r\n0\r\n\r\n", {}, {});
    row("more interim answers than a server sends", interim.repeated(ReplyTunnel::kInterimAnswers + 1) + hello, {}, {});
    row("size lines ended by bare line feeds, without end", chunked, "ffff\n" + QByteArray(65537, 'a'), {});
    row("a size line ended by a bare line feed, then no line end", chunked + "7fffffff\n", line, {});
    row("a size of -1, then no line end", chunked + "-1\r\n", line, {});
    row("a size of -2, then no line end", chunked + "-2\r\n", line, {});
    row("a size of -5, then no line end", chunked + "-5\r\n", line, {});
    row("interim answers without end", interim, interim.repeated(100), {});
}

void TestReplyTunnel::networkLayerReadsAnswersAsPassed()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, more);
    QFETCH(QByteArray, body);
    // An answer without end comes from a server's own thread, which counts
    // what it puts on the wire; the others from a host that closes after.
    TestServer server;
    server.routePath(QStringLiteral("/a"), Action::endlessHead(answer, more));
    RawHost origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    origin.answer = answer;
    origin.answerAfter = 1;
    origin.closeAfterAnswer = true;
    const QUrl url(more.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/a").arg(origin.serverPort())
                                  : server.baseUrl() + QStringLiteral("/a"));
    // The host's side: what the tunnel may read of a line up to its limit,
    // and what the sockets between them hold.
    const qint64 bound = ReplyTunnel::kHeadLimit + ReplyTunnel::kHeldPerDirection + 2 * TestServer::socketBufferBytes();
    // The process: room for the network layer's own buffers.
    constexpr qint64 kMemoryBound = 64 * 1024 * 1024;

    auto network = std::make_unique<QNetworkAccessManager>();
    m_tunnel->route(network.get());
    QVERIFY(ProcessMemory::resetPeak());
    const qint64 baseKb = ProcessMemory::statusKb("VmHWM");
    std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(url)));
    // Or until the host has sent past the bound, or the process outgrown
    // its own: a line read on would otherwise be waited for while it fills
    // gigabytes.
    QTRY_VERIFY(reply->isFinished() || server.endlessBytesSent() > bound ||
                ProcessMemory::outgrew(baseKb, kMemoryBound));
    QVERIFY2(server.endlessBytesSent() <= bound, qPrintable(QString::number(server.endlessBytesSent())));
    QVERIFY2(!ProcessMemory::outgrew(baseKb, kMemoryBound),
             qPrintable(QStringLiteral("grew by %1 MiB").arg(ProcessMemory::peakGrowthBytes(baseKb) >> 20)));
    if (body.isNull()) {
        QCOMPARE(reply->error(), QNetworkReply::RemoteHostClosedError);
    } else {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll() == body);
    }
    reply.reset();
    network.reset();
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
}

// What servers send, through the tunnel to the network layer as it would
// have met it directly: a challenge answered with the credentials in the
// address, a cookie set and sent back, a redirect followed, a body in
// chunks that trickles in byte by byte, and one larger than any buffer.
void TestReplyTunnel::passesWhatServersSend_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("lastPath");      // of the request that got the answer
    QTest::addColumn<QByteArray>("lastHeader"); // a header that request carried
    QTest::addColumn<QByteArray>("headerValue");
    const QByteArray big = patternOf(3 * 1024 * 1024 + 1);
    QTest::newRow("credentials in the address")
        << QStringLiteral("/auth") << QByteArray("in") << QStringLiteral("/auth") << QByteArray("authorization")
        << QByteArray("Basic dTpw");
    QTest::newRow("a cookie") << QStringLiteral("/cookie") << QByteArray("again") << QStringLiteral("/cookie")
                              << QByteArray("cookie") << QByteArray("k=v");
    QTest::newRow("a redirect") << QStringLiteral("/moved") << QByteArray("here") << QStringLiteral("/target")
                                << QByteArray() << QByteArray();
    QTest::newRow("a trickle in chunks") << QStringLiteral("/trickle") << QByteArray("slowly, byte by byte")
                                         << QStringLiteral("/trickle") << QByteArray() << QByteArray();
    QTest::newRow("larger than any buffer")
        << QStringLiteral("/big") << big << QStringLiteral("/big") << QByteArray() << QByteArray();
}

void TestReplyTunnel::passesWhatServersSend()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    QFETCH(QString, lastPath);
    QFETCH(QByteArray, lastHeader);
    QFETCH(QByteArray, headerValue);
    TestServer server;
    server.routePathSequence(
        QStringLiteral("/auth"),
        {Action::status(401, "who?").withHeader("WWW-Authenticate", "Basic realm=\"r\""), Action::bytes("in")});
    server.routePathSequence(QStringLiteral("/cookie"),
                             {Action::bytes("first").withHeader("Set-Cookie", "k=v; Path=/"), Action::bytes("again")});
    server.routePath(
        QStringLiteral("/moved"),
        Action::status(302).withHeader("Location", (server.baseUrl() + QStringLiteral("/target")).toUtf8()));
    server.routePath(QStringLiteral("/target"), Action::bytes("here"));
    server.routePath(QStringLiteral("/trickle"), Action::trickle(1, "slowly, byte by byte"));
    server.routePath(QStringLiteral("/big"), Action::bytes(patternOf(3 * 1024 * 1024 + 1)));

    QNetworkAccessManager network;
    m_tunnel->route(&network);
    QUrl url(server.baseUrl() + path);
    url.setUserInfo(QStringLiteral("u:p"));
    const auto get = [&] {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(tc_test::kWaitMs))
            return QByteArray("not finished");
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : reply->errorString().toUtf8();
    };
    QByteArray answer = get();
    if (path == QStringLiteral("/cookie"))
        answer = get(); // the cookie goes back with the second call
    QVERIFY2(answer == expected, answer.left(200).constData());
    const TestServer::RecordedRequest last = server.requests().constLast();
    QCOMPARE(last.path, lastPath);
    QVERIFY(!last.headers.contains("proxy-authorization"));
    if (!lastHeader.isEmpty())
        QCOMPARE(last.headers.value(lastHeader), headerValue);
}

// A host that closes after its answer: the client gets all of it, far more
// than the tunnel holds, and then the close. A client that leaves: the
// host's connection closes too.
void TestReplyTunnel::closingSideClosesTheOther()
{
    TestServer server;
    const QByteArray body = patternOf(5 * 1024 * 1024 + 3);
    server.routePath(QStringLiteral("/big"), Action::bytes(body));
    server.routePath(QStringLiteral("/endless"), Action::endlessBody(QByteArray(64 * 1024, 'e')));
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server.port());
    const QByteArray answer = answerTo(m_tunnel->port(), getThrough(target + "/big", target));
    QCOMPARE(statusLine(answer), QByteArray("HTTP/1.1 200 OK"));
    QVERIFY2(answer.endsWith(body), qPrintable(QString::number(answer.size())));

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write(getThrough(target + "/endless", target));
    QTRY_VERIFY(server.endlessBytesSent() > 0);
    client.abort();
    QTRY_COMPARE(server.endlessBodiesCut(), 1);
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
}

// A client that does not read: the host gets no further than the tunnel's
// bound and what the sockets on both sides hold, where a tunnel that reads
// on takes in all it is sent; once the client reads, the bytes flow again.
void TestReplyTunnel::holdsNoMoreThanItsBound()
{
    TestServer server;
    server.routePath(QStringLiteral("/endless"), Action::endlessBody(QByteArray(1024 * 1024, 'e')));
    const QByteArray target = "127.0.0.1:" + QByteArray::number(server.port());
    constexpr qint64 kClientBuffer = 64 * 1024;
    const qint64 bound = ReplyTunnel::kHeldPerDirection + 2 * TestServer::socketBufferBytes() + kClientBuffer;

    QTcpSocket client;
    client.setReadBufferSize(kClientBuffer);
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write(getThrough(target + "/endless", target));
    QVERIFY(server.waitForRequests(1));
    // Until the host has sent past the bound, or for three seconds.
    (void)QTest::qWaitFor([&] { return server.endlessBytesSent() > bound; }, 3000);
    const qint64 held = server.endlessBytesSent();
    QVERIFY2(held <= bound, qPrintable(QString::number(held)));

    qint64 read = 0;
    connect(&client, &QTcpSocket::readyRead, this, [&] { read += client.readAll().size(); });
    read += client.readAll().size();
    QTRY_VERIFY(server.endlessBytesSent() > held + 8 * 1024 * 1024);
    QVERIFY(read > 8 * 1024 * 1024);
    client.abort();
    QTRY_COMPARE(server.endlessBodiesCut(), 1);
}

// A client that leaves while the host has stopped reading what it sends
// (an upload given up at its time-out): its connection goes, both sides,
// though the host never takes what the tunnel still has for it, and though
// the client's close never reaches the tunnel (it waits behind what the
// client's system still has to send); a reset does reach it.
void TestReplyTunnel::letsGoOfAClientThatLeft_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("closed, as the network layer gives a call up") << false;
    QTest::newRow("reset") << true;
}

void TestReplyTunnel::letsGoOfAClientThatLeft()
{
    QFETCH(bool, reset);
    // A host that never reads: its system takes the connection in and
    // holds what comes, up to its small receive buffer.
    QTcpServer origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    origin.pauseAccepting();
    const int small = 16 * 1024;
    QVERIFY(setsockopt(int(origin.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small) == 0);
    const QByteArray authority = "127.0.0.1:" + QByteArray::number(origin.serverPort());
    QTcpSocket client;
    qint64 handed = 0;
    connect(&client, &QTcpSocket::bytesWritten, this, [&](qint64 bytes) { handed += bytes; });
    client.connectToHost(QHostAddress::LocalHost, m_tunnel->port());
    client.write("POST http://" + authority + "/up HTTP/1.1\r\nHost: " + authority +
                 "\r\nContent-Length: 1073741824\r\n\r\n");
    client.write(QByteArray(16 * 1024 * 1024, 'u'));
    // Until the client has sent more than the host's side can ever take
    // (its small buffer, the largest the tunnel's socket holds, the
    // tunnel's own bound): the tunnel never reads up to the client's
    // leaving, nor then learns of it from the client's socket.
    QTRY_VERIFY(handed > small * 2 + tcpSendBufferMax() + 2 * ReplyTunnel::kHeldPerDirection);
    const linger atOnce{1, 0};
    if (reset)
        QVERIFY(setsockopt(int(client.socketDescriptor()), SOL_SOCKET, SO_LINGER, &atOnce, sizeof atOnce) == 0);
    client.abort();
    QTRY_COMPARE(m_tunnel->connectionCount(), 0);
    // The host's connection is closed too.
    origin.resumeAccepting();
    QVERIFY(origin.waitForNewConnection(tc_test::kWaitMs));
    std::unique_ptr<QTcpSocket> hostSide(origin.nextPendingConnection());
    QTRY_COMPARE(hostSide->state(), QAbstractSocket::UnconnectedState);
}

// The tunnel ended with a connection standing: both of its sides are
// closed and its thread is joined.
void TestReplyTunnel::endsWithItsOwner()
{
    RawHost origin;
    QVERIFY(origin.listen(QHostAddress::LocalHost));
    origin.answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\npong";
    auto tunnel = std::make_unique<ReplyTunnel>();
    QTcpSocket client;
    QByteArray received;
    connect(&client, &QTcpSocket::readyRead, this, [&] { received += client.readAll(); });
    client.connectToHost(QHostAddress::LocalHost, tunnel->port());
    const QByteArray target = "127.0.0.1:" + QByteArray::number(origin.serverPort());
    client.write(getThrough(target + "/ping", target));
    QTRY_VERIFY(received.endsWith("pong"));
    QCOMPARE(tunnel->connectionCount(), 1);

    tunnel.reset();
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(origin.closed, 1);
}

QTEST_GUILESS_MAIN(TestReplyTunnel)
#include "tst_replytunnel.moc"
