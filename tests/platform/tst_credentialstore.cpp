// The credential stores: asynchronous answers in call order, "" for a
// missing password, and dropped answers once the guard is gone. The
// keychain store runs when a Secret Service is reachable.
#include "platform/KeychainCredentialStore.h"
#include "platform/MemoryCredentialStore.h"

#include <QtTest>

class TestCredentialStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void storeKeepsTheLastPassword_data();
    void storeKeepsTheLastPassword();

private:
    std::unique_ptr<CredentialStore> makeStore(const QString &kind);
};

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
