// The sandbox's new-assignment page: a form sent twice (a double tap on
// 发布) makes one assignment, and an assignment made there lists every child
// of its class in its hand-in list.
#include "SandboxProcess.h"
#include "support/Fixtures.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <memory>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::string_literals;
using sandbox_test::Sandbox;

namespace {

// The outcome of one form send: the HTTP status and the Location header. publish returns this
// default, status 0 and an empty location, when no response arrived at all, so a lost send fails
// the 303 comparison rather than passing unnoticed.
struct Sent
{
    int status = 0;
    std::string location;
};

} // namespace

// All tests share one sandbox, started once in initTestCase with its state in a temporary
// directory. m_token is the teacher token that every request carries. Rows and tests therefore see
// each other's assignments, which is why every row publishes under a name of its own.
class SandboxNewAssignmentTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<Sandbox> m_sandbox;
    std::string m_token;

    // `params` is appended as it stands, so it must begin with "&". For example,
    // action("getStuAsmList", "&classId=201") gives
    // "…TeacherAssignment.action?getStuAsmList&tokenId=<token>&classId=201".
    std::string action(const char *verb, const std::string &params)
    {
        return "/velmora/mobile/TeacherAssignment.action?"s + verb + "&tokenId=" + m_token + params;
    }

    // Gets `target` on the sandbox's own client, inflates the body through Fixtures::inflate and
    // parses it. A failed request gives an empty object, and so does a body that does not parse as
    // a JSON object, because the null document's object() is empty. Callers then read an empty
    // list.
    QJsonObject packed(const std::string &target)
    {
        const auto res = m_sandbox->client().Get(target);
        return res ? QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body), 15 + 16)).object()
                   : QJsonObject();
    }

    // The hidden fields of a freshly loaded form, as the page hands it out.
    httplib::Params loadForm()
    {
        httplib::Params fields;
        // On a failed or non-200 load the field set stays empty. The tests catch that through the
        // tokenId check before sending.
        const auto res = m_sandbox->client().Get("/velmora/vlteacreateasmaction?tokenId=" + m_token);
        if (!res || res->status != 200)
            return fields;
        // Compiled once for all calls. It matches only hidden inputs written exactly in this
        // attribute order and quoting. Values are taken as they stand, with no unescaping of HTML
        // entities.
        static const QRegularExpression hidden(u"<input type=\"hidden\" name=\"(\\w+)\" value=\"([^\"]*)\">"_s);
        for (const auto &match : hidden.globalMatch(QString::fromStdString(res->body)))
            fields.emplace(match.captured(1).toStdString(), match.captured(2).toStdString());
        return fields;
    }

    // The form filled in and sent, on a connection of its own.
    Sent publish(httplib::Params fields, const QString &classId, const QString &name, bool later)
    {
        // httplib::Params is a multimap, so emplace adds these beside any hidden field of the same
        // name rather than replacing it.
        fields.emplace("name", name.toStdString());
        fields.emplace("classId", classId.toStdString());
        fields.emplace("type", "5");
        fields.emplace("text", "带孩子看一看月亮。");
        if (later)
            fields.emplace("later", "1");
        // A client made per call, so the two threads of the "together" row never share one
        // connection. The port is taken from the sandbox's base URL.
        httplib::Client client("127.0.0.1", quint16(QUrl(m_sandbox->baseUrl()).port()));
        sandbox_test::waitLong(client);
        const auto res = client.Post("/velmora/vlteacreateasmaction?createasm", fields);
        return res ? Sent{res->status, res->get_header_value("Location")} : Sent{};
    }

    // The ids of the class's assignments called `name`.
    QStringList assignmentsNamed(const QString &classId, const QString &name)
    {
        // endTime is the current second plus an hour, with "000" appended to turn it into
        // milliseconds. For example, 1700000000 gives endTime=1700003600000, so an assignment made
        // a moment ago falls inside the window.
        const QJsonObject reply = packed(
            action("iosgetTeaAsmList", "&classId=" + classId.toStdString() + "&startTime=1293811200000&endTime=" +
                                           std::to_string(QDateTime::currentSecsSinceEpoch() + 3600) + "000"));
        QStringList ids;
        // A reply without assignList reads as an empty array, giving no ids. Names are compared
        // exactly.
        for (const auto &value : reply.value(u"assignList"_s).toArray())
            if (value[u"assignmentName"_s].toString() == name)
                ids.append(value[u"assignmentId"_s].toString());
        return ids;
    }

    // stuId -> "status/score" of an assignment's hand-in list; empty when
    // the sandbox refuses it.
    QMap<QString, QString> handIn(const QString &asmId, const QString &classId)
    {
        // A refused request, or a reply without a list, leaves the map empty. The check that the
        // other class's children are not listed relies on this.
        const QJsonObject reply = packed(
            action("getStuAsmList", "&assignmentId=" + asmId.toStdString() + "&classId=" + classId.toStdString()));
        QMap<QString, QString> out;
        // Keyed by stuId, so a child listed twice keeps its last entry. A missing score reads as
        // "", giving entries such as "1/".
        for (const auto &value : reply.value(u"assignList"_s).toArray())
            out.insert(value[u"stuId"_s].toString(),
                       value[u"statusId"_s].toString() + u"/"_s + value[u"score"_s].toString());
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_data = std::make_unique<QTemporaryDir>();
        m_sandbox = std::make_unique<Sandbox>(m_data->path());
        QVERIFY(m_sandbox->isUp());
        m_token = m_sandbox->token();
        QVERIFY(!m_token.empty());
    }
    // The sandbox is stopped before its data directory is removed.
    void cleanupTestCase()
    {
        m_sandbox.reset();
        m_data.reset();
    }

    void formSentTwiceMakesOneAssignment_data()
    {
        QTest::addColumn<bool>("together");
        QTest::newRow("the second after the first's answer") << false;
        QTest::newRow("both on their way at once") << true;
    }
    // Both sends are answered with the confirmation; one assignment is made.
    // A form loaded anew makes another.
    void formSentTwiceMakesOneAssignment()
    {
        QFETCH(bool, together);
        // Both rows publish into class 201 on the same sandbox, so each row needs its own name to
        // count only its own assignments.
        const QString name = together ? u"月亮 (together)"_s : u"月亮 (one by one)"_s;
        // One form, and so one set of hidden fields, is sent twice. The sandbox must take the
        // second send as the same submission.
        const httplib::Params form = loadForm();
        QVERIFY(form.count("tokenId"));
        Sent first, second;
        if (together) {
            // `second` is captured by reference and written on the other thread. It is only read
            // after join.
            std::thread other([&] { second = publish(form, u"201"_s, name, false); });
            first = publish(form, u"201"_s, name, false);
            other.join();
        } else {
            first = publish(form, u"201"_s, name, false);
            second = publish(form, u"201"_s, name, false);
        }
        for (const Sent &sent : {first, second}) {
            QCOMPARE(sent.status, 303);
            QCOMPARE(sent.location, "vlteacreateasmaction?getcreateasmmsgpage"s);
        }
        QCOMPARE(assignmentsNamed(u"201"_s, name).size(), 1);

        // A newly loaded form carries fresh hidden fields, so it counts as a new submission and
        // the count goes from 1 to 2.
        QCOMPARE(publish(loadForm(), u"201"_s, name, false).status, 303);
        QCOMPARE(assignmentsNamed(u"201"_s, name).size(), 2);
    }

    void madeAssignmentListsEveryChild_data()
    {
        QTest::addColumn<QString>("classId");
        QTest::addColumn<QString>("seeded"); // a started assignment of the class
        QTest::addColumn<bool>("later");
        QTest::newRow("class 201") << u"201"_s << u"5001"_s << false;
        QTest::newRow("class 202") << u"202"_s << u"5101"_s << false;
        QTest::newRow("class 201, published later") << u"201"_s << u"5001"_s << true;
    }
    // Every child of the class, none handed in: the hub counts them all.
    void madeAssignmentListsEveryChild()
    {
        QFETCH(QString, classId);
        QFETCH(QString, seeded);
        QFETCH(bool, later);
        // classId and `later` are both in the name, so each of the three rows finds only the
        // assignment it made.
        const QString name = u"手工 %1 %2"_s.arg(classId).arg(later);
        QCOMPARE(publish(loadForm(), classId, name, later).status, 303);
        const QStringList made = assignmentsNamed(classId, name);
        QCOMPARE(made.size(), 1);

        // The seeded assignment's hand-in list serves as the class roster. Requiring at least five
        // children keeps an empty or tiny roster from matching trivially.
        const QStringList children = handIn(seeded, classId).keys();
        QVERIFY(children.size() >= 5);
        const QMap<QString, QString> list = handIn(made.first(), classId);
        // QMap keys come out sorted, so this compares two sorted id lists, whatever order the
        // sandbox lists them in.
        QCOMPARE(list.keys(), children);
        // Each child shows status "1" and an empty score.
        for (const QString &entry : list)
            QCOMPARE(entry, u"1/"_s);
        // The other class's children are not on it.
        const QString other = classId == u"201"_s ? u"202"_s : u"201"_s;
        QVERIFY(handIn(made.first(), other).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SandboxNewAssignmentTest)
#include "tst_sandbox_newassignment.moc"
