// The teacher's marking is never dropped without a word: an upload whose
// answer never comes after the whole package went out is told as not known,
// and a correction she makes afterwards stays waiting for upload when the
// server later reports the child sent back with the first package, also
// after the app starts again, until 上传 sends it.
#include "HandOver.h"
#include "MarkingSteps.h"

#include "assignments/ui/StudentGridView.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownTaskView.h"
#include "support/ui/Pointer.h"

#include <QScopeGuard>

using namespace hub_test;

namespace {

// Taps the child's tile in the hub's grid; the marking screen it opened, or null.
StuTaskInfViewController *tapTile(HubFixture &f, TaskViewController *hub, const QString &stuId)
{
    int at = -1;
    if (!shownChild(hub, stuId, &at))
        return nullptr;
    StudentGridView *grid = hub->grid();
    grid->scrollTo(grid->model()->index(at, 0));
    screen_test::tapAt(grid->viewport(), grid->tileRect(at).center());
    return qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
}

// Taps 上传 on the panel and 开始 in the chooser, which offers `stuId` alone.
void upload(TaskViewController *hub, const QString &stuId)
{
    QTRY_VERIFY(hub->isUserInteractionEnabled() && hub->panelButton(TaskViewController::UploadButton)->isEnabled());
    Fixture::tap(hub->panelButton(TaskViewController::UploadButton));
    auto *chooser = hub->findChild<CommitTaskView *>();
    QVERIFY(chooser);
    QCOMPARE(HubFixture::ids(chooser->DataSource()), QStringList{stuId});
    Fixture::tap(chooser->BtnStartDownLoad());
}

// What the hub shows of the child: its tile's second line and the upload count.
QString shownOnTheHub(TaskViewController *hub, const QString &stuId)
{
    int at = -1;
    if (!shownChild(hub, stuId, &at))
        return u"not shown"_s;
    const HandInList::TileLook look = hub->gridModel()->lookAt(at);
    const QString line =
        look.line == HandInList::TileLook::Line::Flowers ? u"%1 flowers"_s.arg(look.flowers) : look.text;
    return line + u", "_s + hub->panelLabel(TaskViewController::UploadButton)->text();
}

// Child 1 handed in: the hub fetches its answers, and she gives it three
// flowers and the comment. The hub, back on top and refreshed: the child
// waits for upload.
TaskViewController *fetchAndMark(HubFixture &f, const QString &comment)
{
    f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
    f.server->route(kConfirm, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
    f.server->route(kDownload, TestServer::Action::bytes(answerPackage(u"1"_s)));
    TaskViewController *hub = f.pushHub();
    Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
    auto *picker = hub->findChild<DownTaskView *>();
    if (!picker)
        return nullptr;
    Fixture::tap(picker->button(DownTaskView::DownloadTag));
    if (!QTest::qWaitFor([] { return filedTexts(u"1"_s) == QStringList{u"答案1"_s}; }, 15000) ||
        !QTest::qWaitFor([hub] { return hub->isUserInteractionEnabled(); }, 15000) || !tapTile(f, hub, u"1"_s) ||
        !markOnTheScreen(f.nav, comment, 2) ||
        !QTest::qWaitFor([&f, hub] { return f.nav->topViewController() == hub; }, 15000) ||
        !QTest::qWaitFor([hub] { return shownOnTheHub(hub, u"1"_s) == u"待上传, 待上传:1"_s; }, 15000))
        return nullptr;
    return hub;
}

} // namespace

class TestUnsentMarking : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        ReplyHandlerUi::install();
    }

    // The server holds the package it took whole; its answer never comes.
    // Later it reports the child sent back with the first package's three
    // flowers, after she has corrected it.
    void correctionAfterAnUploadWithoutAnswerIsSent()
    {
        HubFixture f;
        const QJsonObject accepted{{u"errorCode"_s, u"0"_s}};
        StatusLog log;
        TaskViewController *hub = fetchAndMark(f, u"第一次 T1"_s);
        QVERIFY(hub);

        // The server takes the whole package and never answers; the hub's
        // refresh after the run fails too.
        f.server->route(kSubmit, TestServer::Action::silence());
        f.server->route(kHandIn, TestServer::Action::status(503));
        AppSettings &settings = AppSettings::instance();
        const int shortTimeout = settings.shortTimeoutMs;
        const auto restore = qScopeGuard([&] { settings.shortTimeoutMs = shortTimeout; });
        settings.shortTimeoutMs = 3000;
        QSignalSpy refreshed(hub, &TaskViewController::listHandled);
        upload(hub, u"1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 1, 10000);
        settings.shortTimeoutMs = shortTimeout;
        QCOMPARE(sentBack(*f.server, u"1"_s), u"1:答案1|第一次 T1:3"_s);
        QTRY_VERIFY_WITH_TIMEOUT(log.shown(u"学生王子涵上传结果未知，请刷新"_s), 15000);
        QVERIFY2(!log.shown(u"学生王子涵上传失败"_s), qPrintable(log.texts.join(u'\n')));
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 1, 15000);
        QCOMPARE(shownOnTheHub(hub, u"1"_s), u"待上传, 待上传:1"_s);

        // She corrects it: the fifth flower and a second comment. By now the
        // server has filed the first package: sent back with three flowers.
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"8"_s, u"3"_s)}));
        QVERIFY(tapTile(f, hub, u"1"_s));
        refreshed.clear();
        QVERIFY(markOnTheScreen(f.nav, u"第二次 T2 更正"_s, 4));
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
        QTRY_VERIFY(refreshed.count() >= 1); // the hub's refresh as it comes back
        QCOMPARE(shownChild(hub, u"1"_s)->statusId.text(), u"7"_s);
        QCOMPARE(shownChild(hub, u"1"_s)->score.text(), u"5"_s);
        QCOMPARE(shownOnTheHub(hub, u"1"_s), u"待上传, 待上传:1"_s);

        // The app starts again: the hub reads everything from the device,
        // and the server still says sent back.
        f.nav->popViewController(false);
        QTRY_COMPARE(f.nav->viewControllers().size(), 1);
        ModifyMode::shared().dataCountDic.clear();
        ModifyMode::shared().stuAsmListArr.clear();
        hub = f.pushHub();
        QCOMPARE(shownOnTheHub(hub, u"1"_s), u"待上传, 待上传:1"_s);
        const QList<DataBase::Row> rows = HubFixture::rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(u"statusId"_s) + u"/"_s + rows[0].value(u"score"_s), u"7/5"_s);
        // Still hers to mark.
        StuTaskInfViewController *marking = tapTile(f, hub, u"1"_s);
        QVERIFY(marking);
        QVERIFY(!marking->ChatkeyBordView()->cannotEdit());
        QTest::mouseClick(marking->navigationItem()->leftBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));

        // 上传 sends the correction, the server takes it.
        f.server->route(kSubmit, TestServer::Action::json(accepted));
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"8"_s, u"5"_s)}));
        upload(hub, u"1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 2, 10000);
        QCOMPARE(sentBack(*f.server, u"1"_s), u"1:答案1|第一次 T1|第二次 T2 更正:5"_s);
        QTRY_VERIFY(log.shown(u"学生王子涵上成功!"_s));
        QTRY_COMPARE(shownOnTheHub(hub, u"1"_s), u"5 flowers, 待上传:0"_s);
    }

    // She changes nothing after an upload: when the server then reports the
    // child sent back, its word stands (flowers, nothing waiting) exactly
    // when the package may have reached it: not after the server answered
    // that it did not take it.
    void serversWordStandsOnceHerMarkingHasGoneOut_data()
    {
        QTest::addColumn<TestServer::Action>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // once the server says sent back with 3 flowers
        QTest::newRow("no answer") << TestServer::Action::silence() << u"学生王子涵上传结果未知，请刷新"_s
                                   << u"3 flowers, 待上传:0"_s;
        QTest::newRow("refused") << TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10002"_s}})
                                 << u"学生王子涵上传失败!"_s << u"待上传, 待上传:1"_s;
        QTest::newRow("error status") << TestServer::Action::status(502, "gateway") << u"学生王子涵上传失败!-"_s
                                      << u"待上传, 待上传:1"_s;
    }
    void serversWordStandsOnceHerMarkingHasGoneOut()
    {
        QFETCH(TestServer::Action, answer);
        QFETCH(QString, text);
        HubFixture f;
        StatusLog log;
        TaskViewController *hub = fetchAndMark(f, u"画得真好"_s);
        QVERIFY(hub);
        f.server->route(kSubmit, answer);
        f.server->route(kHandIn, TestServer::Action::status(503));
        AppSettings &settings = AppSettings::instance();
        const int shortTimeout = settings.shortTimeoutMs;
        const auto restore = qScopeGuard([&] { settings.shortTimeoutMs = shortTimeout; });
        settings.shortTimeoutMs = 3000;
        QSignalSpy refreshed(hub, &TaskViewController::listHandled);
        upload(hub, u"1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 1, 10000);
        settings.shortTimeoutMs = shortTimeout;
        QCOMPARE(sentBack(*f.server, u"1"_s), u"1:答案1|画得真好:3"_s);
        QTRY_VERIFY_WITH_TIMEOUT(log.shown(text), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.count() >= 1, 15000);

        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"8"_s, u"3"_s)}));
        refreshed.clear();
        // She pulls the grid down.
        QWidget *port = hub->grid()->viewport();
        screen_test::wheelAt(port, port->rect().center(), QPoint(0, 120));
        QTRY_VERIFY(refreshed.count() >= 1);
        QTEST(shownOnTheHub(hub, u"1"_s), "shown");
    }
};

QTEST_MAIN(TestUnsentMarking)
#include "tst_unsentmarking.moc"
