// The credential stores: asynchronous answers in call order, "" for a
// missing password, and dropped answers once the guard is gone; a password
// that could not be removed is not read back. The keychain store runs when
// a Secret Service is reachable.
#include "platform/AppSettings.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/UserDefaults.h"
#include "support/FullDisk.h"

#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(CredentialStore::Outcome)

using namespace Qt::StringLiterals;

class TestCredentialStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void storeKeepsTheLastPassword_data();
    void storeKeepsTheLastPassword();
    void passwordThatCouldNotGoIsNotReadBack();
    void writesBackToBack_data();
    void writesBackToBack();
    void refusalSaysWhetherTheMarkWasSaved_data();
    void refusalSaysWhetherTheMarkWasSaved();
    void passwordChangeSettlesWhatCounts_data();
    void passwordChangeSettlesWhatCounts();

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

// How much a file may grow while a write is made.
constexpr int kRoomy = 0;
constexpr int kFull = 1;
constexpr int kRoomForTheFileAsItIs = 2; // the user defaults, as long as they are
constexpr int kFullEarlier = 3;          // roomy again after a save that failed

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
    store.writePassword(password,
                        [&ok](CredentialStore::Outcome outcome) { ok = outcome == CredentialStore::Outcome::Stored; });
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

// Writes made one after another without waiting, on a store that refuses
// every removal: only the last one started decides what counts, in this
// run and the next.
void TestCredentialStore::writesBackToBack_data()
{
    QTest::addColumn<QStringList>("writes"); // "" stands for a removal
    QTest::addColumn<QString>("counts");
    QTest::newRow("stored, then a refused removal") << QStringList{QStringLiteral("secret"), QString()} << QString();
    QTest::newRow("a refused removal, then stored")
        << QStringList{QString(), QStringLiteral("secret")} << QStringLiteral("secret");
    QTest::newRow("stored twice") << QStringList{QStringLiteral("first"), QStringLiteral("second")}
                                  << QStringLiteral("second");
}

void TestCredentialStore::writesBackToBack()
{
    QFETCH(QStringList, writes);
    QFETCH(QString, counts);
    MemoryCredentialStore store;
    store.setEmptyingFails(true);
    int answered = 0;
    for (const QString &password : writes)
        store.writePassword(password, [&answered](CredentialStore::Outcome) { ++answered; });
    QTRY_COMPARE(answered, writes.size());
    QCOMPARE(readBack(store), counts);
    UserDefaults::standard().reload(); // the next start
    QCOMPARE(readBack(store), counts);
}

// A removal the keyring refuses on a home that cannot save the mark either:
// the answer says that a start may still read the password. A disk that
// fills up in the middle of the save may cut the file short without the
// save failing: the mark counts as saved only once it is read back. A
// password is not stored while the mark cannot be saved; the store is
// emptied instead. Once the disk has room again, the mark is saved again.
void TestCredentialStore::refusalSaysWhetherTheMarkWasSaved_data()
{
    QTest::addColumn<QString>("write"); // "" stands for a removal
    QTest::addColumn<int>("disk");
    QTest::addColumn<bool>("emptyingFails");
    QTest::addColumn<CredentialStore::Outcome>("outcome");
    QTest::addColumn<QString>("held"); // what the store holds after it
    using Outcome = CredentialStore::Outcome;
    QTest::newRow("removal refused") << QString() << kRoomy << true << Outcome::Refused << "secret";
    QTest::newRow("removal refused, disk full") << QString() << kFull << true << Outcome::RefusedUnmarked << "secret";
    QTest::newRow("removal refused, room for the defaults as they are")
        << QString() << kRoomForTheFileAsItIs << true << Outcome::RefusedUnmarked << "secret";
    QTest::newRow("stored, disk full") << "new" << kFull << false << Outcome::Refused << "";
    QTest::newRow("removal refused, disk full earlier")
        << QString() << kFullEarlier << true << Outcome::Refused << "secret";
}

void TestCredentialStore::refusalSaysWhetherTheMarkWasSaved()
{
    QFETCH(QString, write);
    QFETCH(int, disk);
    QFETCH(bool, emptyingFails);
    QFETCH(CredentialStore::Outcome, outcome);
    QFETCH(QString, held);
    UserDefaults &defaults = UserDefaults::standard();
    // Other settings of the app make the file longer than the lock file
    // that a save writes beside it.
    defaults.setValue(QStringLiteral("otherSettings"), QString(1024, QLatin1Char('x')));
    MemoryCredentialStore store;
    QVERIFY(written(store, QStringLiteral("secret")));
    store.setEmptyingFails(emptyingFails);
    if (disk == kFullEarlier) {
        FullDisk full;
        QVERIFY(!defaults.setValue(QStringLiteral("otherSettings"), QString()));
    }

    std::optional<CredentialStore::Outcome> answer;
    {
        std::optional<FullDisk> full;
        if (disk == kFull || disk == kRoomForTheFileAsItIs)
            full.emplace(disk == kFull ? 0 : QFileInfo(defaults.filePath()).size());
        store.writePassword(write, [&answer](CredentialStore::Outcome o) { answer = o; });
        QTRY_VERIFY(answer.has_value());
    }
    QCOMPARE(*answer, outcome);
    QCOMPARE(store.storedPassword(), held);
}

std::unique_ptr<CredentialStore> TestCredentialStore::makeStore(const QString &kind)
{
    if (kind == QLatin1String("memory"))
        return std::make_unique<MemoryCredentialStore>();
    return std::make_unique<KeychainCredentialStore>(QStringLiteral("tc-test-credentialstore"));
}

void TestCredentialStore::passwordChangeSettlesWhatCounts_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("onItsWay");     // the keyring still writing it when the change leaves
    QTest::addColumn<QString>("answers");   // one change per letter, begun together, answered in turn:
                                            // accepted (to "new" and its number), refused, unanswered
    QTest::addColumn<QString>("meanwhile"); // remembered at a sign-in before the answers
    QTest::addColumn<QString>("counts");    // read back at the next start
    QTest::newRow("accepted") << "old" << false << "A" << QString() << "new1";
    QTest::newRow("refused") << "old" << false << "R" << QString() << "old";
    QTest::newRow("unanswered") << "old" << false << "U" << QString() << "";
    QTest::newRow("none remembered, accepted") << "" << false << "A" << QString() << "";
    QTest::newRow("accepted, the keyring still writing") << "old" << true << "A" << QString() << "new1";
    QTest::newRow("refused, the keyring still writing") << "old" << true << "R" << QString() << "old";
    QTest::newRow("unanswered, the keyring still writing") << "old" << true << "U" << QString() << "";
    QTest::newRow("two: accepted, then refused") << "old" << false << "AR" << QString() << "new1";
    QTest::newRow("two: refused, then unanswered") << "old" << false << "RU" << QString() << "";
    QTest::newRow("a sign-in meanwhile, refused") << u"old"_s << false << u"R"_s << u"typed"_s << u"typed"_s;
    QTest::newRow("a sign-in meanwhile, accepted") << u"old"_s << false << u"A"_s << u"typed"_s << u"typed"_s;
}

// While a change of the password is on its way nothing the store holds
// counts, and its answer decides what counts after it; a start at any
// point reads nothing stale.
void TestCredentialStore::passwordChangeSettlesWhatCounts()
{
    QFETCH(QString, remembered);
    QFETCH(bool, onItsWay);
    QFETCH(QString, answers);
    QFETCH(QString, meanwhile);
    QFETCH(QString, counts);
    MemoryCredentialStore store;
    if (onItsWay) {
        store.setPaused(true);
        store.writePassword(remembered);
    } else {
        QVERIFY(written(store, remembered));
    }
    QList<CredentialStore::PasswordChange> changes;
    for (qsizetype i = 0; i < answers.size(); ++i)
        changes << store.beginPasswordChange();
    {
        UserDefaults::standard().reload(); // a start while the changes are on their way
        MemoryCredentialStore kept(remembered);
        QCOMPARE(readBack(kept), QString());
    }
    if (!meanwhile.isEmpty())
        QVERIFY(written(store, meanwhile));
    int replacing = 0; // accepted changes whose store has not answered yet
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (answers.at(i) == QLatin1Char('A')) {
            ++replacing;
            store.passwordChangeAccepted(changes.at(i), QStringLiteral("new%1").arg(i + 1),
                                         [&replacing](CredentialStore::Outcome) { --replacing; });
        } else if (answers.at(i) == QLatin1Char('R')) {
            store.passwordChangeRefused(changes.at(i));
        } else {
            store.passwordChangeUnanswered(changes.at(i));
        }
    }
    store.setPaused(false);
    QTRY_COMPARE(replacing, 0);
    QCOMPARE(readBack(store), counts);
    UserDefaults::standard().reload(); // the next start
    MemoryCredentialStore kept(store.storedPassword());
    QCOMPARE(readBack(kept), counts);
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
    store->clearPassword(
        [&cleared](CredentialStore::Outcome outcome) { cleared = outcome == CredentialStore::Outcome::Stored; });
    QVERIFY(!cleared); // never answered inside the call
    QTRY_VERIFY_WITH_TIMEOUT(cleared.has_value(), 10000);
    if (kind == QLatin1String("keychain") && !*cleared)
        QSKIP("no Secret Service reachable");
    QVERIFY(*cleared);

    // Missing counts as empty; a write then a read, made back to back,
    // answer in that order with the written value.
    QStringList events;
    store->readPassword([&events](const QString &pw) { events << QStringLiteral("read:") + pw; });
    store->writePassword(QStringLiteral("密码 pw&1"), [&events](CredentialStore::Outcome outcome) {
        events << QStringLiteral("write:%1").arg(outcome == CredentialStore::Outcome::Stored);
    });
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
