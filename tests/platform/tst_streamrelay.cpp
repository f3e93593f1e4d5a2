// The loopback relay a web stream's player goes through, as the player sees
// it: every address a playlist or a redirect names made the relay's (or
// left as it is where it comes to the relay as written), credentials and
// cookies for the origin they belong to only, connections that ask nothing
// closed, none taken before it is opened; and once cut off, at once, every
// transfer ended and every request refused. How answers are framed:
// tst_streamrelayanswers.
#include "platform/Dispatch.h"
#include "platform/StreamRelay.h"
#include "platform/StreamRelayPlaylist.h"
#include "support/RelayWire.h"
#include "support/TestServer.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <thread>

using namespace Qt::StringLiterals;
using Action = TestServer::Action;
using namespace relay_test;

namespace {

// A GET through the relay, answered (or failed) when it returns.
QNetworkReply *fetch(QNetworkAccessManager &network, const QUrl &url, const QByteArray &range = {})
{
    QNetworkRequest request(url);
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = network.get(request);
    if (!reply->isFinished())
        QSignalSpy(reply, &QNetworkReply::finished).wait(tc_test::kWaitMs);
    return reply;
}

// Asks the relay for `url` as the player does, following redirects
// (resolved against the address asked). Every address asked must be the
// relay's; `at` is where it ended.
Answer walk(const QUrl &start, quint16 relayPort, QUrl *at, QList<QUrl> *asked, QString *why)
{
    QUrl url = start;
    for (int hop = 0; hop < 5; ++hop) {
        if (url.host() != u"127.0.0.1"_s || url.port() != relayPort) {
            *why = u"asked past the relay: "_s + url.toString();
            return {};
        }
        asked->append(url);
        const Answer answer = readAnswer(
            exchange(relayPort, "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1"));
        if (answer.status < 300 || answer.status >= 400) {
            *at = url;
            return answer;
        }
        url = url.resolved(QUrl::fromEncoded(answer.headers.value("location")));
    }
    *why = u"too many redirects"_s;
    return {};
}

} // namespace

class TestStreamRelay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rewritesTheOriginsAddresses_data();
    void rewritesTheOriginsAddresses();
    void relaysToItsOriginOnly();
    void playlistsComeWithItsAddresses();
    void everyRequestGoesThroughTheRelay_data();
    void everyRequestGoesThroughTheRelay();
    void credentialsGoToTheStreamsOriginOnly_data();
    void credentialsGoToTheStreamsOriginOnly();
    void cookiesStayWithTheServerThatSetThem_data();
    void cookiesStayWithTheServerThatSetThem();
    void hostAsThePlayerNamesIt_data();
    void hostAsThePlayerNamesIt();
    void connectionsThatAskNothingAreClosed();
    void connectionsAreBounded();
    void servesWhileItsOwnerWaits();
    void takesNoConnectionUntilOpened_data();
    void takesNoConnectionUntilOpened();
    void cutEndsTransfersAndRefusesRequests();
    void cutReturnsWhileTheRelayIsBusy_data();
    void cutReturnsWhileTheRelayIsBusy();

private:
    TestServer m_server;
    TestServer m_other; // another origin
    QNetworkAccessManager m_network;
    QByteArray m_clip = pattern(300000);
};

void TestStreamRelay::initTestCase()
{
    // "localhost" names the other origin: another host, another port.
    const QByteArray other = "http://localhost:" + QByteArray::number(m_other.port());
    const QByteArray relative = playlistOf({"seg-0.ts", "seg-1.ts"});
    m_server.routePath(u"/to-other/clip.mp4"_s,
                       Action::status(302).withHeader("Location", other + "/store/clip.mp4?sig=a%2Fb"));
    m_other.routePath(u"/store/clip.mp4"_s, Action::bytes(m_clip, "video/mp4"));
    m_server.routePath(u"/live/cam.m3u8"_s, Action::status(302).withHeader("Location", "/hls/cam.m3u8"));
    m_server.routePath(u"/hls/cam.m3u8"_s, Action::bytes(relative, "application/vnd.apple.mpegurl"));
    m_server.routePath(u"/hls/seg-0.ts"_s, Action::bytes("segment 0 of the stream's origin", "video/mp2t"));
    m_server.routePath(u"/to-other/cam.m3u8"_s, Action::status(301).withHeader("Location", other + "/hls/cam.m3u8"));
    m_other.routePath(u"/hls/cam.m3u8"_s, Action::bytes(relative, "application/x-mpegURL"));
    m_other.routePath(u"/hls/seg-0.ts"_s, Action::bytes("segment 0 of the other origin", "video/mp2t"));
    m_server.routePath(
        u"/cdn/cam.m3u8"_s,
        Action::bytes(playlistOf({other + "/hls/seg-0.ts",
                                  "//localhost:" + QByteArray::number(m_other.port()) + "/hls/seg-1.ts"}),
                      "application/vnd.apple.mpegurl"));
    // Told by its first line only, after a byte order mark and a blank line.
    m_server.routePath(u"/sniff/cam"_s, Action::bytes(playlistOf({"/hls/seg-0.ts"}, "\xEF\xBB\xBF\r\n"), "text/plain"));
    m_server.routePath(u"/gz/cam.m3u8"_s,
                       Action::bytes(TestServer::gzip(playlistOf({"../hls/seg-0.ts"})), "application/vnd.apple.mpegurl")
                           .withHeader("Content-Encoding", "gzip"));
    // Folders up, past the origin's root: the root itself, as the player
    // would resolve it asking the origin.
    m_server.routePath(
        u"/deep/er/cam.m3u8"_s,
        Action::bytes(playlistOf({"../../../hls/seg-0.ts", "../../hls/seg-1.ts"}), "application/vnd.apple.mpegurl"));
    // A few MB: a long recording's list of segments.
    QList<QByteArray> many{"/hls/seg-0.ts"};
    for (int i = 1; i < 40000; ++i)
        many.append("/hls/seg-" + QByteArray::number(i) + ".ts?token=" + QByteArray(40, 'a' + i % 26));
    m_server.routePath(u"/big/cam.m3u8"_s, Action::bytes(playlistOf(many), "application/vnd.apple.mpegurl"));
}

void TestStreamRelay::rewritesTheOriginsAddresses_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("rewritten");
    const QByteArray base = "http://127.0.0.1:9/k";
    const QByteArray cam = base + "/http/cam.example:8080";
    // Relative ones come to the relay as they are, resolved against the
    // playlist's relay address, as long as they stay below the origin's root.
    QTest::newRow("relative") << QByteArray("live12.ts") << QByteArray("live12.ts");
    QTest::newRow("relative, a folder up") << QByteArray("../b/live12.ts") << QByteArray("../b/live12.ts");
    QTest::newRow("relative, down and up")
        << QByteArray("./a/../live12.ts?t=1:2") << QByteArray("./a/../live12.ts?t=1:2");
    QTest::newRow("relative, a query only") << QByteArray("?part=2") << QByteArray("?part=2");
    QTest::newRow("relative, above the root") << QByteArray("../../b/live12.ts") << cam + "/b/live12.ts";
    QTest::newRow("relative, to the root") << QByteArray("..") << QByteArray("..");
    QTest::newRow("relative, a blank") << QByteArray("live 12.ts") << cam + "/hls/live%2012.ts";
    QTest::newRow("relative, not ASCII") << QByteArray("\xE5\xA4\xA7.ts") << cam + "/hls/%E5%A4%A7.ts";
    QTest::newRow("relative, an escaped dot") << QByteArray("%2E%2E/%2e%2e/b.ts") << cam + "/b.ts";
    QTest::newRow("absolute, the origin")
        << QByteArray("http://cam.example:8080/hls/live12.ts?token=a%20b") << cam + "/hls/live12.ts?token=a%20b";
    QTest::newRow("the origin in capitals") << QByteArray("HTTP://CAM.example:8080/a.ts") << cam + "/a.ts";
    QTest::newRow("from the root") << QByteArray("/hls/live12.ts") << cam + "/hls/live12.ts";
    QTest::newRow("without scheme") << QByteArray("//cam.example:8080/a.ts") << cam + "/a.ts";
    QTest::newRow("without scheme, another host")
        << QByteArray("//cdn.example/a.ts") << base + "/http/cdn.example:80/a.ts";
    QTest::newRow("another host") << QByteArray("http://other.example:8080/a.ts")
                                  << base + "/http/other.example:8080/a.ts";
    QTest::newRow("another port") << QByteArray("http://cam.example/a.ts") << base + "/http/cam.example:80/a.ts";
    QTest::newRow("another scheme") << QByteArray("https://cam.example/a.ts") << base + "/https/cam.example:443/a.ts";
    QTest::newRow("key and map") << QByteArray(
                                        R"(#EXT-X-KEY:METHOD=AES-128,URI="http://cam.example:8080/k.bin",IV=0x1)")
                                 << R"(#EXT-X-KEY:METHOD=AES-128,URI=")" + cam + R"(/k.bin",IV=0x1)";
    QTest::newRow("rendition, relative") << QByteArray(R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a/index.m3u8")")
                                         << QByteArray(R"(#EXT-X-MEDIA:TYPE=AUDIO,URI="a/index.m3u8")");
    QTest::newRow("map, relative, above the root") << QByteArray(R"(#EXT-X-MAP:URI="../../init.mp4",BYTERANGE="720@0")")
                                                   << R"(#EXT-X-MAP:URI=")" + cam + R"(/init.mp4",BYTERANGE="720@0")";
    QTest::newRow("a key of another kind") << QByteArray(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://k1")")
                                           << QByteArray(R"(#EXT-X-KEY:METHOD=SAMPLE-AES,URI="skd://k1")");
    QTest::newRow("a tag without address") << QByteArray("#EXTINF:1.000000,") << QByteArray("#EXTINF:1.000000,");
}

namespace {

// A playlist read at `address` as the relay hands it on under `base`, given
// to the rewriter in pieces of `piece` bytes, as it arrives from an origin.
QByteArray rewrittenPlaylist(const QByteArray &playlist, const QUrl &address, const QByteArray &base, qsizetype piece)
{
    StreamRelayPlaylist rewriter(address, QUrl::fromEncoded(StreamRelay::relayed(address, base)), base);
    QByteArray out;
    for (qsizetype at = 0; at < playlist.size(); at += piece)
        rewriter.feed(playlist.mid(at, piece), &out);
    rewriter.finish(&out);
    return out;
}

} // namespace

void TestStreamRelay::rewritesTheOriginsAddresses()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, rewritten);
    const QUrl playlist(u"http://cam.example:8080/hls/live.m3u8"_s);
    const QByteArray base = "http://127.0.0.1:9/k";
    // Line by line, with either line end, whole or as it trickles in.
    const QByteArray lf = "#EXTM3U\n" + line + "\n#EXT-X-ENDLIST\n";
    const QByteArray crlf = "#EXTM3U\r\n" + line + "\r\n";
    for (const qsizetype piece : {lf.size(), qsizetype(3)}) {
        QCOMPARE(rewrittenPlaylist(lf, playlist, base, piece), "#EXTM3U\n" + rewritten + "\n#EXT-X-ENDLIST\n");
        QCOMPARE(rewrittenPlaylist(crlf, playlist, base, piece), "#EXTM3U\r\n" + rewritten + "\r\n");
    }
}

void TestStreamRelay::relaysToItsOriginOnly()
{
    m_server.routePath(u"/cam/clip.mp4"_s, Action::bytes(m_clip, "video/mp4"));
    m_server.clearRequests();
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/clip.mp4?token=abc"_s));
    relay.open();
    const QUrl address = relay.address();
    QCOMPARE(address.host(), u"127.0.0.1"_s);
    QVERIFY(address.port() != m_server.port());
    QVERIFY(address.path().endsWith(u"/cam/clip.mp4"_s));
    QCOMPARE(address.query(), u"token=abc"_s);

    // Whole, and from a place on (as a player seeks).
    std::unique_ptr<QNetworkReply> whole(fetch(m_network, address));
    QCOMPARE(whole->error(), QNetworkReply::NoError);
    QCOMPARE(whole->readAll(), m_clip);
    std::unique_ptr<QNetworkReply> part(fetch(m_network, address, "bytes=100000-"));
    QCOMPARE(part->rawHeader("Content-Range"), QByteArray("bytes 100000-299999/300000"));
    QCOMPARE(part->readAll(), m_clip.mid(100000));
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
    relay.open();
    std::unique_ptr<QNetworkReply> reply(fetch(m_network, relay.address()));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    const QByteArray body = reply->readAll();
    QVERIFY(!reply->hasRawHeader("Content-Length")); // handed on as it comes
    const QList<QByteArray> lines = body.split('\n');
    const QUrl first = relay.address().resolved(QUrl::fromEncoded(lines.at(3)));
    QCOMPARE(first, relay.address().resolved(QUrl(u"seg0.ts"_s)));
    QCOMPARE(relay.address().resolved(QUrl::fromEncoded(lines.at(5))), relay.address().resolved(QUrl(u"seg1.ts"_s)));
    std::unique_ptr<QNetworkReply> segment(fetch(m_network, first));
    QCOMPARE(segment->readAll(), QByteArray("segment 0"));
}

// What the player fetches for a stream, from wherever the stream leads:
// each request, redirects and a playlist's addresses included, names the
// relay, and gets what the origin that serves it sent. Once cut, none of
// those addresses answers.
void TestStreamRelay::everyRequestGoesThroughTheRelay_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QByteArray>("got"); // the clip, or a playlist's first segment
    QTest::newRow("redirect to another origin") << u"/to-other/clip.mp4"_s << m_clip;
    QTest::newRow("redirect into another folder, relative segments")
        << u"/live/cam.m3u8"_s << QByteArray("segment 0 of the stream's origin");
    QTest::newRow("redirect to another origin, relative segments")
        << u"/to-other/cam.m3u8"_s << QByteArray("segment 0 of the other origin");
    QTest::newRow("segments on another origin") << u"/cdn/cam.m3u8"_s << QByteArray("segment 0 of the other origin");
    QTest::newRow("playlist told by its content") << u"/sniff/cam"_s << QByteArray("segment 0 of the stream's origin");
    QTest::newRow("relative segments above the root")
        << u"/deep/er/cam.m3u8"_s << QByteArray("segment 0 of the stream's origin");
    QTest::newRow("compressed playlist") << u"/gz/cam.m3u8"_s << QByteArray("segment 0 of the stream's origin");
    QTest::newRow("playlist of a few MB") << u"/big/cam.m3u8"_s << QByteArray("segment 0 of the stream's origin");
}

void TestStreamRelay::everyRequestGoesThroughTheRelay()
{
    QFETCH(QString, stream);
    QFETCH(QByteArray, got);
    StreamRelay relay(QUrl(m_server.baseUrl() + stream));
    relay.open();
    const quint16 port = quint16(relay.address().port());
    QList<QUrl> asked;
    QString why;
    QUrl at;
    Answer answer = walk(relay.address(), port, &at, &asked, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.whole);
    if (got != m_clip) {
        const QList<QByteArray> addresses = playlistAddresses(answer.body);
        QVERIFY(addresses.size() >= 1);
        for (const QByteArray &address : addresses)
            QVERIFY2(at.resolved(QUrl::fromEncoded(address)).port() == port, address.left(200).constData());
        answer = walk(at.resolved(QUrl::fromEncoded(addresses.first())), port, &at, &asked, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(answer.status, 200);
    }
    QCOMPARE(answer.body.size(), got.size());
    QCOMPARE(answer.body, got);

    relay.cut();
    for (const QUrl &url : std::as_const(asked)) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        QVERIFY(!socket.waitForConnected(5000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    }
}

// The user name and password of the stream's address answer its origin's
// challenge (Basic or Digest), and no other origin's, and are nowhere in the
// relay's address.
void TestStreamRelay::credentialsGoToTheStreamsOriginOnly_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::newRow("basic") << QByteArray(R"(Basic realm="cam")");
    QTest::newRow("digest") << QByteArray(R"(Digest realm="cam", nonce="n0nce", qop="auth", opaque="op")");
}

void TestStreamRelay::credentialsGoToTheStreamsOriginOnly()
{
    QFETCH(QByteArray, challenge);
    const Action challenged = Action::status(401).withHeader("WWW-Authenticate", challenge);
    m_server.routePathSequence(u"/auth/clip.mp4"_s, {challenged, Action::bytes(m_clip, "video/mp4")});
    m_server.routePath(u"/auth/away.mp4"_s,
                       Action::status(302).withHeader(
                           "Location", "http://localhost:" + QByteArray::number(m_other.port()) + "/auth/clip.mp4"));
    m_other.routePath(u"/auth/clip.mp4"_s, challenged);
    m_server.clearRequests();
    m_other.clearRequests();

    const QString secret = u"cam:se%20cret@"_s;
    StreamRelay relay(QUrl(m_server.baseUrl().replace(u"//"_s, u"//"_s + secret) + u"/auth/clip.mp4"_s));
    relay.open();
    QVERIFY(!relay.address().isEmpty());
    QVERIFY(!relay.address().toEncoded().contains("cret"));
    QVERIFY(relay.address().userInfo().isEmpty());
    std::unique_ptr<QNetworkReply> reply(fetch(m_network, relay.address()));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->readAll(), m_clip);
    const QByteArray answered = m_server.last(u"/auth/clip.mp4"_s)->headers.value("authorization");
    if (challenge.startsWith("Basic")) {
        QCOMPARE(answered, "Basic " + QByteArray("cam:se cret").toBase64());
    } else {
        QVERIFY2(answered.startsWith("Digest "), answered.constData());
        QMap<QByteArray, QByteArray> said;
        for (const QByteArray &part : answered.mid(7).split(',')) {
            const qsizetype equals = part.indexOf('=');
            said.insert(part.left(equals).trimmed(), QByteArray(part.mid(equals + 1).trimmed()).replace('"', ""));
        }
        const auto md5 = [](const QByteArray &text) {
            return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
        };
        QCOMPARE(said.value("username"), QByteArray("cam"));
        QCOMPARE(said.value("uri"), QByteArray("/auth/clip.mp4"));
        QCOMPARE(said.value("opaque"), QByteArray("op"));
        QCOMPARE(said.value("response"), md5(md5("cam:cam:se cret") + ":n0nce:" + said.value("nc") + ':' +
                                             said.value("cnonce") + ":auth:" + md5("GET:/auth/clip.mp4")));
    }

    StreamRelay away(QUrl(m_server.baseUrl().replace(u"//"_s, u"//"_s + secret) + u"/auth/away.mp4"_s));

    away.open();
    QList<QUrl> asked;
    QString why;
    QUrl at;
    const Answer answer = walk(away.address(), quint16(away.address().port()), &at, &asked, &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(answer.status, 401);
    QVERIFY(m_other.count(u"/auth/clip.mp4"_s) >= 1);
    for (const auto &request : m_other.requests())
        QVERIFY(!request.headers.contains("authorization"));
}

// A cookie goes back to the server that set it, and to no other: the player
// (here with a cookie jar of its own, as the player has) sees one host, the
// relay, for every server behind it. Set by a playlist, by a redirect to
// another server and on a path, and one the player itself sends. The other
// server is another host, another port of the same host, or the same host
// and port in the other scheme (a front there hands http to the first
// server and https to the other).
void TestStreamRelay::cookiesStayWithTheServerThatSetThem_data()
{
    QTest::addColumn<QString>("differs");
    QTest::newRow("another host") << u"host"_s;
    QTest::newRow("another port") << u"port"_s;
    QTest::newRow("another scheme") << u"scheme"_s;
}

void TestStreamRelay::cookiesStayWithTheServerThatSetThem()
{
    QFETCH(QString, differs);
    const QByteArray otherPort = QByteArray::number(m_other.port());
    std::unique_ptr<SchemeFront> front;
    QString first = m_server.baseUrl();
    QByteArray other = "http://localhost:" + otherPort;
    if (differs == u"port"_s) {
        other = "http://127.0.0.1:" + otherPort;
    } else if (differs == u"scheme"_s) {
        front = std::make_unique<SchemeFront>(m_server.port(), m_other.port());
        first = u"http://127.0.0.1:%1"_s.arg(front->port());
        other = "https://127.0.0.1:" + QByteArray::number(front->port());
    }
    QCOMPARE(QUrl(first).host() == QUrl(QString::fromLatin1(other)).host(), differs != u"host"_s);
    m_server.routePath(u"/ck/master.m3u8"_s,
                       Action::bytes("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=500000\n" + other + "/ck/v.m3u8\n",
                                     "application/vnd.apple.mpegurl")
                           .withHeader("Set-Cookie", "session=a1; Path=/")
                           .withHeader("Set-Cookie", "keys=k1; Path=/ck/keys"));
    m_server.routePath(
        u"/ck/away.ts"_s,
        Action::status(302).withHeader("Location", other + "/ck/seg.ts").withHeader("Set-Cookie", "moved=m1; Path=/"));
    m_server.routePath(u"/ck/seg.ts"_s, Action::bytes("segment of the first server", "video/mp2t"));
    m_server.routePath(u"/ck/keys/k.bin"_s, Action::bytes("key", "application/octet-stream"));
    m_other.routePath(u"/ck/v.m3u8"_s, Action::bytes(playlistOf({"seg.ts"}), "application/vnd.apple.mpegurl"));
    m_other.routePath(u"/ck/seg.ts"_s, Action::bytes("segment of the other server", "video/mp2t"));
    m_server.clearRequests();
    m_other.clearRequests();

    QNetworkAccessManager player; // a jar of its own
    StreamRelay relay(QUrl(first + u"/ck/master.m3u8"_s));
    relay.open();
    const QUrl master = relay.address();
    std::unique_ptr<QNetworkReply> list(fetch(player, master));
    QCOMPARE(list->error(), QNetworkReply::NoError);
    const QUrl variant = master.resolved(QUrl::fromEncoded(playlistAddresses(list->readAll()).value(0)));
    QCOMPARE(variant.port(), master.port());
    std::unique_ptr<QNetworkReply> variantList(fetch(player, variant));
    QCOMPARE(variantList->error(), QNetworkReply::NoError);
    std::unique_ptr<QNetworkReply> otherSegment(
        fetch(player, variant.resolved(QUrl::fromEncoded(playlistAddresses(variantList->readAll()).value(0)))));
    QCOMPARE(otherSegment->readAll(), QByteArray("segment of the other server"));
    // A redirect to the other server that sets a cookie on the way.
    std::unique_ptr<QNetworkReply> moved(fetch(player, master.resolved(QUrl(u"away.ts"_s))));
    QCOMPARE(moved->readAll(), QByteArray("segment of the other server"));
    const QUrl otherUrl = QUrl::fromEncoded(other);
    QVERIFY(moved->url().path().contains(u"/%1/%2:%3/"_s.arg(otherUrl.scheme(), otherUrl.host()).arg(otherUrl.port())));
    // The first server's later requests, on its paths; and a cookie the
    // player sends for the relay's host, to either server.
    std::unique_ptr<QNetworkReply> segment(fetch(player, master.resolved(QUrl(u"seg.ts"_s))));
    QCOMPARE(segment->readAll(), QByteArray("segment of the first server"));
    std::unique_ptr<QNetworkReply> key(fetch(player, master.resolved(QUrl(u"keys/k.bin"_s))));
    QCOMPARE(key->readAll(), QByteArray("key"));
    for (const QUrl &url : {master.resolved(QUrl(u"seg.ts"_s)), variant.resolved(QUrl(u"seg.ts"_s))}) {
        const QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        QCOMPARE(readAnswer(exchange(quint16(master.port()), "GET " + target + " HTTP/1.1\r\nCookie: app=1")).status,
                 200);
    }

    // The other server hears no cookie at all.
    QCOMPARE(m_other.count(u"/ck/seg.ts"_s), 3);
    for (const auto &request : m_other.requests())
        QVERIFY2(!request.headers.contains("cookie"), qPrintable(request.path));
    // The first one hears its own, each on its paths, and nothing of the player's.
    const auto cookies = [this](const QString &path) {
        QList<QByteArray> said;
        for (const auto &request : m_server.requests())
            if (request.path == path)
                said.append(request.headers.value("cookie"));
        return said;
    };
    QCOMPARE(cookies(u"/ck/seg.ts"_s), QList<QByteArray>({"session=a1; moved=m1", "session=a1; moved=m1"}));
    QCOMPARE(cookies(u"/ck/keys/k.bin"_s), QList<QByteArray>{"keys=k1; session=a1; moved=m1"});
}

// The origin hears the host as the player would name it: the scheme's own
// port left out. (The relay's requests go through a stand-in proxy here,
// which sees them whole through its tunnel, whatever host they name.)
void TestStreamRelay::hostAsThePlayerNamesIt_data()
{
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("the scheme's port") << u"http://cam.example/live/1.mp4"_s << QByteArray("cam.example");
    QTest::newRow("the scheme's port, named") << u"http://cam.example:80/live/1.mp4"_s << QByteArray("cam.example");
    QTest::newRow("another port") << u"http://cam.example:8080/live/1.mp4"_s << QByteArray("cam.example:8080");
}

void TestStreamRelay::hostAsThePlayerNamesIt()
{
    QFETCH(QString, stream);
    QFETCH(QByteArray, host);
    RawOrigin proxy;
    proxy.answerWith("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, u"127.0.0.1"_s, proxy.port()));
    StreamRelay relay{QUrl(stream)};
    relay.open();
    const QByteArray answer =
        exchange(quint16(relay.address().port()),
                 "GET " + relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1");
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QCOMPARE(readAnswer(answer).body, QByteArray("ok"));
    QCOMPARE(proxy.heads.size(), 1);
    const QList<QByteArray> lines = proxy.heads.first().split('\n');
    const auto hostLine = std::find_if(lines.cbegin(), lines.cend(),
                                       [](const QByteArray &line) { return line.toLower().startsWith("host:"); });
    QVERIFY(hostLine != lines.cend());
    QCOMPARE(hostLine->mid(5).trimmed(), host);
    // The player's own headers pass; those of its connection to the relay do not.
    QVERIFY(proxy.heads.first().contains("User-Agent: player\r\n"));
    QVERIFY(!proxy.heads.first().contains("127.0.0.1:" + QByteArray::number(relay.address().port())));
}

// A connection that sends no request head in time is closed, as is one that
// sent only part of it.
void TestStreamRelay::connectionsThatAskNothingAreClosed()
{
    Dispatch::setDelayScale(0.01);
    const auto restore = qScopeGuard([] { Dispatch::setDelayScale(1.0); });
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/hls/cam.m3u8"_s));
    relay.open();
    QTcpSocket silent;
    QTcpSocket partial;
    QSignalSpy silentClosed(&silent, &QTcpSocket::disconnected);
    QSignalSpy partialClosed(&partial, &QTcpSocket::disconnected);
    silent.connectToHost(QHostAddress::LocalHost, quint16(relay.address().port()));
    partial.connectToHost(QHostAddress::LocalHost, quint16(relay.address().port()));
    QVERIFY(partial.waitForConnected(5000));
    partial.write("GET " + relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n");
    QVERIFY(silentClosed.wait(tc_test::kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(partialClosed.size(), 1, 10000);
    QCOMPARE(silent.bytesAvailable(), 0);
}

// Past the bound, connections that asked nothing go, oldest first; the
// player's request is still answered.
void TestStreamRelay::connectionsAreBounded()
{
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/hls/cam.m3u8"_s));
    relay.open();
    const int extra = 8;
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < StreamRelay::maxConnections + extra; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, quint16(relay.address().port()));
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    const auto closed = [&] {
        return std::count_if(idle.cbegin(), idle.cend(),
                             [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(closed(), extra, 10000);
    for (int i = 0; i < extra; ++i)
        QCOMPARE(idle.at(i)->state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(relay.connectionCount(), StreamRelay::maxConnections);
    std::unique_ptr<QNetworkReply> reply(fetch(m_network, relay.address()));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(idle.at(extra)->state(), QAbstractSocket::UnconnectedState);
}

// The player's streaming threads read through the relay while its owner's
// thread may be waiting on them (a query into the player that waits for its
// playlist reader, which holds its lock while it reads): the relay answers
// all the same.
void TestStreamRelay::servesWhileItsOwnerWaits()
{
    m_server.routePath(u"/cam/wait.m3u8"_s, Action::bytes("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nseg0.ts\n",
                                                          "application/vnd.apple.mpegurl"));
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/wait.m3u8"_s));
    relay.open();
    const quint16 port = quint16(relay.address().port());
    const QByteArray target = relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QByteArray answer;
    std::thread reader([&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return;
        socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        socket.waitForBytesWritten(5000);
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
    });
    reader.join(); // this thread waits, its event loop still
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    QVERIFY(readAnswer(answer).body.endsWith("\nseg0.ts\n"));
}

// The relay takes no connection before its owner opens it (the player is
// still being given its source then): a request that came meanwhile waits
// at the system, unanswered, while another relay, opened at once, answers
// the same request in full; once opened, it is answered. A relay cut before
// it was opened stays shut: the waiting connection ends unanswered.
void TestStreamRelay::takesNoConnectionUntilOpened_data()
{
    QTest::addColumn<bool>("cutFirst");
    QTest::newRow("opened") << false;
    QTest::newRow("cut before it was opened") << true;
}

void TestStreamRelay::takesNoConnectionUntilOpened()
{
    QFETCH(bool, cutFirst);
    const QString path = u"/cam/early.mp4"_s;
    m_server.routePath(path, Action::bytes("the stream's first bytes", "video/mp4"));
    m_server.clearRequests();
    StreamRelay relay(QUrl(m_server.baseUrl() + path));
    const QUrl address = relay.address();
    QVERIFY(!address.isEmpty());
    QTcpSocket player;
    QByteArray got;
    connect(&player, &QTcpSocket::readyRead, &player, [&] { got += player.readAll(); });
    QSignalSpy closed(&player, &QTcpSocket::disconnected);
    player.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
    QVERIFY(player.waitForConnected(5000)); // taken by the system
    player.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(player.waitForBytesWritten(5000));

    {
        StreamRelay witness(QUrl(m_server.baseUrl() + path));
        witness.open();
        const QUrl seen = witness.address();
        const Answer answer = readAnswer(exchange(
            quint16(seen.port()), "GET " + seen.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1"));
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("the stream's first bytes"));
    }
    // Meanwhile (the event loop running) nothing came back, and the relay
    // neither took the connection nor asked the origin.
    QCOMPARE(relay.connectionCount(), 0);
    QCOMPARE(m_server.count(path), 1);
    QVERIFY(got.isEmpty());
    QCOMPARE(closed.size(), 0);
    QCOMPARE(player.state(), QAbstractSocket::ConnectedState);

    if (cutFirst)
        relay.cut();
    relay.open();
    QVERIFY(closed.wait(tc_test::kWaitMs));
    got += player.readAll();
    if (cutFirst) {
        QVERIFY(got.isEmpty());
        QCOMPARE(m_server.count(path), 1);
        QTcpSocket later;
        later.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        QVERIFY(!later.waitForConnected(5000));
        QCOMPARE(later.error(), QAbstractSocket::ConnectionRefusedError);
    } else {
        const Answer answer = readAnswer(got);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.whole);
        QCOMPARE(answer.body, QByteArray("the stream's first bytes"));
        QCOMPARE(m_server.count(path), 2);
    }
}

void TestStreamRelay::cutEndsTransfersAndRefusesRequests()
{
    m_server.routePath(u"/cam/held.ts"_s, Action::heldUntil(u"held"_s, Action::bytes("late", "video/mp2t")));
    m_server.clearRequests();
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cam/held.ts"_s));
    relay.open();
    const QUrl address = relay.address();
    std::unique_ptr<QNetworkReply> waiting(m_network.get(QNetworkRequest(address)));
    QSignalSpy ended(waiting.get(), &QNetworkReply::finished);
    QVERIFY(m_server.waitForRequests(1, 10000)); // under way at the origin
    QVERIFY(ended.isEmpty());
    relay.cut();
    // The transfer ends at once, the origin still silent.
    QVERIFY(ended.wait(tc_test::kWaitMs));
    QVERIFY(waiting->error() != QNetworkReply::NoError);
    // And every later request is refused by the system.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, address.port());
    QVERIFY(!socket.waitForConnected(5000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
    QVERIFY(relay.address().isEmpty());
    m_server.release(u"held"_s);
}

// A cut returns at once from the owner's thread, whatever the relay's own
// thread is doing (held here in the middle of a long playlist, or connected
// to an origin, about to send its request): the player's connection ends
// and the port refuses while that thread is still busy, and once it goes on,
// nothing more is asked of the origin.
void TestStreamRelay::cutReturnsWhileTheRelayIsBusy_data()
{
    QTest::addColumn<int>("step");
    QTest::newRow("rewriting a playlist") << int(StreamRelay::Step::Rewriting);
    QTest::newRow("asking an origin") << int(StreamRelay::Step::Asking);
}

void TestStreamRelay::cutReturnsWhileTheRelayIsBusy()
{
    QFETCH(int, step);
    QSemaphore busy;
    QSemaphore goOn;
    std::atomic<bool> held = false;
    std::atomic<bool> wentOn = false;
    StreamRelay::setObserver([&](StreamRelay::Step at, const QUrl &) {
        if (int(at) != step || held.exchange(true))
            return;
        busy.release();
        // Bounded, so that a cut that waited for this thread would return
        // (too late) rather than hang the test.
        goOn.tryAcquire(1, 20000);
        wentOn = true;
    });
    const auto done = qScopeGuard([&] {
        goOn.release();
        StreamRelay::setObserver({});
    });
    // A few MB of a recording's segments, from the root.
    QList<QByteArray> many;
    for (int i = 0; i < 40000; ++i)
        many.append("/hls/seg-" + QByteArray::number(i) + ".ts?token=" + QByteArray(40, 'a' + i % 26));
    const QByteArray playlist = playlistOf(many);
    RawOrigin origin;
    origin.answerWith("HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
                      QByteArray::number(playlist.size()) + "\r\n\r\n" + playlist);
    QTcpSocket player;
    QByteArray got;
    connect(&player, &QTcpSocket::readyRead, &player, [&] { got += player.readAll(); });
    QSignalSpy closed(&player, &QTcpSocket::disconnected);
    qsizetype asked = 0;
    {
        StreamRelay relay(QUrl(origin.baseUrl() + u"/cam/live.m3u8"_s));
        relay.open();
        const QUrl address = relay.address();
        player.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        player.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return busy.tryAcquire(); }, tc_test::kWaitMs));
        asked = origin.heads.size();

        relay.cut();
        QVERIFY(!wentOn);
        QVERIFY(closed.wait(tc_test::kWaitMs));
        QTcpSocket later;
        later.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        QVERIFY(!later.waitForConnected(5000));
        QCOMPARE(later.error(), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(!wentOn); // all of it without the relay's thread

        goOn.release();
    } // the relay's thread has gone on and ended
    QVERIFY(wentOn);
    QVERIFY(!readAnswer(got + player.readAll()).whole);
    // Once the origin has read all its connections brought, nothing more
    // was asked.
    QTRY_COMPARE(origin.closed, origin.accepted);
    QCOMPARE(origin.heads.size(), asked);
}

QTEST_MAIN(TestStreamRelay)
#include "tst_streamrelay.moc"
