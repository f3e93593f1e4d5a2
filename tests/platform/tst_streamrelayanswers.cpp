// How the stream relay frames what it hands the player: other bodies as the
// origin framed them, broken off where the origin broke off; playlists as
// they arrive, line by line, chunked, reset when broken off or past the
// limit; whole, with their length, to a player of HTTP/1.0, and refused when
// what the relay holds of one rewritten passes the limit.
#include "platform/StreamRelay.h"
#include "support/RelayWire.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

using namespace Qt::StringLiterals;
using Action = TestServer::Action;
using namespace relay_test;

namespace {

// A playlist in two parts, the first ending in the middle of a line.
std::pair<QByteArray, QByteArray> slowPlaylist()
{
    return {"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nhttp://cam.example/hls/seg-0.ts\n#EXTINF:2.0,\nseg-1.ts\n"
            "#EXTINF:2.0,\nseg-",
            "2.ts\n#EXT-X-ENDLIST\n"};
}

// A gzip body whose first part decodes whole from its own bytes (flushed),
// and where its second part starts.
QByteArray gzipInTwo(const QByteArray &first, const QByteArray &second, qsizetype *split)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    const auto pack = [&](const QByteArray &in, int flush) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        stream.avail_in = uInt(in.size());
        char buffer[4096];
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    pack(first, Z_SYNC_FLUSH);
    *split = out.size();
    pack(second, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

class TestStreamRelayAnswers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void answersAsTheOriginSent_data();
    void answersAsTheOriginSent();
    void playlistPassesAsItArrives_data();
    void playlistPassesAsItArrives();
    void playlistAboveTheLimitBreaksOff_data();
    void playlistAboveTheLimitBreaksOff();
    void playlistFramedForThePlayer_data();
    void playlistFramedForThePlayer();
    void playlistHeldWholeUpToTheLimit_data();
    void playlistHeldWholeUpToTheLimit();

private:
    TestServer m_server;
};

// How the origin framed its answer is how the player gets it: a body that
// broke off at the origin is broken off for the player too (short of its
// length, or without the last chunk), a compressed one passes compressed.
// A playlist broken off is a failure, not a shorter playlist: what came of it
// passes, without the last chunk, and its connection is reset (a player may
// take a chunked answer closed early for a whole one). Anything else ends as
// the origin's did.
void TestStreamRelayAnswers::answersAsTheOriginSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("whole");
    const QByteArray big = pattern(300000);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\n";
    QTest::newRow("length, whole") << head + "Content-Length: 10\r\n\r\n0123456789" << 200 << QByteArray("0123456789")
                                   << true;
    QTest::newRow("length, broken off") << head + "Content-Length: 300000\r\n\r\n" + big.left(100000) << 200
                                        << big.left(100000) << false;
    QTest::newRow("chunked, whole") << head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(big, true) << 200 << big
                                    << true;
    QTest::newRow("chunked, broken off") << head + "Transfer-Encoding: chunked\r\n\r\n" + chunks(big, false) << 200
                                         << big << false;
    QTest::newRow("no length, to the close") << head + "\r\n" + big << 200 << big << true;
    const QByteArray packed = TestServer::gzip(big);
    QTest::newRow("compressed") << head + "Content-Encoding: gzip\r\nContent-Length: " +
                                       QByteArray::number(packed.size()) + "\r\n\r\n" + packed
                                << 200 << packed << true;
    const QByteArray playlist = playlistOf({"seg-0.ts", "seg-1.ts"});
    QTest::newRow("playlist, whole") << "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(playlist.size()) +
                                            "\r\n\r\n" + playlist
                                     << 200 << playlist << true;
    QTest::newRow("playlist, chunked, broken off")
        << "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nTransfer-Encoding: chunked\r\n\r\n" +
               chunks(playlist, false)
        << 200 << playlist << false;
    QTest::newRow("playlist, short of its length")
        << "HTTP/1.1 200 OK\r\nContent-Length: 4000\r\n\r\n" + playlist << 200 << playlist << false;
    const QByteArray packedList = TestServer::gzip(playlist);
    QTest::newRow("playlist, compressed, broken off")
        << "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Encoding: gzip\r\n"
           "Content-Length: " +
               QByteArray::number(packedList.size()) + "\r\n\r\n" + packedList.chopped(4)
        << 200 << playlist << false;
}

void TestStreamRelayAnswers::answersAsTheOriginSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, whole);
    RawOrigin origin;
    origin.answerWith(sent);
    StreamRelay relay(QUrl(origin.baseUrl() + u"/cam/stream"_s));
    relay.open();
    bool reset = false;
    const Answer answer = readAnswer(exchangeEnding(
        quint16(relay.address().port()),
        "GET " + relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1", &reset));
    QCOMPARE(answer.status, status);
    QCOMPARE(answer.body.size(), body.size());
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.whole, whole);
    const bool list = body.startsWith("#EXTM3U"); // decoded
    QCOMPARE(answer.headers.value("content-encoding"), sent.contains("Content-Encoding: gzip") && !list ? "gzip" : "");
    QCOMPARE(reset, list && !whole);
}

// A playlist that plays on its own plays through the relay: its lines come
// to the player as they come from the origin (rewritten), however slowly
// the origin sends the rest; not once the whole has come.
void TestStreamRelayAnswers::playlistPassesAsItArrives_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("rest");
    const QByteArray listType = "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\n";
    const auto [first, second] = slowPlaylist();
    QTest::newRow("with its length") << listType +
                                            "Content-Length: " + QByteArray::number(first.size() + second.size()) +
                                            "\r\n\r\n"
                                     << first << second;
    QTest::newRow("chunked") << listType + "Transfer-Encoding: chunked\r\n\r\n"
                             << chunks(first, false) << chunks(second, true);
    qsizetype split = 0;
    const QByteArray packed = gzipInTwo(first, second, &split);
    QTest::newRow("compressed") << listType + "Content-Encoding: gzip\r\nContent-Length: " +
                                       QByteArray::number(packed.size()) + "\r\n\r\n"
                                << packed.left(split) << packed.mid(split);
}

void TestStreamRelayAnswers::playlistPassesAsItArrives()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, rest);
    RawOrigin origin;
    origin.answerWith(head + first, rest);
    StreamRelay relay(QUrl(origin.baseUrl() + u"/cam/live.m3u8"_s));
    relay.open();
    const QUrl address = relay.address();
    const QByteArray base =
        "http://127.0.0.1:" + QByteArray::number(address.port()) + '/' + address.path().section(u'/', 1, 1).toLatin1();
    // The lines that have come, the absolute one made the relay's; the
    // line not ended yet waits.
    const QByteArray seen = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" +
                            StreamRelay::relayed(QUrl(u"http://cam.example/hls/seg-0.ts"_s), base) +
                            "\n#EXTINF:2.0,\nseg-1.ts\n#EXTINF:2.0,\n";
    QTcpSocket player;
    QByteArray got;
    connect(&player, &QTcpSocket::readyRead, &player, [&] { got += player.readAll(); });
    QSignalSpy closed(&player, &QTcpSocket::disconnected);
    player.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
    player.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTRY_COMPARE(readAnswer(got).body, seen);
    QCOMPARE(readAnswer(got).status, 200);
    QVERIFY(!readAnswer(got).whole);
    QCOMPARE(closed.size(), 0);

    origin.release();
    QVERIFY(closed.wait(tc_test::kWaitMs));
    const Answer answer = readAnswer(got + player.readAll());
    QVERIFY(answer.whole);
    QCOMPARE(answer.body, seen + "seg-2.ts\n#EXT-X-ENDLIST\n");
}

// Past the limit, as sent or decoded, the playlist ends broken off: what
// came of it passes, the last chunk does not, the connection is reset. Up
// to it, it passes whole.
void TestStreamRelayAnswers::playlistAboveTheLimitBreaksOff_data()
{
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("as sent") << false << StreamRelay::playlistLimit + 1;
    QTest::newRow("decoded") << true << StreamRelay::playlistLimit + 1;
    QTest::newRow("at the limit") << false << StreamRelay::playlistLimit;
}

void TestStreamRelayAnswers::playlistAboveTheLimitBreaksOff()
{
    QFETCH(bool, compressed);
    QFETCH(qsizetype, size);
    QByteArray playlist = playlistOf({"seg-0.ts"});
    const QByteArray comment = '#' + QByteArray(1000, 'c') + '\n';
    while (playlist.size() + comment.size() <= size)
        playlist += comment;
    playlist += QByteArray(size - playlist.size() - 1, '#') + '\n';
    QCOMPARE(playlist.size(), size);
    const Action action = compressed ? Action::bytes(TestServer::gzip(playlist), "application/vnd.apple.mpegurl")
                                           .withHeader("Content-Encoding", "gzip")
                                     : Action::bytes(playlist, "application/vnd.apple.mpegurl");
    m_server.routePath(u"/huge/cam.m3u8"_s, action);
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/huge/cam.m3u8"_s));
    relay.open();
    bool reset = false;
    const Answer answer = readAnswer(exchangeEnding(
        quint16(relay.address().port()),
        "GET " + relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1", &reset));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.whole, size <= StreamRelay::playlistLimit);
    QCOMPARE(reset, !answer.whole);
    QVERIFY(answer.body.size() <= StreamRelay::playlistLimit);
    QVERIFY(answer.body.startsWith(playlistOf({"seg-0.ts"})));
    QVERIFY(playlist.startsWith(answer.body));
}

// A playlist comes chunked to a player of HTTP/1.1, as it arrives; whole,
// with its length, to one of HTTP/1.0. HEAD answers the head GET answers.
void TestStreamRelayAnswers::playlistFramedForThePlayer_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("GET, HTTP/1.1") << QByteArray("GET") << QByteArray("HTTP/1.1");
    QTest::newRow("HEAD, HTTP/1.1") << QByteArray("HEAD") << QByteArray("HTTP/1.1");
    QTest::newRow("GET, HTTP/1.0") << QByteArray("GET") << QByteArray("HTTP/1.0");
    QTest::newRow("HEAD, HTTP/1.0") << QByteArray("HEAD") << QByteArray("HTTP/1.0");
}

void TestStreamRelayAnswers::playlistFramedForThePlayer()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, version);
    m_server.routePath(u"/cdn/cam.m3u8"_s, Action::bytes(playlistOf({"http://cam.example/hls/seg-0.ts", "seg-1.ts"}),
                                                         "application/vnd.apple.mpegurl"));
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cdn/cam.m3u8"_s));
    relay.open();
    const quint16 port = quint16(relay.address().port());
    const QByteArray target = relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const bool head = method == "HEAD";
    const bool chunked = version == "HTTP/1.1";
    const Answer got = readAnswer(exchange(port, method + ' ' + target + ' ' + version), head);
    QCOMPARE(got.status, 200);
    QVERIFY(got.whole);
    QCOMPARE(got.chunked, chunked);
    QCOMPARE(got.headers.contains("content-length"), !chunked && !head);
    if (head) {
        QVERIFY(got.body.isEmpty());
    } else {
        QCOMPARE(playlistAddresses(got.body).size(), 2);
        if (!chunked)
            QCOMPARE(got.headers.value("content-length").toLongLong(), got.body.size());
    }
}

// To a player of HTTP/1.0 a playlist goes whole, so the relay holds all of
// it rewritten first, which may be many times what came: an address from
// the origin's root ("/a") becomes a whole relay address. What it holds is
// bounded by its limit (set small here): a playlist whose rewrite comes to
// the limit goes whole, with its length; one past it is answered 502,
// however little of it came. A player of HTTP/1.1 gets the same playlist as
// it arrives, chunked, nothing of it held.
void TestStreamRelayAnswers::playlistHeldWholeUpToTheLimit_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<qsizetype>("past"); // the rewrite's size past the limit
    QTest::addColumn<int>("status");
    QTest::newRow("HTTP/1.0, at the limit") << QByteArray("HTTP/1.0") << qsizetype(0) << 200;
    QTest::newRow("HTTP/1.0, past the limit") << QByteArray("HTTP/1.0") << qsizetype(1) << 502;
    QTest::newRow("HTTP/1.1, past the limit") << QByteArray("HTTP/1.1") << qsizetype(1) << 200;
}

void TestStreamRelayAnswers::playlistHeldWholeUpToTheLimit()
{
    QFETCH(QByteArray, version);
    QFETCH(qsizetype, past);
    QFETCH(int, status);
    StreamRelay::setHeldPlaylistLimit(256 * 1024);
    const auto restore = qScopeGuard([] { StreamRelay::setHeldPlaylistLimit(0); });
    const qsizetype rewritten = StreamRelay::heldPlaylistLimit() + past;
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/grow/cam.m3u8"_s));
    relay.open();
    const QUrl address = relay.address();
    const QByteArray base =
        "http://127.0.0.1:" + QByteArray::number(address.port()) + '/' + address.path().section(u'/', 1, 1).toLatin1();
    // Lines "/a", then a comment (passed as it is) to the size wanted.
    const QByteArray relayLine = StreamRelay::relayed(QUrl(m_server.baseUrl() + u"/a"_s), base) + '\n';
    QByteArray playlist = "#EXTM3U\n";
    QByteArray expected = playlist;
    const qsizetype lines = (rewritten - expected.size() - 2) / relayLine.size();
    playlist += QByteArray("/a\n").repeated(lines);
    expected += relayLine.repeated(lines);
    const QByteArray comment = '#' + QByteArray(rewritten - expected.size() - 2, 'c') + '\n';
    playlist += comment;
    expected += comment;
    QCOMPARE(expected.size(), rewritten);
    QVERIFY(playlist.size() < rewritten / 10);
    m_server.routePath(u"/grow/cam.m3u8"_s, Action::bytes(playlist, "application/vnd.apple.mpegurl"));
    bool reset = false;
    const Answer answer = readAnswer(
        exchangeEnding(quint16(address.port()),
                       "GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' + version, &reset));
    QCOMPARE(answer.status, status);
    QVERIFY(!reset);
    if (status != 200) {
        QVERIFY(answer.body.isEmpty());
        return;
    }
    QVERIFY(answer.whole);
    QCOMPARE(answer.chunked, version == "HTTP/1.1");
    QCOMPARE(answer.body.size(), expected.size());
    QVERIFY(answer.body == expected);
}

QTEST_MAIN(TestStreamRelayAnswers)
#include "tst_streamrelayanswers.moc"
