/*
 * Gives the test a private Secret Service. A session dbus-daemon and a gnome-keyring-daemon run
 * with their home and XDG folders inside `folder`. Once the keyring owns the Secret Service name,
 * the constructor points this process's DBUS_SESSION_BUS_ADDRESS at the private bus, and stop()
 * restores the old value. Calls go through separate dbus-send processes. watchCalls starts a
 * dbus-monitor for Secret Service method calls, and callsWatched lists the members called, using
 * marker calls to know the monitor has caught up. Any failed step sets m_error.
 */
#include "PrivateSecretService.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>

namespace {

QString tool(const char *name)
{
    // Empty when the tool is not on the PATH; isInstalled relies on this.
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Everything the bus and the daemon read or write lies in `folder`, and
// neither reaches a display.
QProcessEnvironment serviceEnvironment(const QString &folder)
{
    // Starting from the system environment keeps the PATH and similar variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.insert(QString::fromLatin1(name), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data"));
    // Removing the session bus address keeps the daemons off the user's own session bus.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    return env;
}

void endWithTheTest(QProcess &process)
{
    // The child asks the kernel for SIGTERM when its parent dies, so the helpers do not outlive a
    // test that crashes.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Sends SIGTERM and waits 5 s, then kills and waits up to 2 s more.
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

} // namespace

bool PrivateSecretService::isInstalled()
{
    // All four tools must be found.
    for (const char *name : {"dbus-daemon", "dbus-send", "dbus-monitor", "gnome-keyring-daemon"})
        if (tool(name).isEmpty())
            return false;
    return true;
}

PrivateSecretService::PrivateSecretService(const QString &folder) : m_folder(QDir(folder).absolutePath())
{
    if (!isInstalled()) {
        m_error = QStringLiteral("dbus or gnome-keyring is not installed");
        return;
    }
    // XDG_DATA_HOME points at this folder.
    QDir().mkpath(m_folder + QStringLiteral("/data"));
    const QProcessEnvironment env = serviceEnvironment(m_folder);

    m_bus.setProcessEnvironment(env);
    endWithTheTest(m_bus);
    // --print-address=1 writes the bus address to standard output, read as the first line below.
    // --nofork keeps the daemon as the direct child, so QProcess can stop it.
    m_bus.start(tool("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                      QStringLiteral("--address=unix:path=") + m_folder + QStringLiteral("/bus"),
                                      QStringLiteral("--print-address=1")});
    // This one deadline also bounds the wait for the keyring below.
    const QDeadlineTimer deadline(20000);
    while (!m_bus.canReadLine() && m_bus.state() != QProcess::NotRunning && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    // The address is empty when the bus exited or timed out; stop() then ends whatever was
    // started.
    if (m_address.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon did not start: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
        stop();
        return;
    }

    QProcessEnvironment daemonEnv = env;
    daemonEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    m_daemon.setProcessEnvironment(daemonEnv);
    m_daemon.setStandardErrorFile(m_folder + QStringLiteral("/daemon.log"));
    endWithTheTest(m_daemon);
    m_daemon.start(tool("gnome-keyring-daemon"), {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                                                  QStringLiteral("--components=secrets")});
    // Its unlock password on its input, which it reads before it takes the
    // service's name.
    m_daemon.waitForStarted(10000);
    // The unlock password goes in on standard input; closing the channel ends that input.
    m_daemon.write("tc-private-keyring");
    m_daemon.waitForBytesWritten(10000);
    m_daemon.closeWriteChannel();
    bool owned = false;
    // Polls NameHasOwner through dbus-send. Between tries, waitForFinished(100) waits up to 100 ms
    // and also notices the daemon exiting.
    while (!owned && m_daemon.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        owned = send({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                      QStringLiteral("string:org.freedesktop.secrets")})
                    .contains(QStringLiteral("boolean true"));
        if (!owned)
            m_daemon.waitForFinished(100);
    }
    if (!owned) {
        m_error = QStringLiteral("gnome-keyring-daemon did not take the Secret Service's name");
        stop();
        return;
    }
    // Records whether the variable was set at all, so stop() can either restore it or unset it.
    m_hadPreviousAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    m_previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    m_pointedAt = true;
}

PrivateSecretService::~PrivateSecretService()
{
    stop();
}

bool PrivateSecretService::isRunning() const
{
    return m_error.isEmpty() && m_bus.state() == QProcess::Running && m_daemon.state() == QProcess::Running;
}

// Each call is a fresh dbus-send process on the private bus. A timeout, crash or nonzero exit
// gives a null string, which callers treat as failure.
QString PrivateSecretService::send(const QStringList &arguments) const
{
    QProcess call;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    call.setProcessEnvironment(env);
    call.start(tool("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                              QStringLiteral("--reply-timeout=20000")} +
                                      arguments);
    if (!call.waitForFinished(30000) || call.exitStatus() != QProcess::NormalExit || call.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(call.readAllStandardOutput());
}

bool PrivateSecretService::lockCollections()
{
    // The reply lists the collections' object paths in quotes; the pattern takes each quoted
    // string that starts with "/".
    const QString reply =
        send({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
              QStringLiteral("org.freedesktop.DBus.Properties.Get"),
              QStringLiteral("string:org.freedesktop.Secret.Service"), QStringLiteral("string:Collections")});
    QStringList collections;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("\"(/[^\"]*)\"")).globalMatch(reply))
        collections << m.captured(1);
    if (collections.isEmpty())
        return false;
    return !send({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                  QStringLiteral("org.freedesktop.Secret.Service.Lock"),
                  QStringLiteral("array:objpath:") + collections.join(QLatin1Char(','))})
                .isNull();
}

// A call of the test's own, whose text shows once the monitor has passed on
// every call made before it.
bool PrivateSecretService::markSeen(const QString &mark, int timeoutMs)
{
    // A ReadAlias call with a unique name. Its reply is ignored; only its appearance in the
    // monitor's output matters.
    send({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
          QStringLiteral("org.freedesktop.Secret.Service.ReadAlias"), QStringLiteral("string:") + mark});
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_watched.contains(mark) && m_monitor.state() == QProcess::Running && !deadline.hasExpired()) {
        m_monitor.waitForReadyRead(100);
        // m_watched accumulates everything the monitor printed since it was last cleared.
        m_watched += QString::fromLocal8Bit(m_monitor.readAllStandardOutput());
    }
    return m_watched.contains(mark);
}

bool PrivateSecretService::watchCalls()
{
    // Restarting drops the previous monitor and its text.
    stopProcess(m_monitor);
    m_watched.clear();
    endWithTheTest(m_monitor);
    m_monitor.start(tool("dbus-monitor"),
                    {QStringLiteral("--address"), m_address,
                     QStringLiteral("type='method_call',interface='org.freedesktop.Secret.Service'")});
    if (!m_monitor.waitForStarted(10000))
        return false;
    // The monitor listens once a mark of the test comes through.
    const QDeadlineTimer deadline(30000);
    // Sends marks, waiting up to 1 s for each, until one comes through, since the monitor may not
    // yet be listening for the first calls. What arrived so far is then dropped, so only later
    // calls count.
    while (!deadline.hasExpired())
        if (markSeen(QStringLiteral("tc-watch-%1").arg(++m_marks), 1000)) {
            m_watched.clear();
            return true;
        }
    return false;
}

QStringList PrivateSecretService::callsWatched()
{
    // Once this fresh mark shows, every earlier call is in m_watched. The list also includes the
    // ReadAlias calls of the marks. On a timeout it holds whatever had arrived.
    const QString mark = QStringLiteral("tc-watch-%1").arg(++m_marks);
    markSeen(mark, 30000);
    QStringList members;
    for (const QRegularExpressionMatch &m : QRegularExpression(QStringLiteral("member=(\\w+)")).globalMatch(m_watched))
        members << m.captured(1);
    return members;
}

void PrivateSecretService::stop()
{
    // The monitor and the keyring stop before the bus they use. The environment is restored only
    // if the constructor got as far as changing it.
    stopProcess(m_monitor);
    stopProcess(m_daemon);
    stopProcess(m_bus);
    if (m_pointedAt) {
        if (m_hadPreviousAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress);
        else
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_pointedAt = false;
    }
}
