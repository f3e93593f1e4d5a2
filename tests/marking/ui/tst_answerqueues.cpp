// The answer download queue and the upload queue against a scripted server:
// texts and end reports as the task hub receives them, what reaches the
// server, and what the child records, the tables and the folders hold after.
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/PlistFile.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/CommonStatusBar.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerItemMode.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/DownloadHelp.h"
#include "marking/ui/NoticeDelegate.h"
#include "marking/ui/comitTaskDelegate.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"
#include "support/Fixtures.h"
#include "support/FullDisk.h"
#include "support/TestServer.h"
#include "support/ZipContents.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

const QString kAsm = u"88"_s;
const QString kClass = u"21"_s;
// The three server calls the queues make, matched against requests by TestServer routes.
const QString kDownload = u"TeacherAssignment.action?downloadAnswerZip"_s;
const QString kConfirm = u"TeacherAssignment.action?confirmDownloadStuAsm"_s;
const QString kSubmit = u"TeacherAssignment.action?submitAnswerZip"_s;
constexpr double kScale = 0.1; // the 1 s hide comes after 100 ms

// What the task hub gets from both queues, with the time of each end report.
class RecordingHub : public NoticeDelegate, public comitTaskDelegate
{
public:
    // Started with the hub; init makes a new hub per test, so times count from the test's start.
    RecordingHub() { clock.start(); }
    void showDownloadStatus(const QString &text) override { show(text); }
    // Both queues' end reports go to the one list, so tests can check there is exactly one end per
    // run.
    void downloadFinish() override { finishes.append(clock.elapsed()); }
    void showComitStatus(const QString &text) override { show(text); }
    void comitFinish() override { finishes.append(clock.elapsed()); }

    // Each text is also put on the shared status bar, so tests can wait for the bar to hide.
    void show(const QString &text)
    {
        texts.append(text);
        times.append(clock.elapsed());
        CommonStatusBar::shareStatusBar()->showStatusMessage(text);
    }
    // The texts with each child's run of progress texts folded into one "P:<name>".
    QStringList outline(const QString &progressPrefix) const
    {
        QStringList out;
        for (const QString &text : texts) {
            QString line = text;
            // A text made of the prefix, a name, "作业" and a share is cut to the part between the
            // prefix and the first "作业", so each of a child's progress texts becomes "P:" plus
            // that name.
            if (text.startsWith(progressPrefix))
                line = u"P:"_s + text.mid(progressPrefix.size()).section(u"作业"_s, 0, 0);
            // Only consecutive equal lines merge, so a text that comes back after others appears
            // again.
            if (out.isEmpty() || out.last() != line)
                out.append(line);
        }
        return out;
    }
    // The time of the last showing of that text, or -1 when it never showed, since lastIndexOf
    // gives -1 and value then falls back.
    qint64 timeOf(const QString &text) const { return times.value(texts.lastIndexOf(text), -1); }

    QElapsedTimer clock;
    QStringList texts;
    QList<qint64> times;
    QList<qint64> finishes;
};

// beginSendbackTime "0" is what the upload tests expect to stay on failure.
QSharedPointer<StuAsmMode> child(const QString &id, const QString &name, const QString &status)
{
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = id;
    stu->stuName = name;
    stu->statusId = status;
    stu->beginSubmitTime = u"1700000500"_s;
    stu->beginSendbackTime = u"0"_s;
    return stu;
}

// isPiGai defaults to "0", a child's own item.
QJsonObject item(const QString &text, const QString &num, const QString &type, const QString &time,
                 const QString &piGai = u"0"_s)
{
    return {{u"answerItem"_s, text}, {u"answerNum"_s, num},   {u"answerType"_s, type},
            {u"createTime"_s, time}, {u"cycleNum"_s, u"0"_s}, {u"isPiGai"_s, piGai}};
}

// One question "Q1" with a text item and a picture item; the score defaults to "0", which filing
// copies into the child table.
QJsonObject answerJson(const QString &stuId, const QString &score = u"0"_s)
{
    return {{u"assignmentId"_s, kAsm},
            {u"classId"_s, kClass},
            {u"studentId"_s, stuId},
            {u"beginSubmitTime"_s, u"1700000500"_s},
            {u"beginSendbackTime"_s, u"0"_s},
            {u"answerList"_s,
             QJsonArray{QJsonObject{
                 {u"questionId"_s, u"Q1"_s},
                 {u"studentScore"_s, score},
                 {u"answerItemList"_s, QJsonArray{item(u"春天来了/花开了"_s, u"1"_s, u"1"_s, u"1700000100"_s),
                                                  item(u"Q1/2.png"_s, u"2"_s, u"2"_s, u"1700000200"_s)}}}}}};
}

// The picture's bytes end with the child's id, so a test can tell whose picture landed where;
// extra entries follow the two usual ones.
QByteArray answerPackage(const QString &stuId, const QList<Fixtures::ZipEntry> &extra = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.zip"_s);
    QList<Fixtures::ZipEntry> entries{
        Fixtures::ZipEntry::file(kAsm + u".json"_s, QJsonDocument(answerJson(stuId)).toJson()),
        Fixtures::ZipEntry::file(u"Q1/2.png"_s, QByteArray("\x89PNG picture of ") + stuId.toUtf8())};
    entries += extra;
    // An empty array when the zip cannot be written; the temporary directory goes when the
    // function returns, after the bytes are read.
    if (!Fixtures::writeZip(path, entries))
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<DataBase::Row> rows(const QString &table, const QStringList &columns)
{
    return DataBase::sharedDataBase().selectAllItemInTable(table, columns);
}

QString folderOf(const QString &stuId)
{
    return StringHelper::getStuAsmDictrity(kAsm, stuId, kClass);
}

QString markingOf(const QString &stuId)
{
    return StringHelper::getSaveZipFile(kAsm, stuId, kClass);
}

// QVERIFY here returns from this helper only.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The answer texts of the child's first list as the answers file of the
// assignment holds it; nothing when the file has no entry for the child.
std::optional<QStringList> filedWorkingList(const QString &asmId, const QString &stuId)
{
    // Reads StuAnswer_<asm>.plist in the assignment's folder; value(0) takes the child's first
    // list, or an empty one if there is none.
    const QVariantMap root =
        PlistFile::read(StringHelper::getAssignmentDictrity(asmId) + u"/StuAnswer_"_s + asmId + u".plist"_s).toMap();
    // nullopt tells "no entry" apart from an entry with an empty list.
    if (!root.contains(stuId))
        return std::nullopt;
    QStringList texts;
    for (const QVariant &item : root.value(stuId).toList().value(0).toList())
        texts << item.toMap().value(u"answerItem"_s).toString();
    return texts;
}

// Starts an upload the way the chooser does: from a background thread.
void uploadFromWorker(const QSharedPointer<StuAsmMode> &stu)
{
    // Joined at once: only the call has returned before the test goes on; the upload itself ends
    // later through the queue.
    std::thread([stu] { ComitTask::shareComit().uploadZipFile(kAsm, stu); }).join();
}

} // namespace

class TestAnswerQueues : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    // Server, home and hub are made in init and dropped in cleanup, so each test starts fresh; the
    // window is made once.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<AppWindow> m_window;
    std::unique_ptr<RecordingHub> m_hub;

    // A child filed as the download queue leaves it, then marked on the
    // device: a text, a voice and a picture comment, and the files a
    // package must leave out.
    QSharedPointer<StuAsmMode> markedChild(const QString &id, const QString &name)
    {
        // Status "7" and score "3" are what the failure tests expect to find unchanged.
        auto stu = child(id, name, u"7"_s);
        stu->score = u"3"_s;
        // The filed package says score "1" while the record says "3"; the upload test finds "3" in
        // the package sent.
        writeFile(folderOf(id) + u"/"_s + kAsm + u".json"_s, QJsonDocument(answerJson(id, u"1"_s)).toJson());
        const QString marking = markingOf(id);
        // Besides the voice and picture comments, a played .mp4 copy and .DS_Store files are put
        // in the marking folder; the upload test checks the package holds none of them.
        writeFile(marking + u"/Q1/3.cmaud"_s, "ID3 voice");
        writeFile(marking + u"/Q1/4.cmimg"_s, "\x89PNG comment");
        writeFile(marking + u"/Q1/3.mp4"_s, "a played copy");
        writeFile(marking + u"/.DS_Store"_s, "junk");
        writeFile(marking + u"/Q1/.DS_Store"_s, "junk");
        // Five items in list order 1, 2, 5, 3, 4: the child's text and picture, then the teacher's
        // text, voice and picture with isPiGai "1". The upload test expects them sent in number
        // order 1 to 5.
        AnswerItems::ItemList working{item(u"春天来了/花开了"_s, u"1"_s, u"1"_s, u"1700000100"_s).toVariantMap(),
                                      item(u"Q1/2.png"_s, u"2"_s, u"2"_s, u"1700000200"_s).toVariantMap(),
                                      item(u"画得真好"_s, u"5"_s, u"1"_s, u"1700000900"_s, u"1"_s).toVariantMap(),
                                      item(u"Q1/3.cmaud"_s, u"3"_s, u"3"_s, u"1700000700"_s, u"1"_s).toVariantMap(),
                                      item(u"Q1/4.cmimg"_s, u"4"_s, u"2"_s, u"1700000800"_s, u"1"_s).toVariantMap()};
        ModifyMode::shared().dataCountDic.insert(id, {working});
        stu->AnsItemTableName = AnswerFiling::itemTableName(kAsm, id);
        // The child row, its item table and its items are written in one batch run.
        DataBase::Batch batch;
        batch.createTable(StuAsmMode(), AnswerFiling::childTableName(kAsm))
            .insert(*stu, AnswerFiling::childTableName(kAsm))
            .createTable(AnswerItemMode(), stu->AnsItemTableName);
        for (const auto &entry : std::as_const(working))
            batch.insert(AnswerItemMode::initwithdic(entry), stu->AnsItemTableName);
        DataBase::sharedDataBase().runBatch(batch);
        return stu;
    }

    QString storedStatus(const QString &stuId)
    {
        // Returns "status/score", such as "7/3", or an empty string when the child has no row.
        for (const auto &row : rows(AnswerFiling::childTableName(kAsm), {u"stuId"_s, u"statusId"_s, u"score"_s}))
            if (row.value(u"stuId"_s) == stuId)
                return row.value(u"statusId"_s) + u"/"_s + row.value(u"score"_s);
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every scaled wait becomes a tenth, so a one-second hide takes 100 ms.
        Dispatch::setDelayScale(kScale);
        // Shown once and kept for the whole run.
        m_window = std::make_unique<AppWindow>(QSize(360, 640));
        m_window->show();
    }

    void init()
    {
        m_server = std::make_unique<TestServer>();
        m_home = std::make_unique<QTemporaryDir>();
        // Base URL and home point at this test's server and folder before anything is requested.
        AppSettings::instance().server = m_server->baseUrl();
        AppSettings::instance().home = m_home->path();
        // Clears what an earlier test's server left cached.
        HttpClient::resetCache();
        Helper &session = Helper::shareHelper();
        session = Helper();
        // The token each request is expected to carry.
        session.tokenId = u"tok-9"_s;
        session.userName = u"t01"_s;
        ModifyMode &shared = ModifyMode::shared();
        shared.selectedClassId = kClass;
        shared.getLocalStuAnswer(kAsm); // none yet: the hub of the assignment is open
        shared.DataAnswerDic.clear();
        DataBase::sharedDataBase().createDataBaseWithUserName(u"t01"_s);
        m_hub = std::make_unique<RecordingHub>();
        // Both queues get this test's hub, replacing the previous test's freed one.
        DownloadHelp::shareDownloadHelp().setdelegate(m_hub.get());
        ComitTask::shareComit().setDelegate(m_hub.get());
        // Confirmation succeeds unless a test routes it otherwise.
        m_server->route(kConfirm, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
    }

    void cleanup()
    {
        m_server.reset(); // ends calls still open
        // Waits up to 10 s for each queue to be empty, so no job carries into the next test.
        QTRY_COMPARE_WITH_TIMEOUT(DownloadHelp::shareDownloadHelp().downloadCount(), quint64(0), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ComitTask::shareComit().uploadCount(), quint64(0), 10000);
        QTest::qWait(Dispatch::scaled(1500)); // pending hides have run
        ProgressHUD::dismiss();
        // The hub goes only after both queues are empty and pending hides have run, as both queues
        // still point to it until the next init.
        m_hub.reset();
        m_home.reset();
    }

    // ---------------------------------------------------------------- downloads

    void downloadsReportInOrderConfirmOnlyNewHandInsAndFileEachChild()
    {
        // Children with status "4", "5", "4"; the server answers the three downloads with a
        // package, an error page and a package, in that order.
        auto first = child(u"301"_s, u"甲"_s, u"4"_s);
        auto second = child(u"302"_s, u"乙"_s, u"5"_s);
        auto third = child(u"303"_s, u"丙"_s, u"4"_s);
        m_server->routeSequence(kDownload, {TestServer::Action::bytes(answerPackage(u"301"_s)),
                                            TestServer::Action::status(500, "broken"),
                                            TestServer::Action::bytes(answerPackage(u"303"_s))});
        DownloadHelp &help = DownloadHelp::shareDownloadHelp();
        for (const auto &stu : {first, second, third})
            help.downLoadStuAssignment(stu, kAsm);
        // All three are queued before any finishes.
        QCOMPARE(help.downloadCount(), quint64(3));

        // One end for the whole run of three.
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        const QString prefix = u"正在下载"_s;
        QStringList outline = m_hub->outline(prefix);
        outline.removeAll(u"P:乙"_s); // the error page may be counted as it arrives
        // What is left: the first child's progress, the second's failure with the transport's
        // words after the dash, the third's progress, and the closing text.
        QCOMPARE(outline.size(), 4);
        QCOMPARE(outline.at(0), u"P:甲"_s);
        QVERIFY2(outline.at(1).startsWith(u"学生乙下载失败!\u2014"_s), qPrintable(outline.at(1)));
        QCOMPARE(outline.at(2), u"P:丙"_s);
        QCOMPARE(outline.at(3), u"下载完成，刷新列表..."_s);
        // Every progress text has a share of one to three digits and one to three children left.
        for (const QString &text : std::as_const(m_hub->texts))
            if (text.startsWith(prefix))
                QVERIFY2(
                    QRegularExpression(u"^正在下载.作业:\\d{1,3}%！剩余[1-3]个学生未下载！$"_s).match(text).hasMatch(),
                    qPrintable(text));
        // The end report one second after the closing text, and only once.
        const qint64 waited = m_hub->finishes.first() - m_hub->timeOf(u"下载完成，刷新列表..."_s);
        QVERIFY2(waited >= Dispatch::scaled(1000) - 5, qPrintable(QString::number(waited)));
        QTRY_VERIFY(CommonStatusBar::shareStatusBar()->isHidden());
        // Waiting past another scaled second and a half shows no second end follows.
        QTest::qWait(Dispatch::scaled(1500));
        QCOMPARE(m_hub->finishes.size(), 1);

        // Confirmed: exactly the two children handed in and never fetched.
        QCOMPARE(m_server->count(kConfirm), 2);
        QStringList confirmed;
        for (const auto &request : m_server->requests())
            if (request.matches(kConfirm)) {
                QCOMPARE(request.queryValue(u"classId"_s), kClass);
                QCOMPARE(request.queryValue(u"assignmentId"_s), kAsm);
                confirmed << request.queryValue(u"stuId"_s);
            }
        QCOMPARE(confirmed, QStringList({u"301"_s, u"303"_s}));
        const auto download = m_server->last(kDownload);
        // Downloads ask for the full package and carry the session's token.
        QCOMPARE(download->queryValue(u"getFull"_s), u"1"_s);
        QCOMPARE(download->queryValue(u"tokenId"_s), u"tok-9"_s);

        // Filed: "5" and the score of the entry; the failed child is untouched.
        QCOMPARE(first->statusId.text(), u"5"_s);
        // The third child's record gets its folder as respath.
        QCOMPARE(third->respath.text(), folderOf(u"303"_s));
        QCOMPARE(second->statusId.text(), u"5"_s);
        QVERIFY(!second->respath.isPresent() || second->respath.text().isEmpty());
        // Only the two children filed have rows, in the order they were downloaded.
        const auto children = rows(u"ExitAnsList_88"_s, {u"stuId"_s, u"statusId"_s, u"score"_s, u"AnsItemTableName"_s,
                                                         u"questionId"_s, u"respath"_s});
        QCOMPARE(children.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QString id = i == 0 ? u"301"_s : u"303"_s;
            QCOMPARE(children.at(i).value(u"stuId"_s), id);
            QCOMPARE(children.at(i).value(u"statusId"_s), u"5"_s);
            // Score "0" comes from the package's entry.
            QCOMPARE(children.at(i).value(u"score"_s), u"0"_s);
            QCOMPARE(children.at(i).value(u"AnsItemTableName"_s), u"AnswerItemList_88_"_s + id);
            QCOMPARE(children.at(i).value(u"questionId"_s), u"Q1"_s);
            QCOMPARE(children.at(i).value(u"respath"_s), folderOf(id));
            // Each filed child gets its own item table, with the entry's question id added to each
            // item.
            const auto items = rows(u"AnswerItemList_88_"_s + id, AnswerItemMode::staticFieldNames());
            QCOMPARE(items.size(), 2);
            QCOMPARE(items.at(0).value(u"questionId"_s), u"Q1"_s);
            QCOMPARE(items.at(0).value(u"answerItem"_s), u"春天来了/花开了"_s);
            QCOMPARE(items.at(1).value(u"answerItem"_s), u"Q1/2.png"_s);
            QCOMPARE(items.at(1).value(u"answerNum"_s), u"2"_s);
            QCOMPARE(items.at(1).value(u"isPiGai"_s), u"0"_s);
            QFile picture(folderOf(id) + u"/Q1/2.png"_s);
            QVERIFY(picture.open(QIODevice::ReadOnly));
            // Each picture ends with its own child's id, so each package went to its own folder.
            QVERIFY(picture.readAll().endsWith(id.toUtf8()));
        }
        // The failed child has no items.
        QVERIFY(rows(u"AnswerItemList_88_302"_s, {u"answerItem"_s}).isEmpty());
        QCOMPARE(ModifyMode::shared().dataCountDic.value(u"303"_s).value(0).size(), 2);
        // Two entries, as many as children filed.
        QCOMPARE(ModifyMode::shared().DataAnswerDic.size(), 2);
        // The queue is empty after the end.
        QCOMPARE(help.downloadQueue()->operationCount(), 0);
    }

    void failedConfirmationOrUnpackStillEndsTheRun_data()
    {
        QTest::addColumn<bool>("confirmFails");
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QString>("overlay");
        // A good package whose confirmation fails at the transport brings no error overlay; a
        // damaged one that starts like a zip brings exactly one.
        QTest::newRow("confirmation refused by the transport") << true << answerPackage(u"301"_s) << QString();
        QTest::newRow("damaged package") << false << QByteArray("PK\x03\x04 not a zip at all") << u"解压失败"_s;
    }
    void failedConfirmationOrUnpackStillEndsTheRun()
    {
        QFETCH(bool, confirmFails);
        QFETCH(QByteArray, package);
        QFETCH(QString, overlay);
        if (confirmFails)
            m_server->route(kConfirm, TestServer::Action::status(503, "down"));
        m_server->route(kDownload, TestServer::Action::bytes(package));
        QStringList overlays;
        // Collects each text the overlay shows while it is an error.
        QMetaObject::Connection watch = connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [&overlays] {
            if (ProgressHUD::shared().kind() == ProgressHUD::Kind::Error)
                overlays << ProgressHUD::shared().text();
        });
        auto stu = child(u"301"_s, u"甲"_s, u"4"_s);
        DownloadHelp::shareDownloadHelp().downLoadStuAssignment(stu, kAsm);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // Disconnected before the checks, so later overlay changes do not add to the list.
        disconnect(watch);
        // In both rows the run still ends with the closing text.
        QCOMPARE(m_hub->texts.last(), u"下载完成，刷新列表..."_s);
        QCOMPARE(overlays, overlay.isEmpty() ? QStringList() : QStringList{overlay});
        // Not filed: no row, so the child is offered again; the package stays.
        QCOMPARE(stu->statusId.text(), u"4"_s);
        QVERIFY(rows(u"ExitAnsList_88"_s, {u"stuId"_s}).isEmpty());
        // The downloaded package stays as 301.zip in the child's folder, but nothing was unpacked
        // from it.
        QVERIFY(QFile::exists(folderOf(u"301"_s) + u"/301.zip"_s));
        QVERIFY(!QFile::exists(folderOf(u"301"_s) + u"/88.json"_s));
    }

    void packageCannotReachOutsideTheFolderOrTheTeachersFiles()
    {
        const QString outside = m_home->filePath(u"x"_s);
        const QString abs = m_home->filePath(u"abs.txt"_s);
        const QString marking = markingOf(u"305"_s);
        // The teacher's recorded voice already sits in the child's marking folder before the
        // download.
        writeFile(marking + u"/Q1/3.cmaud"_s, "the teacher's voice");
        // Besides the usual two, the package holds entries that climb out with "..", one with an
        // absolute path in home, one aimed at the teacher's existing voice file and one that would
        // add a new comment picture.
        m_server->route(kDownload, TestServer::Action::bytes(answerPackage(
                                       u"305"_s, {Fixtures::ZipEntry::file(u"../x"_s, "up"),
                                                  Fixtures::ZipEntry::file(u"../../../../x"_s, "far up"),
                                                  Fixtures::ZipEntry::file(abs, "absolute"),
                                                  Fixtures::ZipEntry::file(u"305_c/Q1/3.cmaud"_s, "overwritten"),
                                                  Fixtures::ZipEntry::file(u"305_c/Q1/9.cmimg"_s, "planted")})));
        auto stu = child(u"305"_s, u"戊"_s, u"5"_s);
        DownloadHelp::shareDownloadHelp().downLoadStuAssignment(stu, kAsm);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);

        QVERIFY(!QFile::exists(outside));
        QVERIFY(!QFile::exists(abs));
        // Nor beside the child's folder, where a single "../x" would land.
        QVERIFY(!QFile::exists(QFileInfo(folderOf(u"305"_s)).absolutePath() + u"/x"_s));
        QFile kept(marking + u"/Q1/3.cmaud"_s);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The teacher's file keeps its own bytes.
        QCOMPARE(kept.readAll(), QByteArray("the teacher's voice"));
        QVERIFY(!QFile::exists(marking + u"/Q1/9.cmimg"_s));
        // Whatever was skipped, the child's own answers are filed.
        QVERIFY(QFile::exists(folderOf(u"305"_s) + u"/Q1/2.png"_s));
        QCOMPARE(rows(u"AnswerItemList_88_305"_s, {u"answerItem"_s}).size(), 2);
    }

    void downloadedAnswersGoIntoTheirOwnAssignmentsFile()
    {
        // The teacher left this assignment's hub for the hub of assignment
        // 99 while the download ran: 99's answers are the ones in memory.
        QVERIFY(QDir().mkpath(StringHelper::getAssignmentDictrity(u"99"_s)));
        QVERIFY(QDir().mkpath(StringHelper::getAssignmentDictrity(kAsm)));
        ModifyMode &state = ModifyMode::shared();
        // Loads assignment 99's answers into memory, as its hub would.
        state.getLocalStuAnswer(u"99"_s);
        m_server->route(kDownload, TestServer::Action::bytes(answerPackage(u"301"_s)));
        auto stu = child(u"301"_s, u"甲"_s, u"5"_s);
        DownloadHelp::shareDownloadHelp().downLoadStuAssignment(stu, kAsm);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // The hub of 99 saves its answers when the queue ends.
        state.updateStuAnswer(u"99"_s);

        const QStringList items{u"春天来了/花开了"_s, u"Q1/2.png"_s};
        // Assignment 88's file has the child's two items; 99's has no entry for the child, and
        // memory, still 99's, lacks the child.
        QCOMPARE(filedWorkingList(kAsm, u"301"_s), std::optional<QStringList>(items));
        QCOMPARE(filedWorkingList(u"99"_s, u"301"_s), std::nullopt);
        QVERIFY(!state.dataCountDic.contains(u"301"_s));
        // Opening the hub of the child's own assignment finds them.
        state.getLocalStuAnswer(kAsm);
        // Loading 88's file brings the two items into memory.
        QCOMPARE(state.dataCountDic.value(u"301"_s).value(0).size(), 2);
    }

    void jobQueuedWithinTheSecondWithdrawsThePendingEnd()
    {
        // The whole second, so that the second job surely comes within it.
        Dispatch::setDelayScale(1.0);
        // Restores the scale on every return, including a failed check.
        auto restore = qScopeGuard([] { Dispatch::setDelayScale(kScale); });
        m_server->route(kDownload, TestServer::Action::bytes(answerPackage(u"301"_s)));
        DownloadHelp &help = DownloadHelp::shareDownloadHelp();
        help.downLoadStuAssignment(child(u"301"_s, u"甲"_s, u"5"_s), kAsm);
        // The first job's closing text shows while its end is still a second away.
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->texts.contains(u"下载完成，刷新列表..."_s), 10000);
        QVERIFY(m_hub->finishes.isEmpty());
        help.downLoadStuAssignment(child(u"302"_s, u"乙"_s, u"5"_s), kAsm);
        // The second job's closing text.
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->texts.count(u"下载完成，刷新列表..."_s), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 5000);
        // 1.2 s of real time, more than the full second, brings no second end: the pending one was
        // withdrawn.
        QTest::qWait(1200);
        QCOMPARE(m_hub->finishes.size(), 1);
        // The one end comes after the later closing text, as timeOf gives the last showing.
        QVERIFY(m_hub->finishes.first() >= m_hub->timeOf(u"下载完成，刷新列表..."_s));
        QCOMPARE(rows(u"ExitAnsList_88"_s, {u"stuId"_s}).size(), 2);
    }

    void progressTextsNeverShowANegativeShare_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("percent");
        // A negative progress, as for an unknown total, shows 0%; 0.999 shows 99%, so the share is
        // cut down, not rounded.
        QTest::newRow("unknown total") << -1.0 << u"0%"_s;
        QTest::newRow("half") << 0.5 << u"50%"_s;
        QTest::newRow("just below whole") << 0.999 << u"99%"_s;
        QTest::newRow("whole") << 1.0 << u"100%"_s;
    }
    void progressTextsNeverShowANegativeShare()
    {
        QFETCH(double, progress);
        QFETCH(QString, percent);
        // The last argument is the count of children left, shown in the text.
        QCOMPARE(DownloadHelp::progressText(u"甲"_s, progress, 1),
                 u"正在下载甲作业:"_s + percent + u"！剩余1个学生未下载！"_s);
        QCOMPARE(ComitTask::progressText(u"甲"_s, progress, 2),
                 u"正在上传甲作业:"_s + percent + u"！剩余2个学生待上传！"_s);
    }

    // ---------------------------------------------------------------- uploads

    void markedChildGoesAsOneRawZipAndBecomesSentBack()
    {
        auto stu = markedChild(u"401"_s, u"小明"_s);
        m_server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        // Seconds since the epoch, to bound the sent-back time.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        uploadFromWorker(stu);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);

        QCOMPARE(m_server->count(kSubmit), 1);
        const auto request = *m_server->last(kSubmit);
        // One POST whose body is the zip itself, with the ids and the session token in the query.
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-zip-compressed"));
        QCOMPARE(request.queryValue(u"tokenId"_s), u"tok-9"_s);
        QCOMPARE(request.queryValue(u"assignmentId"_s), kAsm);
        QCOMPARE(request.queryValue(u"classId"_s), kClass);
        QCOMPARE(request.queryValue(u"studentId"_s), u"401"_s);
        QCOMPARE(request.queryValue(u"useUploadFile"_s), u"0"_s);
        const auto entries = ZipContents::read(request.body);
        QVERIFY(entries);
        QStringList names;
        QByteArray json;
        for (const auto &entry : *entries) {
            names << entry.name;
            // 8 is the zip format's deflate method: every entry is compressed.
            QCOMPARE(entry.method, 8);
            if (entry.name == u"88.json"_s)
                json = entry.data;
        }
        // Sorted before comparing; the teacher's files go under "/Q1/" and the answers as 88.json,
        // while the child's own picture, the .mp4 copy and the .DS_Store files are left out.
        names.sort();
        QCOMPARE(names, QStringList({u"/Q1/3.cmaud"_s, u"/Q1/4.cmimg"_s, u"88.json"_s}));

        // Compact UTF-8 as written; every entry with the score and the marking.
        QVERIFY(!json.contains('\n') && !json.contains(": ") && !json.contains("\\/"));
        // The text is in the JSON as UTF-8 bytes, not as escapes.
        QVERIFY(json.contains(u"春天来了/花开了"_s.toUtf8()));
        const QJsonObject marked = QJsonDocument::fromJson(json).object();
        const qint64 sentBack = marked.value(u"beginSendbackTime"_s).toString().toLongLong();
        // The sent-back time lies between the start of the upload and now.
        QVERIFY(sentBack >= before && sentBack <= QDateTime::currentSecsSinceEpoch());
        const QJsonObject entry = marked.value(u"answerList"_s).toArray().at(0).toObject();
        // The record's score "3", not the "1" of the filed package.
        QCOMPARE(entry.value(u"studentScore"_s).toString(), u"3"_s);
        QStringList order;
        for (const auto &value : entry.value(u"answerItemList"_s).toArray())
            order << value.toObject().value(u"answerNum"_s).toString();
        // Items go in number order, though the working list held 1, 2, 5, 3, 4.
        QCOMPARE(order, QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));

        // Accepted: "8" in the record and the row, then one end report.
        QCOMPARE(stu->statusId.text(), u"8"_s);
        QVERIFY(stu->beginSendbackTime.text().toLongLong() >= before);
        // The stored row has status 8 and score 3.
        QCOMPARE(storedStatus(u"401"_s), u"8/3"_s);
        QCOMPARE(m_hub->texts.last(), u"学生小明上成功!"_s);
        QVERIFY(m_hub->outline(u"正在上传"_s).contains(u"P:小明"_s));
        QTRY_VERIFY(CommonStatusBar::shareStatusBar()->isHidden());
        // Still one end, checked after the status bar has hidden.
        QCOMPARE(m_hub->finishes.size(), 1);
        // The teacher's files stay where they were.
        QVERIFY(QFile::exists(markingOf(u"401"_s) + u"/Q1/3.cmaud"_s));
    }

    void refusedOrFailedUploadChangesNothingAndNamesTheChild_data()
    {
        QTest::addColumn<TestServer::Action>("answer");
        QTest::addColumn<QString>("text");
        // The first three are server answers other than acceptance; only the transport failure
        // adds a dash and the transport's own words.
        QTest::newRow("refused") << TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10002"_s}})
                                 << u"学生小红上传失败!"_s;
        QTest::newRow("no code") << TestServer::Action::json(QJsonObject{}) << u"学生小红上传失败!"_s;
        QTest::newRow("not JSON") << TestServer::Action::status(200, "<html>") << u"学生小红上传失败!"_s;
        QTest::newRow("transport") << TestServer::Action::status(502, "gateway") << u"学生小红上传失败!-"_s;
    }
    void refusedOrFailedUploadChangesNothingAndNamesTheChild()
    {
        QFETCH(TestServer::Action, answer);
        QFETCH(QString, text);
        auto stu = markedChild(u"402"_s, u"小红"_s);
        m_server->route(kSubmit, answer);
        uploadFromWorker(stu);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        QTRY_VERIFY(!m_hub->texts.isEmpty() && m_hub->texts.last().startsWith(text));
        // Exact match unless the expected text ends with a dash, after which the words vary.
        QVERIFY(text.endsWith(u'-') || m_hub->texts.last() == text);
        // Nothing stored moved: status 7, sent-back time 0, row 7/3, five items in memory.
        QCOMPARE(stu->statusId.text(), u"7"_s);
        QCOMPARE(stu->beginSendbackTime.text(), u"0"_s);
        QCOMPARE(storedStatus(u"402"_s), u"7/3"_s);
        QCOMPARE(ModifyMode::shared().dataCountDic.value(u"402"_s).value(0).size(), 5);
    }

    void transportFailureOfTheLastUploadEndsTheRunBeforeItsText()
    {
        auto stu = markedChild(u"403"_s, u"小刚"_s);
        m_server->route(kSubmit, TestServer::Action::status(500, "down"));
        uploadFromWorker(stu);
        // Waits for the only child's failure text.
        QTRY_VERIFY_WITH_TIMEOUT(!m_hub->texts.isEmpty() && m_hub->texts.last().startsWith(u"学生小刚上传失败!-"_s),
                                 10000);
        QCOMPARE(m_hub->finishes.size(), 1);
        // The end report came no later than that text.
        QVERIFY(m_hub->finishes.first() <= m_hub->times.last());
    }

    void packageThatCannotBeMadeIsNeverSent()
    {
        auto stu = markedChild(u"404"_s, u"小丽"_s);
        // The place of the package is taken by a folder: it cannot be written.
        QVERIFY(QDir().mkpath(folderOf(u"404"_s) + u"/404_c.zip/blocked"_s));
        m_server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        uploadFromWorker(stu);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // The package could not be made, so no request went out, and the text has no dash.
        QCOMPARE(m_server->count(kSubmit), 0);
        QCOMPARE(m_hub->texts.last(), u"学生小丽上传失败!"_s);
        QCOMPARE(stu->statusId.text(), u"7"_s);
        QCOMPARE(storedStatus(u"404"_s), u"7/3"_s);
    }

    void twoChildrenRefusedThenAcceptedGiveOneEnd()
    {
        auto first = markedChild(u"405"_s, u"一号"_s);
        auto second = markedChild(u"406"_s, u"二号"_s);
        // The first answer is a refusal held back 300 scaled ms; the second is acceptance.
        m_server->routeSequence(
            kSubmit, {TestServer::Action::delayed(Dispatch::scaled(300),
                                                  TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"1"_s}})),
                      TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})});
        // Queued from worker threads one after the other, so both are in the queue at once.
        uploadFromWorker(first);
        uploadFromWorker(second);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // The refusal that 二号's progress replaced is named again at the end.
        QCOMPARE(m_hub->outline(u"正在上传"_s), QStringList({u"P:一号"_s, u"学生一号上传失败!"_s, u"P:二号"_s,
                                                             u"学生二号上成功!"_s, u"学生一号上传失败!"_s}));
        // While the first child was in flight, the count of children left took in both, shown as
        // 2.
        QVERIFY(m_hub->texts.contains(u"正在上传一号作业:100%！剩余2个学生待上传！"_s) ||
                m_hub->texts.filter(u"正在上传一号"_s).first().endsWith(u"剩余2个学生待上传！"_s));
        QCOMPARE(first->statusId.text(), u"7"_s);
        QCOMPARE(second->statusId.text(), u"8"_s);
        QTRY_VERIFY(CommonStatusBar::shareStatusBar()->isHidden());
        QTest::qWait(Dispatch::scaled(1500));
        QCOMPARE(m_hub->finishes.size(), 1);
    }

    // A batch whose first children fail or get no answer: each such text is
    // replaced at once by the next child's progress, so the run ends naming
    // every child that failed and every one whose outcome is not known, and
    // the window stays for her to read it rather than the usual second.
    void batchEndsNamingEveryFailedChild()
    {
        // Server answers go to these children in list order: transport failure, refusal, no
        // answer, acceptance.
        QList<QSharedPointer<StuAsmMode>> batch{markedChild(u"411"_s, u"一号"_s), markedChild(u"412"_s, u"二号"_s),
                                                markedChild(u"414"_s, u"四号"_s), markedChild(u"413"_s, u"三号"_s)};
        for (const auto &stu : batch)
            stu->statusId = u"5"_s;
        AppSettings &settings = AppSettings::instance();
        const auto restore = qScopeGuard([&settings, was = settings.shortTimeoutMs] { settings.shortTimeoutMs = was; });
        // Shortened to 3 s for this test; the guard above restores it on any return.
        settings.shortTimeoutMs = 3000;
        m_server->routeSequence(kSubmit, {TestServer::Action::status(502, "gateway"),
                                          TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10002"_s}}),
                                          TestServer::Action::silence(),
                                          TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})});
        // Records each text the status bar shows, to prove the summary was on screen.
        QSignalSpy shown(CommonStatusBar::shareStatusBar(), &CommonStatusBar::textShown);
        ComitTask &task = ComitTask::shareComit();
        // Score "3" and the same remark for each child, all queued from one worker thread.
        std::thread([&task, batch] {
            for (const auto &stu : batch)
                task.commitBatchJobs(kAsm, stu, u"3"_s, u"很好"_s);
        }).join();
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 20000);
        // Failed children first, then those whose outcome is unknown.
        const QString summary = u"学生一号、二号上传失败!学生四号上传结果未知，请刷新"_s;
        QTRY_COMPARE(m_hub->texts.last(), summary);
        QStringList outline = m_hub->outline(u"正在上传"_s);
        outline[1] = outline.at(1).section(u'-', 0, 0); // the transport's own words
        QCOMPARE(outline,
                 (QStringList{u"P:一号"_s, u"学生一号上传失败!"_s, u"P:二号"_s, u"学生二号上传失败!"_s, u"P:四号"_s,
                              u"学生四号上传结果未知，请刷新"_s, u"P:三号"_s, u"学生三号上成功!"_s, summary}));
        QTRY_VERIFY(CommonStatusBar::shareStatusBar()->isHidden());
        // The bar stayed at least 4000 scaled ms (400 ms) after the summary, longer than the usual
        // one-second hide.
        QVERIFY(m_hub->clock.elapsed() - m_hub->timeOf(summary) >= Dispatch::scaled(4000));
        bool read = false;
        for (const QList<QVariant> &text : std::as_const(shown))
            read = read || text.value(0).toString() == summary;
        QVERIFY(read);
        // Only the accepted child becomes 8; the failed and the unknown keep 5.
        QCOMPARE(batch.at(0)->statusId.text(), u"5"_s);
        QCOMPARE(batch.at(1)->statusId.text(), u"5"_s);
        QCOMPARE(batch.at(2)->statusId.text(), u"5"_s);
        QCOMPARE(batch.at(3)->statusId.text(), u"8"_s);
    }

    void batchRemarkIsStoredOnlyOnAcceptance()
    {
        auto stu = markedChild(u"407"_s, u"小芳"_s);
        stu->statusId = u"5"_s;
        const QString table = stu->AnsItemTableName.text();
        // First refused, then accepted on the retry.
        m_server->routeSequence(kSubmit, {TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10002"_s}}),
                                          TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})});
        ComitTask &task = ComitTask::shareComit();
        std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"2"_s, u"很认真"_s); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // After the refusal: status, table, memory and answers file all without the remark.
        QCOMPARE(stu->statusId.text(), u"5"_s);
        QCOMPARE(rows(table, {u"answerItem"_s}).size(), 5);
        QCOMPARE(ModifyMode::shared().dataCountDic.value(u"407"_s).value(0).size(), 5);
        QVERIFY(!filedWorkingList(kAsm, u"407"_s).value_or(QStringList()).contains(u"很认真"_s));

        // The retry carries the remark numbered after items 1 to 5.
        std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"2"_s, u"很认真"_s); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 2, 10000);
        // Accepted: status 8 and the batch's score 2.
        QCOMPARE(stu->statusId.text(), u"8"_s);
        QCOMPARE(stu->score.text(), u"2"_s);
        QCOMPARE(storedStatus(u"407"_s), u"8/2"_s);
        const auto items = rows(table, AnswerItemMode::staticFieldNames());
        // The remark is the sixth row, numbered 6, with isPiGai 1.
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.last().value(u"answerItem"_s), u"很认真"_s);
        QCOMPARE(items.last().value(u"answerNum"_s), u"6"_s);
        QCOMPARE(items.last().value(u"isPiGai"_s), u"1"_s);
        const auto working = ModifyMode::shared().dataCountDic.value(u"407"_s).value(0);
        QCOMPARE(working.size(), 6);
        QCOMPARE(working.last().value(u"answerItem"_s).toString(), u"很认真"_s);
        // Saved with the child's answers, so that it is there after a restart.
        QCOMPARE(filedWorkingList(kAsm, u"407"_s).value_or(QStringList()).size(), 6);
        QCOMPARE(filedWorkingList(kAsm, u"407"_s).value_or(QStringList()).last(), u"很认真"_s);
        // The package sent on the retry holds the score and all six items.
        const auto body = ZipContents::read(m_server->last(kSubmit)->body);
        QVERIFY(body);
        for (const auto &entry : *body)
            if (entry.name == u"88.json"_s) {
                const auto list =
                    QJsonDocument::fromJson(entry.data).object().value(u"answerList"_s).toArray().at(0).toObject();
                QCOMPARE(list.value(u"studentScore"_s).toString(), u"2"_s);
                QCOMPARE(list.value(u"answerItemList"_s).toArray().size(), 6);
            }
    }

    void childOnItsWayIsNotTakenTwice()
    {
        auto stu = markedChild(u"410"_s, u"小雷"_s);
        stu->statusId = u"5"_s;
        // The answer comes once both second tries have met the first.
        m_server->route(kSubmit, TestServer::Action::heldUntil(
                                     u"answer"_s, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
        ComitTask &task = ComitTask::shareComit();
        std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"3"_s, u"很认真"_s); }).join();
        // The first job is in the queue, its request held by the server.
        QTRY_VERIFY(task.isQueued(kAsm, u"410"_s));
        // A second batch call and a plain upload for the same child come while the first is held.
        std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"3"_s, u"很认真"_s); }).join();
        uploadFromWorker(stu);
        m_server->release(u"answer"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        QVERIFY(!task.isQueued(kAsm, u"410"_s));
        // Only one request reached the server.
        QCOMPARE(m_server->count(kSubmit), 1);
        const auto items = rows(stu->AnsItemTableName.text(), {u"answerItem"_s});
        // The remark was added once: six rows, not seven.
        QCOMPARE(items.size(), 6);
        QCOMPARE(ModifyMode::shared().dataCountDic.value(u"410"_s).value(0).size(), 6);
    }

    void childIsNeverPackedWithoutItsAnswers_data()
    {
        QTest::addColumn<bool>("packageKept");
        QTest::newRow("answers file emptied: rebuilt from the package and the table") << true;
        QTest::newRow("nothing of the child on the device: refused") << false;
    }
    void childIsNeverPackedWithoutItsAnswers()
    {
        QFETCH(bool, packageKept);
        auto stu = markedChild(u"411"_s, u"小雪"_s);
        // The answers file came out empty (a full disk) and the hub read it.
        writeFile(StringHelper::getAssignmentDictrity(kAsm) + u"/StuAnswer_88.plist"_s, QByteArray());
        // The hub reads the empty file, so memory holds no entry for the child.
        ModifyMode::shared().getLocalStuAnswer(kAsm);
        QVERIFY(!ModifyMode::shared().dataCountDic.contains(u"411"_s));
        if (!packageKept) {
            // Removes the package's answers file and drops the item table, so nothing of the
            // child's answers stays on the device.
            QVERIFY(QFile::remove(folderOf(u"411"_s) + u"/88.json"_s));
            DataBase::Batch drop;
            drop.dropTable(stu->AnsItemTableName.text());
            QVERIFY(DataBase::sharedDataBase().runBatch(drop).ok);
        }
        m_server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        uploadFromWorker(stu);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);

        if (!packageKept) {
            // Nothing sent; the text gives the reason after the dash, and status and row are
            // unchanged.
            QCOMPARE(m_server->count(kSubmit), 0);
            QCOMPARE(m_hub->texts.last(), u"学生小雪上传失败!-没有找到该学生的答案"_s);
            QCOMPARE(stu->statusId.text(), u"7"_s);
            QCOMPARE(storedStatus(u"411"_s), u"7/3"_s);
            return;
        }
        const auto body = ZipContents::read(m_server->last(kSubmit)->body);
        QVERIFY(body);
        QStringList numbers;
        for (const auto &entry : *body)
            if (entry.name == u"88.json"_s)
                for (const auto &item : QJsonDocument::fromJson(entry.data)
                                            .object()
                                            .value(u"answerList"_s)
                                            .toArray()
                                            .at(0)
                                            .toObject()
                                            .value(u"answerItemList"_s)
                                            .toArray())
                    numbers << item.toObject().value(u"answerNum"_s).toString();
        // All five items, in number order.
        QCOMPARE(numbers, QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s}));
        QCOMPARE(stu->statusId.text(), u"8"_s);
        // The entry is back in the answers file.
        QCOMPARE(filedWorkingList(kAsm, u"411"_s).value_or(QStringList()).size(), 5);
    }

    void acceptedBatchRemarkWhoseTableIsGoneStillStoresTheState()
    {
        auto stu = markedChild(u"409"_s, u"小雨"_s);
        stu->statusId = u"5"_s;
        // The child's answer table went away (cache cleared) before the answer came.
        DataBase::Batch drop;
        // Dropped before the upload starts; the server still accepts.
        drop.dropTable(stu->AnsItemTableName.text());
        QVERIFY(DataBase::sharedDataBase().runBatch(drop).ok);
        m_server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        ComitTask &task = ComitTask::shareComit();
        std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"4"_s, u"很认真"_s); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        // The remark has no table to go to: the teacher is told.
        QCOMPARE(m_hub->texts.last(), u"学生小雨上成功!-保存失败"_s);
        QCOMPARE(stu->statusId.text(), u"8"_s);
        // Status and score are stored in the child table although the remark could not be.
        QCOMPARE(storedStatus(u"409"_s), u"8/4"_s);
    }

    // The server took the package, but the device cannot keep the child's new
    // state (and a batch remark): the status says so instead of a plain success.
    void acceptedUploadOnAFullDiskIsNotShownAsDone_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::newRow("marked child") << false;
        QTest::newRow("batch child with a remark") << true;
    }
    void acceptedUploadOnAFullDiskIsNotShownAsDone()
    {
        QFETCH(bool, batch);
        auto stu = markedChild(u"412"_s, u"小云"_s);
        // The answer waits until the disk is full, the package on its way.
        m_server->route(kSubmit, TestServer::Action::heldUntil(
                                     u"answer"_s, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
        ComitTask &task = ComitTask::shareComit();
        if (batch)
            std::thread([&task, stu] { task.commitBatchJobs(kAsm, stu, u"2"_s, u"很认真"_s); }).join();
        else
            uploadFromWorker(stu);
        // The request has arrived and is held, so the package was made before the disk fills.
        QVERIFY(m_server->waitForRequests(1, 10000));
        // The disk stays full until the end report, then is freed before the checks.
        std::optional<FullDisk> full(std::in_place);
        m_server->release(u"answer"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 10000);
        full.reset();
        QCOMPARE(m_hub->texts.last(), u"学生小云上成功!-保存失败"_s);
        // The new status could not be stored; the row still says 7/3.
        QCOMPARE(storedStatus(u"412"_s), u"7/3"_s);
    }

    void interruptedUploadLeavesTheChildOfferedAndItsMarkingWhole()
    {
        auto stu = markedChild(u"408"_s, u"小强"_s);
        // Saves the working lists to the answers file, so reloading it later finds the child's
        // five items.
        ModifyMode::shared().updateStuAnswer(kAsm);
        // The server never answers the upload.
        m_server->route(kSubmit, TestServer::Action::silence());
        uploadFromWorker(stu);
        QVERIFY(m_server->waitForRequests(1, 10000));
        // While the bytes are on their way, nothing stored has moved on.
        QCOMPARE(storedStatus(u"408"_s), u"7/3"_s);
        QCOMPARE(stu->statusId.text(), u"7"_s);
        QFile voice(markingOf(u"408"_s) + u"/Q1/3.cmaud"_s);
        QVERIFY(voice.open(QIODevice::ReadOnly));
        QCOMPARE(voice.readAll(), QByteArray("ID3 voice"));
        // The transfer dies with the server.
        m_server.reset();
        // Up to 15 s for the dropped transfer to end the run.
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->finishes.size(), 1, 15000);
        ModifyMode::shared().dataCountDic.clear();
        // Reloaded from the file, as after a restart.
        ModifyMode::shared().getLocalStuAnswer(kAsm);
        QCOMPARE(ModifyMode::shared().dataCountDic.value(u"408"_s).value(0).size(), 5);
        QCOMPARE(storedStatus(u"408"_s), u"7/3"_s);
        // Table, file and row all as before the upload.
        QCOMPARE(rows(stu->AnsItemTableName.text(), {u"answerItem"_s}).size(), 5);
    }
};

// A full application, since the tests show a window and the status bar.
QTEST_MAIN(TestAnswerQueues)
#include "tst_answerqueues.moc"
