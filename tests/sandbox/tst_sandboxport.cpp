// The sandbox's port is its alone: a second sandbox asked for a port that
// another one holds does not start (the run command then takes another
// port), and a port a stopped sandbox leaves is taken again at once.
#include "SandboxProcess.h"
#include "support/Processes.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

// Starts a sandbox on `port` with its state in `data`, its output merged.
void startOn(QProcess &sandbox, quint16 port, const QString &data)
{
    sandbox.setProcessChannelMode(QProcess::MergedChannels);
    sandbox.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    sandbox.start(QStringLiteral(TC_SANDBOX_BIN), {u"--port"_s, QString::number(port), u"--data"_s, data});
}

} // namespace

class TestSandboxPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heldPortIsNotShared();
    void leftPortIsTakenAgain();
};

void TestSandboxPort::heldPortIsNotShared()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    sandbox_test::Sandbox first(dir.filePath(u"first"_s));
    QVERIFY(first.isUp());
    const quint16 port = quint16(QUrl(first.baseUrl()).port());

    QProcess second;
    startOn(second, port, dir.filePath(u"second"_s));
    auto stop = qScopeGuard([&] {
        second.kill();
        second.waitForFinished(-1);
    });
    // It has ended, or it listens beside the first.
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += QString::fromLocal8Bit(second.readAll())).contains(u"listening on"_s) ||
                                 second.state() == QProcess::NotRunning,
                             60000);
    printed += QString::fromLocal8Bit(second.readAll());
    QVERIFY2(!printed.contains(u"listening on"_s), qPrintable(printed));
    QVERIFY2(printed.contains(u"cannot listen on 127.0.0.1:%1"_s.arg(port)), qPrintable(printed));
    QCOMPARE(second.exitCode(), 1);
    QCOMPARE(tc_test::listenersOn(port), 1);
    // The first still serves its port.
    QVERIFY(!first.token().empty());
}

// The run command starts the sandbox on the port of its last run, whose
// connections the system keeps a while after it has gone.
void TestSandboxPort::leftPortIsTakenAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(u"data"_s);
    auto first = std::make_unique<sandbox_test::Sandbox>(data);
    QVERIFY(first->isUp());
    const quint16 port = quint16(QUrl(first->baseUrl()).port());
    // A connection with an answer on it, open while the sandbox stops: its
    // end closes first, so the port is left with a connection that lingers.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(client.waitForConnected(tc_test::kWaitMs));
    client.write("GET /velmora/mobile/none HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTRY_VERIFY(client.bytesAvailable() > 0);
    first.reset();
    QTRY_COMPARE(client.state(), QAbstractSocket::UnconnectedState);

    QProcess again;
    startOn(again, port, data);
    auto stop = qScopeGuard([&] {
        again.terminate();
        again.waitForFinished(-1);
    });
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT((printed += QString::fromLocal8Bit(again.readAll())).contains(u"listening on"_s) ||
                                 again.state() == QProcess::NotRunning,
                             60000);
    QVERIFY2(printed.contains(u"listening on http://127.0.0.1:%1"_s.arg(port)), qPrintable(printed));
}

QTEST_GUILESS_MAIN(TestSandboxPort)
#include "tst_sandboxport.moc"
