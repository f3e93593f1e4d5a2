// The request layer against the loopback test server: how values are
// escaped, the kinds of call, the request settings and the reply decodings.
#include "support/Fixtures.h"
#include "support/ProcessMemory.h"
#include "support/TestServer.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/Reply.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"
#include "platform/Lifetime.h"
#include "platform/ReplyTunnel.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <limits>

#include <sys/socket.h>

using Action = TestServer::Action;
Q_DECLARE_METATYPE(TestServer::Action)

namespace {
constexpr int kCeiling = 2 * 1024 * 1024; // of the replies the ceiling rows send
} // namespace

class TestRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void escapesFreeTextOneValueAtATime();
    void escapeTable_data();
    void escapeTable();
    void tokenAndIdsFollowTheCallKind_data();
    void tokenAndIdsFollowTheCallKind();
    void formPostMultipartAndRawUpload();
    void downloadStreamsIntoFile();
    void downloadFailureLeavesNoFile_data();
    void downloadFailureLeavesNoFile();
    void shortSettingTimesOut();
    void httpErrorRunsFailureEvenWithJsonBody();
    void clientJsonRejectsNonJson();
    void replyContentTypes_data();
    void replyContentTypes();
    void decodings_data();
    void decodings();
    void errorCodeSuccessTests_data();
    void errorCodeSuccessTests();
    void uncachedSettingIgnoresTheCache();
    void secretsStayOffTheDisk();
    void queueRunsAtMostItsLimit();
    void ownerStaysAliveUntilReply();
    void replyUpToTheCeilingArrivesWhole_data();
    void replyUpToTheCeilingArrivesWhole();
    void hostileReplyEndsTheCall_data();
    void hostileReplyEndsTheCall();
    void uploadGivenUpLeavesNoConnection();
    void redirectStaysOnTheServer_data();
    void redirectStaysOnTheServer();

private:
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_home;
};

void TestRequest::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<TestServer>();
    AppSettings &s = AppSettings::instance();
    s.server = m_server->baseUrl();
    s.home = m_home.path();
    s.shortTimeoutMs = 300;
    HttpClient::manager();
    HttpClient::resetCache();
    Helper::shared().tokenId = QStringLiteral("tok-1");
}

void TestRequest::escapesFreeTextOneValueAtATime()
{
    m_server->route(QStringLiteral("Common.action?getSearchResults"),
                    Action::json(QByteArrayLiteral(R"({"errorCode":"0"})")));
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getSearchResults"))
                         .text(QStringLiteral("keyword"), QStringLiteral("a&b#中 文"))
                         .raw(QStringLiteral("classId"), QStringLiteral("5"))
                         .url();
    bool done = false;
    RequestOperation::get(url)->onSuccess([&](RequestOperation *, const QByteArray &) { done = true; })->start();
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    const auto req = m_server->last(QStringLiteral("Common.action?getSearchResults"));
    QVERIFY(req);
    QCOMPARE(req->rawQuery,
             QStringLiteral("getSearchResults&tokenId=tok-1&keyword=a%26b%23%E4%B8%AD%20%E6%96%87&classId=5"));
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("getSearchResults"), QString()},
                                                     {QStringLiteral("tokenId"), QStringLiteral("tok-1")},
                                                     {QStringLiteral("keyword"), QStringLiteral("a&b#中 文")},
                                                     {QStringLiteral("classId"), QStringLiteral("5")}};
    QCOMPARE(req->query, expected);
}

void TestRequest::escapeTable_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("unreserved kept") << QStringLiteral("Az09-._~") << QStringLiteral("Az09-._~");
    QTest::newRow("delimiters") << QStringLiteral("=+?/&#") << QStringLiteral("%3D%2B%3F%2F%26%23");
    QTest::newRow("blank and percent") << QStringLiteral("1 %") << QStringLiteral("1%20%25");
    QTest::newRow("chinese as utf-8") << QStringLiteral("中") << QStringLiteral("%E4%B8%AD");
    QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << QStringLiteral("%F0%9F%98%80");
}

void TestRequest::escapeTable()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(ApiUrl::escape(value), escaped);
}

// A token that looks different escaped: the calls whose values are escaped
// send it (and their ids) escaped, the others as they are.
void TestRequest::tokenAndIdsFollowTheCallKind_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("tail");
    const QString escaped = QStringLiteral("&tokenId=ab%2Bc%2Fd%3D&classId=2%26x");
    const QString asIs = QStringLiteral("&tokenId=ab+c/d=&classId=2&x");
    QTest::newRow("chat partners") << QStringLiteral("TeacherInfo") << QStringLiteral("getUsersStudentList") << escaped;
    QTest::newRow("phone lookup") << QStringLiteral("TeacherInfo") << QStringLiteral("getCellPhone") << escaped;
    QTest::newRow("cameras") << QStringLiteral("Common") << QStringLiteral("getCameraList") << escaped;
    QTest::newRow("password") << QStringLiteral("Common") << QStringLiteral("changePwd") << escaped;
    QTest::newRow("bind phone") << QStringLiteral("Common") << QStringLiteral("bindCellPhoneCheckCode") << escaped;
    QTest::newRow("unbind code") << QStringLiteral("Common") << QStringLiteral("sendUnbindCellPhoneCheckCode")
                                 << escaped;
    QTest::newRow("chat token") << QStringLiteral("Common") << QStringLiteral("getChatToken") << escaped;
    QTest::newRow("library") << QStringLiteral("Common") << QStringLiteral("getSearchResults") << escaped;
    // Class circle and class administration: free text only is escaped.
    QTest::newRow("attendance") << QStringLiteral("TeacherCommon") << QStringLiteral("setBatchStatus") << asIs;
    QTest::newRow("class circle") << QStringLiteral("Common") << QStringLiteral("refreshClassSnsMessage") << asIs;
    QTest::newRow("teacher information") << QStringLiteral("TeacherInfo") << QStringLiteral("getTeacherInfoV2") << asIs;
    QTest::newRow("hand-in list") << QStringLiteral("TeacherAssignment") << QStringLiteral("getStuAsmList") << asIs;
    QTest::newRow("question package") << QStringLiteral("TeacherAssignment") << QStringLiteral("downloadQuestionZip")
                                      << asIs;
    QTest::newRow("edit child") << QStringLiteral("TeacherCommon") << QStringLiteral("editClsUser") << asIs;
}

void TestRequest::tokenAndIdsFollowTheCallKind()
{
    QFETCH(QString, module);
    QFETCH(QString, verb);
    QFETCH(QString, tail);
    const QString token = Helper::shared().tokenId;
    Helper::shared().tokenId = QStringLiteral("ab+c/d=");
    const QString url = ApiUrl::action(module, verb).raw(QStringLiteral("classId"), QStringLiteral("2&x")).toString();
    Helper::shared().tokenId = token;
    QCOMPARE(url,
             ApiUrl::base() + QStringLiteral("/velmora/mobile/") + module + QStringLiteral(".action?") + verb + tail);
    // The same with the token given by the caller.
    QCOMPARE(ApiUrl::action(module, verb, QStringLiteral("ab+c/d=")).toString(),
             url.left(url.indexOf(QStringLiteral("&classId="))));
}

void TestRequest::formPostMultipartAndRawUpload()
{
    const QByteArray ok = QByteArrayLiteral(R"({"errorCode":"0"})");
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(ok));
    m_server->route(QStringLiteral("Common.action?submitPortraitFile"), Action::json(ok));
    m_server->route(QStringLiteral("TeacherAssignment.action?submitAnswerZip"), Action::json(ok));

    int successes = 0;
    auto count = [&](RequestOperation *, const QByteArray &) { ++successes; };
    RequestOperation::postForm(
        ApiUrl::action(QStringLiteral("TeacherLogin"), QStringLiteral("iosLogin"), {}).url(),
        {{QStringLiteral("account"), QStringLiteral("t01")}, {QStringLiteral("pwd"), QStringLiteral("p&w =中")}})
        ->onSuccess(count)
        ->start();
    const QByteArray jpeg = QByteArrayLiteral("\xFF\xD8\xFF\xE0 not really a picture");
    RequestOperation::uploadFile(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("submitPortraitFile"))
                                     .literal(QStringLiteral("&useUploadFile=1"))
                                     .url(),
                                 jpeg, QStringLiteral("img.jpg"), QStringLiteral("image/jpeg"))
        ->onSuccess(count)
        ->start();
    const QString zipPath = m_home.filePath(QStringLiteral("marked.zip"));
    QVERIFY(Fixtures::writeZip(zipPath, {Fixtures::ZipEntry::file(QStringLiteral("a.json"), QByteArrayLiteral("{}"))}));
    QFile zipFile(zipPath);
    QVERIFY(zipFile.open(QIODevice::ReadOnly));
    const QByteArray zip = zipFile.readAll();
    RequestOperation::postRaw(ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("submitAnswerZip"))
                                  .literal(QStringLiteral("&useUploadFile=0"))
                                  .url(),
                              zip, QStringLiteral("application/x-zip-compressed"))
        ->onSuccess(count)
        ->start();
    QTRY_COMPARE_WITH_TIMEOUT(successes, 3, 5000);

    const auto login = m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"));
    QCOMPARE(login->method, QByteArray("POST"));
    QVERIFY(login->headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    QCOMPARE(login->form.value(QStringLiteral("account")), QStringLiteral("t01"));
    QCOMPARE(login->form.value(QStringLiteral("pwd")), QStringLiteral("p&w =中"));
    QCOMPARE(login->rawQuery, QStringLiteral("iosLogin&tokenId="));

    const auto portrait = m_server->last(QStringLiteral("Common.action?submitPortraitFile"));
    QVERIFY(portrait->headers.value("content-type").startsWith("multipart/form-data"));
    QCOMPARE(portrait->parts.size(), 1);
    QCOMPARE(portrait->parts[0].name, QStringLiteral("uploadFile"));
    QCOMPARE(portrait->parts[0].fileName, QStringLiteral("img.jpg"));
    QCOMPARE(portrait->parts[0].contentType, QStringLiteral("image/jpeg"));
    QCOMPARE(portrait->parts[0].data, jpeg);
    QVERIFY(portrait->rawQuery.endsWith(QStringLiteral("&useUploadFile=1")));

    const auto raw = m_server->last(QStringLiteral("TeacherAssignment.action?submitAnswerZip"));
    QCOMPARE(raw->method, QByteArray("POST"));
    QCOMPARE(raw->headers.value("content-type"), QByteArray("application/x-zip-compressed"));
    QCOMPARE(raw->body, zip);
    QVERIFY(raw->rawQuery.endsWith(QStringLiteral("&useUploadFile=0")));
}

void TestRequest::downloadStreamsIntoFile()
{
    QByteArray payload(3 * 1024 * 1024, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 31);
    m_server->route(QStringLiteral("TeacherAssignment.action?downloadQuestionZip"),
                    Action::bytes(payload, QByteArrayLiteral("application/zip")));
    const QString target = m_home.filePath(QStringLiteral("dl/88.zip"));
    qint64 lastTotal = -1, expected = 0, sumOfChunks = 0;
    bool done = false;
    RequestOperation::download(
        ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("downloadQuestionZip"))
            .raw(QStringLiteral("asmId"), QStringLiteral("88"))
            .url(),
        target)
        ->onDownloadProgress([&](qint64 chunk, qint64 total, qint64 exp) {
            QVERIFY(total >= lastTotal);
            lastTotal = total;
            expected = exp;
            sumOfChunks += chunk;
        })
        ->onSuccess([&](RequestOperation *op, const QByteArray &) {
            QCOMPARE(op->progress, 1.0);
            done = true;
        })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QCOMPARE(lastTotal, qint64(payload.size()));
    QCOMPARE(expected, qint64(payload.size()));
    QCOMPARE(sumOfChunks, qint64(payload.size()));
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), payload);
    QVERIFY(!QFile::exists(target + QStringLiteral(".part")));
}

void TestRequest::downloadFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // empty: not checked
    QTest::newRow("http 404") << QStringLiteral("404") << QString();
    QTest::newRow("file cannot be written whole") << QStringLiteral("full") << QStringLiteral("无法写入文件");
    // A download never eats into the free space the device keeps.
    QTest::newRow("past the free space") << QStringLiteral("no room") << QStringLiteral("存储空间不足");
}

void TestRequest::downloadFailureLeavesNoFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const bool diskFull = kind == QLatin1String("full");
    m_server->route(QStringLiteral("TeacherAssignment.action?downloadAnswerZip"),
                    kind == QLatin1String("404") ? Action::status(404, "gone")
                                                 : Action::bytes(QByteArray(256 * 1024, 'z'), "application/zip"));
    const QString target =
        m_home.filePath(QStringLiteral("dl/%1.zip").arg(QString::fromLatin1(QTest::currentDataTag())));
    const QString part = target + QStringLiteral(".part");
    if (diskFull) {
        // The partial file lands on a device that is always full.
        if (!QFileInfo(QStringLiteral("/dev/full")).exists())
            QSKIP("no /dev/full here");
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), part));
    }
    const qint64 margin = AppSettings::instance().freeSpaceMarginBytes;
    const auto restoreMargin = qScopeGuard([&] { AppSettings::instance().freeSpaceMarginBytes = margin; });
    if (kind == QLatin1String("no room"))
        AppSettings::instance().freeSpaceMarginBytes = std::numeric_limits<qint64>::max() / 2;
    // The short timeout of the other tests could beat the write error on a
    // loaded machine.
    AppSettings &settings = AppSettings::instance();
    const int shortTimeout = settings.shortTimeoutMs;
    settings.shortTimeoutMs = 10000;
    const auto restore = qScopeGuard([&] { settings.shortTimeoutMs = shortTimeout; });
    std::optional<RequestError> error;
    bool succeeded = false;
    RequestOperation::download(
        ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("downloadAnswerZip")).url(), target,
        RequestSetting::ShortUncached)
        ->onSuccess([&](RequestOperation *, const QByteArray &) { succeeded = true; })
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value() || succeeded, 15000);
    QVERIFY(!succeeded);
    if (!text.isEmpty())
        QCOMPARE(error->localizedDescription, text);
    QVERIFY(!QFileInfo(target).exists() && !QFileInfo(target).isSymLink());
    QVERIFY(!QFileInfo(part).exists() && !QFileInfo(part).isSymLink());
}

void TestRequest::shortSettingTimesOut()
{
    m_server->route(QStringLiteral("TeacherAssignment.action?getStuAsmList"), Action::silence());
    QElapsedTimer clock;
    clock.start();
    std::optional<RequestError> error;
    RequestOperation::get(ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("getStuAsmList")).url(),
                          RequestSetting::Short)
        ->onSuccess([](RequestOperation *, const QByteArray &) { QFAIL("no reply was expected"); })
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 5000);
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(error->localizedDescription, QStringLiteral("请求超时。"));
    QVERIFY(!error->localizedDescription.contains(QStringLiteral("tok-1")));
}

void TestRequest::httpErrorRunsFailureEvenWithJsonBody()
{
    m_server->route(QStringLiteral("Common.action?getCameraList"),
                    Action::status(500, R"({"errorCode":"0","cameraList":[]})", "application/json"));
    std::optional<RequestError> error;
    bool succeeded = false;
    RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getCameraList")).url())
        ->onSuccess([&](RequestOperation *, const QByteArray &) { succeeded = true; })
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 5000);
    QVERIFY(!succeeded);
    QCOMPARE(error->httpStatus, 500);
    QVERIFY(!error->description.contains(QStringLiteral("tokenId")));
}

void TestRequest::clientJsonRejectsNonJson()
{
    m_server->route(QStringLiteral("TeacherCommon.action?editClsUser"), Action::json(QByteArrayLiteral("<html>oops")));
    std::optional<RequestError> error;
    RequestOperation::getJson(ApiUrl::action(QStringLiteral("TeacherCommon"), QStringLiteral("editClsUser")).url())
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value(), 5000);
}

void TestRequest::replyContentTypes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("success");
    const QByteArray json = R"({"errorCode":"0"})";
    QTest::newRow("form, application/json") << "form" << QByteArray("application/json") << json << true;
    QTest::newRow("form, text/html with charset") << "form" << QByteArray("text/html;charset=UTF-8") << json << true;
    QTest::newRow("form, text/plain") << "form" << QByteArray("text/plain") << json << false;
    QTest::newRow("form, not json") << "form" << QByteArray("text/json") << QByteArray("oops") << false;
    QTest::newRow("get facility, text/javascript") << "get" << QByteArray("text/javascript") << json << true;
    QTest::newRow("get facility, no type") << "get" << QByteArray() << json << false;
    QTest::newRow("multipart, application/zip")
        << "multipart" << QByteArray("application/zip") << QByteArray("PK") << true;
    QTest::newRow("multipart, text/json") << "multipart" << QByteArray("text/json") << json << true;
    QTest::newRow("multipart, text/plain") << "multipart" << QByteArray("text/plain") << json << false;
    QTest::newRow("multipart, no type") << "multipart" << QByteArray() << json << false;
}

// Replies the client judges itself: the form post and the GET facility need
// JSON of an accepted type; a multipart upload's reply needs an accepted type.
void TestRequest::replyContentTypes()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, success);
    const QString action = kind == QLatin1String("form")  ? QStringLiteral("TeacherAssignment.action?deleteAssignment")
                           : kind == QLatin1String("get") ? QStringLiteral("TeacherCommon.action?editClsUser")
                                                          : QStringLiteral("Common.action?sendClassSnsMessage");
    m_server->route(action, Action::bytes(body, contentType));
    const QStringList parts = action.split(QStringLiteral(".action?"));
    const ApiUrl url = ApiUrl::action(parts[0], parts[1]);
    RequestOperation *op = nullptr;
    if (kind == QLatin1String("form"))
        op = RequestOperation::postForm(url.url(), {{QStringLiteral("tokenId"), QStringLiteral("tok-1")},
                                                    {QStringLiteral("asmId"), QStringLiteral("88")}});
    else if (kind == QLatin1String("get"))
        op = RequestOperation::getJson(url.url());
    else
        op = RequestOperation::uploadFile(ApiUrl(url).literal(QStringLiteral("&useUploadFile=1")).url(), "PK",
                                          QStringLiteral("msg.zip"), QStringLiteral("application/zip"));
    std::optional<bool> outcome;
    QByteArray received;
    op->onSuccess([&](RequestOperation *, const QByteArray &b) {
          received = b;
          outcome = true;
      })
        ->onFailure([&](RequestOperation *, const RequestError &) { outcome = false; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 5000);
    QCOMPARE(*outcome, success);
    if (success)
        QCOMPARE(received, body);
}

void TestRequest::decodings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("decoding");
    QTest::addColumn<QString>("expectedName"); // empty: no object
    const QString text = QStringLiteral(R"({"errorCode":"0","name":"王老师"})");
    const QByteArray json = text.toUtf8();
    QStringEncoder gb18030("GB18030");
    QTest::newRow("text, utf-8 by default") << json << QByteArray() << "text"
                                            << "王老师";
    if (gb18030.isValid())
        QTest::newRow("text, declared charset")
            << QByteArray(gb18030.encode(text)) << QByteArray("text/html; charset=GB18030") << "text"
            << "王老师";
    if (gb18030.isValid()) {
        const QByteArray gbk = gb18030.encode(text);
        QTest::newRow("text, quoted charset") << gbk << QByteArray("text/html;charset=\"gbk\"") << "text"
                                              << "王老师";
        // A lead byte followed by a blank is no GB18030 text.
        QByteArray broken = gbk;
        broken.insert(broken.indexOf("name") + 8, "\x81\x20");
        QTest::newRow("text, not text in its charset") << broken << QByteArray("text/html; charset=GB18030") << "text"
                                                       << "";
    }
    QTest::newRow("text, invalid utf-8") << QByteArray("{\"name\":\"\xff\xfe\"}") << QByteArray("text/html") << "text"
                                         << "";
    QTest::newRow("text, not json") << QByteArray("<html/>") << QByteArray("text/html") << "text"
                                    << "";
    QTest::newRow("body") << json << QByteArray() << "body"
                          << "王老师";
    QTest::newRow("packed gzip") << Fixtures::gzip(json) << QByteArray() << "packed"
                                 << "王老师";
    QTest::newRow("packed zlib") << Fixtures::zlib(json) << QByteArray() << "packed"
                                 << "王老师";
    QTest::newRow("packed but plain") << json << QByteArray() << "packed"
                                      << "";
    QTest::newRow("packed but truncated") << Fixtures::gzip(json).left(12) << QByteArray() << "packed"
                                          << "";
}

void TestRequest::decodings()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, decoding);
    QFETCH(QString, expectedName);
    std::optional<QJsonValue> reply;
    if (decoding == QLatin1String("text"))
        reply = Reply::textJson(body, contentType);
    else if (decoding == QLatin1String("body"))
        reply = Reply::bodyJson(body);
    else
        reply = Reply::packedJson(body);
    if (expectedName.isEmpty()) {
        QVERIFY(!reply.has_value());
        QVERIFY(!Reply::isSuccess(reply));
    } else {
        QVERIFY(reply.has_value());
        QCOMPARE(Reply::object(reply).value(QStringLiteral("name")).toString(), expectedName);
    }
}

void TestRequest::errorCodeSuccessTests_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<bool>("text0");
    QTest::addColumn<QString>("codeText");
    QTest::newRow("text 0") << QByteArray(R"({"errorCode":"0"})") << true << true << "0";
    QTest::newRow("number 0") << QByteArray(R"({"errorCode":0})") << true << true << "0";
    QTest::newRow("missing") << QByteArray(R"({"x":1})") << true << false << "";
    QTest::newRow("a word") << QByteArray(R"({"errorCode":"abc"})") << true << false << "abc";
    QTest::newRow("10005") << QByteArray(R"({"errorCode":"10005"})") << false << false << "10005";
    QTest::newRow("10001 as number") << QByteArray(R"({"errorCode":10001})") << false << false << "10001";
    QTest::newRow("leading digits") << QByteArray(R"({"errorCode":"12x"})") << false << false << "12x";
    QTest::newRow("an array is no object") << QByteArray(R"([{"errorCode":"0"}])") << false << false << "";
}

void TestRequest::errorCodeSuccessTests()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, standard);
    QFETCH(bool, text0);
    QFETCH(QString, codeText);
    const auto reply = Reply::bodyJson(json);
    QVERIFY(reply.has_value());
    QCOMPARE(Reply::isSuccess(reply), standard);
    QCOMPARE(Reply::isSuccessText0(reply), text0);
    QCOMPARE(Reply::errorCode(*reply).text, codeText);
}

void TestRequest::uncachedSettingIgnoresTheCache()
{
    // A cacheable picture: the default setting may serve it from the disk
    // cache, the uncached one must always ask the server.
    const QString path = QStringLiteral("/pictures/p1.png");
    m_server->routePath(path, Action::bytes("png", "image/png").withHeader("Cache-Control", "max-age=3600"));
    const QUrl url(m_server->baseUrl() + path);
    auto run = [&](RequestSetting setting) {
        bool done = false;
        RequestOperation::get(url, setting)
            ->onSuccess([&](RequestOperation *, const QByteArray &) { done = true; })
            ->start();
        QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    };
    m_server->clearRequests();
    run(RequestSetting::Default);
    run(RequestSetting::Default);
    QCOMPARE(m_server->count(path), 1);
    run(RequestSetting::ShortUncached);
    run(RequestSetting::ShortUncached);
    QCOMPARE(m_server->count(path), 3);
    const auto last = m_server->last(path);
    QCOMPARE(last->headers.value("cache-control"), QByteArray("no-cache"));
}

// The application server's addresses and replies carry the password, the
// token and the chat token: none of it may land in a file, however
// cacheable the reply says it is. Clearing the cache removes its folder.
void TestRequest::secretsStayOffTheDisk()
{
    const QString token = QStringLiteral("tk/9+Secret=");
    const QString chatToken = QStringLiteral("chat+Token/77");
    const QString oldPwd = QStringLiteral("old&Pw1"), newPwd = QStringLiteral("新Pw+2");
    Helper::shared().tokenId = token;
    m_server->route(QStringLiteral("Common.action?changePwd"),
                    Action::json(QByteArrayLiteral(R"({"errorCode":"0","changePwdResult":0})")));
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("token"), chatToken}})
                        .withHeader("Cache-Control", "public, max-age=3600")
                        .withHeader("Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"));
    const QString picture = QStringLiteral("/velmora/upload/portrait.png");
    m_server->routePath(picture, Action::bytes("png", "image/png").withHeader("Cache-Control", "max-age=3600"));
    const QList<QUrl> urls = {ApiUrl::action(QStringLiteral("Common"), QStringLiteral("changePwd"))
                                  .text(QStringLiteral("oldPwd"), oldPwd)
                                  .text(QStringLiteral("newPwd1"), newPwd)
                                  .text(QStringLiteral("newPwd2"), newPwd)
                                  .url(),
                              ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getChatToken")).url(),
                              QUrl(m_server->baseUrl() + picture)};
    m_server->clearRequests();
    for (int round = 0; round < 2; ++round) {
        for (const QUrl &url : urls) {
            bool done = false;
            RequestOperation::get(url)
                ->onSuccess([&](RequestOperation *, const QByteArray &) { done = true; })
                ->start();
            QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
        }
    }
    Helper::shared().tokenId = QStringLiteral("tok-1");
    QCOMPARE(m_server->count(QStringLiteral("Common.action?getChatToken")), 2); // asked anew each time
    QCOMPARE(m_server->count(picture), 1);                                      // pictures may come from the cache

    QList<QByteArray> secrets;
    for (const QString &secret : {token, chatToken, oldPwd, newPwd})
        secrets << secret.toUtf8() << ApiUrl::escape(secret).toUtf8() << QUrl::toPercentEncoding(secret);
    QDirIterator files(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int fileCount = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        ++fileCount;
        for (const QByteArray &secret : std::as_const(secrets))
            QVERIFY2(!content.contains(secret),
                     qPrintable(f.fileName() + QStringLiteral(" holds ") + QString::fromUtf8(secret)));
    }
    QVERIFY(fileCount > 0); // the picture is there

    HttpClient::clearCache();
    QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("Library/Caches/http"))));
    // The next picture is cached again.
    bool done = false;
    RequestOperation::get(urls.last())
        ->onSuccess([&](RequestOperation *, const QByteArray &) { done = true; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    QCOMPARE(m_server->count(picture), 2);
    QVERIFY(HttpClient::manager()->cache());
}

void TestRequest::queueRunsAtMostItsLimit()
{
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"),
                    Action::delayed(150, Action::bytes("x", "application/octet-stream")));
    OperationQueue queue(2);
    int running = 0, maxRunning = 0, done = 0;
    QList<int> order;
    for (int i = 0; i < 5; ++i) {
        auto *op = RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("downloadLibraryFile"))
                                             .raw(QStringLiteral("n"), QString::number(i))
                                             .url());
        op->onSuccess([&, i](RequestOperation *, const QByteArray &) {
            order.append(i);
            ++done;
        });
        queue.addOperation(op);
    }
    QSignalSpy empty(&queue, &OperationQueue::becameEmpty);
    // Count how many the server sees at once through the queue's own view.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, &queue, [&] {
        running = 0;
        for (RequestOperation *op : queue.operations())
            running += op->isExecuting() ? 1 : 0;
        maxRunning = std::max(maxRunning, running);
    });
    probe.start(5);
    QVERIFY(empty.wait(tc_test::kWaitMs));
    QCOMPARE(done, 5);
    QCOMPARE(maxRunning, 2);
    // Queued in order: the first two to finish are the first two queued.
    QCOMPARE(QSet<int>(order.cbegin(), order.cbegin() + 2), (QSet<int>{0, 1}));
}

void TestRequest::ownerStaysAliveUntilReply()
{
    m_server->route(QStringLiteral("TeacherInfo.action?getCellPhone"),
                    Action::heldUntil(QStringLiteral("answer"),
                                      Action::json(QByteArrayLiteral(R"({"errorCode":"0","cellPhone":"1"})"))));
    const int asked = m_server->count(QStringLiteral("TeacherInfo.action?getCellPhone"));
    auto *owner = new QObject;
    QPointer<QObject> watch(owner);
    bool handledWhileAlive = false;
    RequestOperation::get(ApiUrl::action(QStringLiteral("TeacherInfo"), QStringLiteral("getCellPhone")).url())
        ->setOwner(owner)
        ->onSuccess([&, owner](RequestOperation *, const QByteArray &) { handledWhileAlive = watch == owner; })
        ->start();
    Lifetime::destroyWhenFree(owner); // the screen was popped
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getCellPhone")), asked + 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watch); // still there: the reply has not come
    m_server->release(QStringLiteral("answer"));
    QTRY_VERIFY(!watch);
    QVERIFY(handledWhileAlive);
}

// The reply is taken in a piece at a time: whatever the pieces, a body up to
// the ceiling arrives whole and in order; one byte more, announced or only
// counted as it comes, does not, and neither does a reply broken off midway.
void TestRequest::replyUpToTheCeilingArrivesWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece"); // 0: one body of announced length; else chunked
    QTest::addColumn<int>("cutAfter");
    QTest::addColumn<QString>("failure"); // empty: arrives whole
    QTest::newRow("many pieces") << kCeiling / 2 + 7 << 0 << -1 << QString();
    QTest::newRow("many pieces, chunked") << kCeiling / 2 + 7 << 1000 << -1 << QString();
    QTest::newRow("exactly the ceiling") << kCeiling << 0 << -1 << QString();
    QTest::newRow("exactly the ceiling, chunked") << kCeiling << 65536 << -1 << QString();
    QTest::newRow("one byte past, announced") << kCeiling + 1 << 0 << -1 << QStringLiteral("数据过大");
    QTest::newRow("one byte past, chunked") << kCeiling + 1 << 65536 << -1 << QStringLiteral("数据过大");
    QTest::newRow("broken off midway, chunked")
        << kCeiling / 2 << 4096 << kCeiling / 4 << QStringLiteral("未能连接到服务器。");
}

void TestRequest::replyUpToTheCeilingArrivesWhole()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    QFETCH(int, cutAfter);
    QFETCH(QString, failure);
    AppSettings &s = AppSettings::instance();
    const qint64 savedCeiling = s.maxReplyBytes;
    auto restore = qScopeGuard([&] { s.maxReplyBytes = savedCeiling; });
    s.maxReplyBytes = kCeiling;
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + (i * 7 + i / 4093) % 26); // no piece looks like another
    m_server->route(QStringLiteral("Common.action?getLibraryList"),
                    piece > 0 ? Action::chunked(data, piece, cutAfter) : Action::bytes(data));

    std::optional<RequestError> error;
    QByteArray body;
    bool done = false;
    RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getLibraryList")).url())
        ->onSuccess([&](RequestOperation *, const QByteArray &b) {
            body = b;
            done = true;
        })
        ->onFailure([&](RequestOperation *, const RequestError &e) {
            error = e;
            done = true;
        })
        ->start();
    QTRY_VERIFY(done);
    if (failure.isEmpty()) {
        QVERIFY(!error.has_value());
        QVERIFY(body == data);
        return;
    }
    QVERIFY(error.has_value());
    QVERIFY(body.isEmpty());
    QCOMPARE(error->localizedDescription, failure);
}

// A server that sends without end, or slowly enough never to trip the idle
// time-out, ends the call within its ceiling and its deadline, and a reply
// that fails as it comes ends the call then, once, not at a time-out. An
// endless reply is cut at the ceiling, in many chunks or in one that
// announces two gigabytes: the server gets no further than that and what the
// sockets between them hold, and the process never holds much more than the
// ceiling, where the network layer left to itself can take in gigabytes
// before the size is first looked at. An answer framed in a way the network
// layer may read otherwise than the tunnel that bounds it ends the call as a
// broken connection.
void TestRequest::hostileReplyEndsTheCall_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("ceiling");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("attempts"); // calls made one after another
    constexpr int kSmall = 256 * 1024;
    // A reply past the ceiling ends long before any deadline.
    QTest::newRow("endless body") << Action::endlessBody(QByteArray(64 * 1024, ' ')) << int(RequestSetting::Default)
                                  << 600000 << kSmall << QStringLiteral("数据过大") << 1;
    // A ceiling many times what the network layer hands over at once: it
    // reads from the connection many times before the call can end, and a
    // read that does not stop is never missed. Asked for four times: a
    // network layer that reads on while data is waiting stops as soon as it
    // once catches up with the server, which it does in about one call in
    // ten on a quiet machine.
    QTest::newRow("one endless chunk") << Action::endlessChunk(QByteArray(8 * 1024 * 1024, ' '))
                                       << int(RequestSetting::Default) << 600000 << 16 * 1024 * 1024
                                       << QStringLiteral("数据过大") << 4;
    QTest::newRow("announced too large") << Action::bytes(QByteArray(300 * 1024, ' '), "application/json")
                                         << int(RequestSetting::Default) << 600000 << kSmall
                                         << QStringLiteral("数据过大") << 1;
    // A head that never ends, in one header line or in header lines
    // without end: the network layer keeps a head whole however long it
    // grows, and the call breaks off as a connection that failed.
    QTest::newRow("endless header line") << Action::endlessHead("HTTP/1.1 200 OK\r\nX-Long: ", "a")
                                         << int(RequestSetting::Default) << 600000 << kSmall
                                         << QStringLiteral("未能连接到服务器。") << 1;
    QTest::newRow("header lines without end")
        << Action::endlessHead("HTTP/1.1 200 OK\r\n", "X-Many: 1\r\n") << int(RequestSetting::Default) << 600000
        << kSmall << QStringLiteral("未能连接到服务器。") << 1;
    // Framed in a way the network layer reads otherwise than the tunnel:
    // size lines ended by bare line feeds, which it reads on as one line; a
    // size below zero, after which it reads another size line; interim
    // answers without end.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("chunk size lines ended by line feeds")
        << Action::endlessHead(chunked, "ffff\n" + QByteArray(65537, 'a')) << int(RequestSetting::Default) << 600000
        << kSmall << QStringLiteral("未能连接到服务器。") << 1;
    QTest::newRow("a size below zero, then a line without end")
        << Action::endlessHead(chunked + "-1\r\n", QByteArray(64 * 1024, 'a')) << int(RequestSetting::Default) << 600000
        << kSmall << QStringLiteral("未能连接到服务器。") << 1;
    QTest::newRow("interim answers without end")
        << Action::endlessHead("HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 100 Continue\r\n\r\n")
        << int(RequestSetting::Default) << 600000 << kSmall << QStringLiteral("未能连接到服务器。") << 1;
    // Packed 1,000 to 1: the network layer refuses to inflate it.
    QTest::newRow("gzip bomb")
        << Action::bytes(Fixtures::gzipBomb(16), "application/json").withHeader("Content-Encoding", "gzip")
        << int(RequestSetting::Default) << 600000 << kSmall << QStringLiteral("网络错误（299）") << 1;
    // A byte every 100 ms never trips the idle time-out; the deadline ends it.
    const QByteArray json = R"({"errorCode":"0","list":[)" + QByteArray(200, '1') + "]}";
    QTest::newRow("trickle, short setting") << Action::trickle(100, json) << int(RequestSetting::Short) << 1500
                                            << kSmall << QStringLiteral("请求超时。") << 1;
    QTest::newRow("trickle, default setting") << Action::trickle(100, json) << int(RequestSetting::Default) << 1500
                                              << kSmall << QStringLiteral("请求超时。") << 1;
}

void TestRequest::hostileReplyEndsTheCall()
{
    QFETCH(Action, action);
    QFETCH(int, setting);
    QFETCH(int, deadlineMs);
    QFETCH(int, ceiling);
    QFETCH(QString, expected);
    QFETCH(int, attempts);
    AppSettings &s = AppSettings::instance();
    const AppSettings saved = s;
    auto restore = qScopeGuard([&] {
        s.server = saved.server;
        s.maxReplyBytes = saved.maxReplyBytes;
        s.shortDeadlineMs = saved.shortDeadlineMs;
        s.defaultDeadlineMs = saved.defaultDeadlineMs;
        s.shortTimeoutMs = saved.shortTimeoutMs;
        s.defaultTimeoutMs = saved.defaultTimeoutMs;
    });
    s.maxReplyBytes = ceiling;
    s.shortDeadlineMs = s.defaultDeadlineMs = deadlineMs;
    // Longer than any wait of the test: a call that only a time-out would
    // end fails the test.
    s.shortTimeoutMs = s.defaultTimeoutMs = 600000;
    // A server of its own for each row: the connection an earlier row's
    // endless reply was cut from never stands in this row's way.
    TestServer server;
    s.server = server.baseUrl();
    server.route(QStringLiteral("Common.action?getCameraList"), action);

    // What the process may come to hold meanwhile: the reply up to its
    // ceiling, with room to spare for the network layer's own buffers.
    const qint64 memoryBound = s.maxReplyBytes + 64 * 1024 * 1024;
    // Two pairs of sockets: the server's to the tunnel, the tunnel's to the
    // network layer.
    const qint64 bound = s.maxReplyBytes + 2 * TestServer::socketBufferBytes() + ReplyTunnel::kHeldPerDirection;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const qint64 sentBefore = server.endlessBytesSent();
        QVERIFY(ProcessMemory::resetPeak());
        const qint64 baseKb = ProcessMemory::statusKb("VmHWM");
        QElapsedTimer clock;
        clock.start();
        std::optional<RequestError> error;
        int failures = 0;
        bool succeeded = false;
        RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getCameraList")).url(),
                              RequestSetting(setting))
            ->onSuccess([&](RequestOperation *, const QByteArray &) { succeeded = true; })
            ->onFailure([&](RequestOperation *, const RequestError &e) {
                error = e;
                ++failures;
            })
            ->start();
        const auto sent = [&] { return server.endlessBytesSent() - sentBefore; };
        if (action.endless) {
            // The main thread kept busy while the server streams, as a screen
            // laying itself out keeps it: the network layer is on its own
            // until the server has put more on the wire than the app may
            // hold, or for three seconds.
            QVERIFY(server.waitForRequests(attempt + 1));
            QElapsedTimer busy;
            busy.start();
            while (sent() <= bound && busy.elapsed() < 3000)
                QThread::msleep(1);
        }
        // Or until the process has outgrown its bound, or the server sent
        // past its own: a reply read whole would otherwise be waited for
        // while it fills gigabytes, and one the network layer reads on
        // without keeping it, for as long as the server sends.
        QTRY_VERIFY(error.has_value() || succeeded || sent() > bound || ProcessMemory::outgrew(baseKb, memoryBound));
        QVERIFY2(!ProcessMemory::outgrew(baseKb, memoryBound),
                 qPrintable(QStringLiteral("grew by %1 MiB").arg(ProcessMemory::peakGrowthBytes(baseKb) >> 20)));
        QVERIFY2(sent() <= bound, qPrintable(QString::number(sent())));
        QVERIFY(!succeeded);
        QCOMPARE(error->localizedDescription, expected);
        if (expected == QStringLiteral("请求超时。"))
            QVERIFY2(clock.elapsed() >= deadlineMs - 50, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failures, 1);
    }
}

// An upload to a server that has stopped reading ends at its time-out, and
// the connection it leaves behind goes too, though the server never takes
// what is still on its way.
void TestRequest::uploadGivenUpLeavesNoConnection()
{
    QTcpServer host; // takes the connection in, and never reads from it
    QVERIFY(host.listen(QHostAddress::LocalHost));
    host.pauseAccepting();
    const int small = 16 * 1024;
    QVERIFY(setsockopt(int(host.socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &small, sizeof small) == 0);
    AppSettings &s = AppSettings::instance();
    const QString savedServer = s.server;
    auto restore = qScopeGuard([&] { s.server = savedServer; });
    s.server = QStringLiteral("http://127.0.0.1:%1").arg(host.serverPort());

    std::optional<RequestError> error;
    RequestOperation::postRaw(ApiUrl::action(QStringLiteral("TeacherAssignment"), QStringLiteral("submitAnswerZip"))
                                  .literal(QStringLiteral("&useUploadFile=0"))
                                  .url(),
                              QByteArray(16 * 1024 * 1024, 'z'), QStringLiteral("application/x-zip-compressed"))
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY(error.has_value());
    QCOMPARE(error->localizedDescription, QStringLiteral("请求超时。"));
    QTRY_COMPARE(ReplyTunnel::shared().connectionCount(), 0);
}

// A redirect is followed on the server's own origin only: another host or
// port never sees the call, nor the token in its address.
void TestRequest::redirectStaysOnTheServer_data()
{
    QTest::addColumn<bool>("foreign");
    QTest::newRow("same origin") << false;
    QTest::newRow("another port") << true;
}

void TestRequest::redirectStaysOnTheServer()
{
    QFETCH(bool, foreign);
    TestServer other;
    other.route(QStringLiteral("TeacherInfo.action?getCellPhone"),
                Action::json(QByteArrayLiteral(R"({"errorCode":"0","cellPhone":"foreign"})")));
    m_server->route(QStringLiteral("TeacherInfo.action?getCellPhone"),
                    Action::json(QByteArrayLiteral(R"({"errorCode":"0","cellPhone":"own"})")));
    const QString base = foreign ? other.baseUrl() : m_server->baseUrl();
    m_server->route(
        QStringLiteral("Common.action?getCameraList"),
        Action::status(302).withHeader(
            "Location",
            (base + QStringLiteral("/velmora/mobile/TeacherInfo.action?getCellPhone&tokenId=tok-1")).toUtf8()));
    m_server->clearRequests();

    std::optional<RequestError> error;
    QByteArray body;
    RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getCameraList")).url())
        ->onSuccess([&](RequestOperation *, const QByteArray &b) { body = b; })
        ->onFailure([&](RequestOperation *, const RequestError &e) { error = e; })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(error.has_value() || !body.isEmpty(), 15000);
    QCOMPARE(other.requests().size(), 0);
    if (foreign) {
        QVERIFY(error.has_value());
        QVERIFY(body.isEmpty());
    } else {
        QVERIFY(body.contains("own"));
        QCOMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getCellPhone")), 1);
    }
}

QTEST_GUILESS_MAIN(TestRequest)
#include "tst_request.moc"
