// The sandbox server as the app meets it: a real tc-sandbox process on a free
// loopback port with its state in a temporary folder. Here its sign-in and
// the teacher information; the other calls in tst_sandbox_*.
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
    // Fixtures::inflate gets a window-bits value in zlib's convention, where 15 + 16 = 31 asks for
    // the largest window and a gzip wrapper. A raw zlib stream would not unpack with it.
    return Fixtures::inflate(packed, 15 + 16);
}

// Percent-encodes every byte except the unreserved URL characters, so "a&b+c 新" reaches the server
// as one parameter value ("&" becomes %26, "+" %2B, the space %20, the Chinese character its UTF-8
// bytes) and cannot split the query.
std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

} // namespace

using sandbox_test::Sandbox;

// Each test function gets its own sandbox process and data folder through init and cleanup, so no
// sign-in or token carries over from one row or test to the next.
class SandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row; a failed QVERIFY here skips that test
    // instead of running it against a dead server.
    void init();
    void cleanup();
    void signIn_data();
    void signIn();
    void teacherInfoIsPackedWithTheClasses();

private:
    // Owns the folder the sandbox keeps its state in; it must outlive m_sandbox, which cleanup
    // ensures by resetting in that order.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
};

void SandboxTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
}

void SandboxTest::cleanup()
{
    // The process is ended first, while its data folder still exists; removing the folder under a
    // running server could fail or leave files behind.
    m_sandbox.reset();
    m_dir.reset();
}

void SandboxTest::signIn_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // When true, the credentials go in the URL query of an empty form post instead of through the
    // Sandbox sign-in helper.
    QTest::addColumn<bool>("inQuery");
    QTest::addColumn<bool>("accepted");

    // "@" stands for the demo account or password that the sandbox prints.
    QTest::newRow("demo teacher") << u"@"_s << u"@"_s << false << true;
    // "@7" turns into the demo password followed by "7", a near miss that must still be refused.
    QTest::newRow("wrong password") << u"@"_s << u"@7"_s << false << false;
    // "@x" turns into the demo account followed by "x", an account the sandbox does not know.
    QTest::newRow("unknown account") << u"@x"_s << u"@"_s << false << false;
    // A null QString has no "@" to replace, so the password stays empty.
    QTest::newRow("empty password") << u"@"_s << QString() << false << false;
    // Right credentials in the wrong place: the server must read them from the form body only and
    // refuse this.
    QTest::newRow("fields in the query, not the form") << u"@"_s << u"@"_s << true << false;
}

void SandboxTest::signIn()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, inQuery);
    QFETCH(bool, accepted);
    // replace swaps every "@", so "@7" with a demo password P gives P + "7".
    account.replace(u"@"_s, m_sandbox->account());
    password.replace(u"@"_s, m_sandbox->password());

    QJsonObject reply;
    if (inQuery) {
        // The content type claims a form, but the body is empty and the fields sit in the query.
        const auto res = m_sandbox->client().Post(
            ("/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId=&account=" + esc(account) + "&pwd=" + esc(password))
                .c_str(),
            std::string(), "application/x-www-form-urlencoded");
        QVERIFY(res);
        reply = QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
    } else {
        reply = m_sandbox->signIn(account, password);
    }

    // Neither outcome carries errorCode; a refusal is told apart only by resultCode 0 and the
    // message.
    QVERIFY(!reply.contains(u"errorCode"_s));
    if (accepted) {
        QCOMPARE(reply.value(u"resultCode"_s).toInt(), 1);
        // The session token is always 64 characters long in an accepted reply.
        QCOMPARE(reply.value(u"tokenId"_s).toString().size(), 64);
        QCOMPARE(reply.value(u"userId"_s).toString(), u"100001"_s);
        QCOMPARE(reply.value(u"userName"_s).toString(), u"李晓梅"_s);
        QVERIFY(reply.contains(u"portraitUrl"_s));
        QVERIFY(reply.contains(u"thumbPortraitUrl"_s));
    } else {
        // The default -1 keeps a missing resultCode from passing as 0.
        QCOMPARE(reply.value(u"resultCode"_s).toInt(-1), 0);
        QCOMPARE(reply.value(u"msg"_s).toString(), u"账号或密码错误"_s);
        QVERIFY(!reply.contains(u"tokenId"_s));
    }
}

void SandboxTest::teacherInfoIsPackedWithTheClasses()
{
    const std::string token = m_sandbox->token();
    const auto res =
        m_sandbox->client().Get(("/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=" + token).c_str());
    QVERIFY(res);
    QCOMPARE(res->status, 200);
    // With no Content-Encoding header httplib leaves the gzip bytes in the body as they are, so
    // the test unpacks them itself.
    QVERIFY(!res->has_header("Content-Encoding")); // packed in the body itself
    const QJsonObject info = QJsonDocument::fromJson(gunzip(QByteArray::fromStdString(res->body))).object();

    QCOMPARE(info.value(u"errorCode"_s).toString(), u"0"_s);
    QVERIFY(!info.value(u"schoolId"_s).toString().isEmpty());
    QVERIFY(!info.value(u"schoolName"_s).toString().isEmpty());
    const QJsonArray classes = info.value(u"classList"_s).toArray();
    // The demo data has two classes, each with five or six children; the failure message names the
    // class that broke the range.
    QCOMPARE(classes.size(), 2);
    for (const auto &value : classes) {
        const QJsonObject cls = value.toObject();
        const QJsonArray children = cls.value(u"studentList"_s).toArray();
        QVERIFY2(children.size() >= 5 && children.size() <= 6, qPrintable(cls.value(u"className"_s).toString()));
        for (const auto &child : children) {
            const QJsonObject c = child.toObject();
            QVERIFY(!c.value(u"studentId"_s).toString().isEmpty());
            QVERIFY(!c.value(u"studentName"_s).toString().isEmpty());
            // Every child repeats its class's id and name exactly as the enclosing class entry
            // gives them.
            QCOMPARE(c.value(u"classId"_s), cls.value(u"classId"_s));
            QCOMPARE(c.value(u"className"_s), cls.value(u"className"_s));
        }
    }
    // The chat partner list of a class matches its children.
    const QString classId = classes.at(1).toObject().value(u"classId"_s).toString();
    // The class id is escaped before it goes into the query; the partner list that comes back must
    // equal the second class's studentList array element for element.
    const QJsonObject partners =
        m_sandbox->get("TeacherInfo.action?getUsersStudentList&tokenId=" + token + "&classId=" + esc(classId));
    QCOMPARE(partners.value(u"errorCode"_s).toString(), u"0"_s);
    QCOMPARE(partners.value(u"studentList"_s), classes.at(1).toObject().value(u"studentList"_s));
}

// Runs the test with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SandboxTest)
#include "tst_sandbox.moc"
