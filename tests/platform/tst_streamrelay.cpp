// The loopback relay a web stream's player goes through: it asks only the
// stream's own origin, hands playlists on with that origin's addresses made
// its own, and once cut off ends every transfer and refuses every request.
#include "platform/StreamRelay.h"
#include "support/TestServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

using namespace Qt::StringLiterals;
using Action = TestServer::Action;

namespace {

// A GET through the relay, answered (or failed) when it returns.
QNetworkReply *fetch(QNetworkAccessManager &network, const QUrl &url, const QByteArray &range = {})
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = network.get(request);
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(10000);
    return reply;
}

// A raw request line sent to the relay; what comes back before it closes.
QByteArray exchange(quint16 port, const QByteArray &requestLine)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
    if (!closed.wait(5000))
        return {};
    return answer + socket.readAll();
}

} // namespace

class TestStreamRelay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rewritesTheOriginsAddresses_data();
    void rewritesTheOriginsAddresses();
    void relaysToItsOriginOnly();
    void playlistsComeWithItsAddresses();
    void cutEndsTransfersAndRefusesRequests();

private:
    TestServer m_server;
    QNetworkAccessManager m_network;
};

void TestStreamRelay::rewritesTheOriginsAddresses_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("rewritten");
    const QByteArray base = "http://127.0.0.1:9/k";
    QTest::newRow("relative") << QByteArray("live12.ts") << QByteArray("live12.ts");
    QTest::newRow("absolute, the origin")
        << QByteArray("http://cam.example:8080/hls/live12.ts?token=a%20b") << base + "/hls/live12.ts?token=a%20b";
    QTest::newRow("the origin in capitals") << QByteArray("HTTP://CAM.example:8080/a.ts") << base + "/a.ts";
    QTest::newRow("from the root") << QByteArray("/hls/live12.ts") << base + "/hls/live12.ts";
    QTest::newRow("without scheme") << QByteArray("//cam.example:8080/a.ts") << base + "/a.ts";
    QTest::newRow("another host") << QByteArray("http://other.example:8080/a.ts")
                                  << QByteArray("http://other.example:8080/a.ts");
    QTest::newRow("another port") << QByteArray("http://cam.example/a.ts") << QByteArray("http://cam.example/a.ts");
    QTest::newRow("another scheme") << QByteArray("https://cam.example:8080/a.ts")
                                    << QByteArray("https://cam.example:8080/a.ts");
    QTest::newRow("key and map") << QByteArray(
                                        R"(#EXT-X-KEY:METHOD=AES-128,URI="http://cam.example:8080/k.bin",IV=0x1)")
                                 << QByteArray(R"(#EXT-X-KEY:METHOD=AES-128,URI="http://127.0.0.1:9/k/k.bin",IV=0x1)");
    QTest::newRow("rendition, relative") << QByteArray(R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a/index.m3u8")")
                                         << QByteArray(R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a/index.m3u8")");
    QTest::newRow("a tag without address") << QByteArray("#EXTINF:1.000000,") << QByteArray("#EXTINF:1.000000,");
}

void TestStreamRelay::rewritesTheOriginsAddresses()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, rewritten);
    const QUrl origin(u"http://cam.example:8080"_s);
    const QByteArray base = "http://127.0.0.1:9/k";
    // Line by line, with either line end.
    const QByteArray lf = "#EXTM3U\n" + line + "\n#EXT-X-ENDLIST\n";
    QCOMPARE(StreamRelay::rewritePlaylist(lf, origin, base), "#EXTM3U\n" + rewritten + "\n#EXT-X-ENDLIST\n");
    const QByteArray crlf = "#EXTM3U\r\n" + line + "\r\n";
    QCOMPARE(StreamRelay::rewritePlaylist(crlf, origin, base), "#EXTM3U\r\n" + rewritten + "\r\n");
}

void TestStreamRelay::relaysToItsOriginOnly()
{
    QByteArray clip(300000, '\0');
    for (qsizetype i = 0; i < clip.size(); ++i)
        clip[i] = char(i * 7);
    m_server.routePath(u"/cam/clip.mp4"_s, Action::bytes(clip, "video/mp4"));
    m_server.clearRequests();
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/clip.mp4?token=abc"_s));
    const QUrl address = relay.address();
    QCOMPARE(address.host(), u"127.0.0.1"_s);
    QVERIFY(address.port() != m_server.port());
    QVERIFY(address.path().endsWith(u"/cam/clip.mp4"_s));
    QCOMPARE(address.query(), u"token=abc"_s);

    // Whole, and from a place on (as a player seeks).
    std::unique_ptr<QNetworkReply> whole(fetch(m_network, address));
    QCOMPARE(whole->error(), QNetworkReply::NoError);
    QCOMPARE(whole->readAll(), clip);
    std::unique_ptr<QNetworkReply> part(fetch(m_network, address, "bytes=100000-"));
    QCOMPARE(part->rawHeader("Content-Range"), QByteArray("bytes 100000-299999/300000"));
    QCOMPARE(part->readAll(), clip.mid(100000));
    QCOMPARE(m_server.count(u"/cam/clip.mp4"_s), 2);
    QCOMPARE(m_server.last(u"/cam/clip.mp4"_s)->queryValue(u"token"_s), u"abc"_s);
    // The origin's own answer: a missing stream is missing.
    std::unique_ptr<QNetworkReply> missing(fetch(m_network, address.resolved(QUrl(u"none.mp4"_s))));
    QCOMPARE(missing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    // Nothing else: not without its key, not another host named in the
    // request; the origin hears nothing of those.
    m_server.clearRequests();
    QVERIFY(exchange(address.port(), "GET /cam/clip.mp4 HTTP/1.1").startsWith("HTTP/1.1 404"));
    const QByteArray key = address.path().section(u'/', 1, 1).toLatin1();
    QVERIFY(exchange(address.port(),
                     "GET http://127.0.0.1:" + QByteArray::number(m_server.port()) + "/cam/clip.mp4 HTTP/1.1")
                .startsWith("HTTP/1.1 404"));
    QVERIFY(exchange(address.port(), "GET /" + key + "@127.0.0.2:80/cam/clip.mp4 HTTP/1.1").startsWith("HTTP/1.1 4"));
    QVERIFY(exchange(address.port(), "POST /" + key + "/cam/clip.mp4 HTTP/1.1").startsWith("HTTP/1.1 405"));
    QCOMPARE(m_server.requests().size(), 0);
}

void TestStreamRelay::playlistsComeWithItsAddresses()
{
    const QByteArray playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + m_server.baseUrl().toLatin1() +
                                "/cam/seg0.ts\n#EXTINF:1.0,\nseg1.ts\n";
    m_server.routePath(u"/cam/live.m3u8"_s, Action::bytes(playlist, "application/vnd.apple.mpegurl"));
    m_server.routePath(u"/cam/seg0.ts"_s, Action::bytes("segment 0", "video/mp2t"));
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/live.m3u8"_s));
    std::unique_ptr<QNetworkReply> reply(fetch(m_network, relay.address()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QByteArray body = reply->readAll();
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), body.size());
    const QList<QByteArray> lines = body.split('\n');
    const QUrl first = relay.address().resolved(QUrl::fromEncoded(lines.at(3)));
    QCOMPARE(first, relay.address().resolved(QUrl(u"seg0.ts"_s)));
    QCOMPARE(lines.at(5), QByteArray("seg1.ts"));
    std::unique_ptr<QNetworkReply> segment(fetch(m_network, first));
    QCOMPARE(segment->readAll(), QByteArray("segment 0"));
}

void TestStreamRelay::cutEndsTransfersAndRefusesRequests()
{
    m_server.routePath(u"/cam/held.ts"_s, Action::heldUntil(u"held"_s, Action::bytes("late", "video/mp2t")));
    m_server.clearRequests();
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/held.ts"_s));
    const QUrl address = relay.address();
    std::unique_ptr<QNetworkReply> waiting(m_network.get(QNetworkRequest(address)));
    QSignalSpy ended(waiting.get(), &QNetworkReply::finished);
    QVERIFY(m_server.waitForRequests(1, 10000)); // under way at the origin
    QVERIFY(ended.isEmpty());
    relay.cut();
    // The transfer ends at once, the origin still silent.
    QVERIFY(ended.wait(5000));
    QVERIFY(waiting->error() != QNetworkReply::NoError);
    // And every later request is refused by the system.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, address.port());
    QVERIFY(!socket.waitForConnected(5000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(relay.address().isEmpty());
    m_server.release(u"held"_s);
}

QTEST_MAIN(TestStreamRelay)
#include "tst_streamrelay.moc"
