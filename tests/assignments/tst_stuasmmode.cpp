// A child's record as the row of its assignment's children table.
#include "assignments/StuAsmMode.h"
#include "core/DataBase.h"
#include "platform/AppSettings.h"

#include <QTemporaryDir>
#include <QTest>
#include <sqlite3.h>

// Checks that the children table of an assignment is laid out from StuAsmMode with `Selected` in
// front, and that the flag survives insert, update and read-back.
class TestStuAsmMode : public QObject
{
    Q_OBJECT

private:
    // Throwaway home folder for the app, so the per-user database is created in a temporary place
    // and removed with the test object.
    QTemporaryDir m_home;
    static DataBase &db() { return DataBase::sharedDataBase(); }

    // The table's columns in their order, read from the file itself.
    QStringList columns(const QString &table) const
    {
        // Opens a second connection straight on the database file, so the column order checked is
        // what SQLite stored.
        sqlite3 *handle = nullptr;
        QStringList names;
        if (sqlite3_open(QFile::encodeName(*db().databasePath()).constData(), &handle) == SQLITE_OK) {
            sqlite3_stmt *stmt = nullptr;
            const QByteArray sql = "PRAGMA table_info(\"" + table.toUtf8() + "\")";
            sqlite3_prepare_v2(handle, sql.constData(), -1, &stmt, nullptr);
            // If prepare fails, stmt stays null and the loop is skipped, so the list comes back
            // empty instead of crashing.
            while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            sqlite3_finalize(stmt);
        }
        // Runs whether or not the open succeeded, because sqlite3_open can hand back a handle even
        // when it fails.
        sqlite3_close(handle);
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The home is pointed at the temporary folder before the database of user "t01" is
        // created.
        AppSettings::instance().home = m_home.path();
        db().createDataBaseWithUserName(QStringLiteral("t01"));
    }

    // The table begins with `Selected`; an insert writes it as "0"/"1", an
    // update leaves it alone, and a row read back sets the flag.
    void selectedIsTheFirstColumn()
    {
        const QString table = QStringLiteral("ExitAnsList_88");
        StuAsmMode ticked, plain;
        ticked.stuId = QStringLiteral("301");
        ticked.statusId = QStringLiteral("5");
        ticked.Selected = true;
        plain.stuId = QStringLiteral("302");
        plain.statusId = QStringLiteral("5");
        QVERIFY(db().createTableWithObject(StuAsmMode(), table));
        // The stored order must equal the declared field order, not just hold the same names.
        QCOMPARE(columns(table), StuAsmMode::declaredFieldNames());
        QCOMPARE(columns(table).first(), QStringLiteral("Selected"));
        db().insertWithObject(ticked, table);
        db().insertWithObject(plain, table);

        // Copied from the unticked row, so Selected is false here while the update is keyed on
        // 301; rows[0] must still read "1" below.
        StuAsmMode change = plain; // not ticked: must not untick 301
        change.statusId = QStringLiteral("7");
        db().updateWithObject(change, table, QStringLiteral("stuId"), QStringLiteral("301"));

        // The checks below rely on rows coming back in insert order: 301 first, then 302.
        const QList<DataBase::Row> rows = db().selectAllItemInTable(table, StuAsmMode());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value(QStringLiteral("Selected")), QStringLiteral("1"));
        QCOMPARE(rows[0].value(QStringLiteral("statusId")), QStringLiteral("7"));
        QCOMPARE(rows[1].value(QStringLiteral("Selected")), QStringLiteral("0"));
        // fillFromMap takes a QVariantMap, so the Row's key/value pairs are copied into one first.
        QVariantMap row;
        for (auto it = rows[0].constBegin(); it != rows[0].constEnd(); ++it)
            row.insert(it.key(), it.value());
        StuAsmMode back;
        back.fillFromMap(row);
        QVERIFY(back.Selected);
        QCOMPARE(back.stuId.text(), QStringLiteral("301"));
    }
};

QTEST_GUILESS_MAIN(TestStuAsmMode)
#include "tst_stuasmmode.moc"
