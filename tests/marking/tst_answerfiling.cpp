// Answer records and the filing of an unpacked answer package into the child
// record, the answer lists and the assignment's two tables.
#include "core/DataBase.h"
#include "core/Helper.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerItemMode.h"
#include "marking/AnswerItems.h"
#include "marking/AnswerListMode.h"
#include "marking/AnswerMode.h"
#include "marking/DownStuAnswerMode.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Row = DataBase::Row;

// Order is kept, so field lists compared with it must match position by position, not only as
// sets.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *name : list)
        out.append(QString::fromUtf8(name));
    return out;
}

// Builds an expected database row from UTF-8 key and value pairs, all stored as text.
Row row(std::initializer_list<std::pair<const char *, const char *>> pairs)
{
    Row r;
    for (const auto &[key, value] : pairs)
        r.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return r;
}

// Reads the name column of sqlite_master in a one-statement batch and looks for the table. With no
// selection result, value(0) gives an empty list and the answer is false.
bool tableExists(const QString &table)
{
    DataBase::Batch batch;
    batch.select(QStringLiteral("sqlite_master"), QStringList{QStringLiteral("name")});
    const auto result = DataBase::sharedDataBase().runBatch(batch);
    for (const Row &r : result.selections.value(0))
        if (r.value(QStringLiteral("name")) == table)
            return true;
    return false;
}

// Every field is a string. cycleNum is always "0", and isPiGai defaults to "0", the child's own
// items; the tests pass "1" for the teacher's items.
QJsonObject item(const char *text, const char *num, const char *type, const char *time, const char *piGai = "0")
{
    return {{QStringLiteral("answerItem"), QString::fromUtf8(text)},
            {QStringLiteral("answerNum"), QString::fromUtf8(num)},
            {QStringLiteral("answerType"), QString::fromUtf8(type)},
            {QStringLiteral("createTime"), QString::fromUtf8(time)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QString::fromUtf8(piGai)}};
}

// Two answer entries; keys nobody reads at every level.
QJsonObject answerJson(const QString &stuId)
{
    // The extra "mood" key on the first item is undeclared, as are the entry's "hint" and the
    // top-level "device". The tests check that such keys survive filing.
    QJsonObject withExtra = item("我画了春天", "1", "1", "1700000100");
    withExtra.insert(QStringLiteral("mood"), QStringLiteral("开心"));
    // The first entry holds items numbered 1 and 2 and the second holds item 3, so the package has
    // three items in all.
    const QJsonArray first{withExtra, item("Q1/2.png", "2", "2", "1700000200")};
    const QJsonArray second{item("Q2/3.mp3", "3", "3", "1700000300")};
    return {{QStringLiteral("assignmentId"), QStringLiteral("88")},
            {QStringLiteral("classId"), QStringLiteral("21")},
            {QStringLiteral("studentId"), stuId},
            {QStringLiteral("beginAnswerTime"), QStringLiteral("1700000000")},
            {QStringLiteral("endAnswerTime"), QStringLiteral("1700000400")},
            {QStringLiteral("beginSubmitTime"), QStringLiteral("1700000500")},
            {QStringLiteral("endSubmitTime"), QStringLiteral("1700000600")},
            {QStringLiteral("beginSendbackTime"), QStringLiteral("0")},
            {QStringLiteral("endSendbackTime"), QStringLiteral("0")},
            {QStringLiteral("device"), QStringLiteral("pad")},
            {QStringLiteral("answerList"), QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("Q1")},
                                                                  {QStringLiteral("studentScore"), QStringLiteral("2")},
                                                                  {QStringLiteral("answerItemList"), first},
                                                                  {QStringLiteral("hint"), QStringLiteral("x")}},
                                                      QJsonObject{{QStringLiteral("questionId"), QStringLiteral("Q2")},
                                                                  {QStringLiteral("studentScore"), QStringLiteral("4")},
                                                                  {QStringLiteral("answerItemList"), second}}}}};
}

// Only the id, name, status and two times are set. questionId, score, respath and the table name
// are left for filing to fill.
QSharedPointer<StuAsmMode> child(const QString &id, const QString &status)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = id;
    stu->stuName = QStringLiteral("小明");
    stu->statusId = status;
    stu->beginSubmitTime = QStringLiteral("1700000500");
    stu->beginSendbackTime = QStringLiteral("0");
    return stu;
}

// The prototype's fields decide which columns each returned row holds.
QList<Row> rowsOf(const QString &table, const Record &prototype)
{
    return DataBase::sharedDataBase().selectAllItemInTable(table, prototype);
}

} // namespace

class TestAnswerFiling : public QObject
{
    Q_OBJECT

private:
    // A temporary home shared by all tests in the run. The database created under the user name
    // lives for the whole run, so each test clears the tables it uses.
    QTemporaryDir m_home;
    // Counts up in init to give each test its own folder, Stu_21_1, Stu_21_2 and so on.
    int m_next = 0;
    QString m_folder;

    static DataBase &db() { return DataBase::sharedDataBase(); }

    // The file is named <asmId>.json in the current test's folder, the answer JSON that filing
    // reads. A failed open returns only from this helper.
    void writeJson(const QJsonObject &json, const QString &asmId = QStringLiteral("88"))
    {
        QFile file(m_folder + QLatin1Char('/') + asmId + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(json).toJson());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Home and user name are set before the shared database is created.
        AppSettings::instance().home = m_home.path();
        Helper::shared().userName = QStringLiteral("teacher");
        db().createDataBaseWithUserName(QStringLiteral("t01"));
    }

    void init()
    {
        // Every test files into a fresh assignment and folder of its own.
        m_folder = m_home.filePath(QStringLiteral("Stu_21_%1").arg(++m_next));
        QVERIFY(QDir().mkpath(m_folder));
        // Assignment 88 and children 301 and 302 are the only ids the tests file, so dropping
        // these three tables leaves nothing from an earlier test.
        db().deleteTable(QStringLiteral("ExitAnsList_88"));
        for (const char *id : {"301", "302"})
            db().deleteTable(QStringLiteral("AnswerItemList_88_") + QLatin1String(id));
    }

    void recordsKeepTheirDeclaredOrderAndIgnoreOtherKeys()
    {
        // staticFieldNames follows the record's declared order, which is also the column order of
        // its table rows.
        QCOMPARE(AnswerItemMode::staticFieldNames(),
                 names({"questionId", "answerItem", "answerNum", "answerType", "createTime", "cycleNum", "isPiGai"}));
        // DownStuAnswerMode's declared order differs from both the JSON's order and alphabetical
        // order, and this check pins it.
        QCOMPARE(DownStuAnswerMode::declaredFieldNames(),
                 names({"beginSendbackTime", "assignmentId", "endSubmitTime", "studentId", "endSendbackTime",
                        "beginAnswerTime", "answerList", "beginSubmitTime", "endAnswerTime", "classId"}));
        QCOMPARE(AnswerListMode::declaredFieldNames().indexOf(QStringLiteral("answerItemList")), 4);

        // An int value is read as text, so 7 becomes "7".
        const AnswerItemMode fromDic = AnswerItemMode::initwithdic(
            QVariantMap{{QStringLiteral("answerItem"), QStringLiteral("画")}, {QStringLiteral("answerNum"), 7}});
        QCOMPARE(fromDic.answerNum.text(), QStringLiteral("7"));
        QVERIFY(!fromDic.questionId.isPresent()); // a missing key leaves the field absent

        AnswerMode mode;
        // Only keys that AnswerMode declares are kept: of the three given, two remain, and
        // questionId is not one of its fields.
        mode.fillFromDictionary({{QStringLiteral("answerItem"), QStringLiteral("a")},
                                 {QStringLiteral("assetPropertyURL"), QStringLiteral("assets-library://1")},
                                 {QStringLiteral("questionId"), QStringLiteral("Q9")}});
        QCOMPARE(mode.toMap().size(), 2);
        QVERIFY(!mode.hasField(QStringLiteral("questionId")));

        // Each item in answerItemList is kept as a whole map, undeclared "mood" key included.
        const AnswerListMode entry = AnswerListMode::fromJson(
            answerJson(QStringLiteral("301")).value(QStringLiteral("answerList")).toArray().first().toObject());
        QCOMPARE(entry.questionId.text(), QStringLiteral("Q1"));
        QCOMPARE(entry.answerItemList.size(), 2);
        QCOMPARE(entry.answerItemList.first().value(QStringLiteral("mood")).toString(), QStringLiteral("开心"));
    }

    // The expected value is one more than the larger of the item count and the highest readable
    // number. For example, "1", "2", "7" gives max(3, 7) + 1 = 8, and three "1"s gives max(3, 1) +
    // 1 = 4.
    void nextAnswerNum_data()
    {
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<int>("expected");
        QTest::newRow("gap above the count") << names({"1", "2", "7"}) << 8;
        QTest::newRow("dense") << names({"1", "2", "3"}) << 4;
        QTest::newRow("count wins") << names({"1", "1", "1"}) << 4;
        QTest::newRow("none") << QStringList{} << 1;
        QTest::newRow("not numbers") << names({"x", "", "2b"}) << 4;
        // A number the item counter could not go on from (past a thousand
        // million, past 64 bits) counts as unreadable, as text that is no
        // number does.
        QTest::newRow("past 64 bits") << names({"1", "99999999999999999999"}) << 3;
        QTest::newRow("past an int") << names({"1", "3000000000"}) << 3;
        QTest::newRow("no room after it") << names({"2147483646"}) << 2;
        QTest::newRow("far below zero") << names({"-99999999999999999999"}) << 2;
        // 1000000000 is still readable, so max(1, 1000000000) + 1 = 1000000001.
        QTest::newRow("highest readable") << names({"1000000000"}) << 1000000001;
    }

    void nextAnswerNum()
    {
        QFETCH(QStringList, numbers);
        QFETCH(int, expected);
        // Both overloads are held to the same result: the plain list of numbers, and an item list
        // whose answerNum values are those strings.
        QCOMPARE(AnswerItems::nextAnswerNum(numbers), expected);
        AnswerItems::ItemList items;
        for (const QString &n : numbers)
            items.append({{QStringLiteral("answerNum"), n}});
        QCOMPARE(AnswerItems::nextAnswerNum(items), expected);
    }

    // A set is identified by assignment and child. "again" differs from the stored 301 set only in
    // endSubmitTime, and it still counts as existing.
    void answerSetsAreKeptOncePerAssignmentAndChild()
    {
        DownStuAnswerModeList sets;
        auto a = DownStuAnswerMode::fromJson(answerJson(QStringLiteral("301")));
        auto b = DownStuAnswerMode::fromJson(answerJson(QStringLiteral("302")));
        AnswerSets::update(sets, a);
        AnswerSets::update(sets, b);
        auto again = DownStuAnswerMode::fromJson(answerJson(QStringLiteral("301")));
        again->endSubmitTime = QStringLiteral("1800000000");
        QVERIFY(AnswerSets::exists(sets, *again));
        // Updating an existing set replaces it in its place instead of appending, so the list
        // stays at two with 301 first.
        AnswerSets::update(sets, again);
        QCOMPARE(sets.size(), 2);
        // The comparison is of shared pointers, so the stored entry is the very object passed in.
        QCOMPARE(sets.first(), again);
        auto other = DownStuAnswerMode::fromJson(answerJson(QStringLiteral("303")));
        QVERIFY(!AnswerSets::exists(sets, *other));
    }

    // A child handed in and fetched for the first time: the record, the
    // answer lists and both tables, row by row.
    void firstFilingFillsRecordListsAndTables()
    {
        writeJson(answerJson(QStringLiteral("301")));
        auto stu = child(QStringLiteral("301"), QStringLiteral("4"));
        const AnswerFiling::Result result = AnswerFiling::file(QStringLiteral("88"), *stu, m_folder, db());

        // Filing moves status 4 to 5. Score and questionId are taken entry by entry, so the last
        // entry (Q2, score 4) is what remains.
        QCOMPARE(stu->statusId.text(), QStringLiteral("5"));
        QCOMPARE(stu->respath.text(), m_folder);
        QCOMPARE(stu->score.text(), QStringLiteral("4"));       // the last entry's
        QCOMPARE(stu->questionId.text(), QStringLiteral("Q2")); // the last entry's
        // The child's item table is named AnswerItemList_<assignment>_<child>.
        QCOMPARE(stu->AnsItemTableName.text(), QStringLiteral("AnswerItemList_88_301"));

        QCOMPARE(result.answerSet->studentId.text(), QStringLiteral("301"));
        QCOMPARE(result.answerSet->answerList.size(), 2);
        // The answer set keeps the raw entries, with the undeclared "hint" key in them.
        QCOMPARE(result.answerSet->answerList.first().toObject().value(QStringLiteral("hint")).toString(),
                 QStringLiteral("x"));
        // There is one item list per entry, in package order.
        QCOMPARE(result.lists.size(), 2);
        QCOMPARE(result.lists.at(0).size(), 2);
        QCOMPARE(result.lists.at(0).first().value(QStringLiteral("mood")).toString(), QStringLiteral("开心"));
        QCOMPARE(result.lists.at(1).first().value(QStringLiteral("answerItem")).toString(), QStringLiteral("Q2/3.mp3"));

        // One row per item, in package order. Each row carries its entry's questionId and every
        // column stored as text.
        const QList<Row> items = rowsOf(QStringLiteral("AnswerItemList_88_301"), AnswerItemMode());
        const QList<Row> expectedItems{row({{"questionId", "Q1"},
                                            {"answerItem", "我画了春天"},
                                            {"answerNum", "1"},
                                            {"answerType", "1"},
                                            {"createTime", "1700000100"},
                                            {"cycleNum", "0"},
                                            {"isPiGai", "0"}}),
                                       row({{"questionId", "Q1"},
                                            {"answerItem", "Q1/2.png"},
                                            {"answerNum", "2"},
                                            {"answerType", "2"},
                                            {"createTime", "1700000200"},
                                            {"cycleNum", "0"},
                                            {"isPiGai", "0"}}),
                                       row({{"questionId", "Q2"},
                                            {"answerItem", "Q2/3.mp3"},
                                            {"answerNum", "3"},
                                            {"answerType", "3"},
                                            {"createTime", "1700000300"},
                                            {"cycleNum", "0"},
                                            {"isPiGai", "0"}})};
        QCOMPARE(items, expectedItems);

        const QList<Row> children = rowsOf(QStringLiteral("ExitAnsList_88"), StuAsmMode());
        // The tick of the pickers leads the row, stored unticked.
        Row expectedChild = row({{"Selected", "0"},
                                 {"questionId", "Q2"},
                                 {"AnsItemTableName", "AnswerItemList_88_301"},
                                 {"stuName", "小明"},
                                 {"stuId", "301"},
                                 {"statusId", "5"},
                                 {"beginSubmitTime", "1700000500"},
                                 {"beginSendbackTime", "0"},
                                 {"score", "4"}});
        // respath is the per-test folder path, known only at run time, so it is added outside the
        // row literal.
        expectedChild.insert(QStringLiteral("respath"), m_folder);
        QCOMPARE(children, QList<Row>{expectedChild});
    }

    // Fetched again after the teacher marked it: the stored status and the
    // teacher's rows stay, the lists in memory are the package's again.
    void refilingKeepsStoredStatusAndTeacherItems()
    {
        writeJson(answerJson(QStringLiteral("301")));
        auto first = child(QStringLiteral("301"), QStringLiteral("4"));
        AnswerFiling::file(QStringLiteral("88"), *first, m_folder, db());
        // A teacher item (isPiGai "1", number 4) is stored in the child's table, and the stored
        // status is moved to 7, before the second filing.
        AnswerItemMode teacher = AnswerItemMode::initwithdic(item("好", "4", "1", "1700001000", "1"));
        teacher.questionId = QStringLiteral("Q1");
        db().insertWithObject(teacher, QStringLiteral("AnswerItemList_88_301"));
        first->statusId = QStringLiteral("7");
        db().updateWithObject(*first, QStringLiteral("ExitAnsList_88"), QStringLiteral("stuId"), QStringLiteral("301"));
        auto otherChild = child(QStringLiteral("302"), QStringLiteral("5"));
        // Filing child 302 adds a second row to the shared ExitAnsList_88 table.
        AnswerFiling::file(QStringLiteral("88"), *otherChild, m_folder, db());

        auto again = child(QStringLiteral("301"), QStringLiteral("4"));
        again->questionId = QStringLiteral("kept");
        const auto result = AnswerFiling::file(QStringLiteral("88"), *again, m_folder, db());
        // The stored status 7 wins over the incoming 4.
        QCOMPARE(again->statusId.text(), QStringLiteral("7"));
        QCOMPARE(again->questionId.text(), QStringLiteral("kept")); // the table was not filled again
        QCOMPARE(result.lists.at(0).size(), 2);                     // the package's, without the teacher's item
        QVERIFY(!result.tableRebuilt);
        // The table holds three rows from the package and one from the teacher; refiling adds
        // none.
        QCOMPARE(rowsOf(QStringLiteral("AnswerItemList_88_301"), AnswerItemMode()).size(), 4);

        const QList<Row> children = rowsOf(QStringLiteral("ExitAnsList_88"), StuAsmMode());
        // 301 is updated in place rather than appended, so the rows stay in the order 301, 302.
        QCOMPARE(children.size(), 2);
        QCOMPARE(children.at(0).value(QStringLiteral("statusId")), QStringLiteral("7"));
        QCOMPARE(children.at(1).value(QStringLiteral("stuId")), QStringLiteral("302"));
    }

    void statusTenRebuildsTheAnswerTable()
    {
        writeJson(answerJson(QStringLiteral("301")));
        auto stu = child(QStringLiteral("301"), QStringLiteral("4"));
        AnswerFiling::file(QStringLiteral("88"), *stu, m_folder, db());
        db().insertWithObject(AnswerItemMode::initwithdic(item("好", "4", "1", "1700001000", "1")),
                              QStringLiteral("AnswerItemList_88_301"));
        // A stored status of 10 makes the next filing rebuild the item table.
        stu->statusId = QStringLiteral("10");
        db().updateWithObject(*stu, QStringLiteral("ExitAnsList_88"), QStringLiteral("stuId"), QStringLiteral("301"));

        const auto result = AnswerFiling::file(QStringLiteral("88"), *stu, m_folder, db());
        QVERIFY(result.tableRebuilt);
        const QList<Row> items = rowsOf(QStringLiteral("AnswerItemList_88_301"), AnswerItemMode());
        // After the rebuild only the package's three items are left, and the teacher's isPiGai "1"
        // row is gone.
        QCOMPARE(items.size(), 3);
        QVERIFY(std::none_of(items.cbegin(), items.cend(),
                             [](const Row &r) { return r.value(QStringLiteral("isPiGai")) == QLatin1String("1"); }));
        // Status 10 is not moved on to 5 by this filing.
        QCOMPARE(stu->statusId.text(), QStringLiteral("10"));
    }

    void packageWithoutUsableAnswerJsonIsStillFiled_data()
    {
        // The rows are: no file at all, truncated JSON, a JSON array instead of an object, and an
        // entry whose answerItemList key is missing.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not json") << QByteArray("{\"answerList\": [");
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("entry without items")
            << QByteArray(R"({"studentId":"301","answerList":[{"questionId":"Q1","studentScore":"3"}]})");
    }

    void packageWithoutUsableAnswerJsonIsStillFiled()
    {
        QFETCH(QByteArray, content);
        // For the "missing" row nothing is written, so no 88.json exists.
        if (!content.isEmpty()) {
            QFile file(m_folder + QStringLiteral("/88.json"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto stu = child(QStringLiteral("301"), QStringLiteral("4"));
        const auto result = AnswerFiling::file(QStringLiteral("88"), *stu, m_folder, db());
        // Filing goes ahead without usable answers: status still moves to 5, the item table exists
        // with no rows, and the child's row is stored.
        QCOMPARE(stu->statusId.text(), QStringLiteral("5"));
        const bool oneEmptyEntry = QTest::currentDataTag() == QByteArray("entry without items");
        // Only the entry without items yields a list, and that list is empty. The other rows yield
        // no lists.
        QCOMPARE(result.lists.size(), oneEmptyEntry ? 1 : 0);
        if (oneEmptyEntry)
            QVERIFY(result.lists.first().isEmpty());
        QVERIFY(rowsOf(QStringLiteral("AnswerItemList_88_301"), AnswerItemMode()).isEmpty());
        QVERIFY(tableExists(QStringLiteral("AnswerItemList_88_301")));
        QCOMPARE(rowsOf(QStringLiteral("ExitAnsList_88"), StuAsmMode()).size(), 1);
    }
};

// No GUI application is needed; QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestAnswerFiling)
#include "tst_answerfiling.moc"
