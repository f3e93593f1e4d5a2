// The sandbox's answer exchange: the hand-in list, a child's answer package,
// the confirmation of a fetch and the marked package sent back.
#include "SandboxProcess.h"
#include "support/Fixtures.h"
#include "support/ZipContents.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::string_literals;
using sandbox_test::Sandbox;

namespace {

// Builds a marked package's JSON for assignment 5001: one question, one item at q5001/3.cmaud, and
// the given score as a string. Compact output gives fixed bytes, so a package fetched back can be
// compared byte for byte.
QByteArray markedJson(const QString &stuId, const QString &score)
{
    const QJsonObject item{{u"answerItem"_s, u"q5001/3.cmaud"_s}, {u"answerNum"_s, u"3"_s}, {u"answerType"_s, u"3"_s},
                           {u"createTime"_s, u"1700000000"_s},    {u"cycleNum"_s, u"0"_s},  {u"isPiGai"_s, u"1"_s}};
    const QJsonObject entry{
        {u"questionId"_s, u"q5001"_s}, {u"studentScore"_s, score}, {u"answerItemList"_s, QJsonArray{item}}};
    return QJsonDocument(QJsonObject{{u"assignmentId"_s, u"5001"_s},
                                     {u"studentId"_s, stuId},
                                     {u"beginSendbackTime"_s, u"1700000100"_s},
                                     {u"answerList"_s, QJsonArray{entry}}})
        .toJson(QJsonDocument::Compact);
}

// Writes the entries to a zip in a temporary folder and returns its bytes; any failure gives an
// empty array. The folder is removed only after readAll, when dir goes out of scope.
QByteArray zip(const QList<Fixtures::ZipEntry> &entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"m.zip"_s);
    if (!Fixtures::writeZip(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Unlike the other sandbox tests, one sandbox serves the whole class, so the round trip's changes
// to 300103 are still there for badMarkedPackagesAreRefused; that test only uses 300104 and 300201
// and compares before with after.
class SandboxAnswersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // Created in initTestCase on the temporary folder's own path, so files it keeps, such as
    // marked/..., are found directly under m_data.
    std::unique_ptr<Sandbox> m_sandbox;
    // Replaced in the round trip after a new sign-in; later helper calls use the newest token.
    std::string m_token;

    // Path of a TeacherAssignment.action verb, with the token after the verb and params (starting
    // with "&") after that.
    std::string action(const char *verb, const std::string &params)
    {
        return "/velmora/mobile/TeacherAssignment.action?"s + verb + "&tokenId=" + m_token + params;
    }

    // stuId -> "status/score" of the hand-in list of 5001.
    QMap<QString, QString> handIn()
    {
        const auto res = m_sandbox->client().Get(action("getStuAsmList", "&assignmentId=5001&classId=201"));
        QMap<QString, QString> out;
        // No reply gives an empty map, which then fails the comparisons that follow.
        if (!res)
            return out;
        const QJsonObject reply =
            QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body), 15 + 16)).object();
        for (const auto &value : reply.value(u"assignList"_s).toArray()) {
            const QJsonObject entry = value.toObject();
            // For example 300101 maps to "8/3", and 300103 with no score yet to "4/".
            out.insert(entry.value(u"stuId"_s).toString(),
                       entry.value(u"statusId"_s).toString() + u"/"_s + entry.value(u"score"_s).toString());
        }
        return out;
    }

    // "submitted/corrected" of 5001 as the assignment list sends them.
    QString counts()
    {
        // The window runs from a fixed start to one minute from now in milliseconds, built by
        // appending "000" to seconds: 1700000000 s gives endTime 1700000060000.
        const auto res = m_sandbox->client().Get(
            action("iosgetTeaAsmList", "&classId=201&startTime=1293811200000&endTime=" +
                                           std::to_string(QDateTime::currentSecsSinceEpoch() + 60) + "000"));
        if (!res)
            return u"no answer"_s;
        const QJsonObject reply =
            QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body), 15 + 16)).object();
        for (const auto &value : reply.value(u"assignList"_s).toArray()) {
            const QJsonObject entry = value.toObject();
            // Only assignment 5001 matters; "not listed" is returned if it is missing from the
            // list.
            if (entry.value(u"assignmentId"_s).toString() == u"5001"_s)
                return u"%1/%2"_s.arg(entry.value(u"submittedCount"_s).toInt(-1))
                    .arg(entry.value(u"correctedCount"_s).toInt(-1));
        }
        return u"not listed"_s;
    }

    // Returns the reply's errorCode, or an empty string when there is no reply at all.
    QString submit(const QString &stuId, const QByteArray &body,
                   const std::string &type = "application/x-zip-compressed")
    {
        // The package is the raw request body with useUploadFile=0, not a multipart form as the
        // portrait upload uses.
        const auto res = m_sandbox->client().Post(
            action("submitAnswerZip",
                   "&assignmentId=5001&classId=201&studentId=" + stuId.toStdString() + "&useUploadFile=0"),
            body.toStdString(), type);
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                         .object()
                         .value(u"errorCode"_s)
                         .toString()
                   : QString();
    }

private Q_SLOTS:
    // Runs once for the whole class, so every test shares this process, its data and its token.
    void initTestCase()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_sandbox = std::make_unique<Sandbox>(m_data->path());
        QVERIFY(m_sandbox->isUp());
        m_token = m_sandbox->token();
        QVERIFY(!m_token.empty());
    }
    // The sandbox is ended before its data folder is removed.
    void cleanupTestCase()
    {
        m_sandbox.reset();
        m_data.reset();
    }

    // The list counts what the hand-in list holds at each request: six
    // handed in (two sent back, four at "4"), then one more sent back, also
    // for a new session.
    void fetchConfirmAndSendBackRoundTrip()
    {
        QMap<QString, QString> list = handIn();
        // Before anything is done: 300101 was sent back with score 3, and 300103 is handed in at
        // status "4" with no score.
        QCOMPARE(list.value(u"300101"_s), u"8/3"_s);
        QCOMPARE(list.value(u"300103"_s), u"4/"_s);
        QCOMPARE(list.size(), 6);
        // Six handed in, two sent back.
        QCOMPARE(counts(), u"6/2"_s);

        // getFull=1 asks for the complete package.
        const auto res = m_sandbox->client().Get(
            action("downloadAnswerZip", "&assignmentId=5001&classId=201&studentId=300103&getFull=1"));
        QVERIFY(res && res->status == 200);
        const auto entries = ZipContents::read(QByteArray::fromStdString(res->body));
        QVERIFY(entries);
        QStringList names;
        QJsonObject answers;
        for (const auto &entry : *entries) {
            names << entry.name;
            if (entry.name == u"5001.json"_s)
                answers = QJsonDocument::fromJson(entry.data).object();
        }
        // The package holds the child's JSON and three answer files, in this order.
        QCOMPARE(names, QStringList({u"5001.json"_s, u"q5001/1.png"_s, u"q5001/2.mp3"_s, u"q5001/4.video"_s}));
        QCOMPARE(answers.value(u"studentId"_s).toString(), u"300103"_s);
        // "0" means it has not been sent back yet.
        QCOMPARE(answers.value(u"beginSendbackTime"_s).toString(), u"0"_s);
        QVERIFY(answers.contains(u"deviceNote"_s));
        QStringList paths;
        for (const auto &item :
             answers.value(u"answerList"_s).toArray().at(0).toObject().value(u"answerItemList"_s).toArray())
            paths << item.toObject().value(u"answerItem"_s).toString();
        QVERIFY(paths.contains(u"q5001/4.video"_s));

        // Not handed in yet: nothing to fetch.
        const auto none = m_sandbox->client().Get(
            action("downloadAnswerZip", "&assignmentId=5002&classId=201&studentId=300106&getFull=1"));
        // 300106 has not handed in 5002, so there is no package and the answer is 404.
        QVERIFY(none && none->status == 404);

        // Confirming the fetch moves 300103 from status 4 to 5 and leaves the counts unchanged.
        const auto confirm = m_sandbox->get("TeacherAssignment.action?confirmDownloadStuAsm&tokenId=" + m_token +
                                            "&classId=201&stuId=300103&assignmentId=5001");
        QCOMPARE(confirm.value(u"errorCode"_s).toString(), u"0"_s);
        QCOMPARE(handIn().value(u"300103"_s), u"5/"_s);
        QCOMPARE(counts(), u"6/2"_s);

        // The file entry is named with a leading "/", but it is kept and served back as
        // "q5001/3.cmaud".
        const QByteArray marked = zip({Fixtures::ZipEntry::file(u"5001.json"_s, markedJson(u"300103"_s, u"2"_s)),
                                       Fixtures::ZipEntry::file(u"/q5001/3.cmaud"_s, "ID3 voice")});
        QCOMPARE(submit(u"300103"_s, marked), u"0"_s);
        // Sent back: status 8 with the score from the JSON, and the sent-back count rises from 2
        // to 3.
        QCOMPARE(handIn().value(u"300103"_s), u"8/2"_s);
        QCOMPARE(counts(), u"6/3"_s);
        // The counts are stored with the data, not per session, so a new token sees the same
        // "6/3".
        m_token = m_sandbox->token(); // signed in again
        QCOMPARE(counts(), u"6/3"_s);
        // The teacher's file is kept under marked/<assignment>_<child>/ with its path inside the
        // package.
        QFile kept(m_data->filePath(u"marked/5001_300103/q5001/3.cmaud"_s));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("ID3 voice"));

        // Fetched again (a cleared cache): the package comes back with the
        // marked JSON and the teacher's file.
        const auto again = m_sandbox->client().Get(
            action("downloadAnswerZip", "&assignmentId=5001&classId=201&studentId=300103&getFull=1"));
        // The package fetched again merges the child's original files with the marked ones.
        QVERIFY(again && again->status == 200);
        const auto merged = ZipContents::read(QByteArray::fromStdString(again->body));
        QVERIFY(merged);
        QMap<QString, QByteArray> byName;
        for (const auto &entry : *merged)
            byName.insert(entry.name, entry.data);
        QVERIFY(byName.contains(u"q5001/4.video"_s));
        QCOMPARE(byName.value(u"q5001/3.cmaud"_s), QByteArray("ID3 voice"));
        // Byte-equal to what was sent, so the server hands back the marked JSON unchanged.
        QCOMPARE(byName.value(u"5001.json"_s), markedJson(u"300103"_s, u"2"_s));

        // Sent back again (a correction): the newer package takes the place
        // of the first, files and all, and the child its score.
        const QByteArray corrected = zip({Fixtures::ZipEntry::file(u"5001.json"_s, markedJson(u"300103"_s, u"5"_s)),
                                          Fixtures::ZipEntry::file(u"/q5001/4.cmimg"_s, "PNG picture")});
        // A second send-back for the same child: the sent-back count stays 3 and only the score
        // becomes 5.
        QCOMPARE(submit(u"300103"_s, corrected), u"0"_s);
        QCOMPARE(handIn().value(u"300103"_s), u"8/5"_s);
        QCOMPARE(counts(), u"6/3"_s);
        // The first marking's file is gone, because the newer package replaces it entirely.
        QVERIFY(!QFile::exists(m_data->filePath(u"marked/5001_300103/q5001/3.cmaud"_s)));
        const auto latest = m_sandbox->client().Get(
            action("downloadAnswerZip", "&assignmentId=5001&classId=201&studentId=300103&getFull=1"));
        QVERIFY(latest && latest->status == 200);
        const auto newer = ZipContents::read(QByteArray::fromStdString(latest->body));
        QVERIFY(newer);
        byName.clear();
        for (const auto &entry : *newer)
            byName.insert(entry.name, entry.data);
        QCOMPARE(byName.value(u"5001.json"_s), markedJson(u"300103"_s, u"5"_s));
        QCOMPARE(byName.value(u"q5001/4.cmimg"_s), QByteArray("PNG picture"));
        QVERIFY(!byName.contains(u"q5001/3.cmaud"_s));
    }

    // Every row must get 10002 and leave the hand-in list and the data folder as they were.
    void badMarkedPackagesAreRefused_data()
    {
        QTest::addColumn<QString>("stuId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        const QByteArray good = markedJson(u"300104"_s, u"1"_s);
        // A valid package posted with a form content type is refused for its type alone.
        QTest::newRow("form content type") << u"300104"_s << zip({Fixtures::ZipEntry::file(u"5001.json"_s, good)})
                                           << QByteArray("application/x-www-form-urlencoded");
        QTest::newRow("empty body") << u"300104"_s << QByteArray() << QByteArray("application/x-zip-compressed");
        QTest::newRow("not a zip") << u"300104"_s << QByteArray("hello") << QByteArray("application/x-zip-compressed");
        // An entry whose name climbs out of the target folder; no escaped.txt may appear anywhere
        // it could land.
        QTest::newRow("climbing entry") << u"300104"_s
                                        << zip({Fixtures::ZipEntry::file(u"5001.json"_s, good),
                                                Fixtures::ZipEntry::file(u"/../../escaped.txt"_s, "x")})
                                        << QByteArray("application/x-zip-compressed");
        // A package without 5001.json.
        QTest::newRow("no marked JSON") << u"300104"_s << zip({Fixtures::ZipEntry::file(u"/q5001/1.cmimg"_s, "png")})
                                        << QByteArray("application/x-zip-compressed");
        // The JSON's studentId (300105) differs from the child in the query (300104).
        QTest::newRow("another child's JSON")
            << u"300104"_s << zip({Fixtures::ZipEntry::file(u"5001.json"_s, markedJson(u"300105"_s, u"1"_s))})
            << QByteArray("application/x-zip-compressed");
        // A score that is not a number.
        QTest::newRow("score no number") << u"300104"_s
                                         << zip({Fixtures::ZipEntry::file(u"5001.json"_s,
                                                                          markedJson(u"300104"_s, u"many"_s))})
                                         << QByteArray("application/x-zip-compressed");
        // 300201 is not a child of class 201, to which submit always posts.
        QTest::newRow("child of another class")
            << u"300201"_s << zip({Fixtures::ZipEntry::file(u"5001.json"_s, markedJson(u"300201"_s, u"1"_s))})
            << QByteArray("application/x-zip-compressed");
    }
    void badMarkedPackagesAreRefused()
    {
        QFETCH(QString, stuId);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        // Taken before the post so the list can be shown unchanged afterwards.
        const QMap<QString, QString> before = handIn();
        QCOMPARE(submit(stuId, body, type.toStdString()), u"10002"_s);
        QCOMPARE(handIn(), before);
        // Both places an escaping entry could reach must stay empty.
        QVERIFY(!QFile::exists(m_data->filePath(u"escaped.txt"_s)));
        QVERIFY(!QFile::exists(m_data->filePath(u"marked/escaped.txt"_s)));
    }
};

// Runs the test with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(SandboxAnswersTest)
#include "tst_sandbox_answers.moc"
