// The assignment list without its screen: the record and its table, the
// query window, the two calls, reading the answer and what a row shows.
#include "assignments/AsmList.h"
#include "assignments/AsmMode.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// Tests the assignment list's logic without its screen. It covers the record's 18 fields and its
// two flags, filling a record from a server entry, storing it in SQLite with the column order
// checked through SQLite directly, the start and end of the query in a given time zone, the list
// and package URLs, reading the list from a reply, and what one row displays. The storage and URL
// tests set shared state, namely the app's home and server address, the helper's token and the
// shared database. entry builds a minimal server list entry that those tests reuse.
QJsonObject entry(const QString &id, const QString &type)
{
    return QJsonObject{{u"assignmentId"_s, id},           {u"assignmentName"_s, u"认识四季"_s},
                       {u"assignmentType"_s, type},       {u"createTime"_s, u"1293811200"_s},
                       {u"startTime"_s, u"1293811200"_s}, {u"classId"_s, u"9"_s}};
}

// The column names of a table, in order, read with SQLite itself.
QStringList columnsOf(const QString &dbPath, const QString &table)
{
    // Opens the file read-only, so the column list reflects what was written to disk. A file that
    // cannot be opened gives an empty list.
    sqlite3 *db = nullptr;
    QStringList names;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(table).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        }
        // sqlite3_finalize and sqlite3_close accept a null handle, so both run on every path,
        // including a failed prepare or open.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return names;
}

} // namespace

class TestAsmList : public QObject
{
    Q_OBJECT

private slots:
    void recordFieldsAndFlags();
    void listEntryFillsTheSixteenValuesOnly();
    void storedRowHoldsTheEighteenColumnsInOrder();
    void queryWindow_data();
    void queryWindow();
    void callsCarryTheirValues();
    void listAnswer_data();
    void listAnswer();
    void rowLook_data();
    void rowLook();
};

// Checks the 18 field names in their fixed order, with the two flags first, and that each flag
// stores its value as the text "1" or "0".
void TestAsmList::recordFieldsAndFlags()
{
    const QStringList expected{u"isDown"_s,         u"isDowning"_s,     u"assignmentId"_s, u"assignmentName"_s,
                               u"assignmentType"_s, u"createTime"_s,    u"startTime"_s,    u"finishTime"_s,
                               u"subjectId"_s,      u"textbookId"_s,    u"chapterId"_s,    u"sectionId"_s,
                               u"classId"_s,        u"assignTime"_s,    u"statusId"_s,     u"assignmentZipSize"_s,
                               u"submittedCount"_s, u"correctedCount"_s};
    AsmMode record;
    QCOMPARE(record.fieldNames(), expected);
    // A new record: both flags false ("0"), every text field absent.
    QCOMPARE(record.toMap(), (QVariantMap{{u"isDown"_s, u"0"_s}, {u"isDowning"_s, u"0"_s}}));
    record.setDown(true);
    record.setDowning(true);
    QVERIFY(record.down() && record.downing());
    QCOMPARE(record.isDown.text(), u"1"_s);
    record.setDowning(false);
    QCOMPARE(record.isDowning.text(), u"0"_s);
}

// Eighteen fields minus the two local flags leaves the 16 a server entry can fill. Values are read
// as text, a null leaves its field absent, and keys that are not fields are ignored.
void TestAsmList::listEntryFillsTheSixteenValuesOnly()
{
    QJsonObject json = entry(u"88"_s, u"5"_s);
    json.insert(u"submittedCount"_s, 12);           // a number where text is expected
    json.insert(u"correctedCount"_s, QJsonValue()); // null: stays absent
    json.insert(u"isDown"_s, u"1"_s);               // never taken from the server
    json.insert(u"isDowning"_s, true);
    json.insert(u"unknown"_s, u"x"_s);
    const auto record = AsmMode::fromListEntry(json);
    QCOMPARE(record->assignmentId.text(), u"88"_s);
    QCOMPARE(record->submittedCount.text(), u"12"_s);
    QVERIFY(!record->correctedCount.isPresent());
    QVERIFY(!record->finishTime.isPresent());
    // Both flags stay false although the entry sends "1" and true for them, because the flags are
    // set only on the device.
    QVERIFY(!record->down() && !record->downing());
}

// Creates the database under a temporary home for user t01, then checks the table's columns
// against staticFieldNames in order. It then makes a round trip: a record with isDowning set reads
// back as "1", isDown as "0" and classId as the entry's "9".
void TestAsmList::storedRowHoldsTheEighteenColumnsInOrder()
{
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(u"t01"_s);
    QVERIFY(db.createTableWithObject(AsmMode(), AsmMode::tableName()));
    QCOMPARE(columnsOf(*db.databasePath(), u"assignmentList"_s), AsmMode::staticFieldNames());

    auto record = AsmMode::fromListEntry(entry(u"88"_s, u"5"_s));
    record->setDowning(true);
    db.insertWithObject(*record, AsmMode::tableName());
    const auto rows = db.selectAllItemInTable(AsmMode::tableName(), AsmMode());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(u"isDowning"_s), u"1"_s);
    QCOMPARE(rows[0].value(u"isDown"_s), u"0"_s);
    QCOMPARE(rows[0].value(u"classId"_s), u"9"_s);
}

// Worked numbers: the UTC start 1293840000000 minus the Shanghai start 1293811200000 is 28 800 000
// ms, which is 8 hours. New York's start is 18 000 000 ms (5 hours) after UTC's. The start is
// therefore the same local wall-clock moment, taken in each zone.
void TestAsmList::queryWindow_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("start");
    QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << u"1293811200000"_s;
    QTest::newRow("UTC") << QByteArray("UTC") << u"1293840000000"_s;
    QTest::newRow("New York") << QByteArray("America/New_York") << u"1293858000000"_s;
}

void TestAsmList::queryWindow()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, start);
    // The end is the present moment in whole seconds: 999 ms are cut off.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000999);
    // The end does not depend on the zone, so all rows expect the same 1700000000000.
    const auto window = AsmList::queryWindow(now, QTimeZone(zone));
    QCOMPARE(window.first, start);
    QCOMPARE(window.second, u"1700000000000"_s);
}

// The query starts with a bare action word and is followed by key=value pairs in a fixed order.
// The token comes from Helper, and the class and time values come from the arguments.
void TestAsmList::callsCarryTheirValues()
{
    AppSettings::instance().server = u"http://127.0.0.1:8080"_s;
    Helper::shared().tokenId = u"tok"_s;
    const QUrl list = AsmList::listUrl(u"5"_s, u"1293811200000"_s, u"1700000000000"_s);
    QCOMPARE(list.path(), u"/velmora/mobile/TeacherAssignment.action"_s);
    QCOMPARE(list.query(), u"iosgetTeaAsmList&tokenId=tok&classId=5&startTime=1293811200000&endTime=1700000000000"_s);

    // The package goes with the record's own class, whatever class is selected.
    const auto record = AsmMode::fromListEntry(entry(u"88"_s, u"5"_s));
    const QUrl package = AsmList::packageUrl(*record);
    // The classId here is the record's "9", not the "5" used for the list call.
    QCOMPARE(package.query(), u"downloadQuestionZip&tokenId=tok&assignmentId=88&classId=9"_s);
}

// Expected outcomes per row: a numeric id 2 becomes the text "2", and a non-zero errorCode still
// yields the list. Entries that are not objects are dropped. A missing or empty list, text that is
// not JSON, and a top-level array all yield no records.
void TestAsmList::listAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("two") << QByteArray(R"({"errorCode":0,"assignList":[{"assignmentId":"1"},{"assignmentId":2}]})")
                         << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("server error still lists")
        << QByteArray(R"({"errorCode":"10001","assignList":[{"assignmentId":"7"}]})") << QStringList{u"7"_s};
    QTest::newRow("entries that are no objects")
        << QByteArray(R"({"assignList":[3,"x",{"assignmentId":"4"}]})") << QStringList{u"4"_s};
    QTest::newRow("empty list") << QByteArray(R"({"errorCode":0,"assignList":[]})") << QStringList{};
    QTest::newRow("no list") << QByteArray(R"({"errorCode":0})") << QStringList{};
    QTest::newRow("not json") << QByteArray("<html>") << QStringList{};
    QTest::newRow("an array") << QByteArray(R"([{"assignmentId":"1"}])") << QStringList{};
}

void TestAsmList::listAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, ids);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // The reply is left empty when parsing fails. Otherwise it holds the parsed object, or the
    // array when the top level is not an object.
    std::optional<QJsonValue> reply;
    if (error.error == QJsonParseError::NoError)
        reply = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    QStringList got;
    for (const auto &record : AsmList::records(reply))
        got << record->assignmentId.text();
    QCOMPARE(got, ids);
}

// Worked cases. Type 5 shows Pic_doself.png and type "06" matches type 6, so the type is read as a
// number, while type 9 has no icon. For type 4 the committed label shows the corrected count "07"
// as 7 and the corrected text is empty. The row is pre-published only when its start is later than
// now: now + 1 is, now itself is not. 9223372036854775 × 1000 = 9223372036854775000 still fits in
// a signed 64-bit value, but 9223372036854776 × 1000 does not, so that start and createTime count
// as 0.
void TestAsmList::rowLook_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("createTime");
    QTest::addColumn<QString>("startTime");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("committed");
    QTest::addColumn<QString>("corrected");
    QTest::addColumn<bool>("prePublished");
    QTest::addColumn<QString>("date");
    const qint64 now = 1700000000;
    const QString past = QString::number(now - 60);
    // 2011-01-01 00:00 in Beijing, and one second before it.
    QTest::newRow("alone") << u"5"_s << u"1293811200"_s << past << u"Pic_doself.png"_s << u"提交(3)"_s << u"批改(07)"_s
                           << false << u"01-01"_s;
    QTest::newRow("broadcast reads corrected as a number")
        << u"4"_s << u"1293811199"_s << past << u"Pic_boardCast.png"_s << u"阅读(7)"_s << QString() << false
        << u"12-31"_s;
    QTest::newRow("with parents") << u"06"_s << u"1293811200"_s << past << u"Pic_parentHelp.png"_s << u"提交(3)"_s
                                  << u"批改(07)"_s << false << u"01-01"_s;
    QTest::newRow("unknown type has no icon")
        << u"9"_s << u"1293811200"_s << past << QString() << u"提交(3)"_s << u"批改(07)"_s << false << u"01-01"_s;
    QTest::newRow("starts in a second") << u"5"_s << u"1293811200"_s << QString::number(now + 1) << u"Pic_doself.png"_s
                                        << u"提交(3)"_s << u"批改(07)"_s << true << u"01-01"_s;
    QTest::newRow("starts now") << u"5"_s << u"1293811200"_s << QString::number(now) << u"Pic_doself.png"_s
                                << u"提交(3)"_s << u"批改(07)"_s << false << u"01-01"_s;
    // Times whose milliseconds do not fit 64 bits count as 0, as unreadable
    // text does: 1 January 1970, published; the last second that fits is
    // still a time (far ahead: pre-published).
    QTest::newRow("times past 64 bits") << u"5"_s << u"9223372036854776"_s << u"99999999999999999999"_s
                                        << u"Pic_doself.png"_s << u"提交(3)"_s << u"批改(07)"_s << false << u"01-01"_s;
    QTest::newRow("times below 64 bits") << u"5"_s << u"-9223372036854776"_s << u"-99999999999999999999"_s
                                         << u"Pic_doself.png"_s << u"提交(3)"_s << u"批改(07)"_s << false << u"01-01"_s;
    QTest::newRow("unreadable times") << u"5"_s << u"今天"_s << QString() << u"Pic_doself.png"_s << u"提交(3)"_s
                                      << u"批改(07)"_s << false << u"01-01"_s;
    QTest::newRow("start on the last second that fits")
        << u"5"_s << u"1293811200"_s << u"9223372036854775"_s << u"Pic_doself.png"_s << u"提交(3)"_s << u"批改(07)"_s
        << true << u"01-01"_s;
}

// The fixed now of 1700000000 is the same value the rows use to build their start times. The name
// and size must pass through unchanged.
void TestAsmList::rowLook()
{
    QFETCH(QString, type);
    QFETCH(QString, createTime);
    QFETCH(QString, startTime);
    AsmMode record;
    record.assignmentName = u"认识四季"_s;
    record.assignmentType = type;
    record.createTime = createTime;
    record.startTime = startTime;
    record.submittedCount = u"3"_s;
    record.correctedCount = u"07"_s;
    record.assignmentZipSize = u"1.2M"_s;
    const AsmList::RowLook look = AsmList::rowLook(record, 1700000000);
    QTEST(look.typeImage, "icon");
    QTEST(look.committedText, "committed");
    QTEST(look.correctedText, "corrected");
    QTEST(look.prePublished, "prePublished");
    QTEST(look.date, "date");
    QCOMPARE(look.name, u"认识四季"_s);
    QCOMPARE(look.size, u"1.2M"_s);
}

QTEST_GUILESS_MAIN(TestAsmList)
#include "tst_asmlist.moc"
