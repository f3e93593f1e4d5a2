// The notices screen: the server's page, the buttons its script asks for,
// delete, history, caches and the origin it is kept to.
#include "ClassCircleFixture.h"
#include "ComposerFixture.h"

#include "communication/ui/AddNotiViewController.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/NoticeBridge.h"
#include "communication/ui/NoticeMViewController.h"
#include "core/ui/ServerWebPage.h"

#include <QNetworkDiskCache>
#include <QPushButton>
#include <QStyleHints>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

Q_DECLARE_METATYPE(NoticeMViewController::RightButton)

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

const QString kList = u"/velmora/vlteachernotification"_s;
const QString kDetail = u"/velmora/vlteachernotification/detail"_s;
const QString kSend = u"TeacherCommon.action?sendNotification"_s;

Action html(const QString &head, const QString &body = {})
{
    return Action::bytes(
        u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head><body>%2</body></html>"_s.arg(head, body)
            .toUtf8(),
        "text/html;charset=UTF-8");
}

// The list: asks for the add button while the page is still being parsed.
Action listPage()
{
    return html(u"<script>jsFunctionIsShowADDFabuDel(1, 0, 0);</script>"_s,
                u"<a id=\"n1\" href=\"/velmora/vlteachernotification/detail?id=1\">放假通知</a>"_s);
}

// One notice: the delete button, and the page's own deleteNotification().
Action detailPage()
{
    return html(u"<script>jsFunctionIsShowADDFabuDel(0, 0, 1);"
                "function deleteNotification() { window.deleted = true; return 'gone'; }</script>"_s,
                u"<p>明天放假</p>"_s);
}

QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QStringLiteral("<timeout>");
    return result;
}

struct NoticePage
{
    Fixture f;
    QPointer<NoticeMViewController> screen;

    NoticePage()
    {
        f.server.routePath(kList, listPage());
        f.server.routePath(kDetail, detailPage());
        f.server.routePath(u"/velmora/frame"_s, html({}, u"<p>frame</p>"_s));
        screen = new NoticeMViewController;
        f.nav->pushViewController(screen, false);
        waitForLoads(1);
    }
    void waitForLoads(int n) { QTRY_VERIFY_WITH_TIMEOUT(screen->loadsFinished() >= n, 15000); }
    QWebEnginePage *page() const { return screen->NoticeWebView()->page(); }
    QString path() const { return page()->url().path(); }
};

} // namespace

class TestNoticePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { ReplyHandlerUi::install(); }

    // The list loads with the token, asks for the add button before the
    // channel is up, and the add button opens the composer; coming back
    // loads the page again. The page's cache is off and the request
    // layer's disk cache is emptied and kept at 0.
    void loadsTheListAndOpensTheComposer()
    {
        NoticePage p;
        QCOMPARE(p.screen->navigationItem()->title(), u"通知"_s);
        const auto request = *p.f.server.last(kList);
        QCOMPARE(request.rawQuery, u"teachernotification&tokenId=tok-7f3a"_s);
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        QVERIFY(p.screen->page()->bridgeRegistered());
        QCOMPARE(p.screen->page()->profile()->httpCacheType(), QWebEngineProfile::NoCache);
        auto *cache = qobject_cast<QNetworkDiskCache *>(HttpClient::manager()->cache());
        QVERIFY(!cache || cache->maximumCacheSize() == 0);

        tap(qobject_cast<QPushButton *>(p.screen->navigationItem()->rightBarButton()));
        QVERIFY(qobject_cast<AddNotiViewController *>(p.f.nav->topViewController()));
        p.f.nav->popViewController(false);
        QTRY_COMPARE(p.f.server.count(kList), 2);
        p.waitForLoads(2);
    }

    // Back from the composer, the list loads again, late. A tap on a notice
    // right after the new list shows reaches nothing; a tap once she has
    // seen it reaches the page.
    void aListThatLoadsAgainTakesNoTapBeforeSeen()
    {
        NoticePage p;
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        tap(qobject_cast<QPushButton *>(p.screen->navigationItem()->rightBarButton()));
        QVERIFY(qobject_cast<AddNotiViewController *>(p.f.nav->topViewController()));
        p.f.server.routePath(kList, Action::heldUntil(u"late"_s, listPage()));
        p.f.nav->popViewController(false);
        QTRY_COMPARE(p.f.server.count(kList), 2);
        const quint64 before = screen_test::lastHold().from;
        p.f.server.release(u"late"_s);
        p.waitForLoads(2);
        QTRY_VERIFY(screen_test::lastHold().from != before &&
                    screen_test::lastHold().what.contains(u"NoticeWebView"_s));
        const InputGate::Hold loaded = screen_test::lastHold();
        // The page notes what each click lands on (and goes nowhere); a
        // second place to tap lies below the notice.
        const QVariantList places =
            evaluate(p.page(), u"(function(){window.clicked=[];"
                               "document.addEventListener('click',function(e){"
                               "window.clicked.push(e.target.id);e.preventDefault();},true);"
                               "var d=document.createElement('div');d.id='n2';d.textContent='另一条';"
                               "document.body.appendChild(d);"
                               "var r=[document.getElementById('n1').getBoundingClientRect(),"
                               "d.getBoundingClientRect()];"
                               "return r.map(function(b){return [b.x+b.width/2,b.y+b.height/2];});})()"_s)
                .toList();
        QCOMPARE(places.size(), 2);
        QWidget *window = p.f.window.get();
        const auto inWindow = [&](int i) {
            const QVariantList xy = places.at(i).toList();
            return p.screen->NoticeWebView()->mapTo(window, QPoint(xy.at(0).toInt(), xy.at(1).toInt()));
        };
        screen_test::stampedTap(window, inWindow(0), int(loaded.from) + 150);
        screen_test::stampedTap(window, inWindow(1),
                                int(loaded.from) + QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
        QTRY_VERIFY(evaluate(p.page(), u"window.clicked.indexOf('n2') >= 0"_s).toBool());
        QCOMPARE(evaluate(p.page(), u"window.clicked.join(',')"_s).toString(), u"n2"_s);
    }

    // The pencil tapped twice: the second tap lands on 发布 of the composer
    // that the first one brought. The composer waits, empty, with no
    // 请填写标题.
    void doubleTapOnThePencilOpensTheComposerOnly_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("250 ms apart") << 250;
    }
    void doubleTapOnThePencilOpensTheComposerOnly()
    {
        QFETCH(int, gap);
        NoticePage p;
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        QWidget *window = p.f.window.get();
        QWidget *pencil = p.screen->navigationItem()->rightBarButton();
        const QPoint point = pencil->mapTo(window, pencil->rect().center());
        screen_test::quickTaps(window, {point, point}, gap);

        auto *composer = qobject_cast<AddNotiViewController *>(p.f.nav->topViewController());
        QVERIFY(composer);
        QCOMPARE(p.f.stackTitles(), (QStringList{u"home"_s, u"通知"_s, u"发布新通知"_s}));
        QVERIFY(AlertView::openAlerts().isEmpty());
        QVERIFY(screen_test::landsOn(window, point, composer->FaBuBtn()));
        QVERIFY(composer->FaBuBtn()->isEnabled());
        QCOMPARE(p.f.server.count(kSend), 0);
    }

    // 发布 of a written notice tapped twice: the notice goes and the
    // composer closes; the second tap lands where the list shows its
    // pencil. She is left on the list, one notice sent, with no new, empty
    // composer, also when the answer comes late and she taps just after it
    // came. A tap once she has seen the list opens a new composer.
    void doubleTapOnPublishSendsOnceAndLeavesHerOnTheList_data()
    {
        QTest::addColumn<int>("late"); // how long the answer takes
        QTest::addColumn<int>("gap");  // from her release to the second press, after the answer
        QTest::newRow("80 ms apart") << 0 << 80;
        QTest::newRow("250 ms apart") << 0 << 250;
        QTest::newRow("250 ms after an answer 1.5 s late") << 1500 << 250;
    }
    void doubleTapOnPublishSendsOnceAndLeavesHerOnTheList()
    {
        QFETCH(int, late);
        QFETCH(int, gap);
        NoticePage p;
        p.f.server.route(kSend, Action::delayed(late, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}})));
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        QWidget *window = p.f.window.get();
        // Where 发布 will cover the pencil.
        QWidget *pencil = p.screen->navigationItem()->rightBarButton();
        const QPoint point = pencil->mapTo(window, pencil->rect().center());
        tap(pencil);
        QPointer<AddNotiViewController> composer = qobject_cast<AddNotiViewController *>(p.f.nav->topViewController());
        QVERIFY(composer);
        composer->NAdTitle()->setFocus();
        typeText(composer->NAdTitle(), u"放假"_s);
        composer->NAdBody()->setFocus();
        typeText(composer->NAdBody(), u"明天放假"_s);

        QVERIFY(screen_test::landsOn(window, point, composer->FaBuBtn()));
        // The list comes again once she is back; until then its pencil stays
        // as she last saw it.
        p.f.server.routePath(kList, Action::heldUntil(u"list"_s, listPage()));
        const int release = screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 1);
        // However long the notice takes, her second tap is handled once the
        // composer has closed, stamped `gap` ms after the first, or after
        // the answer came (no sooner than `late` after her release).
        QTRY_COMPARE(p.f.nav->topViewController(), p.screen.data());
        QVERIFY(screen_test::landsOn(window, point, p.screen->navigationItem()->rightBarButton()));
        screen_test::stampedTap(window, point, release + late + gap);

        QCOMPARE(p.f.stackTitles(), (QStringList{u"home"_s, u"通知"_s}));
        QPointer<QWidget> shown = p.screen->navigationItem()->rightBarButton();
        p.f.server.release(u"list"_s);
        p.waitForLoads(2);
        QTRY_VERIFY(!composer || Lifetime::holds(composer) == 0);
        QCOMPARE(p.f.server.count(kSend), 1);
        const composer_test::Package sent = composer_test::readPackage(*p.f.server.last(kSend));
        QCOMPARE(sent.json.value(u"title"_s).toString(), u"放假"_s);
        QCOMPARE(sent.json.value(u"content"_s).toString(), u"明天放假"_s);

        // Once the list has come again and shown its pencil anew.
        QTRY_VERIFY(!shown);
        QCOMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 1);
        auto *again = qobject_cast<AddNotiViewController *>(p.f.nav->topViewController());
        QVERIFY(again && again != composer);
        QVERIFY(again->NAdTitle()->text().isEmpty());
    }

    // The page's calls, each argument read as a 32-bit integer (missing: 0).
    void buttonsFollowThePage_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<NoticeMViewController::RightButton>("shown");
        using B = NoticeMViewController::RightButton;
        QTest::newRow("1,1,1") << u"(1, 1, 1)"_s << B::Add;
        QTest::newRow("0,1,1") << u"(0, 1, 1)"_s << B::Delete;
        QTest::newRow("0,1,0") << u"(0, 1, 0)"_s << B::Publish;
        QTest::newRow("0,0,0") << u"(0, 0, 0)"_s << B::None;
        QTest::newRow("missing") << u"()"_s << B::None;
        QTest::newRow("texts") << u"('0', '2', 0)"_s << B::Publish;
        QTest::newRow("2^32 wraps to 0") << u"(4294967296, 0, 1)"_s << B::Delete;
        QTest::newRow("fraction") << u"(0.5, 0, 0)"_s << B::None;
    }
    void buttonsFollowThePage()
    {
        QFETCH(QString, call);
        QFETCH(NoticeMViewController::RightButton, shown);
        NoticePage p;
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Add);
        evaluate(p.page(), u"jsFunctionIsShowADDFabuDel(1, 1, 0); jsFunctionIsShowADDFabuDel"_s + call + u";"_s);
        QTRY_COMPARE(p.screen->rightButton(), shown);
        QCOMPARE(p.screen->navigationItem()->rightBarButton() != nullptr,
                 shown != NoticeMViewController::RightButton::None);
    }

    // A notice asks for the delete button; it runs the page's own
    // deleteNotification(). A message over the channel is answered
    // "jsFunctionIsShowBtn".
    void deleteRunsThePageScript()
    {
        NoticePage p;
        evaluate(p.page(), u"location.href = document.getElementById('n1').href;"_s);
        p.waitForLoads(2);
        QCOMPARE(p.path(), kDetail);
        QTRY_COMPARE(p.screen->rightButton(), NoticeMViewController::RightButton::Delete);
        QSignalSpy ran(p.screen.data(), &NoticeMViewController::deleteRan);
        tap(qobject_cast<QPushButton *>(p.screen->navigationItem()->rightBarButton()));
        QTRY_COMPARE(ran.count(), 1);
        QCOMPARE(ran.first().first().toString(), u"gone"_s);
        QCOMPARE(evaluate(p.page(), u"window.deleted === true"_s).toBool(), true);

        evaluate(p.page(), u"bridge.send({id: 1}, function (r) { window.answer = r; });"_s);
        QTRY_COMPARE(evaluate(p.page(), u"window.answer"_s).toString(), u"jsFunctionIsShowBtn"_s);
    }

    // Back goes back one page and reloads it once; without history it
    // returns to the home screen.
    void backWalksTheHistory()
    {
        NoticePage p;
        // The teacher taps the notice (a navigation by script alone would be
        // skipped by the engine's back).
        const QVariantList xy = evaluate(p.page(), u"(function () { var r = document.getElementById('n1')"
                                                   ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                                   "r.top + r.height / 2]; })()"_s)
                                    .toList();
        QWebEngineView *view = p.screen->NoticeWebView();
        QTRY_VERIFY(view->focusProxy());
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(xy.value(0).toInt(), xy.value(1).toInt()));
        p.waitForLoads(2);
        QTRY_VERIFY(view->history()->canGoBack());
        const int listLoads = p.f.server.count(kList);
        tap(qobject_cast<QPushButton *>(p.screen->navigationItem()->leftBarButton()));
        QVERIFY(p.screen->goback());
        p.waitForLoads(4); // back, then the one reload
        QTRY_COMPARE(p.path(), kList);
        QVERIFY(!p.screen->goback());
        QTRY_VERIFY(p.f.server.count(kList) > listLoads);
        QTest::qWait(300);
        QCOMPARE(p.screen->loadsFinished(), 4);

        tap(qobject_cast<QPushButton *>(p.screen->navigationItem()->leftBarButton()));
        QTRY_COMPARE(p.f.nav->viewControllers().size(), 1);
    }

    // Links to another origin are not followed, a frame of another origin
    // never loads, and a frame of the page's own origin gets neither the
    // function nor the channel (they are the main frame's).
    void staysOnTheServer()
    {
        NoticePage p;
        QSignalSpy refused(p.screen->page(), &ServerWebPage::navigationRefused);
        const QString other = u"http://localhost:%1/velmora/vlteachernotification"_s.arg(p.f.server.port());
        evaluate(p.page(), u"location.href = '%1';"_s.arg(other));
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(p.path(), kList);

        evaluate(p.page(), u"var f = document.createElement('iframe'); f.src = '%1'; document.body.appendChild(f);"
                           "var g = document.createElement('iframe'); g.id = 'own'; g.src = '/velmora/frame';"
                           "document.body.appendChild(g);"_s.arg(other));
        QTRY_COMPARE(refused.count(), 2);
        QTRY_COMPARE(p.f.server.count(u"/velmora/frame"_s), 1);
        // The frame's first document is an empty one that is complete at
        // once: wait for its own, loaded.
        QTRY_COMPARE(evaluate(p.page(), u"(function () { var d = document.getElementById('own').contentDocument;"
                                        " return d.location.pathname + ' ' + d.readyState; })()"_s)
                         .toString(),
                     u"/velmora/frame complete"_s);
        QCOMPARE(evaluate(p.page(), u"typeof jsFunctionIsShowADDFabuDel"_s).toString(), u"function"_s);
        QCOMPARE(evaluate(p.page(), u"typeof document.getElementById('own').contentWindow.jsFunctionIsShowADDFabuDel"_s)
                     .toString(),
                 u"undefined"_s);
        QCOMPARE(evaluate(p.page(), u"typeof document.getElementById('own').contentWindow.bridge"_s).toString(),
                 u"undefined"_s);
        QCOMPARE(p.f.server.count(u"/velmora/vlteachernotification"_s), 1);
    }

    void sameOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("same");
        QTest::newRow("same") << u"http://127.0.0.1:8080/velmora/x?y"_s << true;
        QTest::newRow("other port") << u"http://127.0.0.1:8081/velmora/x"_s << false;
        QTest::newRow("other host") << u"http://localhost:8080/velmora/x"_s << false;
        QTest::newRow("https") << u"https://127.0.0.1:8080/"_s << false;
        QTest::newRow("data") << u"data:text/html,<p>x</p>"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
    }
    void sameOrigin()
    {
        QFETCH(QString, url);
        QTEST(ServerWebPage::sameOrigin(QUrl(url), QUrl(u"http://127.0.0.1:8080"_s)), "same");
    }
};

QTEST_MAIN(TestNoticePage)
#include "tst_noticepage.moc"
