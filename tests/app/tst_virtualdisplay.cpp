// The run command's virtual display (scripts/virtual-display.sh) on a
// machine without one: what it prints lets an X client from outside reach
// the display, which refuses a client that knows only the display's name.
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// Whether xdpyinfo reaches the display with these settings.
bool clientConnects(const QString &home, const QString &display, const QString &authority)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home); // no ~/.Xauthority to fall back on
    env.insert(QStringLiteral("DISPLAY"), display);
    if (authority.isEmpty())
        env.remove(QStringLiteral("XAUTHORITY"));
    else
        env.insert(QStringLiteral("XAUTHORITY"), authority);
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(QStringLiteral("xdpyinfo"), {});
    return client.waitForFinished(-1) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

} // namespace

class TestVirtualDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printedAuthorityLetsAClientIn();
};

void TestVirtualDisplay::printedAuthorityLetsAClientIn()
{
    const QString scripts = qEnvironmentVariable("TC_SCRIPTS");
    QVERIFY2(!scripts.isEmpty(), "TC_SCRIPTS names the scripts folder");
    for (const char *tool : {"xvfb-run", "Xvfb", "xauth", "xdpyinfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                                 .arg(QString::fromLatin1(tool))));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name :
         {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XAUTHORITY")})
        env.remove(name);
    // Its temporary files (the authority among them) go into the test's folder.
    env.insert(QStringLiteral("TMPDIR"), dir.path());
    env.insert(QStringLiteral("HOME"), dir.path());

    QProcess run;
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that the display and everything on it stop together.
    run.setChildProcessModifier([] { ::setpgid(0, 0); });
    run.start(scripts + QStringLiteral("/virtual-display.sh"),
              {dir.filePath(QStringLiteral("x11vnc.log")), QStringLiteral("sleep"), QStringLiteral("600")});
    QVERIFY(run.waitForStarted());
    const pid_t group = pid_t(run.processId());
    const auto groupGone = [group] { return ::kill(-group, 0) != 0 && errno == ESRCH; };
    // Ends the display and everything on it; true once none of it runs.
    const auto stop = [&] {
        ::kill(-group, SIGTERM);
        run.waitForFinished(tc_test::kWaitMs);
        return QTest::qWaitFor(groupGone, tc_test::kWaitMs);
    };
    auto stopOnFailure = qScopeGuard([&] { stop(); });

    // Everything is said once the way to look at the display is.
    QString printed;
    QTRY_VERIFY_WITH_TIMEOUT(
        (printed += QString::fromLocal8Bit(run.readAll())).contains(QStringLiteral("look at it")) ||
            printed.contains(QStringLiteral("x11vnc did not start")),
        60000);
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^display: (:\\d+)"), QRegularExpression::MultilineOption).match(printed);
    QVERIFY2(name.hasMatch(), qPrintable(printed));
    const QRegularExpressionMatch command =
        QRegularExpression(QStringLiteral("XAUTHORITY=(\\S+) DISPLAY=(:\\d+) xdpyinfo")).match(printed);
    QVERIFY2(command.hasMatch(), qPrintable(printed));
    QCOMPARE(command.captured(2), name.captured(1));

    // The printed command gets in; the display's name alone is refused.
    QVERIFY(clientConnects(dir.path(), name.captured(1), command.captured(1)));
    QVERIFY(!clientConnects(dir.path(), name.captured(1), QString()));

    stopOnFailure.dismiss();
    QVERIFY(stop());
}

QTEST_GUILESS_MAIN(TestVirtualDisplay)
#include "tst_virtualdisplay.moc"
