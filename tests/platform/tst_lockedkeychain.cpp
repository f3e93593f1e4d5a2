// The keychain store over a keyring that is locked (its password no longer
// opens it): a read asks no unlock, whose prompt could lie hidden under the
// app's window and take the keyboard, and gives "". Runs on a Secret
// Service of the test's own, so that locking it touches no other test.
#include "platform/AppSettings.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/UserDefaults.h"
#include "support/PrivateSecretService.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

QString readBack(CredentialStore &store)
{
    std::optional<QString> read;
    store.readPassword([&read](const QString &pw) { read = pw; });
    if (!QTest::qWaitFor([&read] { return read.has_value(); }, 60000))
        return QStringLiteral("(no answer)");
    return *read;
}

bool stored(CredentialStore &store, const QString &password)
{
    std::optional<CredentialStore::Outcome> outcome;
    store.writePassword(password, [&outcome](CredentialStore::Outcome o) { outcome = o; });
    return QTest::qWaitFor([&outcome] { return outcome.has_value(); }, 60000) &&
           *outcome == CredentialStore::Outcome::Stored;
}

} // namespace

class TestLockedKeychain : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void lockedKeyringIsNotAskedToUnlock();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSecretService> m_secrets;
};

void TestLockedKeychain::initTestCase()
{
    if (!PrivateSecretService::isInstalled())
        QSKIP("dbus or gnome-keyring is not installed (scripts/install-deps.sh installs them)");
    QVERIFY(m_dir.isValid());
    m_secrets = std::make_unique<PrivateSecretService>(m_dir.filePath(QStringLiteral("secrets")));
    QVERIFY2(m_secrets->isRunning(), qPrintable(m_secrets->errorString()));
    // The store's mark lives in the user defaults of the test's own home.
    AppSettings::instance().home = m_dir.filePath(QStringLiteral("home"));
    UserDefaults::standard().reload();
}

void TestLockedKeychain::cleanupTestCase()
{
    m_secrets.reset();
}

void TestLockedKeychain::lockedKeyringIsNotAskedToUnlock()
{
    KeychainCredentialStore store(QStringLiteral("tc-test-locked"));
    QVERIFY(stored(store, QStringLiteral("secret")));
    QCOMPARE(readBack(store), QStringLiteral("secret"));

    QVERIFY(m_secrets->lockCollections());
    QVERIFY(m_secrets->watchCalls());
    QCOMPARE(readBack(store), QString());
    const QStringList calls = m_secrets->callsWatched();
    QVERIFY2(!calls.contains(QStringLiteral("Unlock")), qPrintable(calls.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestLockedKeychain)
#include "tst_lockedkeychain.moc"
