// The scripted test server that the other tests rely on: routing by verb,
// packed replies, recording of forms and multipart bodies, and a clean stop
// while a request is still waiting for its answer.
#include "support/Fixtures.h"
#include "support/TestServer.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one reply. The defaults (status 0, empty body, NoError) remain when the reply did not
// finish in time.
struct Fetched
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// Spins the event loop for up to 5 s until the reply finishes. On timeout it returns the defaults
// and leaves the reply undeleted.
Fetched finish(QNetworkReply *reply)
{
    Fetched f;
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 5000))
        return f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is read before deleteLater, and the reply stays valid until control returns to the
    // event loop.
    f.body = reply->readAll();
    f.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    f.error = reply->error();
    reply->deleteLater();
    return f;
}

} // namespace

class TestServerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routesByVerb_data();
    void routesByVerb();
    void laterRouteReplacesAndSequencesAdvance();
    void packedReplies_data();
    void packedReplies();
    void recordsFormAndMultipart();
    void silenceDoesNotHoldDestruction();

private:
    // A blocking GET through the shared manager, returning the collected reply.
    Fetched get(const QString &url) { return finish(m_nam.get(QNetworkRequest(QUrl(url)))); }

    // Shared by every test and declared as a member, so it outlives each TestServer made inside a
    // test.
    QNetworkAccessManager m_nam;
};

void TestServerTest::routesByVerb_data()
{
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The key "Module.action?verb" matches when the first query item is the verb, whether
    // parameters follow, the verb has an empty value, or it stands alone.
    QTest::newRow("verb then parameters")
        << u"/velmora/mobile/Common.action?getChatToken&tokenId=abc"_s << 200 << QByteArray("chat");
    QTest::newRow("verb with empty value")
        << u"/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId="_s << 200 << QByteArray("login");
    QTest::newRow("verb alone") << u"/x/Common.action?getChatToken"_s << 200 << QByteArray("chat");
    // The verb is compared whole: getChatTokenV2 does not match a route for getChatToken.
    QTest::newRow("longer verb is another action")
        << u"/velmora/mobile/Common.action?getChatTokenV2&tokenId=abc"_s << 404 << QByteArray("no route");
    // The module file name must match as well as the verb.
    QTest::newRow("other module") << u"/velmora/mobile/TeacherInfo.action?getChatToken"_s << 404
                                  << QByteArray("no route");
    QTest::newRow("exact path") << u"/files/a.txt"_s << 200 << QByteArray("file");
    // routePath matches the exact path only, not a prefix.
    QTest::newRow("path prefix only") << u"/files/a.txt.bak"_s << 404 << QByteArray("no route");
}

void TestServerTest::routesByVerb()
{
    QFETCH(QString, pathAndQuery);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    TestServer server;
    server.route(u"Common.action?getChatToken"_s, TestServer::Action::bytes("chat", "text/plain"));
    server.route(u"TeacherLogin.action?iosLogin"_s, TestServer::Action::bytes("login", "text/plain"));
    server.routePath(u"/files/a.txt"_s, TestServer::Action::bytes("file", "text/plain"));

    const Fetched f = get(server.baseUrl() + pathAndQuery);
    QCOMPARE(f.status, status);
    QCOMPARE(f.body, body);
    // Each row sends one request, and a 404 reply is still recorded.
    QCOMPARE(server.requests().size(), 1); // unrouted requests are recorded too
}

void TestServerTest::laterRouteReplacesAndSequencesAdvance()
{
    TestServer server;
    // The query holds an escaped plus, an escaped ampersand, a bare plus and UTF-8 escapes, to
    // check decoding below.
    const QString url =
        server.baseUrl() + u"/velmora/mobile/Common.action?changePwd&tokenId=t&oldPwd=a%2Bb%26c+d%E6%9D%8E"_s;
    server.route(u"Common.action?changePwd"_s, TestServer::Action::status(500));
    // A sequence registered later for the same key replaces the earlier route, so the 500 is never
    // served.
    server.routeSequence(u"Common.action?changePwd"_s,
                         {TestServer::Action::bytes("first"), TestServer::Action::status(503, "second")});

    // The sequence gives "first", then 503, and after that it keeps repeating its last action.
    QCOMPARE(get(url).body, QByteArray("first"));
    QCOMPARE(get(url).status, 503);
    QCOMPARE(get(url).status, 503); // the last action stays

    QCOMPARE(server.count(u"Common.action?changePwd"_s), 3);
    // Counting by the full key or by the verb alone finds the same three requests.
    QCOMPARE(server.count(u"changePwd"_s), 3);
    QCOMPARE(server.count(u"Common.action?getChatToken"_s), 0);
    const auto rec = server.last(u"Common.action?changePwd"_s);
    QVERIFY(rec.has_value());
    QCOMPARE(rec->method, QByteArray("GET"));
    QCOMPARE(rec->path, u"/velmora/mobile/Common.action"_s);
    QCOMPARE(rec->verb, u"changePwd"_s);
    // rawQuery keeps the query exactly as sent, undecoded.
    QCOMPARE(rec->rawQuery, u"changePwd&tokenId=t&oldPwd=a%2Bb%26c+d%E6%9D%8E"_s);
    // Escaped "+" and "&" arrive whole; a bare "+" is a blank, as on the real server.
    QCOMPARE(rec->queryValue(u"oldPwd"_s), u"a+b&c d李"_s);

    server.clearRequests();
    QCOMPARE(server.requests().size(), 0);
}

void TestServerTest::packedReplies_data()
{
    QTest::addColumn<bool>("gzipWrapper");
    QTest::newRow("gzip") << true;
    QTest::newRow("zlib") << false;
}

void TestServerTest::packedReplies()
{
    QFETCH(bool, gzipWrapper);
    const QJsonObject object{{u"errorCode"_s, u"0"_s}, {u"schoolName"_s, u"向阳花幼儿园"_s}};

    TestServer server;
    server.route(u"TeacherInfo.action?getTeacherInfoV2"_s,
                 gzipWrapper ? TestServer::Action::gzipJson(object) : TestServer::Action::zlibJson(object));
    const Fetched f = get(server.baseUrl() + u"/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=t"_s);

    // Packed replies go out as an octet stream, not with the JSON content type.
    QCOMPARE(f.contentType, QByteArray("application/octet-stream"));
    // Only the gzip wrapper starts with the bytes 1f 8b, so this tells the two wrappers apart.
    QCOMPARE(f.body.startsWith("\x1f\x8b"), gzipWrapper); // body is sent packed, as scripted
    // Fixtures::inflate unpacks either wrapper back to the original object.
    QCOMPARE(QJsonDocument::fromJson(Fixtures::inflate(f.body)).object(), object);
}

void TestServerTest::recordsFormAndMultipart()
{
    TestServer server;
    QSignalSpy received(&server, &TestServer::requestReceived);
    server.route(u"TeacherLogin.action?iosLogin"_s, TestServer::Action::json(QJsonObject{{u"resultCode"_s, 1}}));
    // The json action takes ready-made bytes as well as a QJsonObject.
    server.route(u"Common.action?submitPortraitFile"_s, TestServer::Action::json(QByteArray("{\"errorCode\":\"0\"}")));

    QNetworkRequest form(QUrl(server.baseUrl() + u"/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId="_s));
    form.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // The form body holds an escaped plus and a bare plus, which is decoded as a space.
    const Fetched login = finish(m_nam.post(form, QByteArray("account=t%2B1&pwd=%E5%AF%86+1")));
    QCOMPARE(login.contentType, TestServer::Action::jsonContentType());

    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QByteArray("form-data; name=\"uploadFile\"; filename=\"img.jpg\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/jpeg"));
    // The explicit length of 16 keeps the embedded NUL bytes, which the plain const char*
    // constructor would stop at.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0binary", 16);
    part.setBody(png);
    multi->append(part);
    QNetworkReply *upload = m_nam.post(
        QNetworkRequest(
            QUrl(server.baseUrl() + u"/velmora/mobile/Common.action?submitPortraitFile&tokenId=t&useUploadFile=1"_s)),
        multi);
    multi->setParent(upload);
    QCOMPARE(finish(upload).status, 200);

    // After the server has seen both requests, QTRY_COMPARE spins the event loop until both
    // signals have been counted.
    QVERIFY(server.waitForRequests(2, 5000));
    QTRY_COMPARE(received.size(), 2);
    // The second emission's second argument carries the verb.
    QCOMPARE(received.at(1).at(1).toString(), u"submitPortraitFile"_s);

    const auto signIn = server.last(u"TeacherLogin.action?iosLogin"_s);
    QVERIFY(signIn);
    QCOMPARE(signIn->method, QByteArray("POST"));
    QCOMPARE(signIn->form.value(u"account"_s), u"t+1"_s);
    // Percent escapes are decoded and a bare "+" becomes a space.
    QCOMPARE(signIn->form.value(u"pwd"_s), u"密 1"_s);
    QCOMPARE(signIn->body, QByteArray("account=t%2B1&pwd=%E5%AF%86+1"));
    // Header names are looked up in lower case.
    QCOMPARE(signIn->headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));

    const auto portrait = server.last(u"submitPortraitFile"_s);
    QVERIFY(portrait);
    QVERIFY(portrait->headers.value("content-type").startsWith("multipart/form-data"));
    QCOMPARE(portrait->parts.size(), 1);
    QCOMPARE(portrait->parts[0].name, u"uploadFile"_s);
    QCOMPARE(portrait->parts[0].fileName, u"img.jpg"_s);
    QCOMPARE(portrait->parts[0].contentType, u"image/jpeg"_s);
    // Binary data, including its NUL bytes, arrives unchanged in the recorded part.
    QCOMPARE(portrait->parts[0].data, png);
}

void TestServerTest::silenceDoesNotHoldDestruction()
{
    auto server = std::make_unique<TestServer>();
    // One route never answers, and the other answers only after 60 s.
    server->route(u"Common.action?getCameraList"_s, TestServer::Action::silence());
    server->route(u"Common.action?getChatToken"_s,
                  TestServer::Action::delayed(60000, TestServer::Action::bytes("late")));
    QNetworkReply *silent =
        m_nam.get(QNetworkRequest(QUrl(server->baseUrl() + u"/velmora/mobile/Common.action?getCameraList"_s)));
    QNetworkReply *slow =
        m_nam.get(QNetworkRequest(QUrl(server->baseUrl() + u"/velmora/mobile/Common.action?getChatToken"_s)));
    // Both requests are received and still pending before the server is destroyed.
    QVERIFY(server->waitForRequests(2, 5000));

    QElapsedTimer timer;
    timer.start();
    server.reset();
    // Destruction must not wait for either pending answer. The 3000 ms bound is far below the 60 s
    // delay.
    QVERIFY2(timer.elapsed() < 3000, QByteArray::number(timer.elapsed()).constData());
    // Neither request ever got its scripted answer.
    QVERIFY(finish(silent).body.isEmpty());
    QVERIFY(finish(slow).body.isEmpty());
}

QTEST_GUILESS_MAIN(TestServerTest)
#include "tst_testserver.moc"
