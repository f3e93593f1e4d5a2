#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

namespace {

#define CHILD_ROW_FIELDS(X)                                                                                            \
    X(stuId)                                                                                                           \
    X(stuName)                                                                                                         \
    X(statusId)                                                                                                        \
    X(score)

class ChildRow : public Record
{
    TC_RECORD(ChildRow, CHILD_ROW_FIELDS)

public:
    ChildRow() = default;
    ChildRow(const QString &id, const QString &name, const QString &status)
    {
        stuId = id;
        stuName = name;
        statusId = status;
    }
};

using Row = DataBase::Row;

Row row(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    Row r;
    for (const auto &[k, v] : pairs)
        r.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return r;
}

} // namespace

class TestDataBase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString caches() const { return m_home.path() + QStringLiteral("/Library/Caches"); }
    static DataBase &db() { return DataBase::sharedDataBase(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppSettings::instance().home = m_home.path();
        AppSettings::instance().bundleName = QStringLiteral("TeacherClient");
    }

    // Must stay the first test: nothing has asked for the gateway before.
    void concurrentFirstUse()
    {
        constexpr int kThreads = 8;
        DataBase *seen[kThreads] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&seen, i] { seen[i] = &DataBase::sharedDataBase(); });
        for (auto &t : threads)
            t.join();
        for (int i = 0; i < kThreads; ++i)
            QCOMPARE(seen[i], &DataBase::sharedDataBase());
    }

    // Must run before any createDataBaseWithUserName().
    void beforeSignIn()
    {
        QVERIFY(!db().databasePath());
        const ChildRow child(QStringLiteral("1"), QStringLiteral("小明"), QStringLiteral("5"));
        QVERIFY(!db().createTableWithObject(child, QStringLiteral("ExitAnsList_1")));
        db().insertWithObject(child, QStringLiteral("ExitAnsList_1"));
        db().updateWithObject(child, QStringLiteral("ExitAnsList_1"), QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(QStringLiteral("ExitAnsList_1"), QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(QStringLiteral("ExitAnsList_1"));
        QVERIFY(db().selectAllItemInTable(QStringLiteral("ExitAnsList_1"), child).isEmpty());
        QVERIFY(!QFileInfo::exists(caches()));
    }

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
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        QVERIFY(db().createTableWithObject(ChildRow(), table)); // exists already: still fine

        ChildRow first(QStringLiteral("301"), QStringLiteral("王小明"), QStringLiteral("5"));
        ChildRow second(QStringLiteral("302"), QString(), QStringLiteral("7"));
        second.stuName.clear();   // absent → left out of the insert → NULL column
        second.score = QString(); // present but empty → stored as ""
        db().insertWithObject(first, table);
        db().insertWithObject(second, table);

        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], row({{"stuId", "301"}, {"stuName", "王小明"}, {"statusId", "5"}}));
        QCOMPARE(rows[1], row({{"stuId", "302"}, {"statusId", "7"}, {"score", ""}}));
        // A field list that names fewer columns reads only those.
        QCOMPARE(db().selectAllItemInTable(table, QStringList{QStringLiteral("stuId")})[0], row({{"stuId", "301"}}));
    }

    void neverCreatedTableGivesNoRows()
    {
        QVERIFY(db().selectAllItemInTable(QStringLiteral("ExitAnsList_404"), ChildRow()).isEmpty());
    }

    void existingTableWithOtherColumnsIsKept()
    {
        const QString table = QStringLiteral("UserInfo");
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("4")), table);

        Helper session;
        session.userName = QStringLiteral("t01");
        session.account = QStringLiteral("acc");
        QVERIFY(db().createTableWithObject(session, table)); // no column is added
        db().insertWithObject(session, table);               // names columns the table lacks: nothing stored

        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "a"}, {"statusId", "4"}})});
        QCOMPARE(db().selectAllItemInTable(table, session), QList<Row>{Row()}); // the one row, no Helper column
    }

    void updateByKey()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);
        db().insertWithObject(ChildRow(QStringLiteral("302"), QStringLiteral("b"), QStringLiteral("5")), table);

        ChildRow change;
        change.stuId = QStringLiteral("999"); // the key column itself is never set
        change.statusId = QStringLiteral("8");
        change.score = QStringLiteral("4");
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("302"));
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("404")); // unknown key
        db().updateWithObject(change, table, QString(), QString()); // no key column: nothing changes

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
        const QList<Row> before = db().selectAllItemInTable(table, ChildRow());

        ChildRow change;
        change.statusId = QStringLiteral("8");
        db().updateWithObject(change, table, QStringLiteral("answerItem"), QStringLiteral("answerItem"));
        db().deleteTable(table, QStringLiteral("answerItem"), QStringLiteral("answerItem"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()), before);
    }

    void deleteRowsAndDropTable()
    {
        const QString table = QStringLiteral("AnswerItemList_88_301");
        db().createTableWithObject(ChildRow(), table);
        for (const char *id : {"1", "2", "1"})
            db().insertWithObject(ChildRow(QString::fromUtf8(id), QStringLiteral("x"), QStringLiteral("5")), table);
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("1"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "2"}, {"stuName", "x"}, {"statusId", "5"}})});
        db().deleteTable(table, QString(), QString()); // no key column: nothing removed
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 1);

        db().deleteTable(table);
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
    }

    void fileDeletedBetweenCalls()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        db().insertWithObject(ChildRow(QStringLiteral("301"), QStringLiteral("a"), QStringLiteral("5")), table);
        QVERIFY(QFile::remove(*db().databasePath()));

        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("302"), QStringLiteral("b"), QStringLiteral("5")), table);
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()).size(), 1);
    }

    void tableNamesFromIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("quote") << QStringLiteral("8\"8");
        QTest::newRow("space") << QStringLiteral("8 8");
        QTest::newRow("dash") << QStringLiteral("8-8");
        QTest::newRow("statement") << QStringLiteral("8\" (x text); DROP TABLE \"ExitAnsList_8");
        QTest::newRow("single quote") << QStringLiteral("8'; --");
    }

    // A table name built from an id addresses exactly that table, for every
    // operation, and leaves its neighbour alone.
    void tableNamesFromIds()
    {
        QFETCH(QString, id);
        const QString neighbour = QStringLiteral("ExitAnsList_8");
        const QString table = QStringLiteral("ExitAnsList_") + id;
        QVERIFY(db().createTableWithObject(ChildRow(), neighbour));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("n"), QStringLiteral("5")), neighbour);

        QVERIFY(db().createTableWithObject(ChildRow(), table));
        db().insertWithObject(ChildRow(QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("5")), table);
        db().insertWithObject(ChildRow(QStringLiteral("2"), QStringLiteral("t"), QStringLiteral("5")), table);
        ChildRow change;
        change.statusId = QStringLiteral("7");
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("1"));
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("2"));
        QCOMPARE(db().selectAllItemInTable(table, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "t"}, {"statusId", "7"}})});

        db().deleteTable(table);
        QVERIFY(db().selectAllItemInTable(table, ChildRow()).isEmpty());
        QCOMPARE(db().selectAllItemInTable(neighbour, ChildRow()),
                 QList<Row>{row({{"stuId", "1"}, {"stuName", "n"}, {"statusId", "5"}})});
    }

    void valuesAreBoundNotSpliced()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        db().createTableWithObject(ChildRow(), table);
        const QString tricky = QStringLiteral("a', 'b'); DROP TABLE ExitAnsList_88; --\"");
        db().insertWithObject(ChildRow(QStringLiteral("1"), tricky, QStringLiteral("5")), table);
        db().deleteTable(table, QStringLiteral("stuId"), QStringLiteral("1' OR '1'='1"));
        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("stuName")), tricky);
    }

    void databaseNameFromOutsideStaysInCaches_data()
    {
        QTest::addColumn<QString>("account");
        QTest::newRow("parent") << QStringLiteral("../../escape");
        QTest::newRow("absolute") << QStringLiteral("/tmp/escape");
        QTest::newRow("empty") << QString();
    }

    void databaseNameFromOutsideStaysInCaches()
    {
        QFETCH(QString, account);
        db().createDataBaseWithUserName(account);
        const QString path = *db().databasePath();
        QCOMPARE(QFileInfo(path).path(), caches());
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(QFile::remove(path));
    }

    void unopenableFileIsKeptAndRetried()
    {
        const QString path = StringHelper::getSqlitePath(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open database file")));
        QTest::ignoreMessage(QtWarningMsg, "数据库创建失败！！");
        db().createDataBaseWithUserName(QStringLiteral("blocked"));
        QCOMPARE(*db().databasePath(), path);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot open database file")));
        QVERIFY(!db().createTableWithObject(ChildRow(), QStringLiteral("t")));

        QVERIFY(QDir(path).removeRecursively()); // the next call opens it again
        QVERIFY(db().createTableWithObject(ChildRow(), QStringLiteral("t")));
        QVERIFY(QFileInfo(path).isFile());
    }

    void concurrentCallsAreSerialised()
    {
        const QString table = QStringLiteral("ExitAnsList_concurrent");
        QVERIFY(db().createTableWithObject(ChildRow(), table));
        constexpr int kThreads = 4, kRows = 20;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, table] {
                for (int i = 0; i < kRows; ++i) {
                    const QString id = QString::number(t * 100 + i);
                    DataBase::sharedDataBase().insertWithObject(ChildRow(id, id, QStringLiteral("4")), table);
                    ChildRow change;
                    change.statusId = QStringLiteral("5");
                    DataBase::sharedDataBase().updateWithObject(change, table, QStringLiteral("stuId"), id);
                    DataBase::sharedDataBase().selectAllItemInTable(table, change);
                }
            });
        for (auto &t : threads)
            t.join();
        const QList<Row> rows = db().selectAllItemInTable(table, ChildRow());
        QCOMPARE(rows.size(), kThreads * kRows);
        for (const Row &r : rows)
            QCOMPARE(r.value(QStringLiteral("statusId")), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestDataBase)
#include "tst_database.moc"
