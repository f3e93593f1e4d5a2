// The sandbox as the run command starts it, with its chat service: the
// demo conversations waiting for the teacher, a parent's token from the
// command line, and the parent's console client chatting with the teacher.
#include "SandboxProcess.h"
#include "support/ImTestClient.h"

#include "platform/Dispatch.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <httplib.h>

namespace {

// Reads a process's output line by line.
class Lines
{
public:
    explicit Lines(QProcess &process) : m_process(process) {}
    // The rest of the first line from now on that contains `marker` after
    // it, or "" when the process ends without one. No limit of its own: a
    // busy machine may take long over a start (the suite's time-out ends a
    // process that never prints it).
    QString waitFor(const QString &marker)
    {
        for (;;) {
            // All that is left once it has ended is read too.
            const bool ended = m_process.state() == QProcess::NotRunning;
            m_buffer += m_process.readAllStandardOutput();
            while (m_buffer.contains('\n')) {
                const qsizetype nl = m_buffer.indexOf('\n');
                const QString line = QString::fromUtf8(m_buffer.left(nl));
                m_buffer.remove(0, nl + 1);
                const qsizetype at = line.indexOf(marker);
                if (at >= 0)
                    return line.mid(at + marker.size());
            }
            if (ended)
                return {};
            m_process.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
    }

private:
    QProcess &m_process;
    QByteArray m_buffer;
};

void stop(QProcess &process)
{
    process.terminate();
    process.waitForFinished(-1);
}

QString parentToken(const QString &dataDir, const QString &child, int *exitCode = nullptr)
{
    QProcess p;
    p.start(QStringLiteral(TC_SANDBOX_BIN),
            {QStringLiteral("--data"), dataDir, QStringLiteral("--parent-token"), child});
    p.waitForFinished(-1);
    if (exitCode)
        *exitCode = p.exitCode();
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    return QString::fromUtf8(lines.last());
}

} // namespace

class TestSandboxChat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void demoConversationsWaitForTheTeacher();
    void parentConsoleChatsWithTheTeacher();

private:
    void startSandbox();
    QString teacherToken();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_sandbox;
    QUrl m_chat;
    quint16 m_port = 0;
    QString m_account, m_password;
};

void TestSandboxChat::initTestCase()
{
    Dispatch::setDelayScale(0.01);
}

void TestSandboxChat::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    startSandbox();
}

void TestSandboxChat::startSandbox()
{
    // A new process object, so that nothing of an earlier run is read.
    m_sandbox = std::make_unique<QProcess>();
    // It ends with the test, however the test ends.
    m_sandbox->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_sandbox->start(QStringLiteral(TC_SANDBOX_BIN),
                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--im-port"), QStringLiteral("0"),
                      QStringLiteral("--data"), m_dir->path()});
    Lines lines(*m_sandbox);
    m_chat = QUrl(lines.waitFor(QStringLiteral("chat service on ")));
    const QStringList demo = lines.waitFor(QStringLiteral("demo account: ")).split(QStringLiteral(" / "));
    m_port = quint16(QUrl(lines.waitFor(QStringLiteral("listening on "))).port());
    QCOMPARE(m_chat.scheme(), QStringLiteral("ws"));
    QCOMPARE(m_chat.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(demo.size(), 2);
    m_account = demo.at(0);
    m_password = demo.at(1);
    QVERIFY(m_port != 0);
}

void TestSandboxChat::cleanup()
{
    stop(*m_sandbox);
    m_dir.reset();
}

QString TestSandboxChat::teacherToken()
{
    httplib::Client http("127.0.0.1", m_port);
    sandbox_test::waitLong(http);
    const auto login =
        http.Post("/velmora/mobile/TeacherLogin.action?iosLogin=&tokenId=",
                  httplib::Params{{"account", m_account.toStdString()}, {"pwd", m_password.toStdString()}});
    if (!login)
        return {};
    const QString session = QJsonDocument::fromJson(QByteArray::fromStdString(login->body))
                                .object()
                                .value(QStringLiteral("tokenId"))
                                .toString();
    const auto chat = http.Get(("/velmora/mobile/Common.action?getChatToken&tokenId=" + session.toStdString()).c_str());
    if (!chat)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(chat->body))
        .object()
        .value(QStringLiteral("token"))
        .toString();
}

// The teacher's first connection brings the demo messages: private ones
// from two parents and their words in the class discussion.
void TestSandboxChat::demoConversationsWaitForTheTeacher()
{
    ImTestClient teacher(m_chat);
    QCOMPARE(teacher.connectWith(teacherToken()), QStringLiteral("success:100001"));
    QTRY_COMPARE(teacher.received().size(), 5);
    QSet<QString> conversations;
    QSet<QString> senders;
    for (const ImMessage &m : teacher.received()) {
        conversations << QStringLiteral("%1:%2").arg(m.conversationType).arg(m.targetId);
        senders << m.senderUserId;
        QVERIFY(!m.content.isEmpty());
    }
    QCOMPARE(conversations,
             (QSet<QString>{QStringLiteral("1:300101"), QStringLiteral("1:300102"), QStringLiteral("2:d201")}));
    QCOMPARE(senders, (QSet<QString>{QStringLiteral("300101"), QStringLiteral("300102")}));

    // A restart neither makes them again nor forgets the secret.
    const QString parent = parentToken(m_dir->path(), QStringLiteral("300101"));
    stop(*m_sandbox);
    startSandbox();
    ImTestClient again(m_chat);
    QCOMPARE(again.connectWith(parent), QStringLiteral("success:300101"));
    ImTestClient teacherAgain(m_chat);
    QCOMPARE(teacherAgain.connectWith(teacherToken()), QStringLiteral("success:100001"));
    // A new message comes after anything still waiting for her: it is the only one.
    again.sendText(ImConversationType::Private, QStringLiteral("100001"), QStringLiteral("老师好"));
    QTRY_VERIFY(!teacherAgain.received().isEmpty());
    QCOMPARE(teacherAgain.received().size(), 1);
    QCOMPARE(teacherAgain.received().first().content, QStringLiteral("老师好"));
}

void TestSandboxChat::parentConsoleChatsWithTheTeacher()
{
    int exitCode = -1;
    parentToken(m_dir->path(), QStringLiteral("no-such-child"), &exitCode);
    QVERIFY(exitCode != 0);
    const QString token = parentToken(m_dir->path(), QStringLiteral("300101"), &exitCode);
    QCOMPARE(exitCode, 0);
    QVERIFY(token.startsWith(QLatin1String("v1.")));

    ImTestClient teacher(m_chat);
    QCOMPARE(teacher.connectWith(teacherToken()), QStringLiteral("success:100001"));

    QProcess console;
    console.start(QStringLiteral(TC_IM_PARENT_BIN),
                  {QStringLiteral("--service"), m_chat.toString(), QStringLiteral("--token"), token});
    Lines out(console);
    QVERIFY(!out.waitFor(QStringLiteral("connected as 300101; writing to ")).isEmpty());
    QTRY_COMPARE(teacher.received().size(), 5); // the demo messages first
    console.write(QStringLiteral("老师，今天的作业收到了\n").toUtf8());
    QTRY_COMPARE(teacher.received().size(), 6);
    const ImMessage fromParent = teacher.received().last();
    QCOMPARE(fromParent.senderUserId, QStringLiteral("300101"));
    QCOMPARE(fromParent.content, QStringLiteral("老师，今天的作业收到了"));

    teacher.sendText(ImConversationType::Private, QStringLiteral("300101"), QStringLiteral("好的\x1b[2J谢谢"));
    // Shown with the teacher's name, and no escape sequence reaches the terminal.
    QCOMPARE(out.waitFor(QStringLiteral("李晓梅 (100001): ")), QStringLiteral("好的?[2J谢谢"));
    console.write("/quit\n");
    QVERIFY(console.waitForFinished(-1));
    QCOMPARE(console.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSandboxChat)
#include "tst_sandboxchat.moc"
