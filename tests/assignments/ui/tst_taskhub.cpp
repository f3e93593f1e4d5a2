// The task hub of assignment 88 of class 5 as a teacher uses it, against the
// scripted server: the hand-in list and its merge with the device, the
// order, the files and counts, the panel, the title row and deletion.
#include "assignments/SentMarking.h"
#include "assignments/ui/HubFixture.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshControl.h"

#include <QTextEdit>

using namespace hub_test;
using Action = TestServer::Action;

// Registers the scripted server action with Qt's meta-type system, which QTest::addColumn<Action>
// and QFETCH need in order to carry it through the data-driven rows of laterAnswers and deletion.
Q_DECLARE_METATYPE(TestServer::Action)

namespace {

// Reads the whole file as UTF-8 text, so a test can look for a child's name in the bytes on disk
// and not only in the parsed plist.
QString plistText(const QString &path)
{
    return QString::fromUtf8(readFile(path));
}

} // namespace

// Each test slot builds its own HubFixture and scripts the server's replies before pushing the
// screen, since the hub fetches as soon as it is shown. The *_data slots only supply rows for the
// slot of the same name.
class TestTaskHub : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstDisplayAsksTwiceWithTouchesOff();
    void listMergesWithTheDevice();
    void emptyListGreysThePanel();
    void laterAnswers_data();
    void laterAnswers();
    void titleRowFoldsTheQuestion();
    void titleRowTakesATapAnywhere_data();
    void titleRowTakesATapAnywhere();
    void deletion_data();
    void deletion();
    void listOpensTheHub();
    void serversExtremeTimes_data();
    void serversExtremeTimes();
};

// Runs once, before any slot. The zone is set to UTC+8 and applied with tzset() before anything
// formats a time, so the expected strings hold on any machine. Second 0 of the epoch then reads
// 01-01 08:00, as serversExtremeTimes expects.
void TestTaskHub::initTestCase()
{
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    ReplyHandlerUi::install();
}

// Two hand-in fetches go out as soon as the hub appears. The held reply keeps both pending, so the
// test can look at the screen in that in-between state before releasing them together.
void TestTaskHub::firstDisplayAsksTwiceWithTouchesOff()
{
    HubFixture f;
    // The selected class differs from the assignment's own.
    ModifyMode::shared().selectedClassId = u"6"_s;
    // Held until the screen has been looked at while both are under way.
    f.server->route(kHandIn, Action::heldUntil(u"answer"_s, handInReply({handIn(u"1"_s, u"4"_s)})));
    TaskViewController *hub = f.pushHub(false);
    QCOMPARE(hub->navigationItem()->title(), u"任务批改"_s);
    // Both requests must already be with the server while the reply is held; otherwise the count
    // below could see only one.
    QVERIFY(f.server->waitForRequests(2));
    QCOMPARE(f.server->count(kHandIn), 2);
    for (const auto &request : f.server->requests()) {
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request.queryValue(u"assignmentId"_s), u"88"_s);
        // The class sent is the assignment's own 5, not the selected 6 set above.
        QCOMPARE(request.queryValue(u"classId"_s), u"5"_s);
    }
    // While the answers are pending, touches are off, no child is listed and the download label
    // carries no count yet.
    QVERIFY(!hub->isUserInteractionEnabled());
    QVERIFY(hub->CollectionArr().isEmpty());
    QCOMPARE(hub->panelLabel(TaskViewController::DownloadButton)->text(), u"下载"_s);
    f.server->release(u"answer"_s);
    // Releasing answers both held requests; the replies arrive through the event loop, so the
    // check polls.
    QTRY_VERIFY(hub->isUserInteractionEnabled());
    QVERIFY(!f.hud.contains(ProgressHUD::Kind::Error, u"服务器异常"_s));
}

void TestTaskHub::listMergesWithTheDevice()
{
    HubFixture f;
    HubFixture::localRow(u"1"_s, u"7"_s, u"2"_s); // marked here, the server says 5
    HubFixture::localRow(u"2"_s, u"7"_s, u"4"_s); // the server sent it back with 3 flowers
    // Its four flowers went out whole from here (the answer was lost): the
    // server's word stands.
    QVERIFY(
        SentMarking::store(DataBase::sharedDataBase(), u"88"_s, u"2"_s, SentMarking::of(QList<QVariantMap>(), u"4"_s)));
    HubFixture::localRow(u"3"_s, u"5"_s, u"3"_s); // fetched with a score, the server says 4
    // After the merge the statuses are 4 for child 4, 5 for child 3, 7 for child 1, 8 for child 2,
    // 10 for child 6 and 2 for child 5. The display order checked below follows them: 4, 5, 7, 8,
    // 10, then 2.
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"8"_s, u"3"_s),
                                          handIn(u"3"_s, u"4"_s), handIn(u"9"_s, u"4"_s), handIn(u"4"_s, u"4"_s),
                                          handIn(u"5"_s, u"2"_s), handIn(u"6"_s, u"10"_s, u"9"_s)}));
    TaskViewController *hub = f.pushHub();

    // Shown in display order; the child of another class is left out.
    QCOMPARE(HubFixture::ids(hub->CollectionArr()), (QStringList{u"4"_s, u"3"_s, u"1"_s, u"2"_s, u"6"_s, u"5"_s}));
    // The shared list matches the hub's by ids. Comparing the raw pointers of the first entry
    // shows it holds the very same objects, so a change made through either shows in the other.
    QCOMPARE(HubFixture::ids(ModifyMode::shared().stuAsmListArr), HubFixture::ids(hub->CollectionArr()));
    QCOMPARE(ModifyMode::shared().stuAsmListArr.first().data(), hub->CollectionArr().first().data());
    // Looks a child up by id in the hub's list and returns a null pointer when none matches.
    const auto child = [hub](const QString &id) {
        for (const auto &stu : hub->CollectionArr())
            if (stu->stuId.text() == id)
                return stu;
        return QSharedPointer<StuAsmMode>();
    };
    QCOMPARE(child(u"1"_s)->statusId.text(), u"7"_s);
    QCOMPARE(child(u"2"_s)->statusId.text(), u"8"_s);
    QCOMPARE(child(u"2"_s)->score.text(), u"3"_s);
    QCOMPARE(child(u"3"_s)->statusId.text(), u"5"_s);
    // Child 3 keeps the device's score of 3 along with its status 5.
    QCOMPARE(child(u"3"_s)->score.text(), u"3"_s);
    QCOMPARE(child(u"3"_s)->stuName.text(), u"张浩然"_s);

    // Rows written back; no row made for a child without one.
    const QList<DataBase::Row> rows = HubFixture::rows();
    // Only children 1, 2 and 3 had rows, and the count stays 3: the server-only children 4, 5 and
    // 6 get none. The row holding status 8 is child 2's, written back with the server's status and
    // score.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].value(u"statusId"_s), u"8"_s);
    QCOMPARE(rows[1].value(u"score"_s), u"3"_s);
    QCOMPARE(rows[1].value(u"respath"_s), u"Stu_5_2"_s);

    // Queues and panel.
    ModifyMode &state = ModifyMode::shared();
    // Queues follow the merged status. Child 1 (7, marked on the device) waits to upload, child 3
    // (5) waits for batch marking, and children 4 (4) and 6 (10) wait to download; the panel
    // labels echo these counts.
    QCOMPARE(HubFixture::ids(state.TaskWaitUpArr), QStringList{u"1"_s});
    QCOMPARE(HubFixture::ids(state.TaskWaitBatchArr), QStringList{u"3"_s});
    QCOMPARE(HubFixture::ids(state.TaskWaitDownArr), (QStringList{u"4"_s, u"6"_s}));
    QCOMPARE(hub->panelLabel(TaskViewController::DownloadButton)->text(), u"待下载:2"_s);
    QCOMPARE(hub->panelLabel(TaskViewController::UploadButton)->text(), u"待上传:1"_s);
    QCOMPARE(hub->panelLabel(TaskViewController::BatchButton)->text(), u"批量批改"_s);
    QCOMPARE(hub->panelButton(TaskViewController::DownloadButton)->property("colour").value<QColor>(),
             QColor(254, 116, 114));
    QCOMPARE(hub->panelButton(TaskViewController::UploadButton)->property("colour").value<QColor>(),
             QColor(143, 195, 31));
    QCOMPARE(hub->panelButton(TaskViewController::BatchButton)->property("colour").value<QColor>(),
             QColor(135, 194, 208));
    QVERIFY(hub->panelButton(TaskViewController::UploadButton)->isEnabled());
    // Their titles are drawn white.
    for (int tag = TaskViewController::DownloadButton; tag <= TaskViewController::BatchButton; ++tag) {
        const QImage drawn = screen_test::drawnAt(hub->panelButton(tag)->parentWidget(), hub->panelButton(tag));
        QVERIFY2(screen_test::pixelsNear(drawn, Qt::white) >= 15, qPrintable(hub->panelLabel(tag)->text()));
        QCOMPARE(screen_test::pixelsNear(drawn, Qt::black, 90), 0);
    }

    // Counts in the title row: handed in 1, 2, 3, 4, 6; done 2 and 6.
    QCOMPARE(hub->titleCell()->TaskStatus()->text(), u"班级:大一班   完成:2/5"_s);

    // Tiles: the device's state first.
    StudentTileModel *model = hub->gridModel();
    // Tile index follows display order: index 2 is child 1, 3 is child 2, 4 is child 6 and 5 is
    // child 5.
    QCOMPARE(model->rowCount(), 6);
    const HandInList::TileLook blue = model->lookAt(2);
    QCOMPARE(blue.icon, u"Pic_stuBlue.png"_s);
    QCOMPARE(blue.text, u"待上传"_s);
    QCOMPARE(model->lookAt(3).icon, u"Pic_stuGreen.png"_s);
    QCOMPARE(model->lookAt(3).flowers, 3);
    QCOMPARE(model->lookAt(4).icon, u"Pic_stuRed.png"_s);
    QCOMPARE(model->lookAt(4).flowers, 5); // a score of 9 draws five
    QCOMPARE(model->lookAt(5).icon, u"Pic_stuGray.png"_s);
    // Tiles sit in lines of three inside the grid, and paint.
    StudentGridView *grid = hub->grid();
    // Tile 0 starts at (5, 5) and is 36 high, so its bottom is 40. Tile 3, the first of the second
    // line, starts at 40 + 1 + 10 = 51, a 10-pixel gap. The third tile keeps the same 5-pixel
    // margin on the right.
    QCOMPARE(grid->tileRect(0).topLeft(), QPoint(5, 5));
    QCOMPARE(grid->tileRect(0).size(), QSize(105, 36));
    QCOMPARE(grid->tileRect(3).top(), grid->tileRect(0).bottom() + 1 + 10);
    QVERIFY(grid->tileRect(2).right() <= grid->viewport()->width() - 5);
    const QImage shot = grid->viewport()->grab().toImage();
    // A point 18 pixels into tile 2 must not be white in a grab of the viewport, so the tile was
    // painted and not only laid out.
    QVERIFY(shot.pixelColor(grid->tileRect(2).topLeft() + QPoint(18, 18)) != QColor(Qt::white));

    // Both files are written, in display order.
    const QString stuList = HubFixture::assignmentFolder() + u"/StuList_5.plist"_s;
    const QString answers = HubFixture::assignmentFolder() + u"/StuAnswer_88.plist"_s;
    // Only the existence of the answers file is checked. The list file must hold six entries in
    // display order, with child 1 at index 2 carrying its device status 7, and no child 9.
    QVERIFY(QFile::exists(answers));
    const QVariantList stored = PlistFile::read(stuList).toList();
    QCOMPARE(stored.size(), 6);
    QCOMPARE(stored[2].toMap().value(u"stuId"_s).toString(), u"1"_s);
    QCOMPARE(stored[2].toMap().value(u"statusId"_s).toString(), u"7"_s);
    for (const QVariant &entry : stored)
        QVERIFY(entry.toMap().value(u"stuId"_s).toString() != u"9"_s);
    QVERIFY(plistText(stuList).contains(u"李欣怡"_s));
}

// The first two replies serve the two fetches made on display; the empty third one answers the
// pull to refresh.
void TestTaskHub::emptyListGreysThePanel()
{
    HubFixture f;
    f.server->routeSequence(
        kHandIn, {handInReply({handIn(u"1"_s, u"4"_s)}), handInReply({handIn(u"1"_s, u"4"_s)}), handInReply({})});
    TaskViewController *hub = f.pushHub();
    QVERIFY(hub->panelButton(TaskViewController::DownloadButton)->isEnabled());
    // The spy is made before the pull, so it counts only the refresh's answer.
    QSignalSpy handled(hub, &TaskViewController::listHandled);
    hub->refreshControl()->beginRefreshing();
    Q_EMIT hub->refreshControl()->refreshStarted(); // the teacher pulled
    QTRY_COMPARE(handled.count(), 1);
    // The control stops spinning once the answer is handled.
    QVERIFY(!hub->refreshControl()->isRefreshing());
    QCOMPARE(hub->gridModel()->rowCount(), 0);
    QCOMPARE(hub->titleCell()->TaskStatus()->text(), u"班级:大一班   完成:0/0"_s);
    // With no children, every panel button is disabled and grey (170, 170, 170), and the download
    // label shows a count of 0 rather than its plain title.
    for (int tag = TaskViewController::DownloadButton; tag <= TaskViewController::BatchButton; ++tag) {
        QVERIFY(!hub->panelButton(tag)->isEnabled());
        QCOMPARE(hub->panelButton(tag)->property("colour").value<QColor>(), QColor(170, 170, 170));
        // The greyed buttons keep white titles.
        QVERIFY(
            screen_test::pixelsNear(screen_test::drawnAt(hub->panelButton(tag)->parentWidget(), hub->panelButton(tag)),
                                    Qt::white) >= 15);
    }
    QCOMPARE(hub->panelLabel(TaskViewController::DownloadButton)->text(), u"待下载:0"_s);
}

// Each row is the answer to a refresh made after child 1 is shown. It gives whether child 2's list
// replaces it, which error the HUD shows ("*" for any), and whether the signed-in-elsewhere alert
// opens. Code 10005 keeps the old list and alerts, 10001 uses the list and reports a server error,
// and 10002 uses it silently.
void TestTaskHub::laterAnswers_data()
{
    QTest::addColumn<Action>("answer");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("alert");

    const QStringList before{u"1"_s};
    QTest::newRow("signed in elsewhere") << handInReply({handIn(u"2"_s, u"4"_s)}, u"10005"_s) << before << QString()
                                         << true;
    QTest::newRow("server error, list used")
        << handInReply({handIn(u"2"_s, u"4"_s)}, u"10001"_s) << QStringList{u"2"_s} << u"服务器异常"_s << false;
    QTest::newRow("other code, list used")
        << handInReply({handIn(u"2"_s, u"4"_s)}, u"10002"_s) << QStringList{u"2"_s} << QString() << false;
    // A packed answer without assignList, or an unpacked one with it, both leave child 1 shown
    // with no error.
    QTest::newRow("no list") << Action::gzipJson(QJsonObject{{u"errorCode"_s, 0}}) << before << QString() << false;
    QTest::newRow("not packed") << Action::json(QJsonObject{{u"assignList"_s, QJsonArray{}}}) << before << QString()
                                << false;
    QTest::newRow("transport failure") << Action::status(500) << before << u"*"_s << false;
    // The blanks alone fill the ceiling, so the unpacked answer is the ceiling plus the JSON's
    // length, over by at least one byte. Leading whitespace keeps the text valid JSON, so only the
    // size can cause the error.
    const QByteArray blanks(AppSettings::instance().maxUnpackedBytes, ' '); // JSON, were it unpacked whole
    QTest::newRow("unpacks past the ceiling")
        << Action::gzipJson(blanks +
                            QJsonDocument(QJsonObject{{u"assignList"_s, QJsonArray{handIn(u"2"_s, u"4"_s)}}}).toJson())
        << before << u"数据过大"_s << false;
}

// The push uses the first two replies and RefreshPanel gets the row's answer. Touches are off
// until listHandled fires and back on after it, whatever the answer was.
void TestTaskHub::laterAnswers()
{
    QFETCH(Action, answer);
    QFETCH(QStringList, shown);
    QFETCH(QString, error);
    QFETCH(bool, alert);
    HubFixture f;
    f.server->routeSequence(kHandIn,
                            {handInReply({handIn(u"1"_s, u"4"_s)}), handInReply({handIn(u"1"_s, u"4"_s)}), answer});
    TaskViewController *hub = f.pushHub();
    Dispatch::setDelayScale(1.0); // an error stays up as long as it does for the teacher
    QSignalSpy handled(hub, &TaskViewController::listHandled);
    hub->RefreshPanel();
    QVERIFY(!hub->isUserInteractionEnabled());
    QTRY_COMPARE(handled.count(), 1);
    QVERIFY(hub->isUserInteractionEnabled());
    QCOMPARE(HubFixture::ids(hub->CollectionArr()), shown);
    QCOMPARE(AlertView::findOpen(u"您的账号在其他终端登录,您已下线,是否重新登录！"_s) != nullptr, alert);
    // "*" takes any error: only the kind of the last HUD entry is checked, since the transport
    // failure's message is not fixed here.
    if (error == u"*"_s)
        QVERIFY(f.hud.entries.size() > 0 && f.hud.entries.last().first == ProgressHUD::Kind::Error);
    else if (!error.isEmpty())
        QVERIFY(f.hud.contains(ProgressHUD::Kind::Error, error));
    // The HUD still shows an error after the list is handled.
    if (!error.isEmpty()) // stays up while the list is shown
        QCOMPARE(ProgressHUD::shared().kind(), ProgressHUD::Kind::Error);
}

// An assignment of type 4 shows the broadcast icon and counts reading. Statuses 8, 4 and 0 give
// 阅读:1/2: the child with status 0 is left out of the total, and the child with 8 counts as read.
void TestTaskHub::titleRowFoldsTheQuestion()
{
    HubFixture f;
    f.assignment->assignmentType = u"4"_s;
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"8"_s), handIn(u"2"_s, u"4"_s), handIn(u"3"_s, u"0"_s)}));
    TaskViewController *hub = f.pushHub();
    TaskTitleTableViewCell *title = hub->titleCell();
    QCOMPARE(title->iconName(), u"Pic_boardCast.png"_s);
    QCOMPARE(title->TaskTitle()->text(), u"认识四季"_s);
    QVERIFY(title->TaskCreateTime()->property("plainText").toString().startsWith(u"发布:"_s));
    QCOMPARE(title->TaskStatus()->text(), u"班级:大一班   阅读:1/2"_s);
    // The title row is 70 high across the hub's width, and its icon is a 50-pixel square at (5,
    // 10).
    QCOMPARE(title->geometry(), QRect(0, 0, hub->width(), 70));
    QCOMPARE(title->ImageView()->geometry(), QRect(5, 10, 50, 50));
    QCOMPARE(hub->ContentText(), u"数一数家里的勺子。"_s);

    // Folded: the panel right under the title row.
    QCOMPARE(hub->panel()->y(), 70);
    // Folded, the question's rows do not exist, and the panel sits at the title row's bottom.
    QVERIFY(!hub->tableView()->subRowView(0, 0, 1));
    Fixture::tap(title);
    // The tap opens two sub-rows: row 1 holds the question text and row 2 the attachment box.
    QVERIFY(hub->tableView()->isExpanded(0, 0));
    QWidget *text = hub->tableView()->subRowView(0, 0, 1);
    QWidget *box = hub->tableView()->subRowView(0, 0, 2);
    QVERIFY(text && box);
    QCOMPARE(text->findChild<QTextEdit *>(u"taskText"_s)->toPlainText(), u"数一数家里的勺子。"_s);
    QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共7个"_s);
    // The box takes 30 per attachment plus 50, so 7 attachments give 7 * 30 + 50 = 260. The panel
    // moves down by the text and box heights together, and the text is held to at most 80.
    QCOMPARE(box->height(), 7 * 30 + 50);
    QCOMPARE(hub->panel()->y(), 70 + text->height() + box->height());
    QVERIFY(text->height() <= 80);

    // A question without attachments, after a refresh.
    f.writeQuestion({});
    // readJsonFile reloads the question while it is expanded. The box is looked up again, and with
    // no attachments its height is 50 + 0 * 30.
    hub->readJsonFile();
    box = hub->tableView()->subRowView(0, 0, 2);
    QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共0个"_s);
    QCOMPARE(box->height(), 50);
    // A second tap folds the row, and the panel returns to 70.
    Fixture::tap(title);
    QVERIFY(!hub->tableView()->isExpanded(0, 0));
    QCOMPARE(hub->panel()->y(), 70);
}

// Six spots on the title row, each of which must toggle the question.
void TestTaskHub::titleRowTakesATapAnywhere_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("icon") << u"icon"_s;
    QTest::newRow("title") << u"title"_s;
    QTest::newRow("deadline on the date line") << u"deadline"_s;
    QTest::newRow("publishing date") << u"published"_s;
    QTest::newRow("class line") << u"class"_s;
    QTest::newRow("blank right edge") << u"edge"_s;
}

void TestTaskHub::titleRowTakesATapAnywhere()
{
    QFETCH(QString, where);
    HubFixture f;
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    TaskViewController *hub = f.pushHub();
    TaskTitleTableViewCell *title = hub->titleCell();
    const auto centreOf = [title](QWidget *w) { return w->mapTo(title, w->rect().center()); };
    // The date line holds both times: 10 pixels in is taken as the publishing date, three quarters
    // along as the deadline.
    const QRect line = title->TaskCreateTime()->geometry();
    QPoint point;
    // All points are in the title row's coordinates. The last case is 5 pixels inside the right
    // edge at half height, where no label is expected.
    if (where == u"icon"_s)
        point = centreOf(title->ImageView());
    else if (where == u"title"_s)
        point = centreOf(title->TaskTitle());
    else if (where == u"deadline"_s)
        point = QPoint(line.left() + line.width() * 3 / 4, line.center().y());
    else if (where == u"published"_s)
        point = QPoint(line.left() + 10, line.center().y());
    else if (where == u"class"_s)
        point = centreOf(title->TaskStatus());
    else
        point = QPoint(title->width() - 5, title->height() / 2);

    // The tap goes where the window sends it: to the view under the finger.
    for (bool expanded : {true, false}) {
        // childAt gives the deepest child under the point, or null on blank space, where the title
        // itself takes the tap. The click goes in the target's own coordinates, as a real tap
        // would arrive.
        QWidget *target = title->childAt(point);
        if (!target)
            target = title;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(title, point));
        // The first pass expands and the second folds back, so the same spot must work both ways.
        QTRY_COMPARE(hub->tableView()->isExpanded(0, 0), expanded);
    }
}

// "ok" pops the hub, a refusal shows 删除失败, and an unreachable server shows some error, marked "*".
void TestTaskHub::deletion_data()
{
    QTest::addColumn<Action>("answer");
    QTest::addColumn<bool>("popped");
    QTest::addColumn<QString>("error");
    QTest::newRow("ok") << Action::json(QJsonObject{{u"result"_s, u"ok"_s}}) << true << QString();
    QTest::newRow("refused") << Action::json(QJsonObject{{u"result"_s, u"fail"_s}}) << false << u"删除失败"_s;
    QTest::newRow("unreachable") << Action::status(503) << false << u"*"_s;
}

void TestTaskHub::deletion()
{
    QFETCH(Action, answer);
    QFETCH(bool, popped);
    QFETCH(QString, error);
    HubFixture f;
    // A local row exists so the test can see that deletion leaves it, as well as the assignment
    // folder, untouched.
    HubFixture::localRow(u"1"_s, u"7"_s);
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    f.server->route(kDelete, answer);
    TaskViewController *hub = f.pushHub();
    // The listing is taken after the hub has written its files, so only changes made by deletion
    // would show at the end.
    QStringList filesBefore = QDir(HubFixture::assignmentFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    // "否" sends nothing.
    Fixture::tap(f.nav->navigationBar()->rightWidget());
    AlertView *alert = AlertView::findOpen(u"确定删除该任务？"_s);
    QVERIFY(alert);
    QCOMPARE(alert->buttonTitles(), (QStringList{u"否"_s, u"是"_s}));
    alert->clickButton(u"否"_s);
    // The short wait gives a stray request time to arrive before the count of zero is trusted.
    QTest::qWait(50);
    QCOMPARE(f.server->count(kDelete), 0);

    Fixture::tap(f.nav->navigationBar()->rightWidget());
    AlertView::findOpen(u"确定删除该任务？"_s)->clickButton(u"是"_s);
    QTRY_COMPARE(f.server->count(kDelete), 1);
    // The token and the assignment id travel in the POST form; the query carries no token.
    const auto request = *f.server->last(kDelete);
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.form.value(u"tokenId"_s), kToken);
    QCOMPARE(request.form.value(u"asmId"_s), u"88"_s);
    QVERIFY(request.queryValue(u"tokenId"_s).isEmpty());

    // On success the navigation stack is back to its single bottom controller. Otherwise the last
    // HUD entry is an error, its text is checked unless "*", and the hub stays on top.
    if (popped) {
        QTRY_COMPARE(f.nav->viewControllers().size(), 1);
    } else {
        QTRY_VERIFY(!f.hud.entries.isEmpty() && f.hud.entries.last().first == ProgressHUD::Kind::Error);
        if (error != u"*"_s)
            QCOMPARE(f.hud.entries.last().second, error);
        QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
    }
    // Nothing is removed on the device.
    QCOMPARE(QDir(HubFixture::assignmentFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), filesBefore);
    QCOMPARE(HubFixture::rows().size(), 1);
}

// Tapping the list's only row pushes a hub for assignment 88, which fetches its own hand-in list.
// The left bar widget then returns to the list.
void TestTaskHub::listOpensTheHub()
{
    HubFixture f;
    QJsonObject entry = assignment(u"88"_s, u"5"_s, u"5"_s);
    f.server->route(kList, listReply({entry}));
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);
    Fixture::tapRow(list, 0);
    QTRY_VERIFY(qobject_cast<TaskViewController *>(f.nav->topViewController()));
    auto *hub = static_cast<TaskViewController *>(f.nav->topViewController());
    QCOMPARE(hub->tMode()->assignmentId.text(), u"88"_s);
    QTRY_COMPARE(hub->gridModel()->rowCount(), 1);
    Fixture::tap(f.nav->navigationBar()->leftWidget());
    QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(list));
}

// The server's times at their extremes, from the list's row to the hub's
// title row: a time whose milliseconds no 64 bits hold reads as 1 January
// 1970, as unreadable text does.
void TestTaskHub::serversExtremeTimes_data()
{
    QTest::addColumn<QJsonValue>("created");
    QTest::addColumn<QJsonValue>("start");
    QTest::addColumn<QJsonValue>("finish");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("line");
    // With the UTC+8 zone set in initTestCase, second 0 reads 01-01 08:00 for both times.
    const QString at1970 = u"发布:01-01 08:00 截止:01-01 08:00"_s;
    // 9223372036854776 seconds times 1000 is 9223372036854776000 ms, past the signed 64-bit
    // maximum 9223372036854775807 by 193. 1e300 and -1e300 overflow as well.
    QTest::newRow("numbers past 64 bits")
        << QJsonValue(u"9223372036854776"_s) << QJsonValue(1e300) << QJsonValue(-1e300) << u"01-01"_s << at1970;
    QTest::newRow("infinite and no number")
        << QJsonValue(u"-9223372036854776"_s) << QJsonValue(u"inf"_s) << QJsonValue(u"nan"_s) << u"01-01"_s << at1970;
    // 3 May 2024 08:30 and 10 May 2024 20:00 in Beijing time.
    QTest::newRow("times that fit") << QJsonValue(1714696200) << QJsonValue(u"1714696200.5"_s) << QJsonValue(1715342400)
                                    << u"05-03"_s << u"发布:05-03 08:30 截止:05-10 20:00"_s;
}

// The times go into the list entry the server sends, so one value reaches both the list cell's
// date and, through the tap, the hub's title line.
void TestTaskHub::serversExtremeTimes()
{
    QFETCH(QJsonValue, created);
    QFETCH(QJsonValue, start);
    QFETCH(QJsonValue, finish);
    HubFixture f;
    QJsonObject entry = assignment(u"88"_s, u"5"_s, u"5"_s);
    entry.insert(u"createTime"_s, created);
    entry.insert(u"startTime"_s, start);
    entry.insert(u"finishTime"_s, finish);
    f.server->route(kList, listReply({entry}));
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(list->AsmListTable()->numberOfRows(), 1);
    QTEST(Fixture::cell(list, 0)->timeDateLabel->text(), "date");
    QVERIFY(!Fixture::cell(list, 0)->advanceTime->isVisible()); // published
    Fixture::tapRow(list, 0);
    QTRY_VERIFY(qobject_cast<TaskViewController *>(f.nav->topViewController()));
    auto *hub = static_cast<TaskViewController *>(f.nav->topViewController());
    QTRY_COMPARE(hub->gridModel()->rowCount(), 1);
    QTEST(hub->titleCell()->TaskCreateTime()->property("plainText").toString(), "line");
}

// QTEST_MAIN builds the application and runs each private slot in turn. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestTaskHub)
#include "tst_taskhub.moc"
