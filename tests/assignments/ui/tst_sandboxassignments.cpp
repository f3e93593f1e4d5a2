// The assignment screens against the sandbox server, as the run command
// shows them: the list of a demo class, a package downloaded and opened, an
// assignment created on the new-assignment page.
#include "assignments/QuestionPackage.h"
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/NewTaskBridge.h"
#include "assignments/ui/NewTaskViewController.h"
#include "platform/ui/NavigationBar.h"
#include "support/Fixtures.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QWebEngineView>

#include <httplib.h>

using namespace list_test;

namespace {

// One running tc-sandbox on a free port; stopped by its own pid.
class Sandbox
{
public:
    explicit Sandbox(const QString &dataDir)
    {
        m_process.setProgram(QStringLiteral(TC_SANDBOX_BIN));
        m_process.setArguments({u"--port"_s, u"0"_s, u"--data"_s, dataDir});
        m_process.start();
        const QStringList demo = waitForLine(u"demo account: "_s).split(u" / "_s);
        m_port = quint16(QUrl(waitForLine(u"listening on "_s)).port());
        if (m_port && demo.size() == 2) {
            httplib::Client client("127.0.0.1", m_port);
            const auto res =
                client.Post("/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId=",
                            httplib::Params{{"account", demo[0].toStdString()}, {"pwd", demo[1].toStdString()}});
            if (res)
                m_token = QJsonDocument::fromJson(QByteArray::fromStdString(res->body))
                              .object()
                              .value(u"tokenId"_s)
                              .toString();
        }
    }
    ~Sandbox()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    bool isUp() const { return !m_token.isEmpty(); }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }
    QString token() const { return m_token; }
    quint16 port() const { return m_port; }

private:
    QString waitForLine(const QString &prefix)
    {
        QDeadlineTimer deadline(15000);
        for (;;) {
            while (m_buffer.contains('\n')) {
                const int nl = m_buffer.indexOf('\n');
                const QString line = QString::fromUtf8(m_buffer.left(nl));
                m_buffer.remove(0, nl + 1);
                if (line.startsWith(prefix))
                    return line.mid(prefix.size());
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            m_buffer += m_process.readAllStandardOutput();
        }
    }

    QProcess m_process;
    QByteArray m_buffer;
    quint16 m_port = 0;
    QString m_token;
};

QStringList names(AssignmentListViewController *list)
{
    QStringList out;
    for (const auto &record : list->AsmListArr())
        out << record->assignmentName.text();
    return out;
}

int rowOf(AssignmentListViewController *list, const QString &id)
{
    for (int i = 0; i < list->AsmListArr().size(); ++i)
        if (list->AsmListArr().at(i)->assignmentId.text() == id)
            return i;
    return -1;
}

} // namespace

class TestSandboxAssignments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }
    void listsAndServesOnlyTheTeachersClass();
    void listDownloadOpenAndCreate();
};

void TestSandboxAssignments::listsAndServesOnlyTheTeachersClass()
{
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(sandbox.isUp());
    httplib::Client client("127.0.0.1", sandbox.port());
    const std::string token = sandbox.token().toStdString();
    const auto list = [&](const std::string &classId, const std::string &end) {
        const auto res = client.Get(("/velmora/mobile/TeacherAssignment.action?iosgetTeaAsmList&tokenId=" + token +
                                     "&classId=" + classId + "&startTime=1293811200000&endTime=" + end)
                                        .c_str());
        return res ? QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body))).object()
                   : QJsonObject();
    };
    const std::string now = std::to_string(QDateTime::currentSecsSinceEpoch()) + "000";
    QStringList ids;
    for (const QJsonValue &entry : list("202", now).value(u"assignList"_s).toArray())
        ids << entry[u"assignmentId"_s].toString();
    QCOMPARE(ids, (QStringList{u"5104"_s, u"5103"_s, u"5102"_s, u"5101"_s}));
    // A window that ends 30 days ago leaves out what was made since.
    const std::string monthAgo = std::to_string(QDateTime::currentSecsSinceEpoch() - 30 * 86400) + "000";
    QCOMPARE(list("202", monthAgo).value(u"assignList"_s).toArray().size(), 2);
    QCOMPARE(list("999", now).value(u"errorCode"_s).toString(), u"10002"_s);

    const auto package = [&](const std::string &id, const std::string &classId) {
        return client.Get(("/velmora/mobile/TeacherAssignment.action?downloadQuestionZip&tokenId=" + token +
                           "&assignmentId=" + id + "&classId=" + classId)
                              .c_str());
    };
    const auto ok = package("5101", "202");
    QVERIFY(ok);
    QCOMPARE(ok->status, 200);
    QCOMPARE(ok->get_header_value("Content-Length"), std::to_string(ok->body.size()));
    QVERIFY(QByteArray::fromStdString(ok->body).startsWith("PK\x03\x04"));
    QCOMPARE(package("5101", "201")->status, 404); // not that assignment's class
}

void TestSandboxAssignments::listDownloadOpenAndCreate()
{
    Fixture f;
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(sandbox.isUp());
    AppSettings::instance().server = sandbox.baseUrl();
    Helper::shared().tokenId = sandbox.token();
    ModifyMode::shared().selectedClassId = u"201"_s;
    // The confirmation stays long enough for its bridge message (3 s become 0.9 s).
    Dispatch::setDelayScale(0.3);

    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(names(list), (QStringList{u"周末观察：月亮的样子"_s, u"听儿歌《小星星》"_s, u"亲子手工：纸盘小鱼"_s,
                                           u"认识四季"_s}));
    QVERIFY(Fixture::cell(list, 0)->advanceTime->isVisible()); // pre-published

    // Download and open "认识四季".
    const int row = rowOf(list, u"5001"_s);
    Fixture::tap(Fixture::cell(list, row)->downloadBtn);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::cell(list, row)->accessoryType(), TableViewCell::Accessory::DisclosureIndicator,
                              15000);
    QVERIFY(QFileInfo::exists(QuestionPackage::paths(u"5001"_s).unpacked + u"/q5001/q5001.html"_s));
    QVERIFY(QFileInfo::exists(QuestionPackage::paths(u"5001"_s).unpacked + u"/res/tone.mp3"_s));
    Fixture::tapRow(list, row);
    QTRY_COMPARE(f.nav->topViewController()->navigationItem()->title(), u"认识四季"_s);
    f.nav->popViewController(false);

    // Create one on the page: fill in the form and send it.
    Fixture::tap(f.nav->navigationBar()->rightWidget());
    QTRY_VERIFY(qobject_cast<NewTaskViewController *>(f.nav->topViewController()));
    auto *page = static_cast<NewTaskViewController *>(f.nav->topViewController());
    QWebEngineView *view = page->NewTaskWebView();
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(loaded.count() >= 1, 10000);
    view->page()->runJavaScript(u"document.getElementById('name').value = '认识颜色';"
                                "document.getElementById('type').value = '6';"
                                "document.getElementById('text').value = '找一找家里红色的东西。';"
                                "document.forms[0].submit();"_s);
    QTRY_COMPARE_WITH_TIMEOUT(page->bridge()->messageCount(), 1, 10000);
    // The page closes itself and the list asks again with its own window:
    // the new assignment is not in it yet.
    const int shown = int(list->AsmListArr().size());
    QTRY_COMPARE_WITH_TIMEOUT(f.nav->topViewController(), static_cast<BaseViewController *>(list), 10000);
    QTest::qWait(300);
    QCOMPARE(list->AsmListArr().size(), shown);

    // Opened anew from home, the list shows it first.
    f.nav->popViewController(false);
    AssignmentListViewController *again = f.pushList();
    QTRY_COMPARE(names(again).value(0), u"认识颜色"_s);
    QCOMPARE(again->AsmListArr().at(0)->assignmentType.text(), u"6"_s);
    QCOMPARE(again->AsmListArr().at(0)->classId.text(), u"201"_s);
}

QTEST_MAIN(TestSandboxAssignments)
#include "tst_sandboxassignments.moc"
