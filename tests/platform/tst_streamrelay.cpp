// The loopback relay a web stream's player goes through, as the player sees
// it: the origins' answers as they gave them (redirects to any origin,
// bodies whole or broken off, compressed, playlists of any size up to the
// limit), every address a playlist or a redirect names made the relay's,
// credentials for the stream's own origin only, connections that ask
// nothing closed; and once cut off, every transfer ended and every request
// refused.
#include "platform/Dispatch.h"
#include "platform/StreamRelay.h"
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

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

// A raw request head sent to the relay; what comes back before it closes.
QByteArray exchange(quint16 port, const QByteArray &requestLine)
{
    QTcpSocket socket;
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\nUser-Agent: player\r\n\r\n");
    if (!closed.wait(10000))
        return {};
    return answer + socket.readAll();
}

// The same over a socket of the system's, read on a thread of its own (the
// test's origins may answer on this one): what came back, and whether the
// connection ended reset rather than closed.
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

// An answer as the player reads it off the wire.
struct Answer
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;                      // unframed
    bool chunked = false;
    bool whole = false; // framed to its end: the whole length, or the last chunk
};

Answer readAnswer(const QByteArray &raw, bool headOnly = false)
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

// The addresses a playlist names (its lines and URI attributes).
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

QByteArray playlistOf(const QList<QByteArray> &addresses, const QByteArray &lead = {})
{
    QByteArray text = lead + "#EXTM3U\n#EXT-X-TARGETDURATION:2\n";
    for (const QByteArray &address : addresses)
        text += "#EXTINF:2.0,\n" + address + '\n';
    return text;
}

// An origin that answers each request with the bytes it is given, then
// closes: an answer whole, or broken off exactly where the test wants. With
// a rest, it sends the first bytes and holds the rest until release().
class RawOrigin : public QObject
{
public:
    RawOrigin()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(port()); }
    void answerWith(const QByteArray &raw, const QByteArray &rest = {})
    {
        m_answer = raw;
        m_rest = rest;
    }
    void release()
    {
        for (QTcpSocket *socket : std::as_const(m_held)) {
            if (!socket)
                continue;
            socket->write(m_rest);
            socket->disconnectFromHost();
        }
        m_held.clear();
    }
    // The request heads it was sent, in order; its connections, and those
    // of them closed.
    QList<QByteArray> heads;
    int accepted = 0;
    int closed = 0;

private:
    void serve(QTcpSocket *socket)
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
    QTcpServer m_server;
    QByteArray m_answer;
    QByteArray m_rest;
    QList<QPointer<QTcpSocket>> m_held;
};

QByteArray chunks(const QByteArray &body, bool last)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 4096)
        out += QByteArray::number(qMin<qsizetype>(4096, body.size() - at), 16) + "\r\n" + body.mid(at, 4096) + "\r\n";
    return last ? out + "0\r\n\r\n" : out;
}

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

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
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
    void answersAsTheOriginSent_data();
    void answersAsTheOriginSent();
    void playlistPassesAsItArrives_data();
    void playlistPassesAsItArrives();
    void playlistAboveTheLimitBreaksOff_data();
    void playlistAboveTheLimitBreaksOff();
    void credentialsGoToTheStreamsOriginOnly_data();
    void credentialsGoToTheStreamsOriginOnly();
    void cookiesStayWithTheServerThatSetThem();
    void hostAsThePlayerNamesIt_data();
    void hostAsThePlayerNamesIt();
    void playlistFramedForThePlayer_data();
    void playlistFramedForThePlayer();
    void connectionsThatAskNothingAreClosed();
    void connectionsAreBounded();
    void servesWhileItsOwnerWaits();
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

void TestStreamRelay::rewritesTheOriginsAddresses()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, rewritten);
    const QUrl playlist(u"http://cam.example:8080/hls/live.m3u8"_s);
    const QByteArray base = "http://127.0.0.1:9/k";
    // Line by line, with either line end.
    const QByteArray lf = "#EXTM3U\n" + line + "\n#EXT-X-ENDLIST\n";
    QCOMPARE(StreamRelay::rewritePlaylist(lf, playlist, base), "#EXTM3U\n" + rewritten + "\n#EXT-X-ENDLIST\n");
    const QByteArray crlf = "#EXTM3U\r\n" + line + "\r\n";
    QCOMPARE(StreamRelay::rewritePlaylist(crlf, playlist, base), "#EXTM3U\r\n" + rewritten + "\r\n");
}

void TestStreamRelay::relaysToItsOriginOnly()
{
    m_server.routePath(u"/cam/clip.mp4"_s, Action::bytes(m_clip, "video/mp4"));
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

// How the origin framed its answer is how the player gets it: a body that
// broke off at the origin is broken off for the player too (short of its
// length, or without the last chunk), a compressed one passes compressed.
// A playlist broken off is a failure, not a shorter playlist: what came of it
// passes, without the last chunk, and its connection is reset (a player may
// take a chunked answer closed early for a whole one). Anything else ends as
// the origin's did.
void TestStreamRelay::answersAsTheOriginSent_data()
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

void TestStreamRelay::answersAsTheOriginSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, whole);
    RawOrigin origin;
    origin.answerWith(sent);
    StreamRelay relay(QUrl(origin.baseUrl() + u"/cam/stream"_s));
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
void TestStreamRelay::playlistPassesAsItArrives_data()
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

void TestStreamRelay::playlistPassesAsItArrives()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, rest);
    RawOrigin origin;
    origin.answerWith(head + first, rest);
    StreamRelay relay(QUrl(origin.baseUrl() + u"/cam/live.m3u8"_s));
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
    QVERIFY(closed.wait(10000));
    const Answer answer = readAnswer(got + player.readAll());
    QVERIFY(answer.whole);
    QCOMPARE(answer.body, seen + "seg-2.ts\n#EXT-X-ENDLIST\n");
}

// Past the limit, as sent or decoded, the playlist ends broken off: what
// came of it passes, the last chunk does not, the connection is reset. Up
// to it, it passes whole.
void TestStreamRelay::playlistAboveTheLimitBreaksOff_data()
{
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("as sent") << false << StreamRelay::playlistLimit + 1;
    QTest::newRow("decoded") << true << StreamRelay::playlistLimit + 1;
    QTest::newRow("at the limit") << false << StreamRelay::playlistLimit;
}

void TestStreamRelay::playlistAboveTheLimitBreaksOff()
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
// another server and on a path, and one the player itself sends.
void TestStreamRelay::cookiesStayWithTheServerThatSetThem()
{
    const QByteArray other = "http://localhost:" + QByteArray::number(m_other.port());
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
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/ck/master.m3u8"_s));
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
    QVERIFY(moved->url().path().contains(u"/localhost:"_s));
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

// A playlist comes chunked to a player of HTTP/1.1, as it arrives; whole,
// with its length, to one of HTTP/1.0. HEAD answers the head GET answers.
void TestStreamRelay::playlistFramedForThePlayer_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("GET, HTTP/1.1") << QByteArray("GET") << QByteArray("HTTP/1.1");
    QTest::newRow("HEAD, HTTP/1.1") << QByteArray("HEAD") << QByteArray("HTTP/1.1");
    QTest::newRow("GET, HTTP/1.0") << QByteArray("GET") << QByteArray("HTTP/1.0");
    QTest::newRow("HEAD, HTTP/1.0") << QByteArray("HEAD") << QByteArray("HTTP/1.0");
}

void TestStreamRelay::playlistFramedForThePlayer()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, version);
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/cdn/cam.m3u8"_s));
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

// A connection that sends no request head in time is closed, as is one that
// sent only part of it.
void TestStreamRelay::connectionsThatAskNothingAreClosed()
{
    Dispatch::setDelayScale(0.01);
    const auto restore = qScopeGuard([] { Dispatch::setDelayScale(1.0); });
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/hls/cam.m3u8"_s));
    QTcpSocket silent;
    QTcpSocket partial;
    QSignalSpy silentClosed(&silent, &QTcpSocket::disconnected);
    QSignalSpy partialClosed(&partial, &QTcpSocket::disconnected);
    silent.connectToHost(QHostAddress::LocalHost, quint16(relay.address().port()));
    partial.connectToHost(QHostAddress::LocalHost, quint16(relay.address().port()));
    QVERIFY(partial.waitForConnected(5000));
    partial.write("GET " + relay.address().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n");
    QVERIFY(silentClosed.wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(partialClosed.size(), 1, 10000);
    QCOMPARE(silent.bytesAvailable(), 0);
}

// Past the bound, connections that asked nothing go, oldest first; the
// player's request is still answered.
void TestStreamRelay::connectionsAreBounded()
{
    StreamRelay relay(QUrl(m_server.baseUrl() + u"/hls/cam.m3u8"_s));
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
        const QUrl address = relay.address();
        player.connectToHost(QHostAddress::LocalHost, quint16(address.port()));
        player.write("GET " + address.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return busy.tryAcquire(); }, 10000));
        asked = origin.heads.size();

        relay.cut();
        QVERIFY(!wentOn);
        QVERIFY(closed.wait(5000));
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
