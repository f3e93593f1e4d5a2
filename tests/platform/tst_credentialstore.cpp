// The credential stores: asynchronous answers in call order, "" for a
// missing password, and dropped answers once the guard is gone; a password
// that could not be removed is not read back. The keychain store runs when
// a Secret Service is reachable.
#include "platform/AppSettings.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

class TestCredentialStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storeKeepsTheLastPassword_data();
    void storeKeepsTheLastPassword();
    void passwordThatCouldNotGoIsNotReadBack();

private:
    std::unique_ptr<CredentialStore> makeStore(const QString &kind);
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCredentialStore::init()
{
    // The store's mark lives in the user defaults of the test's own home.
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().home = m_home->path();
    UserDefaults::standard().reload();
}

namespace {

QString readBack(CredentialStore &store)
{
    std::optional<QString> read;
    store.readPassword([&read](const QString &pw) { read = pw; });
    if (!QTest::qWaitFor([&read] { return read.has_value(); }, tc_test::kWaitMs))
        return QStringLiteral("(no answer)");
    return *read;
}

bool written(CredentialStore &store, const QString &password)
{
    std::optional<bool> ok;
    store.writePassword(password, [&ok](bool done) { ok = done; });
    return QTest::qWaitFor([&ok] { return ok.has_value(); }, tc_test::kWaitMs) && *ok;
}

} // namespace

// A keyring that refuses to let the password go: the store still holds it,
// but it is never read back, neither in this run nor after a restart, until
// a password is written again.
void TestCredentialStore::passwordThatCouldNotGoIsNotReadBack()
{
    MemoryCredentialStore store;
    QVERIFY(written(store, QStringLiteral("secret")));
    QCOMPARE(readBack(store), QStringLiteral("secret"));

    store.setEmptyingFails(true);
    QVERIFY(!written(store, QString()));
    QCOMPARE(store.storedPassword(), QStringLiteral("secret"));
    QCOMPARE(readBack(store), QString());
    UserDefaults::standard().reload(); // the next start
    QCOMPARE(readBack(store), QString());

    // Remembered again at a sign-in: that password counts.
    QVERIFY(written(store, QStringLiteral("new-secret")));
    QCOMPARE(readBack(store), QStringLiteral("new-secret"));
    UserDefaults::standard().reload();
    QCOMPARE(readBack(store), QStringLiteral("new-secret"));
}

std::unique_ptr<CredentialStore> TestCredentialStore::makeStore(const QString &kind)
{
    if (kind == QLatin1String("memory"))
        return std::make_unique<MemoryCredentialStore>();
    return std::make_unique<KeychainCredentialStore>(QStringLiteral("tc-test-credentialstore"));
}

void TestCredentialStore::storeKeepsTheLastPassword_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("memory") << "memory";
    QTest::newRow("keychain") << "keychain";
}

void TestCredentialStore::storeKeepsTheLastPassword()
{
    QFETCH(QString, kind);
    std::unique_ptr<CredentialStore> store = makeStore(kind);

    std::optional<bool> cleared;
    store->clearPassword([&cleared](bool ok) { cleared = ok; });
    QVERIFY(!cleared); // never answered inside the call
    QTRY_VERIFY_WITH_TIMEOUT(cleared.has_value(), 10000);
    if (kind == QLatin1String("keychain") && !*cleared)
        QSKIP("no Secret Service reachable");
    QVERIFY(*cleared);

    // Missing counts as empty; a write then a read, made back to back,
    // answer in that order with the written value.
    QStringList events;
    store->readPassword([&events](const QString &pw) { events << QStringLiteral("read:") + pw; });
    store->writePassword(QStringLiteral("密码 pw&1"),
                         [&events](bool ok) { events << QStringLiteral("write:%1").arg(ok); });
    store->readPassword([&events](const QString &pw) { events << QStringLiteral("read:") + pw; });
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 3, 10000);
    QCOMPARE(events,
             QStringList({QStringLiteral("read:"), QStringLiteral("write:1"), QStringLiteral("read:密码 pw&1")}));

    // An answer for a guard that is gone is dropped.
    bool called = false;
    auto guard = std::make_unique<QObject>();
    store->readPassword([&called](const QString &) { called = true; }, guard.get());
    guard.reset();
    std::optional<QString> last;
    store->clearPassword();
    store->readPassword([&last](const QString &pw) { last = pw; });
    QTRY_VERIFY_WITH_TIMEOUT(last.has_value(), 10000);
    QVERIFY(!called);
    QCOMPARE(*last, QString());
}

QTEST_GUILESS_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
