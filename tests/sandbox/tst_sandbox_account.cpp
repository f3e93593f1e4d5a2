// The sandbox's calls on the teacher's account as the app meets them: a
// session a new sign-in ended, the portrait, the phone number and the
// password, which holds across a restart.
#include "SandboxProcess.h"
#include "support/Fixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

// The sandbox packs its replies with a gzip header (not zlib).
QByteArray gunzip(const QByteArray &packed)
{
    // Same gzip unpacking as in the sign-in test: 15 + 16 selects a full-size window with a gzip
    // header.
    return Fixtures::inflate(packed, 15 + 16);
}

// Percent-encodes all but unreserved characters so "&", "+", spaces and Chinese in passwords and
// phone numbers arrive as one value.
std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

using sandbox_test::Sandbox;

// Every test starts on a fresh sandbox with demo data, except that passwordChangeSurvivesRestart
// swaps the process itself while keeping m_dir.
class SandboxAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void badTokenAnswers10005_data();
    void badTokenAnswers10005();
    void portraitIsServedBack();
    void phoneRebinding();
    void passwordChangeSurvivesRestart();

private:
    // Kept for the whole test function so a restarted Sandbox can be pointed at the same "data"
    // folder and find the earlier changes.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
};

void SandboxAccountTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
}

void SandboxAccountTest::cleanup()
{
    m_sandbox.reset();
    m_dir.reset();
}

void SandboxAccountTest::badTokenAnswers10005_data()
{
    QTest::addColumn<QString>("action");
    // True only for getTeacherInfoV2, whose reply body is gzip-packed; the other actions answer
    // plain JSON.
    QTest::addColumn<bool>("packed");
    QTest::newRow("teacher info") << u"TeacherInfo.action?getTeacherInfoV2"_s << true;
    QTest::newRow("phone") << u"TeacherInfo.action?getCellPhone"_s << false;
    QTest::newRow("cameras") << u"Common.action?getCameraList"_s << false;
    QTest::newRow("password") << u"Common.action?changePwd"_s << false;
}

void SandboxAccountTest::badTokenAnswers10005()
{
    QFETCH(QString, action);
    QFETCH(bool, packed);

    const std::string first = m_sandbox->token();
    // Two sign-ins in a row: the second token must differ and must end the first session.
    const std::string second = m_sandbox->token(); // signing in again ends the first session
    QVERIFY(first != second);
    // Three tokens that must all be refused: an invented one, an empty one and the superseded
    // first one.
    for (const std::string &token : {std::string("made-up"), std::string(), first}) {
        const auto res =
            m_sandbox->client().Get(("/velmora/mobile/" + action.toStdString() + "&tokenId=" + token).c_str());
        QVERIFY(res);
        QCOMPARE(res->status, 200);
        const QByteArray body = QByteArray::fromStdString(res->body);
        const QJsonObject reply = QJsonDocument::fromJson(packed ? gunzip(body) : body).object();
        // The whole object is compared, so a refusal must carry errorCode "10005" and no other
        // key.
        QCOMPARE(reply, QJsonObject({{u"errorCode"_s, u"10005"_s}}));
    }
    // The newest session still works, which shows the refusals came from the tokens and not from a
    // broken server.
    const QJsonObject phone = m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + second);
    QCOMPARE(phone.value(u"errorCode"_s).toString(), u"0"_s);
}

void SandboxAccountTest::portraitIsServedBack()
{
    const std::string token = m_sandbox->token();
    const std::string path = "/velmora/mobile/Common.action?submitPortraitFile&tokenId=" + token + "&useUploadFile=1";
    // The length 16 is needed because the bytes contain NUL characters; without it the constructor
    // would stop at the first "\0" after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

    // The declared name and type claim a JPEG, but the body is "<html>"; the upload is refused
    // with 10002.
    const auto refused = m_sandbox->client().Post(
        path.c_str(), httplib::MultipartFormDataItems{{"uploadFile", "<html>", "img.jpg", "image/jpeg"}});
    QVERIFY(refused);
    QCOMPARE(
        QJsonDocument::fromJson(QByteArray::fromStdString(refused->body)).object().value(u"errorCode"_s).toString(),
        u"10002"_s);

    // Same name and declared type, but real image bytes: accepted, and both pictures are later
    // served as image/png. The server therefore judges by the content, not by the label.
    const auto res = m_sandbox->client().Post(
        path.c_str(), httplib::MultipartFormDataItems{{"uploadFile", png, "img.jpg", "image/jpeg"}});
    QVERIFY(res);
    const QJsonObject reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
    for (const QString &key : {u"portraitUrl"_s, u"thumbPortraitUrl"_s}) {
        const QUrl url(reply.value(key).toString());
        // RemovePath leaves scheme, host and port, which must equal the sandbox's base URL.
        QCOMPARE(url.adjusted(QUrl::RemovePath).toString(), m_sandbox->baseUrl());
        // Only the path is requested, through the same client, and the bytes must come back
        // unchanged.
        const auto picture = m_sandbox->client().Get(url.path().toStdString().c_str());
        QVERIFY(picture);
        QCOMPARE(picture->status, 200);
        QCOMPARE(picture->body, png);
        QCOMPARE(picture->get_header_value("Content-Type"), std::string("image/png"));
    }
    // The next sign-in hands out the new portrait; nothing outside the portraits is served.
    QCOMPARE(m_sandbox->signIn(m_sandbox->account(), m_sandbox->password()).value(u"portraitUrl"_s),
             reply.value(u"portraitUrl"_s));
    // "%2F" is an encoded "/", so this asks for a file one level above the portrait folder; it
    // must give 404.
    const auto outside = m_sandbox->client().Get("/velmora/portrait/..%2Fsandbox.db");
    QVERIFY(outside);
    QCOMPARE(outside->status, 404);
}

void SandboxAccountTest::phoneRebinding()
{
    const std::string token = m_sandbox->token();
    // Returns only the errorCode string of the Common.action verb, with the session token placed
    // after the verb.
    auto call = [&](const char *verb, const std::string &params) {
        return m_sandbox->get("Common.action?"s + verb + "&tokenId=" + token + params).value(u"errorCode"_s).toString();
    };
    const QString old =
        m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + token).value(u"cellPhone"_s).toString();
    // The demo teacher starts bound to this number.
    QCOMPARE(old, u"13800138000"_s);

    // Unbinding must start from the bound number; any other number gets 10002.
    QCOMPARE(call("sendUnbindCellPhoneCheckCode", "&phone=13900000000"), u"10002"_s); // not the bound number
    QCOMPARE(call("sendUnbindCellPhoneCheckCode", "&phone=" + esc(old)), u"0"_s);
    // The check code is not in any reply; it is taken from the sandbox's printed output, and it
    // has four characters.
    const QString unbindCode = m_sandbox->waitForLine(u"check code for 13800138000: "_s);
    QCOMPARE(unbindCode.size(), 4);
    // Picks a code that cannot equal the real one: "0001" when the real code is "0000", otherwise
    // "0000".
    const QString wrong = unbindCode == u"0000"_s ? u"0001"_s : u"0000"_s;
    QCOMPARE(call("checkUnbindCellPhoneCheckCode", "&phone=" + esc(old) + "&checkCode=" + esc(wrong)), u"10002"_s);
    QCOMPARE(call("checkUnbindCellPhoneCheckCode", "&phone=" + esc(old) + "&checkCode=" + esc(unbindCode)), u"0"_s);

    // The old number gets 10009 and a number starting "129" gets 10002; only the third request
    // sends a code.
    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=" + esc(old)), u"10009"_s);
    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=12912345678"), u"10002"_s);
    QCOMPARE(call("sendBindCellPhoneCheckCode", "&phone=15912345678"), u"0"_s);
    const QString bindCode = m_sandbox->waitForLine(u"check code for 15912345678: "_s);
    QCOMPARE(call("bindCellPhoneCheckCode", "&phone=15912345678&checkCode=" + esc(bindCode)), u"0"_s);
    // The same code used a second time gets 10009, so a bind code works once.
    QCOMPARE(call("bindCellPhoneCheckCode", "&phone=15912345678&checkCode=" + esc(bindCode)), u"10009"_s);

    // The bound number now reads back as the new one over the same session.
    const QJsonObject now = m_sandbox->get("TeacherInfo.action?getCellPhone&tokenId=" + token);
    QCOMPARE(now.value(u"cellPhone"_s).toString(), u"15912345678"_s);
}

void SandboxAccountTest::passwordChangeSurvivesRestart()
{
    const std::string token = m_sandbox->token();
    // "&", "+" and Chinese reach the server whole when escaped.
    const QString newPassword = u"a&b+c 新"_s;
    // Yields changePwdResult only when errorCode is "0", and -1 otherwise, so a refused token or a
    // missing field can never pass as result 0, 1 or 2.
    auto change = [&](const QString &oldPwd, const QString &new1, const QString &new2) {
        const QJsonObject reply = m_sandbox->get("Common.action?changePwd&tokenId=" + token + "&oldPwd=" + esc(oldPwd) +
                                                 "&newPwd1=" + esc(new1) + "&newPwd2=" + esc(new2));
        return reply.value(u"errorCode"_s).toString() == u"0"_s ? reply.value(u"changePwdResult"_s).toInt(-1) : -1;
    };
    const QString demoPassword = m_sandbox->password();
    // A wrong old password gives result 1.
    QCOMPARE(change(demoPassword + u"x"_s, newPassword, newPassword), 1);
    // Two new passwords that differ give result 2, and the password stays unchanged.
    QCOMPARE(change(demoPassword, newPassword, u"a&b+c"_s), 2);
    // A right old password and two matching new ones give result 0; the password is now "a&b+c 新".
    QCOMPARE(change(demoPassword, newPassword, newPassword), 0);

    // The old process is ended before a new one opens the same data folder.
    m_sandbox.reset();
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
    // After the restart the demo password is refused (resultCode 0), so the change was stored on
    // disk.
    QCOMPARE(m_sandbox->signIn(m_sandbox->account(), demoPassword).value(u"resultCode"_s).toInt(), 0);
    // The new password, special characters and all, signs in and yields a non-empty token.
    const std::string again = m_sandbox->token(m_sandbox->account(), newPassword);
    QVERIFY(!again.empty());
    // The demo data was made once only.
    const auto res =
        m_sandbox->client().Get(("/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=" + again).c_str());
    QVERIFY(res);
    const QJsonObject info = QJsonDocument::fromJson(gunzip(QByteArray::fromStdString(res->body))).object();
    // Still two classes, not four: starting on an existing folder does not lay the demo data down
    // again.
    QCOMPARE(info.value(u"classList"_s).toArray().size(), 2);
}

// The test runs with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SandboxAccountTest)
#include "tst_sandbox_account.moc"
