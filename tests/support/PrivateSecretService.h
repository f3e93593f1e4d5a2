#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// A Secret Service of the test's own: a session bus and gnome-keyring's
// daemon on it, whose keyring lives in a folder of the test, unlocked with
// a password of the test. Neither has a display, so no unlock prompt can
// show (asked for one, the daemon fails it).
//
// The constructor points this process at the bus (DBUS_SESSION_BUS_ADDRESS):
// build it before anything in the process uses D-Bus (Qt and libsecret
// connect once per process), once per test program (initTestCase /
// cleanupTestCase). The destructor stops both by their pids; should the
// test die first, they go with it.
class PrivateSecretService
{
public:
    // Whether dbus-daemon, dbus-send, dbus-monitor and gnome-keyring-daemon
    // are there.
    static bool isInstalled();

    explicit PrivateSecretService(const QString &folder);
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService &) = delete;
    PrivateSecretService &operator=(const PrivateSecretService &) = delete;

    bool isRunning() const;
    QString errorString() const { return m_error; }

    // Locks every collection, as a keyring whose password no longer opens
    // it is; unlocking it again would take a prompt.
    bool lockCollections();
    // From now on, records the calls made to the service.
    bool watchCalls();
    // The names of the service's methods called since watchCalls(), every
    // call made before this one included.
    QStringList callsWatched();

    void stop();

private:
    // dbus-send on the bus: its printed reply, or a null string on failure.
    QString send(const QStringList &arguments) const;
    bool markSeen(const QString &mark, int timeoutMs);

    QString m_folder;
    QString m_address;
    QProcess m_bus;
    QProcess m_daemon;
    QProcess m_monitor;
    QString m_watched;
    QString m_error;
    QByteArray m_previousAddress;
    bool m_hadPreviousAddress = false;
    bool m_pointedAt = false;
    int m_marks = 0;
};
