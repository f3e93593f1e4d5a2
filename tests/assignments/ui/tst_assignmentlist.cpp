// The assignment list as a teacher uses it, against the scripted server.
#include "assignments/PackageFixtures.h"
#include "assignments/QuestionPackage.h"
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/NewTaskViewController.h"
#include "platform/ui/DownloadRingView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"

#include <QRegularExpression>
#include <sqlite3.h>

using namespace list_test;
using package_test::Damage;
using Action = TestServer::Action;

namespace {

// Every row of "assignmentList" as column name → value, columns in order.
QList<QList<QPair<QString, QString>>> storedRows()
{
    QList<QList<QPair<QString, QString>>> rows;
    DataBase::sharedDataBase().waitForBatches(); // rows are written on the database's worker
    const auto path = DataBase::sharedDataBase().databasePath();
    sqlite3 *db = nullptr;
    // A missing database path or a failed open gives back an empty list, the same result as a
    // table that exists but holds no rows, so the isEmpty checks below pass in either case.
    if (!path || sqlite3_open_v2(path->toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return rows;
    sqlite3_stmt *stmt = nullptr;
    // The length of -1 makes SQLite read the query up to its terminating NUL; if preparing fails,
    // stmt stays null, the loop never runs and the list comes back empty.
    if (sqlite3_prepare_v2(db, "SELECT * FROM \"assignmentList\"", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QList<QPair<QString, QString>> row;
            // Every column is read as text, so numbers compare as strings such as "1" or "0", and
            // a column's name travels with its value so callers can check the column order as well
            // as the contents.
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row.append({QString::fromUtf8(sqlite3_column_name(stmt, c)),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)))});
            rows.append(row);
        }
    }
    // The statement is finalized before the connection is closed, because a connection with an
    // unfinalized statement does not close.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A file that cannot be opened reads as an empty array rather than failing the test.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each slot builds its own Fixture, scripts the server's replies, pushes the list and then checks
// what is on screen, the requests the server received, the files on disk and the rows stored in
// the database.
class TestAssignmentList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void queryWindowKeepsItsStartAndEndsNow();
    void rowsShowTypeCountsAndPrePublishing();
    void refusedRepliesKeepTheList();
    void downloadUnpacksStoresAndOpens();
    void downloadFailureBringsTheButtonBack();
    void brokenPackageIsNoDownload_data();
    void brokenPackageIsNoDownload();
    void atMostFiveDownloadsAtOnce();
    void runningDownloadIsNeverStartedTwice();
    void scrollingReusesRows();
};

void TestAssignmentList::initTestCase()
{
    // Sets the process's time zone, and tzset makes the C library reread TZ, so local-time
    // conversions give the same results on every machine.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    ReplyHandlerUi::install();
}

void TestAssignmentList::queryWindowKeepsItsStartAndEndsNow()
{
    Fixture f;
    f.server->route(kList, listReply({assignment(u"88"_s, u"5"_s)}));
    // The window the last list request sent: its start, and its end in
    // whole seconds (-1 unless it is ten digits followed by "000").
    struct Sent
    {
        QString start;
        qint64 endSecs = -1;
    };
    const auto lastSent = [&f] {
        const auto request = *f.server->last(kList);
        const QString end = request.queryValue(u"endTime"_s);
        Sent sent{request.queryValue(u"startTime"_s), -1};
        // Only a millisecond stamp whose last three digits are zero passes; chopped(3) drops them,
        // e.g. "1234567890000" gives 1234567890, and any other form leaves endSecs at -1, which
        // then fails the range check.
        if (QRegularExpression(u"^\\d{10}000$"_s).match(end).hasMatch())
            sent.endSecs = end.chopped(3).toLongLong();
        return sent;
    };
    // The time is taken before the push, so the request's end second has to lie between this
    // moment and the moment of the check.
    qint64 before = QDateTime::currentSecsSinceEpoch();
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(f.server->count(kList), 1);
    Sent sent = lastSent();
    QCOMPARE(sent.start, u"1293811200000"_s);
    QVERIFY(sent.endSecs >= before && sent.endSecs <= QDateTime::currentSecsSinceEpoch());
    QCOMPARE(f.server->last(kList)->queryValue(u"tokenId"_s), kToken);
    QCOMPARE(f.server->last(kList)->queryValue(u"classId"_s), u"5"_s);
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);

    // Each later request, once the clock has passed the second the last one
    // ended at, ends at its own moment: a pull, and the return from the
    // new-assignment page.
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > sent.endSecs);
    before = QDateTime::currentSecsSinceEpoch();
    Fixture::pull(list);
    QTRY_COMPARE(f.server->count(kList), 2);
    sent = lastSent();
    QCOMPARE(sent.start, u"1293811200000"_s);
    QVERIFY2(sent.endSecs >= before && sent.endSecs <= QDateTime::currentSecsSinceEpoch(),
             qPrintable(QString::number(sent.endSecs)));

    // The navigation bar's right widget is the new-assignment button here; on the new-assignment
    // page it is a different widget, checked at the close tap, so the test never taps a stale
    // button.
    QWidget *newTask = f.nav->navigationBar()->rightWidget();
    screen_test::tapAt(newTask, newTask->rect().center());
    QTRY_VERIFY(qobject_cast<NewTaskViewController *>(f.nav->topViewController()));
    QTRY_VERIFY(QDateTime::currentSecsSinceEpoch() > sent.endSecs);
    before = QDateTime::currentSecsSinceEpoch();
    QWidget *close = f.nav->navigationBar()->rightWidget();
    QVERIFY(close != newTask);
    screen_test::tapAt(close, close->rect().center());
    // Closing the new-assignment page asks for the list a third time, and the list is on top again
    // afterwards.
    QTRY_COMPARE(f.server->count(kList), 3);
    sent = lastSent();
    QCOMPARE(sent.start, u"1293811200000"_s);
    QVERIFY2(sent.endSecs >= before && sent.endSecs <= QDateTime::currentSecsSinceEpoch(),
             qPrintable(QString::number(sent.endSecs)));
    QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(list));
}

void TestAssignmentList::rowsShowTypeCountsAndPrePublishing()
{
    Fixture f;
    QJsonObject later = assignment(u"3"_s, u"6"_s);
    // A start an hour ahead of now is what makes the third row show as pre-published instead of
    // showing its counts.
    later.insert(u"startTime"_s, QString::number(QDateTime::currentSecsSinceEpoch() + 3600));
    // The reply built with "10001" still fills all four rows, and an error HUD with the server
    // message is shown as well.
    f.server->route(
        kList, listReply({assignment(u"1"_s, u"5"_s), assignment(u"2"_s, u"4"_s), later, assignment(u"4"_s, u"8"_s)},
                         u"10001"_s));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 4);
    QVERIFY(f.hud.contains(ProgressHUD::Kind::Error, u"服务器异常"_s));

    struct Expect
    {
        QString icon, committed, corrected;
        bool prePublished;
    };
    // One row per type: "5" and "6" show commit and correction counts with their icons, "4" shows
    // a reading count and no correction, "8" gets no icon at all, and the third row is
    // pre-published.
    const QList<Expect> expected{{u"Pic_doself.png"_s, u"提交(3)"_s, u"批改(2)"_s, false},
                                 {u"Pic_boardCast.png"_s, u"阅读(2)"_s, QString(), false},
                                 {u"Pic_parentHelp.png"_s, u"提交(3)"_s, u"批改(2)"_s, true},
                                 {QString(), u"提交(3)"_s, u"批改(2)"_s, false}};
    for (int row = 0; row < expected.size(); ++row) {
        TaskListTableViewCell *cell = Fixture::cell(list, row);
        QVERIFY(cell);
        const Expect &e = expected[row];
        QCOMPARE(cell->typeImageV->property("imageName").toString(), e.icon);
        // The pixmap is empty exactly when no icon name is expected, so a row cannot keep a
        // picture while its name is cleared.
        QCOMPARE(cell->typeImageV->pixmap().isNull(), e.icon.isEmpty());
        QCOMPARE(cell->nameLabel->text(), u"任务%1"_s.arg(row + 1));
        QCOMPARE(cell->taskSize->text(), u"1.2M"_s);
        QCOMPARE(cell->advanceTime->isVisible(), e.prePublished);
        QCOMPARE(cell->commitedLabel->isVisible(), !e.prePublished);
        QCOMPARE(cell->correctedLabel->isVisible(), !e.prePublished);
        if (e.prePublished) {
            QCOMPARE(cell->advanceTime->text(), u"预发布"_s);
        } else {
            QCOMPARE(cell->commitedLabel->text(), e.committed);
            QCOMPARE(cell->correctedLabel->text(), e.corrected);
        }
        QVERIFY(cell->downloadBtn->isVisible());
        QCOMPARE(cell->accessoryType(), TableViewCell::Accessory::None);
        // The counts, the mark and the size are drawn in their colours.
        const auto drawnIn = [list](const QLabel *label, const QColor &colour) {
            const QImage drawn = screen_test::drawnAt(list->AsmListTable()->viewport(), label);
            return screen_test::pixelsNear(drawn, colour) >= 5 && screen_test::pixelsNear(drawn, Qt::black, 90) == 0;
        };
        if (e.prePublished) {
            QVERIFY(drawnIn(cell->advanceTime, QColor(Qt::lightGray)));
        } else {
            QVERIFY(drawnIn(cell->commitedLabel, QColor(232, 140, 92)));
            if (!e.corrected.isEmpty())
                QVERIFY(drawnIn(cell->correctedLabel, QColor(15, 179, 217)));
        }
        QVERIFY(drawnIn(cell->taskSize, QColor(143, 143, 143)));
    }

    // Every row now holds a type without an icon: the reused rows, three of
    // which showed an icon before, show none.
    QSet<TaskListTableViewCell *> before;
    // The row objects shown before the pull; after it, each row has to be one of these, which
    // shows that cells were reused, and its icon has to be cleared, because a reused cell would
    // otherwise keep its earlier picture.
    for (int row = 0; row < 4; ++row)
        before.insert(Fixture::cell(list, row));
    QJsonArray untyped;
    for (int i = 0; i < 4; ++i)
        untyped.append(assignment(QString::number(10 + i), u"7"_s));
    f.server->route(kList, listReply(untyped));
    Fixture::pull(list);
    QTRY_COMPARE(Fixture::cell(list, 0)->nameLabel->text(), u"任务10"_s);
    for (int row = 0; row < 4; ++row) {
        TaskListTableViewCell *cell = Fixture::cell(list, row);
        QVERIFY(before.contains(cell));
        QVERIFY(cell->typeImageV->pixmap().isNull());
    }
}

// Signed in elsewhere, unreachable, or a reply that unpacks past the
// ceiling: the list shows what it showed, and a failure is said.
void TestAssignmentList::refusedRepliesKeepTheList()
{
    Fixture f;
    // Spaces before a JSON document leave it valid, so only its unpacked size, the ceiling plus
    // the JSON, is what refuses this reply.
    const QByteArray tooLarge =
        QByteArray(AppSettings::instance().maxUnpackedBytes, ' ') +
        QJsonDocument(QJsonObject{{u"errorCode"_s, 0}, {u"assignList"_s, QJsonArray()}}).toJson();
    // Replies are served in order: a good list, a signed-in-elsewhere code, an HTTP 500 and then
    // the oversized gzip body, so each later pull meets the next failure while two rows are on
    // screen.
    f.server->routeSequence(kList, {listReply({assignment(u"1"_s, u"5"_s), assignment(u"2"_s, u"4"_s)}),
                                    listReply({}, u"10005"_s), Action::status(500), Action::gzipJson(tooLarge)});
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 2);

    Fixture::pull(list);
    QTRY_VERIFY(AlertView::findOpen(u"您的账号在其他终端登录,您已下线,是否重新登录！"_s));
    QCOMPARE(list->AsmListArr().size(), 2);
    // Answering "否" closes the alert, and the pull's indicator then has to stop on its own.
    AlertView::findOpen(u"您的账号在其他终端登录,您已下线,是否重新登录！"_s)->clickButton(u"否"_s);
    QTRY_VERIFY(!list->refreshControl()->isRefreshing());

    Fixture::pull(list);
    QTRY_COMPARE(f.server->count(kList), 3);
    QTRY_VERIFY(!f.hud.entries.isEmpty());
    QCOMPARE(f.hud.entries.last().first, ProgressHUD::Kind::Error);
    QCOMPARE(list->AsmListArr().size(), 2);
    QCOMPARE(list->AsmListTable()->numberOfRows(), 2);
    QTRY_VERIFY(!list->refreshControl()->isRefreshing());

    // Clearing the HUD log ensures the check below sees only the message from this pull.
    f.hud.entries.clear();
    Fixture::pull(list);
    QTRY_COMPARE(f.server->count(kList), 4);
    QTRY_VERIFY(f.hud.contains(ProgressHUD::Kind::Error, u"数据过大"_s));
    QCOMPARE(list->AsmListArr().size(), 2);
    QCOMPARE(list->AsmListTable()->numberOfRows(), 2);
    QTRY_VERIFY(!list->refreshControl()->isRefreshing());
}

void TestAssignmentList::downloadUnpacksStoresAndOpens()
{
    Fixture f;
    const QString zip = f.home.filePath(u"served.zip"_s);
    // Large enough for several progress reports.
    QVERIFY(package_test::writePackage(zip, u"88"_s, Damage::None, 3 << 20));
    f.server->route(kList, listReply({assignment(u"88"_s, u"5"_s, u"9"_s)}));
    f.server->route(kPackage, Action::file(zip, "application/zip"));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);
    TaskListTableViewCell *cell = Fixture::cell(list, 0);

    // A row without a package ignores taps.
    Fixture::tapRow(list, 0);
    QCOMPARE(f.nav->viewControllers().size(), 2);

    QSignalSpy progress(&QuestionPackageDownloads::shared(), &QuestionPackageDownloads::progress);
    QList<qreal> ring; // what the row's ring holds after each report
    // The watching object is the context of the connection, so the lambda, which holds references
    // to cell and ring, is disconnected when it goes out of scope.
    QObject watching;
    connect(&QuestionPackageDownloads::shared(), &QuestionPackageDownloads::progress, &watching,
            [&] { ring << cell->downloadIndicator->fraction(); });
    Fixture::tap(cell->downloadBtn);
    // Right after the tap the ring replaces the button; when the download finishes, both are
    // hidden and the row gets a disclosure arrow.
    QVERIFY(cell->downloadIndicator->isVisible());
    QVERIFY(!cell->downloadBtn->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(cell->accessoryType(), TableViewCell::Accessory::DisclosureIndicator, 10000);
    QVERIFY(!cell->downloadIndicator->isVisible());
    QVERIFY(!cell->downloadBtn->isVisible());

    // The ring moved: reports rising, ending at the whole file (on loopback
    // the whole package may arrive in one report).
    QVERIFY(!progress.isEmpty());
    qint64 last = -1;
    // The second argument of each report is taken as bytes received; it never falls, and the last
    // one equals the served file's size.
    for (const auto &report : progress) {
        QVERIFY(report.at(1).toLongLong() >= last);
        last = report.at(1).toLongLong();
    }
    QCOMPARE(last, QFileInfo(zip).size());
    QCOMPARE(ring.last(), 1.0);
    QVERIFY(std::is_sorted(ring.cbegin(), ring.cend()));

    const auto request = *f.server->last(kPackage);
    QCOMPARE(request.queryValue(u"assignmentId"_s), u"88"_s);
    QCOMPARE(request.queryValue(u"classId"_s), u"9"_s); // the record's own class, not the selected "5"
    QCOMPARE(request.queryValue(u"tokenId"_s), kToken);

    const auto paths = QuestionPackage::paths(u"88"_s);
    // The stored package matches the served bytes exactly, and the unpacked folder holds the
    // assignment's JSON under its id.
    QCOMPARE(readFile(paths.package), readFile(zip));
    QVERIFY(QFileInfo::exists(paths.folder + u"/88/88.json"_s));

    // Exactly one row is stored, its columns in the order given by AsmMode::staticFieldNames().
    const auto rows = storedRows();
    QCOMPARE(rows.size(), 1);
    QStringList columns;
    for (const auto &[name, value] : rows[0])
        columns << name;
    QCOMPARE(columns, AsmMode::staticFieldNames());
    const QMap<QString, QString> row = [&] {
        QMap<QString, QString> m;
        for (const auto &[name, value] : rows[0])
            m.insert(name, value);
        return m;
    }();
    QCOMPARE(row.value(u"isDowning"_s), u"1"_s); // stored while still downloading
    QCOMPARE(row.value(u"isDown"_s), u"0"_s);    // as last computed
    QCOMPARE(row.value(u"assignmentName"_s), u"任务88"_s);
    // The stored statusId is still "0" while the record in memory reads "1", so the stored row and
    // the shown record differ.
    QCOMPARE(row.value(u"statusId"_s), u"0"_s);
    QCOMPARE(list->AsmListArr().at(0)->statusId.text(), u"1"_s);

    Fixture::tapRow(list, 0);
    // With the package unpacked, the same tap that did nothing before now opens the marking
    // screen.
    QTRY_COMPARE(f.stackTitles(), (QStringList{u"home"_s, u"我的任务"_s, u"任务批改"_s}));
}

void TestAssignmentList::downloadFailureBringsTheButtonBack()
{
    Fixture f;
    f.server->route(kList, listReply({assignment(u"88"_s, u"5"_s)}));
    f.server->route(kPackage, Action::status(404));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);
    Fixture::tap(Fixture::cell(list, 0)->downloadBtn);
    // A 404 brings an alert with that title, an empty message and a single "确定" button; the row
    // gets its button back, the shared downloads no longer hold "88", and nothing is stored.
    QTRY_VERIFY(AlertView::findOpen(u"作业题目下载失败"_s));
    AlertView *alert = AlertView::findOpen(u"作业题目下载失败"_s);
    QCOMPARE(alert->message(), QString());
    QCOMPARE(alert->buttonTitles(), QStringList{u"确定"_s});
    QTRY_VERIFY(Fixture::cell(list, 0)->downloadBtn->isVisible());
    QVERIFY(!QuestionPackageDownloads::shared().contains(u"88"_s));
    QVERIFY(storedRows().isEmpty());
}

void TestAssignmentList::brokenPackageIsNoDownload_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("entry fails its CRC") << Damage::Crc;
    QTest::newRow("entry cannot be read") << Damage::Unreadable;
}

void TestAssignmentList::brokenPackageIsNoDownload()
{
    QFETCH(Damage, damage);
    Fixture f;
    const QString zip = f.home.filePath(u"served.zip"_s);
    QVERIFY(package_test::writePackage(zip, u"88"_s, damage));
    f.server->route(kList, listReply({assignment(u"88"_s, u"5"_s)}));
    f.server->route(kPackage, Action::file(zip, "application/zip"));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);
    Fixture::tap(Fixture::cell(list, 0)->downloadBtn);
    // Either kind of damage gives the same unpack error; the unpacked and staging folders are
    // removed, the downloaded package file is kept, and no row is stored.
    QTRY_VERIFY(f.hud.contains(ProgressHUD::Kind::Error, u"解压失败！"_s));
    QTRY_VERIFY(Fixture::cell(list, 0)->downloadBtn->isVisible());
    QCOMPARE(Fixture::cell(list, 0)->accessoryType(), TableViewCell::Accessory::None);
    const auto paths = QuestionPackage::paths(u"88"_s);
    QVERIFY(!QFileInfo::exists(paths.unpacked));
    QVERIFY(!QFileInfo::exists(paths.staging));
    QVERIFY(QFileInfo::exists(paths.package)); // the package stays
    QVERIFY(storedRows().isEmpty());
    // A tap opens nothing.
    Fixture::tapRow(list, 0);
    QCOMPARE(f.nav->viewControllers().size(), 2);
}

void TestAssignmentList::atMostFiveDownloadsAtOnce()
{
    Fixture f;
    QJsonArray entries;
    for (int i = 0; i < 7; ++i)
        entries.append(assignment(QString::number(100 + i), u"5"_s));
    f.server->route(kList, listReply(entries));
    // Silence keeps every package request open, so the first five downloads stay running while the
    // sixth is tried.
    f.server->route(kPackage, Action::silence());
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 7);
    for (int row = 0; row < 5; ++row)
        Fixture::tap(Fixture::cell(list, row)->downloadBtn);
    QTRY_COMPARE(f.server->count(kPackage), 5);
    Fixture::tap(Fixture::cell(list, 5)->downloadBtn);
    QTRY_VERIFY(f.hud.contains(ProgressHUD::Kind::Error, u"已超过最大下载数！"_s));
    // A check that something did not happen cannot wait with QTRY, so a short pause gives a stray
    // request time to arrive.
    QTest::qWait(200);
    QCOMPARE(f.server->count(kPackage), 5);
    QVERIFY(Fixture::cell(list, 5)->downloadBtn->isVisible());
    QCOMPARE(list->downloadOperationQueue()->operationCount(), 5);
}

void TestAssignmentList::runningDownloadIsNeverStartedTwice()
{
    Fixture f;
    f.server->route(kList, listReply({assignment(u"88"_s, u"5"_s), assignment(u"89"_s, u"5"_s)}));
    f.server->route(kPackage, Action::silence());
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 2);
    Fixture::tap(Fixture::cell(list, 0)->downloadBtn);
    QTRY_COMPARE(f.server->count(kPackage), 1);

    // A refresh gives new records: the row shows its button again, but a tap
    // on it sends nothing while the first download runs.
    const int lists = f.server->count(kList);
    Fixture::pull(list);
    QTRY_COMPARE(f.server->count(kList), lists + 1);
    QTRY_VERIFY(Fixture::cell(list, 0)->downloadBtn->isVisible());
    Fixture::tap(Fixture::cell(list, 0)->downloadBtn);
    QTest::qWait(200);
    QCOMPARE(f.server->count(kPackage), 1);
    // Unlike the refused sixth download in the previous test, the repeated tap says nothing on the
    // HUD.
    QVERIFY(f.hud.entries.isEmpty());

    // Nor does a list pushed anew.
    f.nav->popViewController(false);
    // A freshly pushed controller still refuses the running download, so whatever blocks it
    // outlives the list controller.
    AssignmentListViewController *again = f.pushList();
    QTRY_COMPARE(again->AsmListTable()->numberOfRows(), 2);
    Fixture::tap(Fixture::cell(again, 0)->downloadBtn);
    QTest::qWait(200);
    QCOMPARE(f.server->count(kPackage), 1);
    // Another assignment still downloads.
    Fixture::tap(Fixture::cell(again, 1)->downloadBtn);
    QTRY_COMPARE(f.server->count(kPackage), 2);
}

void TestAssignmentList::scrollingReusesRows()
{
    Fixture f;
    QJsonArray entries;
    // 300 rows whose types cycle through "4", "5" and "6".
    for (int i = 0; i < 300; ++i)
        entries.append(assignment(QString::number(1000 + i), QString::number(4 + i % 3)));
    f.server->route(kList, listReply(entries));
    AssignmentListViewController *list = f.pushList();
    TableView *table = list->AsmListTable();
    QTRY_COMPARE(table->numberOfRows(), 300);

    // The views each row object was built with.
    QHash<TaskListTableViewCell *, QList<QObject *>> built;
    // Each cell directly under the viewport has to keep the same subview objects every time it is
    // seen, so a reused row is refilled rather than rebuilt.
    auto note = [&] {
        for (auto *cell : table->viewport()->findChildren<TaskListTableViewCell *>(Qt::FindDirectChildrenOnly)) {
            const QList<QObject *> views{cell->typeImageV, cell->nameLabel, cell->downloadBtn, cell->downloadIndicator};
            if (built.contains(cell))
                QCOMPARE(built.value(cell), views);
            built.insert(cell, views);
        }
    };
    note();
    // The number of rows visible before scrolling sets the limit for how many row objects may ever
    // be built.
    const int inView = int(table->visibleRows().size());
    // Steps of 37 pixels go through the whole content; at each step the first visible row has to
    // show its own name, e.g. row 5 shows 任务1005.
    for (int y = 0; y <= table->contentHeight(); y += 37) {
        table->setContentOffset(y);
        note();
        const int row = table->visibleRows().first();
        QCOMPARE(Fixture::cell(list, row)->nameLabel->text(), u"任务%1"_s.arg(1000 + row));
    }
    QCOMPARE(table->visibleRows().last(), 299);
    // Scrolling through 300 rows may build at most two more cell objects than were visible at
    // first, e.g. 14 for 12 visible rows.
    QVERIFY2(built.size() <= inView + 2, qPrintable(QString::number(built.size())));
}

// QTEST_MAIN creates the application and runs the slots; including the moc file is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAssignmentList)
#include "tst_assignmentlist.moc"
