// The run command's private Secret Service (scripts/keyring-session.sh) on
// a machine without a desktop session: a keyring that no longer opens whole
// is replaced by a new one and said so, before the app could be asked to
// unlock it; a daemon slow to start is waited for; and however the run is
// stopped, nothing it started stays.
#include "support/Processes.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lists the service's collections, each with whether it is locked.
const char *const kListCollections = R"sh(
for c in $(dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections |
    grep -o '"/[^"]*"' | tr -d '"'); do
  echo "collection $c locked: $(dbus-send --session --print-reply --dest=org.freedesktop.secrets "$c" \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked |
    grep -o 'boolean [a-z]*')"
done
)sh";

} // namespace

class TestKeyringSession : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void brokenKeyringIsReplaced_data();
    void brokenKeyringIsReplaced();
    void stoppedRunLeavesNothing_data();
    void stoppedRunLeavesNothing();
    void folderNotPrivateRunsWithoutKeyring();
    void slowDaemonIsWaitedFor();

private:
    // Starts the script on `keyring` with a shell command, in a process
    // group of its own; every process it starts carries `mark`. Commands in
    // the folder `first` come before the system's.
    void start(QProcess &run, const QString &keyring, const QString &command, const QByteArray &mark,
               const QString &first = {});
    // Runs the script on `keyring` with a shell command to its end; what it
    // printed.
    QString runToEnd(const QString &keyring, const QString &command, const QString &first = {});

    QString m_scripts;
    QTemporaryDir m_dir;
};

void TestKeyringSession::initTestCase()
{
    m_scripts = qEnvironmentVariable("TC_SCRIPTS");
    QVERIFY2(!m_scripts.isEmpty(), "TC_SCRIPTS names the scripts folder");
    for (const char *tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon", "secret-tool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                                 .arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_dir.isValid());
}

void TestKeyringSession::start(QProcess &run, const QString &keyring, const QString &command, const QByteArray &mark,
                               const QString &first)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!first.isEmpty())
        env.insert(QStringLiteral("PATH"), first + u':' + env.value(QStringLiteral("PATH")));
    // No desktop session; the script's temporary files in the test's folder.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("TMPDIR"), m_dir.path());
    const int equals = int(mark.indexOf('='));
    env.insert(QString::fromLatin1(mark.left(equals)), QString::fromLatin1(mark.mid(equals + 1)));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.setChildProcessModifier([] {
        ::setpgid(0, 0);
        std::signal(SIGINT, SIG_DFL); // as from a terminal
    });
    run.start(m_scripts + QStringLiteral("/keyring-session.sh"),
              {keyring, QStringLiteral("sh"), QStringLiteral("-c"), command});
}

QString TestKeyringSession::runToEnd(const QString &keyring, const QString &command, const QString &first)
{
    QProcess run;
    const QByteArray mark = "TC_KEYRING_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    start(run, keyring, command, mark, first);
    if (!run.waitForFinished(120000)) {
        ::kill(-pid_t(run.processId()), SIGKILL);
        return QStringLiteral("(did not end)");
    }
    return QString::fromLocal8Bit(run.readAll());
}

// A keyring the kept password no longer opens whole: its file damaged (the
// daemon then makes a new one beside it, while a remembered password stays
// in a collection that is locked from the next run on, or the daemon ends
// on it), its password changed, or no password file but a folder. The run
// starts a new keyring, says so, and the next run finds what was stored in
// it; no run offers a locked collection (whose unlock prompt would take her
// typing), nor leaves keyring files behind.
void TestKeyringSession::brokenKeyringIsReplaced_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("bytes 200-259 flipped") << "flip";
    QTest::newRow("cut to 0 bytes") << "cut";
    QTest::newRow("unlock password changed") << "password";
    // The daemon ends at start on it, trying to make room for the items.
    QTest::newRow("item count flipped to a huge value") << "count";
    QTest::newRow("unlock password a folder") << "folder";
}

void TestKeyringSession::brokenKeyringIsReplaced()
{
    QFETCH(QString, damage);
    const QString keyring = m_dir.filePath(damage);
    const QString file = keyring + QStringLiteral("/data/keyrings/login.keyring");
    QString printed = runToEnd(
        keyring,
        QStringLiteral("echo -n secret | secret-tool store --label='the remembered password of the keyring test' "
                       "app tc-test user teacher-of-the-keyring-test"));
    QVERIFY2(QFile::exists(file), qPrintable(printed));
    printed = runToEnd(
        keyring,
        QStringLiteral("echo \"remembered: $(secret-tool lookup app tc-test user teacher-of-the-keyring-test)\""));
    QVERIFY2(printed.contains(QStringLiteral("remembered: secret")), qPrintable(printed));

    if (damage == QLatin1String("password")) {
        QFile password(keyring + QStringLiteral("/password"));
        QVERIFY(password.open(QIODevice::WriteOnly | QIODevice::Truncate));
        password.write("another");
    } else if (damage == QLatin1String("folder")) {
        QVERIFY(QFile::remove(keyring + QStringLiteral("/password")));
        QVERIFY(QDir(keyring).mkdir(QStringLiteral("password")));
    } else {
        QFile keyringFile(file);
        QVERIFY(keyringFile.open(QIODevice::ReadWrite));
        QByteArray bytes = keyringFile.readAll();
        QVERIFY(bytes.size() > 260);
        if (damage == QLatin1String("flip")) {
            for (int i = 200; i < 260; ++i)
                bytes[i] = char(~bytes[i]);
        } else if (damage == QLatin1String("count")) {
            // The item count (bytes 81-84, after the header, the name, times,
            // flags, hash settings and reserved words) and what follows it.
            for (int i = 81; i <= 89; ++i)
                bytes[i] = char(~bytes[i]);
        } else {
            bytes.clear();
        }
        QVERIFY(keyringFile.resize(0) && keyringFile.seek(0));
        keyringFile.write(bytes);
    }

    // The new keyring keeps what the first run after it stores.
    for (int start = 1; start <= 2; ++start) {
        printed = runToEnd(
            keyring,
            QString::fromLatin1(kListCollections) +
                (start == 1 ? QStringLiteral("echo -n again | secret-tool store --label='remembered after the damage' "
                                             "app tc-test user teacher-of-the-keyring-test")
                            : QStringLiteral("echo \"remembered: $(secret-tool lookup app tc-test user "
                                             "teacher-of-the-keyring-test)\"")));
        QCOMPARE(printed.contains(QStringLiteral("keyring: a new one")), start == 1);
        if (start == 2)
            QVERIFY2(printed.contains(QStringLiteral("remembered: again")), qPrintable(printed));
        QVERIFY2(printed.contains(QStringLiteral("locked: boolean false")), qPrintable(printed));
        QVERIFY2(!printed.contains(QStringLiteral("locked: boolean true")), qPrintable(printed));
        const QStringList files =
            QDir(keyring + QStringLiteral("/data/keyrings")).entryList({QStringLiteral("*.keyring")}, QDir::Files);
        QCOMPARE(files, QStringList{QStringLiteral("login.keyring")});
    }
}

// However the run stops, the bus and the keyring daemon go with it: its
// terminal closed (SIGHUP to its process group, which the bus takes for a
// reload), Ctrl-C, a kill, or its command ending.
void TestKeyringSession::stoppedRunLeavesNothing_data()
{
    QTest::addColumn<int>("signal"); // 0: the command ends by itself
    QTest::addColumn<bool>("toTheGroup");
    QTest::addColumn<int>("status");
    QTest::newRow("terminal closed") << int(SIGHUP) << true << 129;
    QTest::newRow("Ctrl-C") << int(SIGINT) << true << 130;
    QTest::newRow("killed") << int(SIGTERM) << false << 143;
    QTest::newRow("command ends") << 0 << false << 0;
}

void TestKeyringSession::stoppedRunLeavesNothing()
{
    QFETCH(int, signal);
    QFETCH(bool, toTheGroup);
    QFETCH(int, status);
    const QByteArray mark = "TC_KEYRING_TEST=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // The command waits for a line on a pipe of its own: the test ends it
    // by removing that pipe's writer, or the run is stopped first.
    const QString fifo = m_dir.filePath(QStringLiteral("go-%1").arg(signal));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QProcess run;
    start(run, m_dir.filePath(QStringLiteral("stopped")), QStringLiteral("echo listening; read line < '%1'").arg(fifo),
          mark);
    const pid_t group = pid_t(run.processId());
    auto cleanup = qScopeGuard([&] {
        ::kill(-group, SIGKILL);
        run.waitForFinished(10000);
        QFile::remove(fifo);
    });
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += QString::fromLocal8Bit(run.readAll())).contains(QStringLiteral("listening")),
                             60000);
    // The script, its bus, its keyring daemon, the command.
    QVERIFY2(tc_test::processesWith(mark).size() >= 4, qPrintable(printed));

    if (signal == 0) {
        QFile go(fifo);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.write("go\n");
    } else {
        QVERIFY(::kill(toTheGroup ? -group : group, signal) == 0);
    }
    QVERIFY(run.waitForFinished(60000));
    QTRY_COMPARE_WITH_TIMEOUT(tc_test::processesWith(mark).size(), 0, 30000);
    QCOMPARE(run.exitCode(), status);
}

// A keyring folder the run cannot make its user's alone (immutable here,
// another user's elsewhere): the command runs all the same, without a
// Secret Service (nothing remembered), and the run says which folder to fix.
void TestKeyringSession::folderNotPrivateRunsWithoutKeyring()
{
    const QString keyring = m_dir.filePath(QStringLiteral("immutable"));
    QVERIFY(QDir().mkpath(keyring));
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), keyring}) != 0)
        QSKIP("no immutable folder here (chattr +i needs root and a file system that keeps the attribute)");
    auto mutableAgain = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), keyring});
    });

    const QString printed = runToEnd(keyring, QStringLiteral("echo \"ran on the bus '$DBUS_SESSION_BUS_ADDRESS'\""));
    QVERIFY2(printed.contains(QStringLiteral("ran on the bus ''")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("keyring: %1 cannot be made open to you only").arg(keyring)),
             qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("nothing is remembered in this run")), qPrintable(printed));
}

// A keyring daemon that takes a while to take the service's name (ten
// seconds here, as a busy machine may make it) is waited for, by the time
// that has passed, not by how many times the script looked: here its
// polling turns take no time (a `sleep` that returns at once).
void TestKeyringSession::slowDaemonIsWaitedFor()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    const QString bin = m_dir.filePath(QStringLiteral("slow-bin"));
    QVERIFY(QDir().mkpath(bin));
    const QList<QPair<QString, QByteArray>> standIns{
        {QStringLiteral("gnome-keyring-daemon"),
         "#!/bin/sh\n'" + QFile::encodeName(sleep) + "' 10\nexec '" + QFile::encodeName(daemon) + "' \"$@\"\n"},
        {QStringLiteral("sleep"), "#!/bin/sh\n"}};
    for (const auto &[name, script] : standIns) {
        QFile file(bin + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(script) == script.size());
        file.close();
        QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }

    const QString printed = runToEnd(
        m_dir.filePath(QStringLiteral("slow")),
        QStringLiteral("echo -n slow | secret-tool store --label='remembered with a slow daemon' app tc-test user "
                       "teacher-of-the-slow-daemon; echo \"remembered: $(secret-tool lookup app tc-test user "
                       "teacher-of-the-slow-daemon)\""),
        bin);
    QVERIFY2(!printed.contains(QStringLiteral("did not start")), qPrintable(printed));
    QVERIFY2(printed.contains(QStringLiteral("remembered: slow")), qPrintable(printed));
}

QTEST_GUILESS_MAIN(TestKeyringSession)
#include "tst_keyringsession.moc"
