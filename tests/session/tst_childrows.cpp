// Finding a child's row in an assignment's children table: ids match as
// texts, or as numbers when both are all digits.
#include "core/DataBase.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"
#include "session/ModifyMode.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Every test reads table ExitAnsList_88 of user t01's database under a temporary home. Its three
// rows have ids "ab", "07" and "x9", with statuses 5, 7 and 8.
class TestChildRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rowsAreFoundById_data();
    void rowsAreFoundById();
    void queuesComeFromOneRead();

private:
    // Writes one row into the table of assignment `asmId`, named ExitAnsList_ followed by that id.
    // The table is created from the row's fields before the insert.
    static void insert(const QString &asmId, const QString &id, const QString &status, const QString &name)
    {
        StuAsmMode row;
        row.stuId = id;
        row.statusId = status;
        row.stuName = name;
        const QString table = u"ExitAnsList_"_s + asmId;
        DataBase::sharedDataBase().createTableWithObject(row, table);
        DataBase::sharedDataBase().insertWithObject(row, table);
    }
    QTemporaryDir m_home;
};

void TestChildRows::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The home directory and user name are set before the database is created for that user.
    AppSettings::instance().home = m_home.path();
    Helper::shared().userName = u"t01"_s;
    DataBase::sharedDataBase().createDataBaseWithUserName(u"t01"_s);
    insert(u"88"_s, u"ab"_s, u"5"_s, u"甲"_s);
    insert(u"88"_s, u"07"_s, u"7"_s, u"乙"_s);
    insert(u"88"_s, u"x9"_s, u"8"_s, u"丙"_s);
}

void TestChildRows::rowsAreFoundById_data()
{
    QTest::addColumn<QString>("stuId");
    // Against the rows, "7" finds "07" because both are all digits and compare as numbers. "9"
    // does not find "x9", since "x9" is not all digits. "cd" and an empty id find nothing.
    QTest::addColumn<QString>("name"); // null: no row
    QTest::newRow("same text") << u"ab"_s << u"甲"_s;
    QTest::newRow("other text") << u"cd"_s << QString();
    QTest::newRow("number with zero") << u"7"_s << u"乙"_s;
    QTest::newRow("same digits") << u"07"_s << u"乙"_s;
    QTest::newRow("text and digits") << u"9"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestChildRows::rowsAreFoundById()
{
    QFETCH(QString, stuId);
    QFETCH(QString, name);
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = stuId;
    stu->statusId = u"4"_s;
    // On a match the row's name is copied into `stu`. Without one, `stu` keeps the status "4" it
    // was given.
    const auto found = ModifyMode::shared().exitInDB(stu, u"88"_s);
    QCOMPARE(found.isNull(), name.isNull());
    QCOMPARE(stu->stuName.text(), name.isNull() ? QString() : name);
    if (name.isNull())
        QCOMPARE(stu->statusId.text(), u"4"_s); // untouched
}

void TestChildRows::queuesComeFromOneRead()
{
    ModifyMode &state = ModifyMode::shared();
    // One read gives all three rows of assignment 88. An assignment with no table gives an empty
    // result.
    const ModifyMode::ChildRows rows = state.childRows(u"88"_s);
    QCOMPARE(rows.size(), 3);
    QVERIFY(state.childRows(u"none"_s).isEmpty());

    StuAsmModeList list;
    for (const QString &id : {u"ab"_s, u"7"_s, u"cd"_s, u"9"_s}) {
        auto stu = QSharedPointer<StuAsmMode>::create();
        stu->stuId = id;
        stu->statusId = u"4"_s;
        list.append(stu);
    }
    // "ab" (row status 5) goes to the batch queue and "7" (row "07", status 7) to the up queue.
    // "cd" and "9", which have no rows and status 4, go to the down queue in input order.
    state.UpdateDownStateArr(list, u"88"_s);
    QCOMPARE(state.TaskWaitBatchArr, StuAsmModeList{list[0]});
    QCOMPARE(state.TaskWaitUpArr, StuAsmModeList{list[1]});
    QCOMPARE(state.TaskWaitDownArr, (StuAsmModeList{list[2], list[3]}));
}

QTEST_GUILESS_MAIN(TestChildRows)
#include "tst_childrows.moc"
