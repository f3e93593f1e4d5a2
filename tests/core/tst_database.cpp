/*
 * Exercises the shared DataBase gateway end to end under Qt Test, with the application home
 * pointed at a temporary directory so every database file lands in its Library/Caches folder. Qt
 * Test runs the private slots in declaration order, and the first two tests depend on that because
 * they need a gateway that has never been used or signed in. Before every later test, init deletes
 * and recreates the "t01" database, so each one starts from empty tables. The ChildRow record
 * supplies column sets and rows, and row() builds the expected Row values. Between them the tests
 * cover single statements, field presence, the file changing on disk, quoted table names, bound
 * values, path containment, a file that cannot be opened, threads, and synchronous and
 * asynchronous batches.
 */
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <thread>

namespace {

// X-macro list handed to TC_RECORD; each entry becomes a field whose name is the Row key and
// column name the tests read back.
#define CHILD_ROW_FIELDS(X)                                                                                            \
    X(stuId)                                                                                                           \
    X(stuName)                                                                                                         \
    X(statusId)                                                                                                        \
    X(score)

// Record with four fields; a field that was never assigned stays absent, which is why row 301
// below reads back without a score key.
class ChildRow : public Record
{
    TC_RECORD(ChildRow, CHILD_ROW_FIELDS)

public:
    // Leaves every field absent; the tests pass such an instance as the column template for
    // creating and selecting.
    ChildRow() = default;
    // Sets three fields and leaves score absent.
    ChildRow(const QString &id, const QString &name, const QString &status)
    {
        stuId = id;
        stuName = name;
        statusId = status;
    }
};

using Row = DataBase::Row;

// Builds an expected Row from UTF-8 literals so the Chinese sample values compare equal to what
// the database returns.
Row row(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    Row r;
    for (const auto &[k, v] : pairs)
        r.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return r;
}

} // namespace

// Each private slot is one test; init runs before every test function and before every data row of
// the data-driven ones.
class TestDataBase : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and, as QTemporaryDir does by default, is deleted with
    // every database file inside it.
    QTemporaryDir m_home;
    // Folder every database file is expected in; the tests compare parent paths against it.
    QString caches() const { return m_home.path() + QStringLiteral("/Library/Caches"); }
    // Every call returns the same gateway, so the open database and its user carry over from one
    // test to the next.
    static DataBase &db() { return DataBase::sharedDataBase(); }

private slots:
    void initTestCase()
    {
        // The directory must exist before its path is handed to the settings.
        QVERIFY(m_home.isValid());
        AppSettings::instance().home = m_home.path();
        AppSettings::instance().bundleName = QStringLiteral("TeacherClient");
    }

    // Must stay the first test: nothing has asked for the gateway before.
    void concurrentFirstUse()
    {
        // Eight threads race to be the first caller of sharedDataBase.
        constexpr int kThreads = 8;
        // Zero-initialised, so a thread that never stored its result would show up as a null
        // pointer mismatch.
        DataBase *seen[kThreads] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&seen, i] { seen[i] = &DataBase::sharedDataBase(); });
        // Joining before reading makes each thread's write to seen visible here.
        for (auto &t : threads)
            t.join();
        // Every thread must have received the same instance that the main thread gets afterwards.
        for (int i = 0; i < kThreads; ++i)
            QCOMPARE(seen[i], &DataBase::sharedDataBase());
    }

    // Must run before any createDataBaseWithUserName().
    void beforeSignIn()
    {
        // No user has signed in, so the gateway has no path yet.
        QVERIFY(!db().databasePath());
        const ChildRow child(QStringLiteral("1"), QStringLiteral("小明"), QStringLiteral("5"));
        // With no path, creating a table reports failure instead of opening a default file.
        QVERIFY(!db().createTableWithObject(child, QStringLiteral("ExitAnsList_1")));
        // The insert, update and both deletes must simply do nothing when there is no database.
        db().insertWithObject(child, QStringLiteral("ExitAnsList_1"));
        db().updateWithObject(child, QStringLiteral("ExitAnsList_1"), QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(QStringLiteral("ExitAnsList_1"), QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(QStringLiteral("ExitAnsList_1"));
        QVERIFY(db().selectAllItemInTable(QStringLiteral("ExitAnsList_1"), child).isEmpty());
        // A batch with one create and one select, both chained on the same Batch object.
        DataBase::Batch batch;
        batch.createTable(child, QStringLiteral("ExitAnsList_1")).select(QStringLiteral("ExitAnsList_1"), child);
        const DataBase::BatchResult result = db().runBatch(batch);
        // Without a database the batch is neither ok nor committed, and each statement gets its
        // own false flag.
        QVERIFY(!result.ok && !result.committed);
        QCOMPARE(result.succeeded, QList<bool>({false, false}));
        // Even a failed select still yields one (empty) selection, keeping selections aligned with
        // the select statements.
        QCOMPARE(result.selections, QList<QList<Row>>{QList<Row>()});
        // Proof that nothing above touched disk: not even the Caches folder was made.
        QVERIFY(!QFileInfo::exists(caches()));
    }

    // Skips the two tests that need an unused gateway, then removes any earlier t01 file before
    // creating it, so each test sees empty tables.
    void init()
    {
        const QByteArray name = QTest::currentTestFunction();
        if (name == "concurrentFirstUse" || name == "beforeSignIn")
            return;
        QFile::remove(StringHelper::getSqlitePath(QStringLiteral("t01")));
        db().createDataBaseWithUserName(QStringLiteral("t01"));
    }

    void roundTripWithAbsentAndNullFields()
    {
        QCOMPARE(*db().databasePath(), caches() + QStringLiteral("/TeacherClient_t01.db"));
        QVERIFY(QFileInfo::exists(*db().databasePath()));
        const QString table = QStringLiteral("ExitAnsList_88");
        // A second create on an existing table still returns true.
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        QVERIFY(db().createTableWithObject(ChildRow(), table)); // exists already: still fine

        ChildRow first(QStringLiteral("301"), QStringLiteral("王小明"), QStringLiteral("5"));
        ChildRow second(QStringLiteral("302"), QString(), QStringLiteral("7"));
        second.stuName.clear();   // absent → left out of the insert → NULL column
        second.score = QString(); // present but empty → stored as ""
        db().insertWithObject(first, table);
        db().insertWithObject(second, table);

        // Rows come back in insertion order, each holding only the keys whose columns are
        // non-NULL.
        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        QCOMPARE(rows.size(), 2);
        // The first row has no score key because that field was never set.
        QCOMPARE(rows[0], row({{"stuId", "301"}, {"stuName", "王小明"}, {"statusId", "5"}}));
        // The second row has no stuName key (stored as NULL), yet it keeps score as an empty
        // string.
        QCOMPARE(rows[1], row({{"stuId", "302"}, {"statusId", "7"}, {"score", ""}}));
        // A field list that names fewer columns reads only those.
        QCOMPARE(db().selectAllItemInTable(table, QStringList{QStringLiteral("stuId")})[0], row({{"stuId", "301"}}));
    }

    // Selecting from a table that was never created yields an empty list, not an error.
    void neverCreatedTableGivesNoRows()
    {
        QVERIFY(db().selectAllItemInTable(QStringLiteral("ExitAnsList_404"), ChildRow()).isEmpty());
    }

    void existingTableWithOtherColumnsIsKept()
    {
        const QString table = QStringLiteral("UserInfo");
        // The table is first created with ChildRow's columns, so later objects must fit those.
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("4")), table);

        // A Helper record with different fields; only userName and account are set.
        Helper session;
        session.userName = QStringLiteral("t01");
        session.account = QStringLiteral("acc");
        QVERIFY(db().createTableWithObject(session, table)); // no column is added
        db().insertWithObject(session, table);               // names columns the table lacks: nothing stored

        // The ChildRow row is untouched and no second row appeared.
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "a"}, {"statusId", "4"}})});
        QCOMPARE(db().selectAllItemInTable(table, session), QList<Row>{Row()}); // the one row, no Helper column
    }

    void updateByKey()
    {
        // Creating the table again is harmless; init has already emptied the database.
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);
        db().insertWithObject(ChildRow(QStringLiteral("302"), QStringLiteral("b"), QStringLiteral("5")), table);

        ChildRow change;
        // An update writes the object's fields but skips the key column, so row 302 keeps stuId
        // 302.
        change.stuId = QStringLiteral("999"); // the key column itself is never set
        change.statusId = QStringLiteral("8");
        change.score = QStringLiteral("4");
        // Only the row whose stuId is 302 gets the new statusId and score.
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("302"));
        // No row has stuId 404, so nothing changes.
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("404")); // unknown key
        db().updateWithObject(change, table, QString(), QString()); // no key column: nothing changes

        // Row 301 is exactly as inserted; row 302 gained score and a new statusId.
        const QList<Row> expected = {row({{"stuId", "301"}, {"stuName", "a"}, {"statusId", "5"}}),
                                     row({{"stuId", "302"}, {"stuName", "b"}, {"statusId", "8"}, {"score", "4"}})};
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()), expected);
    }

    // A key column the table lacks makes the statement fail; it is never read
    // as the text of its own name (which would match a value equal to it).
    void keyColumnTheTableLacksChangesNothing()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);
        db().insertWithObject(ChildRow(QStringLiteral("302"), QStringLiteral("b"), QStringLiteral("5")), table);
        // Snapshot to compare against after the failing update and delete.
        const QList<Row> before = db().selectAllItemInTable(table, ChildRow());

        ChildRow change;
        change.statusId = QStringLiteral("8");
        // Key column and key value are the same text, so reading the name as a string literal
        // would make the WHERE clause true for every row.
        db().updateWithObject(change, table, QStringLiteral("answerItem"), QStringLiteral("answerItem"));
        db().deleteTable(table, QStringLiteral("answerItem"), QStringLiteral("answerItem"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()), before);
    }

    // Both key-value deletes and whole-table drops are covered here.
    void deleteRowsAndDropTable()
    {
        const QString table = QStringLiteral("AnswerItemList_88_301");
        db().createTableWithObject(ChildRow(), table);
        // The id "1" is inserted twice, so a keyed delete must remove both copies.
        for (const char *id : {"1", "2", "1"})
            db().insertWithObject(ChildRow(QString::fromUtf8(id), QStringLiteral("x"), QStringLiteral("5")), table);
        // Removes every row with stuId 1, leaving only the row for 2.
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("1"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "2"}, {"stuName", "x"}, {"statusId", "5"}})});
        db().deleteTable(table, QString(), QString()); // no key column: nothing removed
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 1);

        // Without a key column deleteTable drops the table itself.
        db().deleteTable(table);
        // A dropped table reads as empty, like one that was never created.
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        // The table can be created again and starts empty.
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
    }

    // The connection stays open between calls, yet a file that was deleted
    // or replaced meanwhile is the one the next call works on.
    void fileReplacedBetweenCalls()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        // Copied now because databasePath changes when another user is opened.
        const QString path = *db().databasePath();
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);

        // Switching users makes the gateway work on a second file, here holding two rows.
        db().createDataBaseWithUserName(QStringLiteral("other"));
        db().createTableWithObject(ChildRow(), table);
        for (const char *id : {"1", "2"})
            db().insertWithObject(ChildRow(QString::fromUtf8(id), QStringLiteral("b"), QStringLiteral("5")), table);
        const QString other = *db().databasePath();
        // Back on t01, whose file still has its single row.
        db().createDataBaseWithUserName(QStringLiteral("t01"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 1);

        // The t01 file is swapped for the two-row file without telling the gateway; the next
        // select must read the new content.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(other, path));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 2);
    }

    void fileDeletedBetweenCalls()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);
        // The file vanishes while the gateway still points at it.
        QVERIFY(QFile::remove(*db().databasePath()));

        // The missing file reads as empty rather than returning the old row.
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        // Creating the table brings the file back; the old row 301 is gone, so only row 302 is
        // counted.
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("302"), QStringLiteral("b"), QStringLiteral("5")), table);
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 1);
    }

    // Each id becomes part of a table name and puts a character that needs quoting in an
    // identifier.
    void tableNamesFromIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("quote") << QStringLiteral("8\"8");
        QTest::newRow("space") << QStringLiteral("8 8");
        QTest::newRow("dash") << QStringLiteral("8-8");
        // Holds a double quote followed by statement text that names the neighbour table, which
        // must survive.
        QTest::newRow("statement") << QStringLiteral("8\" (x text); DROP TABLE \"ExitAnsList_8");
        // A single quote followed by a comment marker.
        QTest::newRow("single quote") << QStringLiteral("8'; --");
    }

    // A table name built from an id addresses exactly that table, for every
    // operation, and leaves its neighbour alone.
    void tableNamesFromIds()
    {
        QFETCH(QString, id);
        // ExitAnsList_8 is a prefix of every table name built below, so a name cut short at the
        // special character would hit it.
        const QString neighbour = QStringLiteral("ExitAnsList_8");
        const QString table = QStringLiteral("ExitAnsList_") + id;
        QVERIFY(db().createTableWithObject(ChildRow(), neighbour));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("5")), neighbour);

        // Creating, inserting, updating, deleting and dropping all use the same id-derived name.
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("5")), table);
        db().insertWithObject(ChildRow(QStringLiteral("2"), QStringLiteral("t"), QStringLiteral("5")), table);
        ChildRow change;
        change.statusId = QStringLiteral("7");
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("2"));
        // Row 1 got the new status, row 2 was deleted, and no other rows exist.
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "t"}, {"statusId", "7"}})});

        // Dropping the id-derived table must leave the neighbour with its one row.
        db().deleteTable(table);
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        QCOMPARE(db().selectAllItemInTable(neighbour, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "n"}, {"statusId", "5"}})});
    }

    void valuesAreBoundNotSpliced()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        // A name with quotes, a closing parenthesis and a second statement; stored as a bound
        // value it is just text.
        const QString tricky = QStringLiteral("a', 'b'); DROP TABLE ExitAnsList_88; --\"");
        db().insertWithObject(ChildRow(QStringLiteral("1"), tricky, QStringLiteral("5")), table);
        // A key value that would match every row if pasted into the WHERE clause; bound, it
        // matches no stuId, so the row stays.
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("1' OR '1'='1"));
        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        QCOMPARE(rows.size(), 1);
        // The value reads back character for character.
        QCOMPARE(rows[0].value(QStringLiteral("stuName")), tricky);
    }

    void databaseNameFromOutsideStaysInCaches_data()
    {
        QTest::addColumn<QString>("account");
        // A parent-directory climb, an absolute path and an empty name, each passed as the user
        // name.
        QTest::newRow("parent") << QStringLiteral("../../escape");
        QTest::newRow("absolute") << QStringLiteral("/tmp/escape");
        QTest::newRow("empty") << QString();
    }

    void databaseNameFromOutsideStaysInCaches()
    {
        QFETCH(QString, account);
        // Switches from the t01 database made in init to one named after the account.
        db().createDataBaseWithUserName(account);
        const QString path = *db().databasePath();
        // Whatever the account text, the file's parent folder is the Caches folder.
        QCOMPARE(QFileInfo(path).path(), caches());
        QVERIFY(QFileInfo(path).isFile());
        // Removed so the file does not stay behind for later rows and tests.
        QVERIFY(QFile::remove(path));
    }

    void unopenableFileIsKeptAndRetried()
    {
        // The path the gateway will build for user "blocked".
        const QString path = StringHelper::getSqlitePath(QStringLiteral("blocked"));
        // A directory in place of the database file makes opening it fail.
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        // Qt Test fails the test if these expected warnings are not emitted, so this checks that
        // the open failure is reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open database file")));
        QTest::ignoreMessage(QtWarningMsg, "数据库创建失败！！");
        db().createDataBaseWithUserName(QStringLiteral("blocked"));
        // The path is kept even though the open failed.
        QCOMPARE(*db().databasePath(), path);

        // The next call tries to open the file again and fails with the same warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open database file")));
        QVERIFY(!db().createTableWithObject(ChildRow(), QStringLiteral("t")));

        // Once the directory is gone, the next call opens the path and creates a real file there.
        QVERIFY(QDir(path).removeRecursively()); // the next call opens it again
        QVERIFY(db().createTableWithObject(ChildRow(), QStringLiteral("t")));
        QVERIFY(QFileInfo(path).isFile());
    }

    void concurrentCallsAreSerialised()
    {
        const QString table = QStringLiteral("ExitAnsList_concurrent");
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        // Four threads each insert, update and select 20 rows through the shared gateway.
        constexpr int kThreads = 4, kRows = 20;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, table] {
                for (int i = 0; i < kRows; ++i) {
                    // t * 100 + i gives distinct ids per thread, e.g. thread 2 uses 200 to 219.
                    const QString id = QString::number(t * 100 + i);
                    DataBase::sharedDataBase().insertWithObject(ChildRow(id, id, QStringLiteral("4")), table);
                    ChildRow change;
                    change.statusId = QStringLiteral("5");
                    DataBase::sharedDataBase().updateWithObject(change, table, QStringLiteral("stuId"), id);
                    // The result is discarded; the select only adds concurrent reads.
                    DataBase::sharedDataBase().selectAllItemInTable(table, change);
                }
            });
        for (auto &t : threads)
            t.join();
        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        // All 80 rows exist, and each has status 5, so every update found the row its own thread
        // had inserted.
        QCOMPARE(rows.size(), kThreads * kRows);
        for (const Row &r : rows)
            QCOMPARE(r.value(QStringLiteral("statusId")), QStringLiteral("5"));
    }

    // Many statements in one transaction; a select sees what came before it
    // in the same batch. A failure rolls back everything, or only itself.
    void batch_data()
    {
        // The two modes crossed with a failing statement; each-on-its-own without a fault is not
        // among the rows.
        QTest::addColumn<bool>("eachOnItsOwn");
        QTest::addColumn<bool>("withFault");
        QTest::newRow("all or nothing, clean") << false << false;
        QTest::newRow("all or nothing, a fault") << false << true;
        QTest::newRow("each on its own, a fault") << true << true;
    }

    void batch()
    {
        QFETCH(bool, eachOnItsOwn);
        QFETCH(bool, withFault);
        const QString table = QStringLiteral("AnswerItemList_88_301");
        db().createTableWithObject(ChildRow(), table);
        // The pre-existing row 0 shows whether the batch's delete was kept or rolled back.
        db().insertWithObject(ChildRow(QStringLiteral("0"), QStringLiteral("old"), QStringLiteral("5")), table);

        DataBase::Batch batch;
        // Statement order matters: the delete, the inserts and the update each see the result of
        // the statements before them.
        batch.deleteRows(table, QStringLiteral("stuId"), QStringLiteral("0"));
        for (int i = 1; i <= 500; ++i)
            batch.insert(ChildRow(QString::number(i), QStringLiteral("答%1").arg(i), QStringLiteral("5")), table);
        ChildRow change;
        change.statusId = QStringLiteral("7");
        batch.update(change, table, QStringLiteral("stuId"), QStringLiteral("500"));
        Helper session; // names columns the table lacks
        session.userName = QStringLiteral("x");
        // Inserting Helper's fields into this table fails, giving the batch exactly one faulty
        // statement.
        if (withFault)
            batch.insert(session, table);
        batch.select(table, ChildRow());
        // 1 delete + 500 inserts + 1 update + 1 select = 503, or 504 with the faulty insert.
        QCOMPARE(batch.size(), withFault ? 504 : 503);

        const auto result =
            db().runBatch(batch, eachOnItsOwn ? DataBase::BatchMode::EachOnItsOwn : DataBase::BatchMode::AllOrNothing);
        const QList<Row> stored = db().selectAllItemInTable(table, ChildRow());
        // One success flag per statement, in order.
        QCOMPARE(result.succeeded.size(), batch.size());
        // One selection for the one select, even when the batch is rolled back.
        QCOMPARE(result.selections.size(), 1);
        // All or nothing with a fault: nothing is committed, every flag is false, row 0 survives
        // and the select yields nothing.
        if (withFault && !eachOnItsOwn) {
            QVERIFY(!result.ok && !result.committed);
            QVERIFY(!result.succeeded.contains(true));
            QCOMPARE(stored, QList<Row>{row({{"stuId", "0"}, {"stuName", "old"}, {"statusId", "5"}})});
            QVERIFY(result.selections[0].isEmpty());
            return;
        }
        // Otherwise the batch commits; ok is true only without the fault, which is the one false
        // flag when present.
        QCOMPARE(result.ok, !withFault);
        QVERIFY(result.committed);
        QCOMPARE(result.succeeded.count(false), withFault ? 1 : 0);
        // Row 0 was deleted and rows 1 to 500 added, with row 500 updated to status 7.
        QCOMPARE(stored.size(), 500);
        QCOMPARE(stored.first(), row({{"stuId", "1"}, {"stuName", "答1"}, {"statusId", "5"}}));
        QCOMPARE(stored.last(), row({{"stuId", "500"}, {"stuName", "答500"}, {"statusId", "7"}}));
        // The select inside the batch already saw every earlier statement, so it equals what is
        // stored afterwards.
        QCOMPARE(result.selections[0], stored);
    }

    // Rows of one batch that go to different tables, or leave out different
    // fields, each get the columns they have, in the order they were added.
    void batchMixesTablesAndColumnSets()
    {
        // Two target tables, both created inside the same batch.
        const QString a = QStringLiteral("ExitAnsList_1"), b = QStringLiteral("ExitAnsList_2");
        DataBase::Batch batch;
        batch.createTable(ChildRow(), a).createTable(ChildRow(), b);
        // Even i go to table a and odd i to b; i % 3 == 1 (i = 1, 4) clears stuName and i % 3 == 2
        // (i = 2, 5) adds score.
        for (int i = 0; i < 6; ++i) {
            ChildRow child(QString::number(i), QStringLiteral("n%1").arg(i), QStringLiteral("5"));
            if (i % 3 == 1)
                child.stuName.clear(); // another column set
            if (i % 3 == 2)
                child.score = QStringLiteral("A");
            batch.insert(child, i % 2 ? b : a);
        }
        // Default mode; all 8 statements must succeed.
        QVERIFY(db().runBatch(batch).ok);
        // Table a holds 0 (all fields), 2 (with score) and 4 (no name), in insertion order.
        QCOMPARE(db().selectAllItemInTable(a, ChildRow()),
                 (QList<Row>{row({{"stuId", "0"}, {"stuName", "n0"}, {"statusId", "5"}}),
                             row({{"stuId", "2"}, {"stuName", "n2"}, {"statusId", "5"}, {"score", "A"}}),
                             row({{"stuId", "4"}, {"statusId", "5"}})}));
        // Table b holds 1 (no name), 3 (all fields) and 5 (with score).
        QCOMPARE(db().selectAllItemInTable(b, ChildRow()),
                 (QList<Row>{row({{"stuId", "1"}, {"statusId", "5"}}),
                             row({{"stuId", "3"}, {"stuName", "n3"}, {"statusId", "5"}}),
                             row({{"stuId", "5"}, {"stuName", "n5"}, {"statusId", "5"}, {"score", "A"}})}));

        // A row for an empty table only.
        DataBase::Batch once;
        // a already has rows, so this insertIfEmpty adds nothing; of the two for ExitAnsList_3,
        // the second sees row 8 from the first and is skipped.
        once.insertIfEmpty(ChildRow(QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("1")), a)
            .createTable(ChildRow(), QStringLiteral("ExitAnsList_3"))
            .insertIfEmpty(ChildRow(QStringLiteral("8"), QStringLiteral("y"), QStringLiteral("1")),
                           QStringLiteral("ExitAnsList_3"))
            .insertIfEmpty(ChildRow(QStringLiteral("7"), QStringLiteral("z"), QStringLiteral("1")),
                           QStringLiteral("ExitAnsList_3"));
        QVERIFY(db().runBatch(once).ok);
        // Still the three rows from the first batch.
        QCOMPARE(db().selectAllItemInTable(a, ChildRow()).size(), 3);
        QCOMPARE(db().selectAllItemInTable(QStringLiteral("ExitAnsList_3"), ChildRow()),
                 QList<Row>{row({{"stuId", "8"}, {"stuName", "y"}, {"statusId", "1"}})});
    }

    // On the worker: the caller's thread goes on, the result comes back on
    // the main thread, and not at all when its receiver is gone.
    void batchOnWorker()
    {
        const QString table = QStringLiteral("ExitAnsList_77");
        DataBase::Batch batch;
        batch.createTable(ChildRow(), table);
        for (int i = 0; i < 200; ++i)
            batch.insert(ChildRow(QString::number(i), QStringLiteral("n"), QStringLiteral("5")), table);
        batch.select(table, ChildRow());

        // Filled in by the callback so the test can check which thread delivered the result.
        QThread *handedBackOn = nullptr;
        // -1 until the callback runs, so QTRY_COMPARE keeps waiting.
        int rows = -1;
        // Lives until the end of the test, so its callback is allowed to run.
        QObject receiver;
        db().runBatchAsync(batch, &receiver, [&](const DataBase::BatchResult &r) {
            handedBackOn = QThread::currentThread();
            rows = r.ok ? int(r.selections.value(0).size()) : -1;
        });
        // Deleted right after queuing, so this batch still runs but its callback must never be
        // called.
        auto *gone = new QObject;
        bool goneCalled = false;
        db().runBatchAsync(batch, gone, [&](const DataBase::BatchResult &) { goneCalled = true; });
        delete gone;
        // Spins the event loop until the callback has delivered the select's 200 rows; seeing 200,
        // not 400, means the first batch finished before the second inserted.
        QTRY_COMPARE(rows, 200);
        // The callback ran on the test's main thread, not on the worker.
        QCOMPARE(handedBackOn, QThread::currentThread());
        // Blocks until the second batch is done, after which processEvents delivers anything still
        // queued.
        db().waitForBatches();
        QCoreApplication::processEvents();
        QVERIFY(!goneCalled);
        // Both batches inserted 200 rows into the same table; ids repeat because nothing makes
        // them unique.
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 400); // both batches ran
    }
};

// Creates a QCoreApplication, giving the asynchronous callbacks an event loop and a main thread to
// come back on.
QTEST_GUILESS_MAIN(TestDataBase)
#include "tst_database.moc"
