// The hand-in list of an assignment: building and merging each child with
// the children table, the display order, the counts, what a tile shows and
// the title row's lines.
#include "assignments/HandInList.h"
#include "assignments/SentMarking.h"
#include "assignments/TaskTitle.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using HandInList::TileLook;

// Tests the hand-in list of an assignment. It checks how two child ids are compared, how a server
// entry is combined with the class roster and the child's local row, how merging with the device
// reads and rewrites the ExitAnsList_<id> table and consults the stored last-sent marking, how
// children are sorted into status groups, what a tile shows, and the title row's publish and class
// lines. Small helpers build roster children, server entries, local rows and answer-table rows.
// The database tests point the shared home at a fresh temporary folder and reopen the shared
// database for user t01 each time.
Q_DECLARE_METATYPE(TileLook::Line)

namespace {

// The portrait URL ends in the child's id, so a merged record shows which roster child supplied
// it.
QSharedPointer<StuMode> classChild(const QString &id, const QString &name)
{
    auto child = QSharedPointer<StuMode>::create();
    child->studentId = id;
    child->studentName = name;
    child->portraitUrl = u"http://p/"_s + id;
    return child;
}

// The fixed beginSubmitTime "1000" and the fileUrl "f/<id>" let the tests check that fields only
// the server sends survive a merge.
QJsonObject entry(const QString &id, const QString &status, const QString &score = u"0"_s)
{
    return QJsonObject{{u"stuId"_s, id},
                       {u"statusId"_s, status},
                       {u"score"_s, score},
                       {u"beginSubmitTime"_s, u"1000"_s},
                       {u"fileUrl"_s, u"f/"_s + id}};
}

// A null score leaves the key out of the row entirely, which is different from an empty score.
// Each row names its own answer table, AnswerItemList_88_<id>.
DataBase::Row row(const QString &id, const QString &status, const QString &score = {})
{
    DataBase::Row r{{u"stuId"_s, id}, {u"statusId"_s, status}, {u"AnsItemTableName"_s, u"AnswerItemList_88_"_s + id}};
    if (!score.isNull())
        r.insert(u"score"_s, score);
    return r;
}

// Joins the status texts with commas, so a whole order is compared as one string. An empty list
// gives an empty string.
QString statuses(const StuAsmModeList &list)
{
    QStringList out;
    for (const auto &stu : list)
        out << stu->statusId.text();
    return out.join(u',');
}

// A row of a child's answer table, as the marking screen stores one.
#define ITEM_ROW_FIELDS(X) X(questionId) X(answerItem) X(answerNum) X(answerType) X(createTime) X(cycleNum) X(isPiGai)
class ItemRow : public Record
{
    TC_RECORD(ItemRow, ITEM_ROW_FIELDS)
};

// The teacher's text items of a child: "T1,T2" numbers them 2, 3, … after
// the child's own item 1, each a minute after the one before.
QList<QVariantMap> teacherItems(const QString &texts)
{
    // Trace for "T1,T2": n goes from 1 to 2 and then 3, giving answerNum 2 with createTime
    // 1700000120 and answerNum 3 with createTime 1700000180. An empty string gives no items,
    // because empty parts are skipped.
    QList<QVariantMap> items;
    int n = 1;
    for (const QString &text : texts.split(u',', Qt::SkipEmptyParts)) {
        ++n;
        items.append({{u"answerItem"_s, text},
                      {u"answerNum"_s, n}, // a number, as an answers file may hold it
                      {u"answerType"_s, u"1"_s},
                      {u"createTime"_s, QString::number(1700000000 + 60 * n)},
                      {u"cycleNum"_s, u"0"_s},
                      {u"isPiGai"_s, u"1"_s}});
    }
    return items;
}

// Ids are numbered "1", "2" and so on in input order. Empty parts are kept, so "x,8,,3,9" makes
// five children and an empty input makes one child with an empty status.
StuAsmModeList childrenWithStatuses(const QString &statusList)
{
    StuAsmModeList list;
    int i = 0;
    for (const QString &status : statusList.split(u',')) {
        auto stu = QSharedPointer<StuAsmMode>::create();
        stu->stuId = QString::number(++i);
        stu->statusId = status;
        list.append(stu);
    }
    return list;
}

} // namespace

class TestHandInList : public QObject
{
    Q_OBJECT

private slots:
    void sameChild_data();
    void sameChild();
    void mergeKeepsTheLargerStatus_data();
    void mergeKeepsTheLargerStatus();
    void namesComeFromTheClassAndStrangersAreLeftOut();
    void mergeWritesRowsBackInOneGo();
    void mergeKeepsMarkingThatHasNotGoneOut_data();
    void mergeKeepsMarkingThatHasNotGoneOut();
    void sortPutsEveryChildOnce_data();
    void sortPutsEveryChildOnce();
    void countsAndTiles_data();
    void countsAndTiles();
    void titleLines_data();
    void titleLines();
};

// Ids made only of digits compare as numbers, so leading zeros do not matter, even past 64 bits.
// Any other id must match its text exactly.
void TestHandInList::sameChild_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal digits") << u"7"_s << u"7"_s << true;
    QTest::newRow("leading zero") << u"7"_s << u"07"_s << true;
    QTest::newRow("zeros only") << u"0"_s << u"000"_s << true;
    QTest::newRow("other numbers") << u"7"_s << u"70"_s << false;
    QTest::newRow("texts differ") << u"ab"_s << u"cd"_s << false;
    QTest::newRow("texts equal") << u"ab"_s << u"ab"_s << true;
    QTest::newRow("text against number") << u"7a"_s << u"7"_s << false;
    QTest::newRow("text with zero") << u"07a"_s << u"7a"_s << false;
    QTest::newRow("longer than 64 bits") << u"123456789012345678901234567890"_s << u"0123456789012345678901234567890"_s
                                         << true;
    QTest::newRow("long ids differ") << u"123456789012345678901234567890"_s << u"123456789012345678901234567891"_s
                                     << false;
}

void TestHandInList::sameChild()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(HandInList::sameChild(a, b), same);
    // Both argument orders are checked, so the comparison must be symmetric.
    QCOMPARE(HandInList::sameChild(b, a), same);
}

// The status read as a number decides the result. When the row's status is larger, its status and
// score are kept: 7 against 5 gives 7 with score 4. When the server's is larger, the server's
// score comes along: 8 beats 7 and gives score 3. On a tie between "5" and "05" the server's text
// "5" is kept with the row's score 2. A row without a score takes the server's score.
void TestHandInList::mergeKeepsTheLargerStatus_data()
{
    QTest::addColumn<QString>("serverStatus");
    QTest::addColumn<QString>("serverScore");
    QTest::addColumn<QString>("rowStatus"); // null: no row
    QTest::addColumn<QString>("rowScore");  // null: the row has none
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("score");

    QTest::newRow("marked on the device stays") << u"5"_s << u"0"_s << u"7"_s << u"4"_s << u"7"_s << u"4"_s;
    QTest::newRow("sent back takes the server's score") << u"8"_s << u"3"_s << u"7"_s << u"4"_s << u"8"_s << u"3"_s;
    QTest::newRow("fetched keeps its score") << u"4"_s << u"0"_s << u"5"_s << u"3"_s << u"5"_s << u"3"_s;
    QTest::newRow("tie keeps the server's text") << u"5"_s << u"0"_s << u"05"_s << u"2"_s << u"5"_s << u"2"_s;
    QTest::newRow("row without a score") << u"4"_s << u"1"_s << u"5"_s << QString() << u"5"_s << u"1"_s;
    QTest::newRow("no row") << u"9"_s << u"5"_s << QString() << QString() << u"9"_s << u"5"_s;
}

void TestHandInList::mergeKeepsTheLargerStatus()
{
    QFETCH(QString, serverStatus);
    QFETCH(QString, serverScore);
    QFETCH(QString, rowStatus);
    QFETCH(QString, rowScore);
    QFETCH(QString, status);
    QFETCH(QString, score);

    // A row for another child comes first, so the lookup must match by stuId rather than take the
    // first row.
    QList<DataBase::Row> rows{row(u"8"_s, u"9"_s, u"1"_s)}; // another child
    if (!rowStatus.isNull()) {
        DataBase::Row own = row(u"7"_s, rowStatus, rowScore);
        // beginSendbackTime exists only in the row, so it shows whether row-only fields are
        // carried over.
        own.insert(u"beginSendbackTime"_s, u"2000"_s);
        rows.append(own);
    }
    const auto merged =
        HandInList::buildChild(entry(u"7"_s, serverStatus, serverScore), {classChild(u"7"_s, u"小明"_s)}, rows);
    // hasRow is set only when the row list holds child 7.
    QCOMPARE(merged.hasRow, !rowStatus.isNull());
    QVERIFY(merged.shown);
    const StuAsmMode &stu = *merged.record;
    QCOMPARE(stu.statusId.text(), status);
    QCOMPARE(stu.score.text(), score);
    QCOMPARE(stu.beginSubmitTime.text(), u"1000"_s); // the row has none
    QCOMPARE(stu.fileUrl.text(), u"f/7"_s);
    // The answer table name and the send-back time come from the row alone, so they must be absent
    // when there is no row.
    if (merged.hasRow) {
        QCOMPARE(stu.beginSendbackTime.text(), u"2000"_s);
        QCOMPARE(stu.AnsItemTableName.text(), u"AnswerItemList_88_7"_s);
    } else {
        QVERIFY(!stu.beginSendbackTime.isPresent());
        QVERIFY(!stu.AnsItemTableName.isPresent());
    }
}

void TestHandInList::namesComeFromTheClassAndStrangersAreLeftOut()
{
    // The roster lists id "1" twice and has "07" but no "7".
    const StuModeList cls{classChild(u"1"_s, u"甲"_s), classChild(u"2"_s, u"乙"_s), classChild(u"1"_s, u"甲二"_s),
                          classChild(u"07"_s, u"丙"_s)};
    QJsonArray list{entry(u"1"_s, u"4"_s), entry(u"3"_s, u"8"_s), u"not an entry"_s, entry(u"7"_s, u"5"_s),
                    QJsonObject{{u"stuId"_s, 2}, {u"statusId"_s, 6}, {u"score"_s, QJsonValue::Null}}};
    // A local row of the stranger: merged and written back, never shown.
    const auto merged = HandInList::merge(list, cls, {row(u"3"_s, u"7"_s)});
    // Of the five list items, only the plain string is dropped, which leaves four merged children
    // in list order.
    QCOMPARE(merged.size(), 4);
    QCOMPARE(merged[0].record->stuName.text(), u"甲二"_s); // the last match wins
    QCOMPARE(merged[0].record->portraitUrl.text(), u"http://p/1"_s);
    QVERIFY(!merged[1].shown);
    // The stranger "3" keeps its local row, and its status is 8 because the server's 8 is larger
    // than the row's 7.
    QVERIFY(merged[1].hasRow);
    QCOMPARE(merged[1].record->statusId.text(), u"8"_s);
    QVERIFY(!merged[2].shown);                        // "7" is not "07": names match as text
    QCOMPARE(merged[3].record->stuId.text(), u"2"_s); // numbers read as text
    QCOMPARE(merged[3].record->statusId.text(), u"6"_s);
    QVERIFY(!merged[3].record->score.isPresent());

    // Only children marked as shown stay in the list, here those with ids "1" and "2". Their
    // statuses are 4 and 6, and neither counts as finished.
    const StuAsmModeList shown = HandInList::shownChildren(merged);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].data(), merged[0].record.data());
    QCOMPARE(HandInList::totalCount(shown), 2);
    QCOMPARE(HandInList::finishedCount(shown), 0);
}

// One child has a local row at status 7 with score 4. The stored sent marking has no items and
// score "4", which matches what the device holds. The server reports status 8 with score 3, so its
// word stands and the row is rewritten with 8 and 3 and the roster name. Columns the merged record
// lacks, such as respath and questionId, keep their stored values.
void TestHandInList::mergeWritesRowsBackInOneGo()
{
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(u"t01"_s);
    const QString table = HandInList::tableName(u"88"_s);
    QCOMPARE(table, u"ExitAnsList_88"_s);
    StuAsmMode local;
    local.stuId = u"7"_s;
    local.statusId = u"7"_s;
    local.score = u"4"_s;
    local.respath = u"Stu_5_7"_s;
    local.questionId = u"q1"_s;
    QVERIFY(db.createTableWithObject(local, table));
    db.insertWithObject(local, table);
    // Its four flowers went out whole; the server's score stands since.
    QVERIFY(SentMarking::store(db, u"88"_s, u"7"_s, SentMarking::of(QList<QVariantMap>(), u"4"_s)));

    const auto merged =
        HandInList::mergeWithDevice(QJsonArray{entry(u"7"_s, u"8"_s, u"3"_s), entry(u"9"_s, u"4"_s)},
                                    {classChild(u"7"_s, u"小明"_s), classChild(u"9"_s, u"小红"_s)}, u"88"_s);
    QCOMPARE(merged.size(), 2);
    const QList<DataBase::Row> rows = db.selectAllItemInTable(table, StuAsmMode());
    QCOMPARE(rows.size(), 1); // a child without a row gets none
    QCOMPARE(rows[0].value(u"statusId"_s), u"8"_s);
    QCOMPARE(rows[0].value(u"score"_s), u"3"_s);
    QCOMPARE(rows[0].value(u"stuName"_s), u"小明"_s);
    QCOMPARE(rows[0].value(u"respath"_s), u"Stu_5_7"_s); // absent in the record: kept
    QCOMPARE(rows[0].value(u"questionId"_s), u"q1"_s);

    // No table at all: nothing written, nothing fails.
    const auto none =
        HandInList::mergeWithDevice(QJsonArray{entry(u"7"_s, u"4"_s)}, {classChild(u"7"_s, u"小明"_s)}, u"99"_s);
    QCOMPARE(none.size(), 1);
    QVERIFY(!none[0].hasRow);
}

// A child marked on the device ("7" in its row) whom the server reports as
// sent back: the server's word stands when what the device holds of her
// marking (her items in the answer table, the row's score) is what last
// went out whole; otherwise the child stays marked on the device with its
// own score, and its row says so.
void TestHandInList::mergeKeepsMarkingThatHasNotGoneOut_data()
{
    // Worked rows. In "went out, the server changed the score", "/4" means no items and score 4,
    // which match the device, so the server's 9 with score 2 stands. In "the server is behind",
    // the server's 5 is lower than the row's 7, so 7 with score 5 is kept on status alone. In
    // "fetched, not marked here", the row's 5 loses to the server's 8, so the server's 8 with
    // score 3 is taken.
    QTest::addColumn<QString>("rowStatus");
    QTest::addColumn<QString>("rowScore");
    QTest::addColumn<QString>("onDevice"); // her comments in the answer table
    QTest::addColumn<QString>("sent");     // "-": nothing went out; else "<comments>/<score>"
    QTest::addColumn<QString>("serverStatus");
    QTest::addColumn<QString>("serverScore");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("score");

    QTest::newRow("all of it went out") << u"7"_s << u"3"_s << u"T1"_s << u"T1/3"_s << u"8"_s << u"3"_s << u"8"_s
                                        << u"3"_s;
    QTest::newRow("went out, the server changed the score")
        << u"7"_s << u"4"_s << QString() << u"/4"_s << u"9"_s << u"2"_s << u"9"_s << u"2"_s;
    QTest::newRow("a comment after the last package")
        << u"7"_s << u"3"_s << u"T1,T2"_s << u"T1/3"_s << u"8"_s << u"3"_s << u"7"_s << u"3"_s;
    QTest::newRow("other flowers after the last package")
        << u"7"_s << u"5"_s << u"T1"_s << u"T1/3"_s << u"8"_s << u"3"_s << u"7"_s << u"5"_s;
    QTest::newRow("a comment taken back")
        << u"7"_s << u"3"_s << QString() << u"T1/3"_s << u"8"_s << u"3"_s << u"7"_s << u"3"_s;
    QTest::newRow("nothing went out") << u"7"_s << u"3"_s << u"T1"_s << u"-"_s << u"10"_s << u"3"_s << u"7"_s << u"3"_s;
    QTest::newRow("only flowers, none went out")
        << u"7"_s << u"4"_s << QString() << u"-"_s << u"8"_s << u"3"_s << u"7"_s << u"4"_s;
    QTest::newRow("the server is behind")
        << u"7"_s << u"5"_s << u"T1,T2"_s << u"T1/3"_s << u"5"_s << u"0"_s << u"7"_s << u"5"_s;
    QTest::newRow("fetched, not marked here")
        << u"5"_s << u"0"_s << QString() << u"-"_s << u"8"_s << u"3"_s << u"8"_s << u"3"_s;
}

// Builds the child's row in ExitAnsList_88 and her answer table, stores the last-sent marking when
// there is one, merges one server entry, and then checks both the returned record and the
// rewritten row.
void TestHandInList::mergeKeepsMarkingThatHasNotGoneOut()
{
    QFETCH(QString, rowStatus);
    QFETCH(QString, rowScore);
    QFETCH(QString, onDevice);
    QFETCH(QString, sent);
    QFETCH(QString, serverStatus);
    QFETCH(QString, serverScore);

    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(u"t01"_s);
    StuAsmMode local;
    local.stuId = u"7"_s;
    local.statusId = rowStatus;
    local.score = rowScore;
    local.AnsItemTableName = u"AnswerItemList_88_7"_s;
    QVERIFY(db.createTableWithObject(local, HandInList::tableName(u"88"_s)));
    db.insertWithObject(local, HandInList::tableName(u"88"_s));
    // The child's own answer, then her comments (the table's order is hers).
    ItemRow own;
    own.answerItem = u"答案"_s;
    own.answerNum = u"1"_s;
    own.answerType = u"1"_s;
    own.createTime = u"1700000000"_s;
    own.isPiGai = u"0"_s;
    QVERIFY(db.createTableWithObject(own, u"AnswerItemList_88_7"_s));
    db.insertWithObject(own, u"AnswerItemList_88_7"_s);
    QList<QVariantMap> comments = teacherItems(onDevice);
    // Inserting the comments newest first makes the table's order differ from the order in which
    // teacherItems and the stored marking list them.
    std::reverse(comments.begin(), comments.end());
    for (const QVariantMap &item : std::as_const(comments)) {
        ItemRow row;
        row.fillFromMap(item);
        row.questionId = u"q1"_s;
        db.insertWithObject(row, u"AnswerItemList_88_7"_s);
    }
    // For example, "T1/3" stores the items built from "T1" with score "3", and "/4" stores no
    // items with score "4".
    if (sent != u"-"_s) {
        const QStringList parts = sent.split(u'/');
        QVERIFY(SentMarking::store(db, u"88"_s, u"7"_s, SentMarking::of(teacherItems(parts[0]), parts[1])));
    }

    const auto merged = HandInList::mergeWithDevice(QJsonArray{entry(u"7"_s, serverStatus, serverScore)},
                                                    {classChild(u"7"_s, u"小明"_s)}, u"88"_s);
    QCOMPARE(merged.size(), 1);
    QTEST(merged[0].record->statusId.text(), "status");
    QTEST(merged[0].record->score.text(), "score");
    const QList<DataBase::Row> rows = db.selectAllItemInTable(HandInList::tableName(u"88"_s), StuAsmMode());
    QCOMPARE(rows.size(), 1);
    QTEST(rows[0].value(u"statusId"_s), "status");
    QTEST(rows[0].value(u"score"_s), "score");
}

void TestHandInList::sortPutsEveryChildOnce_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // The listed statuses come out as 4, 5, 6, 7, 10, 2, 0. "04" sorts with 4, and 11 comes after
    // 10.
    QTest::newRow("listed statuses") << u"7,2,4,10,5,0,6"_s << u"4,5,6,7,10,2,0"_s;
    QTest::newRow("unlisted numbers join their group") << u"7,2,4,10,5,0,6,11,04"_s << u"4,04,5,6,7,10,11,2,0"_s;
    // 8 and 9 come first in input order, then "x", the empty status and 3 keep their input order
    // in the last group.
    QTest::newRow("no number goes last") << u"x,8,,3,9"_s << u"8,9,x,,3"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestHandInList::sortPutsEveryChildOnce()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // An empty input is handled apart, because splitting an empty string would give one child with
    // an empty status.
    StuAsmModeList list = before.isEmpty() ? StuAsmModeList() : childrenWithStatuses(before);
    const StuAsmModeList original = list;
    HandInList::sortAsmStu(list);
    QCOMPARE(statuses(list), after);
    // The same records, each once; a group keeps its order.
    QCOMPARE(list.size(), original.size());
    // Every original record must appear exactly once, so the sort is a pure reordering with no
    // copies or losses.
    for (const auto &stu : original)
        QCOMPARE(list.count(stu), 1);
    // Neighbours in the same group must keep their input order, which makes the sort stable within
    // each group.
    for (qsizetype i = 1; i < list.size(); ++i) {
        if (HandInList::sortGroup(list[i - 1]->statusId) == HandInList::sortGroup(list[i]->statusId))
            QVERIFY(original.indexOf(list[i - 1]) < original.indexOf(list[i]));
    }
}

// With a local row: statuses 5 and 6 show the yellow figure and no line, 7 shows the blue figure
// with the text "待上传", and 9 shows the green figure with as many flowers as the score. "05" shows
// no icon although 5 does, so the status is matched as text here. Without a row: 2 is grey, and 6
// is red with "新到". Flowers equal the score clamped to 0 through 5, so 40 gives 5, -2 gives 0, and
// a missing score gives 0.
void TestHandInList::countsAndTiles_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("score");
    QTest::addColumn<bool>("hasRow");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<TileLook::Line>("line");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flowers");

    using L = TileLook::Line;
    QTest::newRow("row 5") << u"5"_s << u"0"_s << true << u"Pic_yellowman.png"_s << L::None << QString() << 0;
    QTest::newRow("row 6") << u"6"_s << u"0"_s << true << u"Pic_yellowman.png"_s << L::None << QString() << 0;
    QTest::newRow("row 7") << u"7"_s << u"3"_s << true << u"Pic_stuBlue.png"_s << L::Text << u"待上传"_s << 0;
    QTest::newRow("row 9") << u"9"_s << u"3"_s << true << u"Pic_stuGreen.png"_s << L::Flowers << QString() << 3;
    QTest::newRow("row 4") << u"4"_s << u"0"_s << true << QString() << L::None << QString() << 0;
    QTest::newRow("row 05") << u"05"_s << u"0"_s << true << QString() << L::None << QString() << 0;
    QTest::newRow("none 2") << u"2"_s << u"0"_s << false << u"Pic_stuGray.png"_s << L::None << QString() << 0;
    QTest::newRow("none 6") << u"6"_s << u"0"_s << false << u"Pic_stuRed.png"_s << L::Text << u"新到"_s << 0;
    QTest::newRow("none 8 no score") << u"8"_s << QString() << false << u"Pic_stuRed.png"_s << L::Flowers << QString()
                                     << 0;
    QTest::newRow("five flowers") << u"10"_s << u"5"_s << false << u"Pic_stuRed.png"_s << L::Flowers << QString() << 5;
    QTest::newRow("capped at five") << u"8"_s << u"40"_s << true << u"Pic_stuGreen.png"_s << L::Flowers << QString()
                                    << 5;
    QTest::newRow("negative score") << u"8"_s << u"-2"_s << true << u"Pic_stuGreen.png"_s << L::Flowers << QString()
                                    << 0;
}

void TestHandInList::countsAndTiles()
{
    QFETCH(QString, status);
    QFETCH(QString, score);
    QFETCH(bool, hasRow);
    StuAsmMode child;
    child.statusId = status;
    // The score is set only when the row gives one, so the "no score" case leaves it absent rather
    // than empty.
    if (!score.isNull())
        child.score = score;
    const TileLook look = HandInList::tileLook(child, hasRow);
    QTEST(look.icon, "icon");
    QTEST(look.line, "line");
    QTEST(look.text, "text");
    QTEST(look.flowers, "flowers");
    // Only text lines carry a colour: red for "新到", and (143, 195, 31) for any other text.
    if (look.line == TileLook::Line::Text)
        QCOMPARE(look.textColor, look.text == u"新到"_s ? QColor(255, 0, 0) : QColor(143, 195, 31));
}

// now is 1720000000 UTC. A start in the same year as now or an earlier one shows month, day and
// time. A start in a later year shows the full date without a time, and so does the deadline.
// "1715342400.5" shows that fractional seconds are accepted. Type 4 labels its count "阅读" where
// the other types use "完成".
void TestHandInList::titleLines_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("finish");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("publish");
    QTest::addColumn<QString>("classLine");

    // 3 May 2024 08:30 and 10 May 2024 20:00 in Beijing time; "now" is in 2024.
    QTest::newRow("this year") << u"1714696200"_s << u"1715342400.5"_s << u"5"_s
                               << u"发布:05-03 08:30 截止:05-10 20:00"_s << u"班级:大一班   完成:5/12"_s;
    QTest::newRow("earlier year") << u"1683073800"_s << u"1715342400"_s << u"6"_s
                                  << u"发布:05-03 08:30 截止:05-10 20:00"_s << u"班级:大一班   完成:5/12"_s;
    QTest::newRow("later year") << u"1746232200"_s << u"1746878400"_s << u"4"_s << u"发布:2025-05-03 截止:2025-05-10"_s
                                << u"班级:大一班   阅读:5/12"_s;
    QTest::newRow("no times") << QString() << u"x"_s << u"7"_s << u"发布:01-01 08:00 截止:01-01 08:00"_s
                              << u"班级:大一班   完成:5/12"_s;
    // Times that the text-to-number reading takes but whose milliseconds no
    // 64 bits hold count as 0, as unreadable text does.
    QTest::newRow("past 64 bits") << u"1e300"_s << u"-9.3e15"_s << u"5"_s << u"发布:01-01 08:00 截止:01-01 08:00"_s
                                  << u"班级:大一班   完成:5/12"_s;
    // inf and nan, even with blanks around them, count as 0 like unreadable text. -inf does the
    // same for the deadline while the start still shows.
    QTest::newRow("infinite and no number")
        << u"inf"_s << u" nan "_s << u"5"_s << u"发布:01-01 08:00 截止:01-01 08:00"_s << u"班级:大一班   完成:5/12"_s;
    QTest::newRow("deadline only") << u"1714696200"_s << u"-inf"_s << u"5"_s << u"发布:05-03 08:30 截止:01-01 08:00"_s
                                   << u"班级:大一班   完成:5/12"_s;
}

void TestHandInList::titleLines()
{
    QFETCH(QString, start);
    QFETCH(QString, finish);
    QFETCH(QString, type);
    AsmMode assignment;
    assignment.startTime = start;
    assignment.finishTime = finish;
    assignment.assignmentType = type;
    // now is fixed and given in UTC, so the year comparison does not depend on the machine's clock
    // or zone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1720000000, Qt::UTC); // July 2024
    const QString line = TaskTitle::publishLine(assignment, now);
    QTEST(line, "publish");
    // "发布:" and the publishing date are grey, the blank and the deadline not.
    QVERIFY(line.mid(TaskTitle::greyLength(line)).startsWith(u" 截止:"_s));
    // The class line shows the class name and 5 of 12 done. Its label depends on the assignment's
    // type.
    QTEST(TaskTitle::classLine(u"大一班"_s, 5, 12, assignment), "classLine");
}

QTEST_GUILESS_MAIN(TestHandInList)
#include "tst_handinlist.moc"
