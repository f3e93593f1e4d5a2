// The widget-free logic of class administration: which rows a save sends,
// the addresses, attendance replies and codes, the batch chooser's ticks,
// camera addresses and the tile grid's geometry.
#include "administration/ATBatchSelection.h"
#include "administration/AdministrationUrls.h"
#include "administration/Attendance.h"
#include "administration/CameraStream.h"
#include "administration/ClassUsers.h"
#include "administration/StuInfForm.h"
#include "administration/TileGridLayout.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

// Parses a JSON literal into an object; text that is not a JSON object yields an empty object.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Rows as "key=value" for the changed ones, in row order.
QStringList changeList(const StuInfModeList &rows, const QJsonObject &baseline)
{
    QStringList list;
    // Flattens each changed key and value to "key=value" in the order changes() returns them, so
    // whole results compare as one string list.
    for (const auto &[key, value] : StuInfForm::changes(rows, baseline))
        list << key + u'=' + value;
    return list;
}

// Builds count records with ids 300 + i and names "child i"; for example, count 3 gives ids 301,
// 302 and 303.
ATStatusModeList attendanceRecords(int count)
{
    ATStatusModeList list;
    for (int i = 1; i <= count; ++i) {
        auto record = QSharedPointer<ATStatusMode>::create();
        record->ATUserId = QString::number(300 + i);
        record->ATUserName = u"child %1"_s.arg(i);
        list << record;
    }
    return list;
}

QStringList ids(const ATStatusModeList &records)
{
    QStringList list;
    for (const auto &record : records)
        list << record->ATUserId.text();
    return list;
}

} // namespace

class TestAdministration : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        AppSettings::instance().server = u"http://127.0.0.1:8080"_s;
        Helper::shareHelper().tokenId = u"tok-1"_s;
    }

    // A loaded record fills the rows it has a key for; what a save sends is
    // every row that differs from that record.
    void formRowsAgainstTheRecord_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("edits"); // "row=value"
        QTest::addColumn<QStringList>("shown"); // contents after the load, rows 0..2
        QTest::addColumn<QStringList>("sent");

        QTest::newRow("nothing changed") << QByteArray(R"({"birthDay":"2019-05-01","fatherPhone":"13900000001"})")
                                         << QStringList{} << QStringList{u"2019-05-01"_s, u"13900000001"_s, QString()}
                                         << QStringList{};
        QTest::newRow("a row the record lacks")
            << QByteArray(R"({"birthDay":"2019-05-01"})") << QStringList{u"1=13900000001"_s}
            << QStringList{u"2019-05-01"_s, QString(), QString()} << QStringList{u"fatherPhone=13900000001"_s};
        QTest::newRow("a cleared row goes empty")
            << QByteArray(R"({"motherPhone":"13900000002"})") << QStringList{u"2="_s}
            << QStringList{QString(), QString(), u"13900000002"_s} << QStringList{u"motherPhone="_s};
        QTest::newRow("numbers and null are taken as text")
            << QByteArray(R"({"fatherPhone":13900000001,"motherPhone":null,"birthDay":20190501})") << QStringList{}
            << QStringList{u"20190501"_s, u"13900000001"_s, QString()} << QStringList{};
        // With an empty record, every edited row counts as a change; edits given for rows 7, 0 and
        // 3 come out in row order 0, 3, 7, under the keys birthDay, fFatherPhone and other.
        QTest::newRow("changes in row order")
            << QByteArray(R"({})") << QStringList{u"7=x"_s, u"0=2019-05-01"_s, u"3=1"_s} << QStringList(3, QString())
            << QStringList{u"birthDay=2019-05-01"_s, u"fFatherPhone=1"_s, u"other=x"_s};
    }
    void formRowsAgainstTheRecord()
    {
        QFETCH(QByteArray, record);
        QFETCH(QStringList, edits);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, sent);
        const QJsonObject loaded = QJsonDocument::fromJson(record).object();
        StuInfModeList rows = StuInfForm::rows();
        // The form always has kRowCount rows, whatever record is loaded.
        QCOMPARE(rows.size(), StuInfForm::kRowCount);
        StuInfForm::takeRecord(rows, loaded);
        // Checks only the first shown.size() rows, which here are rows 0 to 2.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(rows.at(i).Content, shown.at(i));
        for (const QString &edit : edits)
            rows[edit.section(u'=', 0, 0).toInt()].Content = edit.section(u'=', 1);
        QCOMPARE(changeList(rows, loaded), sent);
    }

    // A record that arrives after the teacher changed a row leaves that row
    // as she left it; the save then compares it with the new record.
    void lateRecordKeepsChangedRows()
    {
        StuInfModeList rows = StuInfForm::rows();
        rows[1].Content = u"13911112222"_s;
        const QJsonObject record = json(R"({"fatherPhone":"13900000001","motherPhone":"13900000002"})");
        // The third argument lists rows already edited: row 1 keeps its typed number, while row 2
        // is still filled from the record.
        StuInfForm::takeRecord(rows, record, {1});
        QCOMPARE(rows.at(1).Content, u"13911112222"_s);
        QCOMPARE(rows.at(2).Content, u"13900000002"_s);
        // Only row 1 differs from the new record, so the save sends fatherPhone alone.
        QCOMPARE(changeList(rows, record), QStringList{u"fatherPhone=13911112222"_s});
    }

    void rowLabels()
    {
        const StuInfModeList rows = StuInfForm::rows();
        QCOMPARE(rows.at(0).Item, u"生日:"_s);
        QCOMPARE(rows.at(0).Type, u"日期"_s);
        QCOMPARE(rows.at(7).Item, u"其他:"_s);
        QCOMPARE(rows.at(7).Type, u"数字"_s);
    }

    // Ids from replies are escaped as values: a plain id stays as it is, one
    // that carries "&" or "=" cannot add a parameter. The pages sit after a
    // double slash.
    void addresses_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("expected");
        // Prefix shared by the mobile actions; the token is always sent right after the action
        // name.
        const QString mobile = u"http://127.0.0.1:8080/velmora/mobile/TeacherCommon.action?"_s;
        QTest::newRow("class users") << AdministrationUrls::manageClassUsers(u"6"_s)
                                     << mobile + u"manegeClsUsers&tokenId=tok-1&classId=6"_s;
        // "&" and "=" become %26 and %3D, so the whole text stays one userId value.
        QTest::newRow("an id with & and =") << AdministrationUrls::editClassUser(u"7&classId=9"_s)
                                            << mobile + u"editClsUser&tokenId=tok-1&userId=7%26classId%3D9"_s;
        // Page addresses keep a double slash after the port, unlike the action addresses.
        QTest::newRow("detail page")
            << AdministrationUrls::studentDetailPage(u"6"_s, u"601"_s)
            << u"http://127.0.0.1:8080//velmora/vlparentmobilepage?viewuserrelatedinfo&classId=6&userId=601"_s;
        QTest::newRow("month page") << AdministrationUrls::monthPage(u"tok-1"_s)
                                    << u"http://127.0.0.1:8080//velmora/vlmasterattend?tokenId=tok-1"_s;
        QTest::newRow("one child") << AdministrationUrls::setSingleStatus(u"20240305"_s, u"5"_s, u"501"_s, u"3"_s)
                                   << mobile +
                                          u"setSingleStatus&tokenId=tok-1&day=20240305&classId=5&userId=501&status=3"_s;
        // Commas produced by joinedIds pass through unescaped, so the server still sees the ids as
        // separate.
        QTest::newRow("several children keep their commas")
            << AdministrationUrls::setBatchStatus(u"20240305"_s, u"5"_s, Attendance::joinedIds(attendanceRecords(3)),
                                                  u"2"_s)
            << mobile + u"setBatchStatus&tokenId=tok-1&day=20240305&classId=5&userIds=301,302,303&status=2"_s;
        // "+", blank, "&", "=" and "#" are all escaped inside a value, and an empty value still
        // sends "other=".
        QTest::newRow("saved values whole")
            << AdministrationUrls::saveUserInfo(u"501"_s, {{u"fatherPhone"_s, u"+86 139&x=1#2"_s}, {u"other"_s, {}}})
            << mobile + u"saveUserInfo&tokenId=tok-1&userId=501&fatherPhone=%2B86%20139%26x%3D1%232&other="_s;
    }
    void addresses()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, expected);
        // Compares the encoded form, so the test pins the exact percent-encoding and not just the
        // decoded text.
        QCOMPARE(QString::fromUtf8(url.toEncoded()), expected);
    }

    void joinedIdsEscapeEachId()
    {
        ATStatusModeList records = attendanceRecords(2);
        // Each id is escaped before joining, so "3,4&x" becomes 3%2C4%26x and its comma cannot
        // pass for a separator.
        records[1]->ATUserId = u"3,4&x"_s;
        QCOMPARE(Attendance::joinedIds(records), u"301,3%2C4%26x"_s);
        // No records give an empty string, not a lone separator.
        QCOMPARE(Attendance::joinedIds({}), QString());
    }

    void attendanceCodes()
    {
        QCOMPARE(Attendance::codeForText(u"到园"_s), u"1"_s);
        QCOMPARE(Attendance::codeForText(u"未到"_s), u"2"_s);
        QCOMPARE(Attendance::codeForText(u"请假"_s), u"3"_s);
        // 取消 is not a status, so it maps to no code.
        QCOMPARE(Attendance::codeForText(u"取消"_s), QString());
        QCOMPARE(Attendance::badgeImage(1), u"Pic_daoyuan.png"_s);
        QCOMPARE(Attendance::badgeImage(3), u"Pic_qingjia.png"_s);
        // Codes 0 and 4 lie outside the known statuses and have no badge.
        QCOMPARE(Attendance::badgeImage(0), QString());
        QCOMPARE(Attendance::badgeImage(4), QString());
    }

    void countsLine_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("numbers") << QByteArray(R"({"attendedCount":2,"sum":5,"askOffCount":1})")
                                 << u"已到/总数:2/5    请假:1"_s;
        QTest::newRow("texts") << QByteArray(R"({"attendedCount":"2","sum":"5","askOffCount":"1"})")
                               << u"已到/总数:2/5    请假:1"_s;
        // A missing sum and a null askOffCount both show as "-", while an explicit 0 stays 0.
        QTest::newRow("missing and null")
            << QByteArray(R"({"attendedCount":0,"askOffCount":null})") << u"已到/总数:0/-    请假:-"_s;
    }
    void countsLine()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        QCOMPARE(Attendance::countsText(QJsonDocument::fromJson(reply).object()), expected);
    }

    void dayRecords()
    {
        // Numeric and text values are both read as text, unknown keys such as extra are ignored,
        // and a missing portrait gives an empty URL.
        const ATStatusModeList list = Attendance::records(json(
            R"({"attendClsRecordList":[{"userId":501,"userName":"王小明","thumbPortraitUrl":"","status":1},
                                       {"userId":"502","userName":"李四","status":"3","extra":true}]})"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0)->ATUserId.text(), u"501"_s);
        QCOMPARE(list.at(0)->ATStatus.text(), u"1"_s);
        QCOMPARE(list.at(1)->ATUserName.text(), u"李四"_s);
        QCOMPARE(list.at(1)->ATIconUrl.text(), QString());
        QVERIFY(!list.at(0)->selected);
        // A reply without attendClsRecordList yields no records.
        QVERIFY(Attendance::records(json(R"({"errorCode":"10002"})")).isEmpty());
    }

    // The calendar reports the start of the tapped day; only a day after
    // today is refused.
    void laterThanToday_data()
    {
        QTest::addColumn<int>("daysFromToday");
        QTest::addColumn<bool>("refused");
        QTest::newRow("yesterday") << -1 << false;
        QTest::newRow("today") << 0 << false;
        QTest::newRow("tomorrow") << 1 << true;
    }
    void laterThanToday()
    {
        QFETCH(int, daysFromToday);
        QFETCH(bool, refused);
        // Now lies one second past the start of 5 March, and each tapped day is passed as its
        // start, as the calendar reports it.
        const QDateTime now(QDate(2024, 3, 5), QTime(0, 0, 1));
        QCOMPARE(Attendance::isAfterToday(QDate(2024, 3, 5).addDays(daysFromToday).startOfDay(), now), refused);
        // The server takes the day as yyyyMMdd, while the page shows yyyy-MM-dd.
        QCOMPARE(Attendance::dayParam(QDate(2024, 3, 5)), u"20240305"_s);
        QCOMPARE(Attendance::dayDisplay(QDate(2024, 3, 5)), u"2024-03-05"_s);
    }

    // The batch chooser: ops "t<row>" toggles a row, "a" presses 全选/反选.
    void batchTicks_data()
    {
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("allSelected");
        QTest::newRow("rows in the order ticked")
            << QStringList{u"t2"_s, u"t0"_s} << QStringList{u"303"_s, u"301"_s} << false;
        QTest::newRow("untick") << QStringList{u"t2"_s, u"t0"_s, u"t2"_s} << QStringList{u"301"_s} << false;
        // The first press of 全选/反选 ticks every row in list order; a later press inverts the
        // current ticks, even after a row was unticked in between.
        QTest::newRow("tick one, then all: each once, in list order")
            << QStringList{u"t1"_s, u"a"_s} << QStringList{u"301"_s, u"302"_s, u"303"_s, u"304"_s} << true;
        QTest::newRow("all, then invert: none") << QStringList{u"a"_s, u"a"_s} << QStringList{} << false;
        QTest::newRow("all, untick one, invert: only that one")
            << QStringList{u"a"_s, u"t2"_s, u"a"_s} << QStringList{u"303"_s} << false;
        // Toggling row 9 of four records changes nothing.
        QTest::newRow("a row out of range") << QStringList{u"t9"_s} << QStringList{} << false;
    }
    void batchTicks()
    {
        QFETCH(QStringList, ops);
        QFETCH(QStringList, chosen);
        QFETCH(bool, allSelected);
        const ATStatusModeList records = attendanceRecords(4);
        // Starts with a stale tick on record 304 to show that building the chooser clears every
        // selected flag.
        records.at(3)->selected = true; // a tick left from an earlier chooser
        ATBatchSelection selection(records);
        QVERIFY(!records.at(3)->selected);
        for (const QString &op : ops) {
            if (op == u"a"_s)
                selection.pressAll();
            else
                selection.toggle(op.mid(1).toInt());
        }
        // Ticked rows come back in the order they were ticked, but after 全选 they follow list
        // order.
        QCOMPARE(ids(selection.chosen()), chosen);
        QCOMPARE(selection.allSelected(), allSelected);
        // Each record's own selected flag must match the chosen list, so the chooser writes
        // through to the shared records.
        for (const auto &record : records)
            QCOMPARE(record->selected, chosen.contains(record->ATUserId.text()));
    }

    // A camera address is read once: what needs escaping is escaped, an
    // escape already there stays; only http, https and rtsp play.
    void cameraAddresses_data()
    {
        QTest::addColumn<QString>("cameraUrl");
        QTest::addColumn<QString>("played");
        // The blank and the Chinese characters get escaped, while the existing %20 is kept rather
        // than escaped again.
        QTest::newRow("blank, Chinese, an escape")
            << u"http://127.0.0.1:8080/velmora/camera/7 大门%20a.mp4"_s
            << u"http://127.0.0.1:8080/velmora/camera/7%20%E5%A4%A7%E9%97%A8%20a.mp4"_s;
        QTest::newRow("plain") << u"https://cam.example/live/1.mp4"_s << u"https://cam.example/live/1.mp4"_s;
        QTest::newRow("rtsp") << u"rtsp://10.0.0.8:554/ch1"_s << u"rtsp://10.0.0.8:554/ch1"_s;
        // Schemes other than http, https and rtsp, and an empty address, give an empty URL whose
        // encoded form is empty.
        QTest::newRow("a local file") << u"file:///etc/passwd"_s << QString();
        QTest::newRow("script") << u"javascript:alert(1)"_s << QString();
        QTest::newRow("rtmp") << u"rtmp://127.0.0.1/cam1"_s << QString();
        QTest::newRow("no address") << QString() << QString();
    }
    void cameraAddresses()
    {
        QFETCH(QString, cameraUrl);
        QFETCH(QString, played);
        QCOMPARE(QString::fromUtf8(CameraStream::playableUrl(cameraUrl).toEncoded()), played);
    }

    void cameraLocation_data()
    {
        QTest::addColumn<QString>("clsId");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a class") << u"5"_s << u"大一班"_s;
        // Class id 0, an empty id or an id that is not a number shows the school name instead of
        // the class name.
        QTest::newRow("the whole school") << u"0"_s << u"向阳花幼儿园"_s;
        QTest::newRow("no class id") << QString() << u"向阳花幼儿园"_s;
        QTest::newRow("not a number") << u"all"_s << u"向阳花幼儿园"_s;
    }
    void cameraLocation()
    {
        QFETCH(QString, clsId);
        QFETCH(QString, shown);
        // Only the class id varies between rows; the class and school names passed here are the
        // two texts locationText chooses from.
        const auto camera =
            CamMode::InitW(u"1"_s, u"http://x/1.mp4"_s, clsId, u"大一班"_s, u"1"_s, u"向阳花幼儿园"_s, u"门口"_s);
        QCOMPARE(CameraStream::locationText(*camera), shown);
    }

    // W/5 tiles with insets 5, 5, 0 (right), spacing 0: four to a row, the
    // room left spread between them, rows 10 apart.
    void tileGrid()
    {
        TileGridLayout layout;
        layout.itemSize = QSizeF(72, 72);
        layout.insets = QMarginsF(5, 5, 0, 5);
        // Four tiles need 5 + 4 × 72 = 293 px of the 360; a fifth would need 365, so there are
        // four columns.
        QCOMPARE(layout.columns(360), 4);
        const QList<QRectF> frames = layout.frames(360, 6);
        QCOMPARE(frames.at(0), QRectF(5, 5, 72, 72));
        // The 67 px left over (360 − 5 − 288) are spread over the three gaps, so the fourth tile
        // ends exactly at 360.
        QCOMPARE(frames.at(3).right(), 360.0);
        // The second row starts at 5 + 72 + 10 = 87.
        QCOMPARE(frames.at(4), QRectF(5, 87, 72, 72));
        QCOMPARE(frames.at(5).left(), frames.at(1).left());
        // Six tiles fill two rows: 5 + 72 + 10 + 72 + 5 = 164.
        QCOMPARE(layout.contentHeight(360, 6), 5 + 72 + 10 + 72 + 5.0);

        TileGridLayout cameras;
        cameras.itemSize = QSizeF(155, 155);
        cameras.insets = QMarginsF(3, 5, 3, 5);
        cameras.minimumInteritemSpacing = 4;
        // Two tiles take 3 + 155 + 4 + 155 + 3 = 320, exactly the width; a third would not fit.
        QCOMPARE(cameras.columns(320), 2);
        // The second tile starts at 3 + 155 + 4 = 162, because no spare room is left to spread.
        QCOMPARE(cameras.frames(320, 2).at(1), QRectF(162, 5, 155, 155));
    }

    void classUsersFromReply()
    {
        // "\/" keeps moc from taking the address in the raw string for a comment.
        const StuModeList list = ClassUsers::fromReply(json(
            R"({"errorCode":"0","userList":[{"userId":601,"userName":"赵一鸣","thumbPortraitUrl":"http:\/\/x/t.png"}]})"));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.at(0)->studentId.text(), u"601"_s);
        QCOMPARE(list.at(0)->studentName.text(), u"赵一鸣"_s);
        QCOMPARE(list.at(0)->portraitUrl.text(), u"http://x/t.png"_s);
        // The reply has no gender key, so the field stays absent rather than empty.
        QVERIFY(!list.at(0)->gender.isPresent());
        // A reply carrying an error code and no userList gives an empty list.
        QVERIFY(ClassUsers::fromReply(json(R"({"errorCode":"10001"})")).isEmpty());
    }
};

// Runs under a core application without widgets, since everything tested here is widget-free.
QTEST_GUILESS_MAIN(TestAdministration)
#include "tst_administration.moc"
