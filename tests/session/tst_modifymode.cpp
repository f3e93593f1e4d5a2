// The shared state: class list and selection from the teacher-information
// file, the children of an assignment sorted into the three queues, the two
// per-assignment files, and the chat partner and camera lists fetched from
// the loopback test server.
#include "support/TestServer.h"
#include "support/TestSink.h"
#include "administration/ClassModel.h"
#include "assignments/AsmMode.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "session/ModifyMode.h"
#include "core/PlistFile.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "marking/DownStuAnswerMode.h"
#include "platform/AppSettings.h"
#include "platform/ImKit.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <sqlite3.h>

using Action = TestServer::Action;
// Lets TestServer::Action be a QTest data column, for addColumn<Action> and QFETCH.
Q_DECLARE_METATYPE(TestServer::Action)

namespace {

// A child dictionary as the teacher-information file lists it. "birthday" matches no child field,
// which lets a test see that a class keeps its children's dictionaries unchanged.
QVariantMap child(const QString &id, const QString &name)
{
    return {{QStringLiteral("studentId"), id},
            {QStringLiteral("studentName"), name},
            {QStringLiteral("gender"), QStringLiteral("1")},
            {QStringLiteral("portraitUrl"), QStringLiteral("http://p/%1.jpg").arg(id)},
            {QStringLiteral("classId"), QStringLiteral("21")},
            {QStringLiteral("birthday"), QStringLiteral("2019-01-01")}}; // no field of a child
}

// A class dictionary whose "grade" key matches no class field. It gets an empty children list
// unless one is given.
QVariantMap classDic(const QString &id, const QString &name, const QVariantList &students = {})
{
    return {{QStringLiteral("classId"), id},
            {QStringLiteral("className"), name},
            {QStringLiteral("studentList"), students},
            {QStringLiteral("grade"), QStringLiteral("小班")}}; // no field of a class
}

// A new shared record carrying only an id and a status, as a reply or a list would hand it over.
QSharedPointer<StuAsmMode> stuAsm(const QString &id, const QString &status)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = id;
    stu->statusId = status;
    return stu;
}

// Keeps queue order, so comparisons check the order of children as well as membership.
QStringList idsOf(const StuAsmModeList &list)
{
    QStringList ids;
    for (const auto &stu : list)
        ids.append(stu->stuId);
    return ids;
}

// Builds from a NUL-terminated literal, so the bytes run up to the first zero byte.
QByteArray json(const char *text)
{
    return QByteArray(text);
}

} // namespace

// Every test works on the one shared ModifyMode instance, so init resets each member the tests
// use. The home directory, database, test server and reply sink are set up once for the whole
// case.
class TestModifyMode : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestServer> m_server;
    TestSink m_sink;

    static ModifyMode &mm() { return ModifyMode::shareModify(); }
    // The path depends on Helper's userName, which initTestCase sets before any test runs.
    static QString infoPath() { return StringHelper::getUserInfoPath(Helper::shared().userName); }
    static QString asmFolder(const QString &asmId) { return StringHelper::getAssignmentDictrity(asmId); }
    // For example, assignment A3 and class 21 give <assignment folder>/StuList_21.plist, so each
    // class has its own children file.
    static QString stuListPath(const QString &asmId, const QString &classId)
    {
        return asmFolder(asmId) + QStringLiteral("/StuList_") + classId + QStringLiteral(".plist");
    }
    // For example, assignment A4 gives <assignment folder>/StuAnswer_A4.plist.
    static QString stuAnswerPath(const QString &asmId)
    {
        return asmFolder(asmId) + QStringLiteral("/StuAnswer_") + asmId + QStringLiteral(".plist");
    }
    // A failing QVERIFY here returns only from this helper, so the calling test goes on but is
    // still marked failed.
    static void writeTeacherInfo(const QVariantList &classes)
    {
        const QVariantMap root{{QStringLiteral("schoolId"), QStringLiteral("s1")},
                               {QStringLiteral("classList"), classes}};
        QVERIFY(PlistFile::write(infoPath(), root));
    }
    // The name "本地"+id and the resource path "Stu_21_"+id are what the exitInDB test expects to
    // find copied into a record.
    static void insertRow(const QString &asmId, const QString &id, const QString &status)
    {
        const QString table = QStringLiteral("ExitAnsList_") + asmId;
        StuAsmMode row;
        row.stuId = id;
        row.statusId = status;
        row.stuName = QStringLiteral("本地") + id;
        row.respath = QStringLiteral("Stu_21_") + id;
        QVERIFY(DataBase::sharedDataBase().createTableWithObject(row, table));
        DataBase::sharedDataBase().insertWithObject(row, table);
    }
    // Lists the tables actually in the database file, through a separate read-only sqlite
    // connection, so the WipeData test sees what was really dropped. No path, or a failed open or
    // prepare, gives an empty list. sqlite3_close runs in every case, and it accepts a null
    // handle. The names are sorted so two calls compare equal.
    static QStringList tableNames()
    {
        QStringList names;
        const auto path = DataBase::sharedDataBase().databasePath();
        sqlite3 *db = nullptr;
        if (path && sqlite3_open_v2(path->toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr) ==
                SQLITE_OK) {
                while (sqlite3_step(st) == SQLITE_ROW)
                    names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
                sqlite3_finalize(st);
            }
        }
        sqlite3_close(db);
        names.sort();
        return names;
    }
    // Waits until the request layer has handled one more reply.
    static void waitForReplies(QSignalSpy &spy, int n) { QTRY_COMPARE_WITH_TIMEOUT(spy.count(), n, 5000); }

private Q_SLOTS:
    // Points the request layer at the loopback server and the files at the temporary home. The
    // reply sink collects the error texts and alerts that reply handling reports, for the tests to
    // check.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_server = std::make_unique<TestServer>();
        AppSettings &s = AppSettings::instance();
        s.server = m_server->baseUrl();
        s.home = m_home.path();
        s.bundleName = QStringLiteral("TeacherClient");
        HttpClient::resetCache();
        Helper::shared().userName = QStringLiteral("王老师");
        Helper::shared().tokenId = QStringLiteral("tok-1");
        DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("teacher01"));
        // Creates the directory of the teacher-information file so writeTeacherInfo can write it.
        QVERIFY(QDir().mkpath(QFileInfo(infoPath()).absolutePath()));
        ReplyHandler::setSink(&m_sink);
    }

    // The sink is unset before m_sink goes away with the test object.
    void cleanupTestCase() { ReplyHandler::setSink(nullptr); }

    // Also removes the teacher-information file and clears the sink, the server's request log and
    // the notification counts, so postCount and errors count one test only.
    void init()
    {
        ModifyMode &m = mm();
        m.schoolInf = SchoolMode();
        m.selectedClassId = QString();
        m.selectedStuId = QString();
        m.dataCountDic.clear();
        m.stuAsmListArr.clear();
        m.classListDic.clear();
        m.SelectClassStudentList.clear();
        m.TaskWaitDownArr.clear();
        m.TaskWaitUpArr.clear();
        m.TaskWaitBatchArr.clear();
        m.ChatArr.clear();
        m.CamArr.clear();
        QFile::remove(infoPath());
        m_sink.clear();
        m_server->clearRequests();
        NotificationCenter::defaultCenter().resetCounts();
    }

    // ---------------------------------------------------------------- records

    void recordsFillByKeyAndIgnoreOtherKeys()
    {
        // Keys are matched to fields by name: "classId" is not a field and is dropped. "04" stays
        // text with its leading zero. A field the dictionary lacks is not present, which is not
        // the same as empty.
        StuAsmMode stu;
        stu.fillFromDictionary({{QStringLiteral("stuId"), QStringLiteral("301")},
                                {QStringLiteral("statusId"), QStringLiteral("04")},
                                {QStringLiteral("classId"), QStringLiteral("21")}});
        QCOMPARE(stu.stuId.text(), QStringLiteral("301"));
        QCOMPARE(stu.statusId.text(), QStringLiteral("04"));
        QVERIFY(!stu.Selected);
        QVERIFY(!stu.stuName.isPresent());
        QVERIFY(!stu.hasField(QStringLiteral("classId")));

        // The class keeps its children as the raw dictionaries, extra keys included.
        const auto cls = ClassModel::fromDictionary(classDic(QStringLiteral("21"), QStringLiteral("大一班"),
                                                             {child(QStringLiteral("1"), QStringLiteral("甲"))}));
        QCOMPARE(cls->classId.text(), QStringLiteral("21"));
        QCOMPARE(cls->className.text(), QStringLiteral("大一班"));
        QVERIFY(!cls->selected);
        QCOMPARE(cls->studentList.size(), 1);
        QCOMPARE(cls->studentList.first().toMap().value(QStringLiteral("birthday")).toString(),
                 QStringLiteral("2019-01-01")); // the child dictionary as it came

        // A child dictionary has no class name, so that field stays not present.
        const auto kid = StuMode::fromDictionary(child(QStringLiteral("7"), QStringLiteral("乙")));
        QCOMPARE(kid->studentId.text(), QStringLiteral("7"));
        QCOMPARE(kid->studentName.text(), QStringLiteral("乙"));
        QVERIFY(!kid->className.isPresent());
    }

    // ---------------------------------------------------------------- classes

    void oneClassIsSelectedWithoutAChoice()
    {
        // With a single class in the file, reading it selects that class and fills the selected
        // children in file order, with no changeClass call.
        writeTeacherInfo({classDic(
            QStringLiteral("21"), QStringLiteral("大一班"),
            {child(QStringLiteral("1"), QStringLiteral("甲")), child(QStringLiteral("2"), QStringLiteral("乙"))})});
        mm().getClassListFromInfoPlist();
        QCOMPARE(mm().classListDic.keys(), QStringList{QStringLiteral("21")});
        QCOMPARE(mm().selectedClassId, QStringLiteral("21"));
        QCOMPARE(mm().SelectClassStudentList.size(), 2);
        QCOMPARE(mm().SelectClassStudentList.at(1)->studentName.text(), QStringLiteral("乙"));
        QCOMPARE(mm().SelectClassStudentList.at(1)->gender.text(), QStringLiteral("1"));
        QCOMPARE(mm().GetselectedClassName(), QStringLiteral("大一班"));
    }

    // A file that lists far more classes or children than a teacher has
    // gives records for the first ones only.
    void longListsAreCut()
    {
        // Three times the limit is written. Only the first kMaxChildrenPerClass children become
        // records. For classes, the first id "1000" is among those kept.
        QVariantList children;
        for (int i = 0; i < 3 * ModifyMode::kMaxChildrenPerClass; ++i)
            children.append(child(QString::number(i), QStringLiteral("孩子")));
        writeTeacherInfo({classDic(QStringLiteral("21"), QStringLiteral("大一班"), children)});
        mm().getClassListFromInfoPlist();
        QCOMPARE(mm().SelectClassStudentList.size(), ModifyMode::kMaxChildrenPerClass);

        QVariantList classes;
        for (int i = 0; i < 3 * ModifyMode::kMaxClasses; ++i)
            classes.append(classDic(QString::number(1000 + i), QStringLiteral("班")));
        writeTeacherInfo(classes);
        mm().getClassListFromInfoPlist();
        QCOMPARE(mm().classListDic.size(), ModifyMode::kMaxClasses);
        QVERIFY(mm().classListDic.contains(QStringLiteral("1000")));
    }

    void severalClassesWaitForChangeClass()
    {
        // Of the four entries, one has no classId and one is not a dictionary, and both are
        // skipped, leaving two classes. With two classes nothing is selected, and the selected
        // class name is null rather than empty.
        writeTeacherInfo({classDic(QStringLiteral("21"), QStringLiteral("大一班"),
                                   {child(QStringLiteral("1"), QStringLiteral("甲"))}),
                          classDic(QStringLiteral("22"), QStringLiteral("大二班")),
                          QVariantMap{{QStringLiteral("className"), QStringLiteral("无编号")}},
                          QStringLiteral("not a class")});
        mm().getClassListFromInfoPlist();
        QCOMPARE(mm().classListDic.keys(), (QStringList{QStringLiteral("21"), QStringLiteral("22")}));
        QVERIFY(mm().selectedClassId.isEmpty());
        QVERIFY(mm().SelectClassStudentList.isEmpty());
        QVERIFY(mm().GetselectedClassName().isNull());

        mm().changeClass(QStringLiteral("21"));
        QCOMPARE(mm().selectedClassId, QStringLiteral("21"));
        QCOMPARE(mm().SelectClassStudentList.size(), 1);
        QCOMPARE(mm().GetselectedClassName(), QStringLiteral("大一班"));
        QCOMPARE(mm().GetClassName(QStringLiteral("22")), QStringLiteral("大二班"));
        // An unknown class id gives an empty name.
        QCOMPARE(mm().GetClassName(QStringLiteral("99")), QString());

        // Changing to an unknown class clears both the selection and the selected children.
        mm().changeClass(QStringLiteral("99"));
        QVERIFY(mm().selectedClassId.isEmpty());
        QVERIFY(mm().SelectClassStudentList.isEmpty());
    }

    // A missing or damaged file reads as empty, never as a crash; the class
    // selection stays as it was.
    void damagedFilesReadAsEmpty_data()
    {
        // `exists` false removes the file. True with empty content leaves a zero-byte file.
        QTest::addColumn<int>("file"); // 0 teacher information, 1 children list, 2 answers
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");

        const QByteArray good = *PlistFile::toXml(QVariantList{QVariantMap{{QStringLiteral("stuId"), 1}}});
        // The size minus one keeps the embedded zero bytes that a plain C-string constructor would
        // cut at, and drops only the literal's terminating NUL.
        static const char raw[] = "\x89PNG\r\n\x1a\n\0\0\xff\xfe<plist>";
        const QByteArray garbage(raw, sizeof(raw) - 1);
        const QByteArray stringRoot = *PlistFile::toXml(QStringLiteral("plain text"));
        const QByteArray listOfNumbers = *PlistFile::toXml(QVariantList{1, 2, 3});
        // Three files times six kinds of content give eighteen rows, tagged like "1-garbage".
        for (int file = 0; file < 3; ++file) {
            const QByteArray f = QByteArray::number(file);
            QTest::newRow((f + "-missing").constData()) << file << QByteArray() << false;
            QTest::newRow((f + "-empty").constData()) << file << QByteArray() << true;
            QTest::newRow((f + "-garbage").constData()) << file << garbage << true;
            QTest::newRow((f + "-truncated").constData()) << file << good.left(good.size() / 2) << true;
            QTest::newRow((f + "-stringRoot").constData()) << file << stringRoot << true;
            QTest::newRow((f + "-listOfNumbers").constData()) << file << listOfNumbers << true;
        }
    }

    void damagedFilesReadAsEmpty()
    {
        QFETCH(int, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        const QString asmId = QStringLiteral("A9");
        QVERIFY(QDir().mkpath(asmFolder(asmId)));
        // Each reader's target is filled beforehand, so an empty result shows that the reader
        // cleared it rather than found it already empty.
        mm().selectedClassId = QStringLiteral("21");
        mm().classListDic.insert(QStringLiteral("21"), classDic(QStringLiteral("21"), QStringLiteral("大一班")));
        mm().stuAsmListArr = {stuAsm(QStringLiteral("1"), QStringLiteral("4"))};
        mm().dataCountDic.insert(QStringLiteral("1"), {{{{QStringLiteral("answerNum"), QStringLiteral("1")}}}});

        const QString path = file == 0   ? infoPath()
                             : file == 1 ? stuListPath(asmId, QStringLiteral("21"))
                                         : stuAnswerPath(asmId);
        QFile::remove(path);
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }

        // Reading a damaged teacher file clears the class list but keeps the selected class "21".
        // The other two readers empty the children list or the answers.
        switch (file) {
        case 0:
            mm().getClassListFromInfoPlist();
            QVERIFY(mm().classListDic.isEmpty());
            QCOMPARE(mm().selectedClassId, QStringLiteral("21"));
            break;
        case 1:
            mm().getStuList(asmId);
            QVERIFY(mm().stuAsmListArr.isEmpty());
            break;
        default:
            mm().getLocalStuAnswer(asmId);
            QVERIFY(mm().dataCountDic.isEmpty());
            break;
        }
        // Removed again so later tests do not meet this row's file.
        QFile::remove(path);
    }

    // ---------------------------------------------------------------- queues

    void childrenSortIntoQueues()
    {
        // Trace: 301 has no row and status 4, so it goes to the down queue. 302's row says 5, so
        // it goes to the batch queue and takes that status. 303's row says 7, so it goes to the up
        // queue. 304 has no row and status 2, and goes nowhere. 305's row says 8: it goes nowhere
        // but its record shows 8. 306 has no row and status 8, so it goes to the down queue.
        const QString asmId = QStringLiteral("A1");
        insertRow(asmId, QStringLiteral("302"), QStringLiteral("5"));
        insertRow(asmId, QStringLiteral("303"), QStringLiteral("7"));
        insertRow(asmId, QStringLiteral("305"), QStringLiteral("8"));
        const StuAsmModeList children{
            stuAsm(QStringLiteral("301"), QStringLiteral("4")), stuAsm(QStringLiteral("302"), QStringLiteral("6")),
            stuAsm(QStringLiteral("303"), QStringLiteral("4")), stuAsm(QStringLiteral("304"), QStringLiteral("2")),
            stuAsm(QStringLiteral("305"), QStringLiteral("4")), stuAsm(QStringLiteral("306"), QStringLiteral("8"))};

        mm().UpdateDownStateArr(children, asmId);
        QCOMPARE(idsOf(mm().TaskWaitDownArr), (QStringList{QStringLiteral("301"), QStringLiteral("306")}));
        QCOMPARE(idsOf(mm().TaskWaitBatchArr), QStringList{QStringLiteral("302")});
        QCOMPARE(idsOf(mm().TaskWaitUpArr), QStringList{QStringLiteral("303")});
        // The queues hold the caller's records, which now show the local status.
        QCOMPARE(mm().TaskWaitBatchArr.first().data(), children.at(1).data());
        QCOMPARE(children.at(1)->statusId.text(), QStringLiteral("5"));
        QCOMPARE(children.at(4)->statusId.text(), QStringLiteral("8"));

        // Sorting one of the queues themselves rebuilds from that list.
        mm().UpdateDownStateArr(mm().TaskWaitDownArr, asmId);
        QCOMPARE(idsOf(mm().TaskWaitDownArr), (QStringList{QStringLiteral("301"), QStringLiteral("306")}));
        QVERIFY(mm().TaskWaitUpArr.isEmpty());
    }

    void exitInDBCopiesTheRowIntoTheRecord()
    {
        // The record's "07" finds the row "7" as numbers, and the row's values replace the
        // record's, id included. fileUrl becomes not present because the row holds no value for
        // it. The answer-table name and the selection flag are kept.
        const QString asmId = QStringLiteral("A2");
        insertRow(asmId, QStringLiteral("7"), QStringLiteral("5"));
        auto stu = stuAsm(QStringLiteral("07"), QStringLiteral("6"));
        stu->AnsItemTableName = QStringLiteral("AnswerItemList_A2_7");
        stu->fileUrl = QStringLiteral("http://f/7.zip"); // no column value in the row
        stu->Selected = true;

        QCOMPARE(mm().exitInDB(stu, asmId).data(), stu.data());
        QCOMPARE(stu->stuId.text(), QStringLiteral("7"));
        QCOMPARE(stu->statusId.text(), QStringLiteral("5"));
        QCOMPARE(stu->stuName.text(), QStringLiteral("本地7"));
        QCOMPARE(stu->respath.text(), QStringLiteral("Stu_21_7"));
        QVERIFY(!stu->fileUrl.isPresent());
        QCOMPARE(stu->AnsItemTableName.text(), QStringLiteral("AnswerItemList_A2_7"));
        QVERIFY(stu->Selected);

        // Without a row the result is null and the record keeps its status. An assignment without
        // a table gives null too.
        auto other = stuAsm(QStringLiteral("8"), QStringLiteral("4"));
        QVERIFY(mm().exitInDB(other, asmId).isNull());
        QCOMPARE(other->statusId.text(), QStringLiteral("4"));
        QVERIFY(mm().exitInDB(stu, QStringLiteral("noTable")).isNull());
    }

    void wipeDataDropsTheAnswerTablesAndForgetsTheSets()
    {
        DataBase &db = DataBase::sharedDataBase();
        // The second id contains a double quote, so its table name must still be dropped
        // correctly.
        for (const QString &id : {QStringLiteral("W1"), QStringLiteral("W\"2")}) {
            AsmMode asmRow;
            asmRow.assignmentId = id;
            QVERIFY(db.createTableWithObject(asmRow, AsmMode::tableName()));
            db.insertWithObject(asmRow, AsmMode::tableName());
            insertRow(id, QStringLiteral("7"), QStringLiteral("5"));
        }
        // The open assignment's children: one with an answer table, one without.
        auto answered = stuAsm(QStringLiteral("7"), QStringLiteral("5"));
        answered->AnsItemTableName = QStringLiteral("AnswerItemList_W1_7");
        QVERIFY(db.createTableWithObject(*answered, answered->AnsItemTableName));
        mm().stuAsmListArr = {answered, stuAsm(QStringLiteral("8"), QStringLiteral("1"))};
        auto set = QSharedPointer<DownStuAnswerMode>::create();
        set->assignmentId = QStringLiteral("W1");
        set->studentId = QStringLiteral("7");
        mm().DataAnswerDic.append(set);

        // Drops each assignment's children table and the open children's answer table, keeps the
        // assignment table itself, and forgets the downloaded answer sets.
        mm().WipeData();
        const QStringList left = tableNames();
        QVERIFY2(!left.contains(QStringLiteral("ExitAnsList_W1")), qPrintable(left.join(u' ')));
        QVERIFY(!left.contains(QStringLiteral("ExitAnsList_W\"2")));
        QVERIFY(!left.contains(QStringLiteral("AnswerItemList_W1_7")));
        QVERIFY(left.contains(AsmMode::tableName()));
        QVERIFY(mm().DataAnswerDic.isEmpty());
        QVERIFY(!mm().ExistAnswerMode(*set));
        // A second wipe with nothing left leaves the same tables.
        mm().WipeData(); // nothing left to drop
        QCOMPARE(tableNames(), left);
        // The assignment table is dropped at the end so it does not carry into later tests. The
        // batch's result is ignored on purpose.
        Q_UNUSED(db.runBatch(DataBase::Batch().dropTable(AsmMode::tableName())));
    }

    // ---------------------------------------------------------------- per-assignment files

    void childrenListRoundTrip()
    {
        const QString asmId = QStringLiteral("A3");
        QVERIFY(QDir().mkpath(asmFolder(asmId)));
        mm().selectedClassId = QStringLiteral("21");
        auto a = stuAsm(QStringLiteral("301"), QStringLiteral("5"));
        a->stuName = QStringLiteral("小明");
        a->Selected = true;
        a->score = QStringLiteral("4");
        auto b = stuAsm(QStringLiteral("302"), QStringLiteral("2"));
        mm().stuAsmListArr = {a, b};
        // Writes the open children to the selected class's file, StuList_21.
        mm().updateAsmStuListArr(asmId);

        // Every declared field is in the file; "Selected" as a boolean.
        const QVariantList stored = PlistFile::read(stuListPath(asmId, QStringLiteral("21"))).toList();
        QCOMPARE(stored.size(), 2);
        const QVariantMap first = stored.first().toMap();
        QCOMPARE(first.keys().size(), StuAsmMode::declaredFieldNames().size());
        QCOMPARE(first.value(QStringLiteral("Selected")).typeId(), int(QMetaType::Bool));
        // A field never set is written as an empty string.
        QCOMPARE(first.value(QStringLiteral("fileUrl")).toString(), QString());

        mm().stuAsmListArr.clear();
        mm().getStuList(asmId);
        QCOMPARE(mm().stuAsmListArr.size(), 2);
        const auto ra = mm().stuAsmListArr.at(0);
        const auto rb = mm().stuAsmListArr.at(1);
        // Reading back makes new records rather than reusing the ones written.
        QVERIFY(ra.data() != a.data());
        QCOMPARE(ra->stuName.text(), QStringLiteral("小明"));
        QCOMPARE(ra->score.text(), QStringLiteral("4"));
        QVERIFY(ra->Selected);
        QVERIFY(!rb->Selected);
        for (const QString &name : StuAsmMode::staticFieldNames()) {
            // Every read-back field has a value, equal to the written one, or "" where the written
            // record had none. The "?" default would only show up for a field missing after the
            // read.
            QCOMPARE(ra->value(name).value_or(QStringLiteral("?")), a->value(name).value_or(QString()));
            QVERIFY(rb->value(name).has_value()); // an absent field comes back as ""
        }

        // The file belongs to the selected class.
        mm().selectedClassId = QStringLiteral("22");
        mm().getStuList(asmId);
        QVERIFY(mm().stuAsmListArr.isEmpty());
    }

    void answersFileKeepsChangesInMemoryUntilWritten()
    {
        const QString asmId = QStringLiteral("A4");
        QVERIFY(QDir().mkpath(asmFolder(asmId)));
        const ModifyMode::AnswerItem item{{QStringLiteral("answerItem"), QStringLiteral("你好")},
                                          {QStringLiteral("answerNum"), QStringLiteral("1")},
                                          {QStringLiteral("answerType"), QStringLiteral("1")},
                                          {QStringLiteral("isPiGai"), QStringLiteral("0")}};
        // Child 301 has two answer lists: one with a single item and one with two.
        mm().dataCountDic.insert(QStringLiteral("301"), {{item}, {item, item}});
        mm().updateStuAnswer(asmId);

        mm().dataCountDic.clear();
        mm().getLocalStuAnswer(asmId);
        QCOMPARE(mm().dataCountDic.keys(), QStringList{QStringLiteral("301")});
        QCOMPARE(mm().dataCountDic.value(QStringLiteral("301")).size(), 2);
        QCOMPARE(mm().dataCountDic.value(QStringLiteral("301")).at(1).size(), 2);
        QCOMPARE(mm().dataCountDic.value(QStringLiteral("301")).first().first(), item);

        ModifyMode::AnswerItem teacher = item;
        teacher.insert(QStringLiteral("isPiGai"), QStringLiteral("1"));
        teacher.insert(QStringLiteral("answerNum"), QStringLiteral("4"));
        mm().dataCountDic[QStringLiteral("301")][0].append(teacher);
        // The edit made in memory is not on disk until updateStuAnswer runs: the file's first list
        // still holds one item.
        const QVariantMap onDisk = PlistFile::read(stuAnswerPath(asmId)).toMap();
        QCOMPARE(onDisk.value(QStringLiteral("301")).toList().first().toList().size(), 1);

        mm().updateStuAnswer(asmId);
        mm().getLocalStuAnswer(asmId);
        QCOMPARE(mm().dataCountDic.value(QStringLiteral("301")).first().size(), 2);
        QCOMPARE(mm().dataCountDic.value(QStringLiteral("301")).first().last(), teacher);
    }

    // A value a property list cannot hold (an integer beyond 64 signed bits)
    // fails the write as a whole; the previous file stays.
    void failedAnswerWriteKeepsThePreviousFile()
    {
        const QString asmId = QStringLiteral("A5");
        QVERIFY(QDir().mkpath(asmFolder(asmId)));
        mm().dataCountDic.insert(QStringLiteral("301"), {{{{QStringLiteral("answerNum"), QStringLiteral("1")}}}});
        mm().updateStuAnswer(asmId);
        QFile f(stuAnswerPath(asmId));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        // qulonglong's maximum lies beyond 64 signed bits, so this item cannot be stored.
        const QVariantMap tooLarge{{QStringLiteral("answerItem"), QVariant(std::numeric_limits<qulonglong>::max())},
                                   {QStringLiteral("answerNum"), QStringLiteral("2")}};
        mm().dataCountDic[QStringLiteral("301")][0].append(tooLarge);
        mm().updateStuAnswer(asmId);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // The folder holds only the answers file afterwards, so the failed write leaves no other
        // file beside it.
        QCOMPARE(QDir(asmFolder(asmId)).entryList(QDir::Files), QStringList{QFileInfo(f).fileName()});
    }

    void noAssignmentFolderNoWrite()
    {
        const QString asmId = QStringLiteral("A6");
        mm().selectedClassId = QStringLiteral("21");
        mm().stuAsmListArr = {stuAsm(QStringLiteral("301"), QStringLiteral("4"))};
        mm().dataCountDic.insert(QStringLiteral("301"), {{}});
        // A6's folder was never made: neither write creates it, and neither reports an error to
        // the sink.
        mm().updateAsmStuListArr(asmId);
        mm().updateStuAnswer(asmId);
        QVERIFY(!QFileInfo::exists(asmFolder(asmId)));
        QVERIFY(m_sink.errors.isEmpty());
    }

    // ---------------------------------------------------------------- chat partners

    void chatRequestCarriesTokenAndClass()
    {
        m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"),
                        Action::json(json(R"({"errorCode":"0","studentList":[]})")));
        // The class id and the token both contain characters that must be percent-escaped.
        mm().selectedClassId = QStringLiteral("21&x=1");
        mm().UpdateChatList(QStringLiteral("ab+c/d=")); // a token that looks different escaped
        QTRY_COMPARE_WITH_TIMEOUT(NotificationCenter::defaultCenter().postCount(QStringLiteral("refreshother")), 1,
                                  5000);
        const auto req = m_server->last(QStringLiteral("TeacherInfo.action?getUsersStudentList"));
        QVERIFY(req);
        // The query is the verb, then the escaped token, then the escaped class id, in that order.
        QCOMPARE(req->rawQuery, QStringLiteral("getUsersStudentList&tokenId=ab%2Bc%2Fd%3D&classId=21%26x%3D1"));
    }

    void chatReply_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("posts");
        QTest::addColumn<QStringList>("chatIds"); // {"old"}: the earlier list stays
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("alert");

        // Only errorCode "0" replaces the list, and a reply without a list then gives an empty
        // one. Numeric ids become text. A missing or other code, a non-JSON or empty body, or a
        // transport failure leaves the old "old" entry and posts nothing. 10001 reports the
        // server-error text, 10005 raises the signed-in-elsewhere alert, and the 500 reports one
        // error of any text.
        const QStringList unchanged{QStringLiteral("old")};
        QTest::newRow("empty list") << Action::json(json(R"({"errorCode":"0","studentList":[]})")) << 1 << QStringList()
                                    << QString() << false;
        QTest::newRow("no list") << Action::json(json(R"({"errorCode":"0"})")) << 1 << QStringList() << QString()
                                 << false;
        QTest::newRow("two children, numbers as text")
            << Action::json(json(R"({"errorCode":"0","studentList":[
                   {"studentId":11,"studentName":"甲","gender":"0","portraitUrl":"","classId":"21","className":"大一班","extra":1},
                   {"studentId":"12","studentName":"乙"}]})"))
            << 1 << QStringList{QStringLiteral("11"), QStringLiteral("12")} << QString() << false;
        QTest::newRow("no errorCode") << Action::json(json(R"({"studentList":[{"studentId":"13"}]})")) << 0 << unchanged
                                      << QString() << false;
        QTest::newRow("other code") << Action::json(json(R"({"errorCode":"10002","studentList":[]})")) << 0 << unchanged
                                    << QString() << false;
        QTest::newRow("server error") << Action::json(json(R"({"errorCode":"10001","studentList":[]})")) << 0
                                      << unchanged << QStringLiteral("服务器异常") << false;
        QTest::newRow("signed in elsewhere")
            << Action::json(json(R"({"errorCode":"10005","studentList":[]})")) << 0 << unchanged << QString() << true;
        QTest::newRow("not json") << Action::bytes("<html>oops</html>", "text/html") << 0 << unchanged << QString()
                                  << false;
        QTest::newRow("empty body") << Action::bytes({}) << 0 << unchanged << QString() << false;
        QTest::newRow("transport failure") << Action::status(500) << 0 << unchanged << QStringLiteral("*") << false;
    }

    void chatReply()
    {
        QFETCH(Action, action);
        QFETCH(int, posts);
        QFETCH(QStringList, chatIds);
        QFETCH(QString, error);
        QFETCH(bool, alert);

        // A known earlier entry makes a kept list visible.
        auto old = QSharedPointer<StuMode>::create();
        old->studentId = QStringLiteral("old");
        mm().ChatArr = {old};
        mm().selectedClassId = QStringLiteral("21");
        m_server->route(QStringLiteral("TeacherInfo.action?getUsersStudentList"), action);
        // The spy is made before the request is sent, so its finished signal cannot be missed.
        QSignalSpy replies(HttpClient::manager(), &QNetworkAccessManager::finished);
        int finished = 0;
        mm().UpdateChatList(QStringLiteral("tok-1"), [&finished] { ++finished; });
        waitForReplies(replies, 1);

        // Whatever the outcome, the caller hears that the request ended
        // (a picker's spinner stops on it).
        QTRY_COMPARE(finished, 1);
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("refreshother")), posts);
        QStringList ids;
        for (const auto &stu : std::as_const(mm().ChatArr))
            ids.append(stu->studentId);
        QCOMPARE(ids, chatIds);
        // The first child takes its class name from the reply, and its extra key is ignored. The
        // second sent none, so its class name is not present.
        if (chatIds.size() == 2) {
            QCOMPARE(mm().ChatArr.first()->className.text(), QStringLiteral("大一班"));
            QVERIFY(!mm().ChatArr.last()->className.isPresent());
        }
        if (error == QLatin1String("*"))
            QCOMPARE(m_sink.errors.size(), 1);
        else
            QCOMPARE(m_sink.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(!m_sink.alerts.isEmpty(), alert);
        if (alert) {
            QCOMPARE(m_sink.alerts.first(), QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！"));
            // Choosing to sign in again from the alert posts "Relogin" once.
            m_sink.relogin();
            QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
        }
    }

    // The partners of the first request are still on their way when a second
    // one goes out: the teacher switched class, or signed out and the next
    // teacher asks for hers. That late list is dropped (it would name the
    // first class's or teacher's partners in the chat and its store); the
    // second one is kept.
    void lateChatReplyIsDropped_data()
    {
        QTest::addColumn<bool>("signOut"); // else a change of class
        QTest::newRow("another class") << false;
        QTest::newRow("a teacher who signed out") << true;
    }
    void lateChatReplyIsDropped()
    {
        QFETCH(bool, signOut);
        // A gate of this row's own: the server serves every row.
        const QString first = QString::fromUtf8(QTest::currentDataTag());
        // The first request's answer is held until released. The second request is answered at
        // once.
        m_server->routeSequence(
            QStringLiteral("TeacherInfo.action?getUsersStudentList"),
            {Action::heldUntil(first, Action::json(json(R"({"errorCode":"0","studentList":[{"studentId":"501"}]})"))),
             Action::json(json(R"({"errorCode":"0","studentList":[{"studentId":"601"}]})"))});
        mm().ChatArr.clear();
        mm().selectedClassId = QStringLiteral("5");
        int finished = 0;
        mm().UpdateChatList(QStringLiteral("tok-1"), [&finished] { ++finished; });
        // Waiting until the first request has reached the server, so the change of class or
        // sign-out happens while its answer is still held.
        QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 1);
        if (signOut)
            ImKit::shared().logout();
        else
            mm().selectedClassId = QStringLiteral("6");
        mm().UpdateChatList(signOut ? QStringLiteral("tok-2") : QStringLiteral("tok-1"), [&finished] { ++finished; });
        // The first answer comes once the second request has gone out.
        QTRY_COMPARE(m_server->count(QStringLiteral("TeacherInfo.action?getUsersStudentList")), 2);
        m_server->release(first);
        // Both callers hear that their request ended, including the one whose list is dropped.
        // There is only one refresh post, and the list holds the second answer's child 601.
        QTRY_COMPARE(finished, 2);
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("refreshother")), 1);
        QCOMPARE(mm().ChatArr.size(), 1);
        QCOMPARE(mm().ChatArr.first()->studentId.text(), QStringLiteral("601"));
    }

    // ---------------------------------------------------------------- cameras

    void cameraReply_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("cameras"); // -1: the earlier list stays
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("alert");

        // Two cameras in two classes. The "\/" escapes read as "/".
        const char *list = R"("cameraList":[{"cameraId":"1","cameraUrl":"rtmp:\/\/c/1","clsId":"21"},
                                             {"cameraId":"2","cameraUrl":"rtmp:\/\/c/2","clsId":"22"}])";
        // Appends the shared camera list and the closing brace to each reply's head.
        auto reply = [list](const char *head) { return Action::json(QByteArray(head) + list + "}"); };
        // canView 1, whether number or text, refills the list. So does a reply with no errorCode
        // or another code, unlike chat. canView 0 or missing keeps the old list. 10001 reports the
        // server-error text, 10005 raises the alert, and non-JSON or a transport failure keeps the
        // list.
        QTest::newRow("granted") << reply(R"({"errorCode":"0","canView":1,)") << 1 << 2 << QString() << false;
        QTest::newRow("granted as text") << reply(R"({"errorCode":"0","canView":"1",)") << 1 << 2 << QString() << false;
        QTest::newRow("no errorCode") << reply(R"({"canView":1,)") << 1 << 2 << QString() << false;
        QTest::newRow("other code still refills")
            << reply(R"({"errorCode":"10002","canView":1,)") << 1 << 2 << QString() << false;
        QTest::newRow("granted, empty list")
            << Action::json(json(R"({"errorCode":"0","canView":1,"cameraList":[]})")) << 1 << 0 << QString() << false;
        QTest::newRow("not granted") << reply(R"({"errorCode":"0","canView":0,)") << 0 << -1 << QString() << false;
        QTest::newRow("no canView") << reply(R"({"errorCode":"0",)") << 0 << -1 << QString() << false;
        QTest::newRow("server error") << reply(R"({"errorCode":"10001","canView":1,)") << 0 << -1
                                      << QStringLiteral("服务器异常") << false;
        QTest::newRow("signed in elsewhere")
            << reply(R"({"errorCode":"10005","canView":1,)") << 0 << -1 << QString() << true;
        QTest::newRow("not json") << Action::bytes("canView=1", "text/plain") << 0 << -1 << QString() << false;
        QTest::newRow("transport failure") << Action::status(502) << 0 << -1 << QStringLiteral("*") << false;
    }

    void cameraReply()
    {
        QFETCH(Action, action);
        QFETCH(int, posts);
        QFETCH(int, cameras);
        QFETCH(QString, error);
        QFETCH(bool, alert);

        const auto old = CamMode::InitW(QStringLiteral("old"), {}, {}, {}, {}, {}, {});
        mm().CamArr = {old};
        m_server->route(QStringLiteral("Common.action?getCameraList"), action);
        QSignalSpy replies(HttpClient::manager(), &QNetworkAccessManager::finished);
        mm().UpdateCamList(QStringLiteral("tok-1"));
        waitForReplies(replies, 1);

        // The camera request carries the token and nothing else.
        QCOMPARE(m_server->last(QStringLiteral("Common.action?getCameraList"))->rawQuery,
                 QStringLiteral("getCameraList&tokenId=tok-1"));
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("getcamlistok")), posts);
        if (cameras < 0) {
            QCOMPARE(mm().CamArr.size(), 1);
            // The pointer comparison shows that the very same earlier object stays, not a copy.
            QCOMPARE(mm().CamArr.first().data(), old.data());
        } else {
            QCOMPARE(mm().CamArr.size(), cameras);
        }
        if (error == QLatin1String("*"))
            QCOMPARE(m_sink.errors.size(), 1);
        else
            QCOMPARE(m_sink.errors, error.isEmpty() ? QStringList() : QStringList{error});
        QCOMPARE(!m_sink.alerts.isEmpty(), alert);
    }

    void cameraFieldsClassAndSchoolNames()
    {
        // The class names come from the teacher-information file and the school name from
        // schoolInf.
        writeTeacherInfo({classDic(QStringLiteral("21"), QStringLiteral("大一班")),
                          classDic(QStringLiteral("22"), QStringLiteral("大二班"))});
        mm().schoolInf = SchoolMode(QStringLiteral("s1"), QStringLiteral("星星幼儿园"));
        m_server->route(QStringLiteral("Common.action?getCameraList"),
                        Action::json(json(R"({"errorCode":"0","canView":1,"cameraList":[
                            {"cameraId":9,"cameraUrl":"rtmp:\/\/c/9","clsId":"21","schoolId":"other","cameraName":"前门"},
                            {"cameraId":"c2","cameraUrl":"rtmp:\/\/c/2","clsId":99,"schoolId":5,"cameraName":"操场"},
                            "not a camera"]})")));
        mm().UpdateCamList(QStringLiteral("tok-1"));
        QTRY_COMPARE_WITH_TIMEOUT(NotificationCenter::defaultCenter().postCount(QStringLiteral("getcamlistok")), 1,
                                  5000);

        // The entry that is not a dictionary is skipped, leaving two cameras.
        QCOMPARE(mm().CamArr.size(), 2);
        const CamMode &a = *mm().CamArr.at(0);
        // The numeric cameraId 9 reads as text "9", and the escaped URL as plain slashes.
        QCOMPARE(a.cameraId.text(), QStringLiteral("9"));
        QCOMPARE(a.cameraUrl.text(), QStringLiteral("rtmp://c/9"));
        QCOMPARE(a.clsId.text(), QStringLiteral("21"));
        QCOMPARE(a.clsname.text(), QStringLiteral("大一班"));
        // The camera's own schoolId is kept, "other" here, yet its school name is always the
        // teacher's school.
        QCOMPARE(a.schoolId.text(), QStringLiteral("other"));
        QCOMPARE(a.schoolname.text(), QStringLiteral("星星幼儿园"));
        QCOMPARE(a.cameraName.text(), QStringLiteral("前门"));
        const CamMode &b = *mm().CamArr.at(1);
        QCOMPARE(b.clsId.text(), QStringLiteral("99"));
        // Class 99 is in no class list, so its class name is present but empty.
        QVERIFY(b.clsname.isPresent());
        QCOMPARE(b.clsname.text(), QString());
        QCOMPARE(b.schoolId.text(), QStringLiteral("5"));
        QCOMPARE(b.schoolname.text(), QStringLiteral("星星幼儿园"));
        // Two classes: reading the class names selected none.
        QVERIFY(mm().selectedClassId.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestModifyMode)
#include "tst_modifymode.moc"
