// The new-assignment page: its close rule, its history, its bridge and the
// origin it is kept to.
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/NewTaskBridge.h"
#include "assignments/ui/NewTaskViewController.h"
#include "core/ui/ServerWebPage.h"
#include "platform/ui/NavigationBar.h"
#include "support/ui/PageScript.h"

#include <QElapsedTimer>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace list_test;
using Action = TestServer::Action;

namespace {

const QString kPage = u"/velmora/vlteacreateasmaction"_s;

Action html(const QString &body)
{
    return Action::bytes(
        u"<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>%1</body></html>"_s.arg(body).toUtf8(),
        "text/html;charset=UTF-8");
}

// A page that goes on to `query` of the same page as soon as it is shown.
Action goesTo(const QString &query)
{
    return html(u"<script>location.replace('vlteacreateasmaction?%1');</script>"_s.arg(query));
}

// Every log line written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QString all() const { return s_lines.join(QLatin1Char('\n')); }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    inline static QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestNewTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sameOrigin_data();
    void sameOrigin();
    void pageLoadsWithTheToken();
    void confirmationClosesTheScreenLater_data();
    void confirmationClosesTheScreenLater();
    void twoConfirmationsCloseOnce();
    void backWalksThePageHistory();
    void bridgeAnswersAndOtherOriginsAreRefused();

private:
    // [home, list stand-in, new-assignment page], the page loaded.
    NewTaskViewController *open(Fixture &f);
};

void TestNewTask::initTestCase()
{
    ReplyHandlerUi::install();
}

NewTaskViewController *TestNewTask::open(Fixture &f)
{
    f.nav->pushViewController(new PlainScreen(u"我的任务"_s), false);
    auto *screen = new NewTaskViewController;
    f.nav->pushViewController(screen, false);
    return screen;
}

void TestNewTask::sameOrigin_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("same");
    QTest::newRow("same") << u"http://127.0.0.1:8080/velmora/x?y"_s << true;
    QTest::newRow("host case") << u"HTTP://127.0.0.1:8080/"_s << true;
    QTest::newRow("other port") << u"http://127.0.0.1:8081/velmora/x"_s << false;
    QTest::newRow("other host") << u"http://localhost:8080/velmora/x"_s << false;
    QTest::newRow("https") << u"https://127.0.0.1:8080/"_s << false;
    QTest::newRow("file") << u"file:///etc/passwd"_s << false;
    QTest::newRow("data") << u"data:text/html,<p>x</p>"_s << false;
    QTest::newRow("blank") << u"about:blank"_s << false;
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
}

void TestNewTask::sameOrigin()
{
    QFETCH(QString, url);
    QTEST(ServerWebPage::sameOrigin(QUrl(url), QUrl(u"http://127.0.0.1:8080"_s)), "same");
    // A written default port is the same as none.
    QVERIFY(ServerWebPage::sameOrigin(QUrl(u"http://h/x"_s), QUrl(u"http://h:80"_s)));
}

void TestNewTask::pageLoadsWithTheToken()
{
    Fixture f;
    LogCapture log;
    f.server->routePath(kPage, html(u"<p>form</p><script>console.log('at ' + location.href);</script>"_s));
    NewTaskViewController *screen = open(f);
    QSignalSpy loaded(screen->NewTaskWebView(), &QWebEngineView::loadFinished);
    QTRY_COMPARE(f.server->count(kPage), 1);
    QCOMPARE(f.server->last(kPage)->rawQuery, u"tokenId="_s + kToken);
    QTRY_COMPARE(loaded.count(), 1);
    // The page's own console line is logged without the address's query.
    QTRY_VERIFY(log.all().contains(u"at %1/velmora/vlteacreateasmaction"_s.arg(f.server->baseUrl())));
    QCOMPARE(f.nav->navigationBar()->titleText(), u"发布新任务"_s);
    QTRY_VERIFY(screen->page()->bridgeRegistered());
    // The address holds the token: nothing of the page is kept on disk.
    QVERIFY(screen->page()->profile()->isOffTheRecord());
    // Close leaves at once.
    Fixture::tap(f.nav->navigationBar()->rightWidget());
    QTRY_COMPARE(f.stackTitles(), (QStringList{u"home"_s, u"我的任务"_s}));
    QVERIFY(!log.all().contains(kToken));
}

void TestNewTask::confirmationClosesTheScreenLater_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("closes");
    QTest::newRow("confirmation") << u"getcreateasmmsgpage"_s << true;
    QTest::newRow("more after it") << u"getcreateasmmsgpage&x=1"_s << false;
    QTest::newRow("other page") << u"createasm"_s << false;
}

void TestNewTask::confirmationClosesTheScreenLater()
{
    QFETCH(QString, query);
    QFETCH(bool, closes);
    Fixture f;
    Dispatch::setDelayScale(0.1); // 3 s become 300 ms
    f.server->routePathSequence(kPage, {goesTo(query), html(u"<p>发布成功</p>"_s)});
    NewTaskViewController *screen = open(f);
    QElapsedTimer sinceLoad;
    connect(screen->NewTaskWebView(), &QWebEngineView::loadFinished, this, [&](bool) {
        if (screen->NewTaskWebView()->url().query() == query)
            sinceLoad.start();
    });
    QTRY_VERIFY(sinceLoad.isValid());
    if (closes) {
        QTRY_COMPARE_WITH_TIMEOUT(f.nav->viewControllers().size(), 2, 5000);
        QVERIFY2(sinceLoad.elapsed() >= 250, qPrintable(QString::number(sinceLoad.elapsed())));
    } else {
        QTest::qWait(900);
        QCOMPARE(f.nav->topViewController(), screen);
    }
}

void TestNewTask::twoConfirmationsCloseOnce()
{
    Fixture f;
    // The 3-s close delay at half: long enough for the reload to finish
    // before the first close even on a loaded machine.
    Dispatch::setDelayScale(0.5);
    // The confirmation loads, then loads itself once more.
    f.server->routePathSequence(
        kPage,
        {goesTo(u"getcreateasmmsgpage"_s),
         html(u"<script>if (!sessionStorage.again) {"
              "  sessionStorage.again = 1;"
              "  window.addEventListener('load', function () { setTimeout(function () { location.reload(); }, 20); });"
              "}</script>"_s)});
    NewTaskViewController *screen = open(f);
    int confirmations = 0;
    connect(screen->NewTaskWebView(), &QWebEngineView::loadFinished, this, [&](bool ok) {
        if (ok && NewTaskViewController::isConfirmationAddress(screen->NewTaskWebView()->url().toString()))
            ++confirmations;
    });
    QTRY_COMPARE_WITH_TIMEOUT(confirmations, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(f.stackTitles(), (QStringList{u"home"_s, u"我的任务"_s}), 10000);
    // The second confirmation's close comes and goes without a second pop.
    QTest::qWait(Dispatch::scaled(3000) + 200);
    QCOMPARE(f.stackTitles(), (QStringList{u"home"_s, u"我的任务"_s}));
}

void TestNewTask::backWalksThePageHistory()
{
    Fixture f;
    f.server->routePath(kPage, html(u"<a id=\"next\" href=\"vlteacreatestep\">下一步</a>"_s));
    f.server->routePath(u"/velmora/vlteacreatestep"_s, html(u"<p>second</p>"_s));
    NewTaskViewController *screen = open(f);
    QWebEngineView *view = screen->NewTaskWebView();
    QTRY_COMPARE(f.server->count(kPage), 1);
    // The page may have loaded before this test could listen for it: ask the
    // page itself for the link until it is there.
    const QVariantList xy =
        page_script::waitFor(view->page(), u"(function () { var a = document.getElementById('next');"
                                           "  if (!a) return null; var r = a.getBoundingClientRect();"
                                           "  return [r.left + r.width / 2, r.top + r.height / 2]; })()"_s)
            .toList();
    QCOMPARE(xy.size(), 2);
    const QPoint link(xy.value(0).toInt(), xy.value(1).toInt());
    // The teacher taps the link (a navigation by script alone would be
    // skipped by the engine's back).
    QTRY_VERIFY(view->focusProxy());
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, link);
    QTRY_COMPARE(view->url().path(), u"/velmora/vlteacreatestep"_s);
    QTRY_VERIFY(view->history()->canGoBack());
    QTRY_VERIFY(!view->page()->isLoading());

    Fixture::tap(f.nav->navigationBar()->leftWidget());
    QTRY_COMPARE(view->url().path(), kPage);
    QCOMPARE(f.nav->topViewController(), screen);
    Fixture::tap(f.nav->navigationBar()->leftWidget());
    QTRY_COMPARE(f.stackTitles(), (QStringList{u"home"_s, u"我的任务"_s}));
}

void TestNewTask::bridgeAnswersAndOtherOriginsAreRefused()
{
    Fixture f;
    LogCapture log;
    TestServer other; // another origin
    const QString away = other.baseUrl();
    // The page talks to the app once its bridge is up, then tries to reach
    // the other origin in every way a page can.
    f.server->routePath(kPage, html(u"<iframe src=\"%1/frame\"></iframe>"
                                    "<script>"
                                    "document.addEventListener('bridgeready', function () {"
                                    "  bridge.send({ event: 'hello', text: '新任务' }, function (ack) {"
                                    "    fetch('/velmora/ack?text=' + encodeURIComponent(ack)).then(function () {"
                                    "      window.open('%1/popup');"
                                    "      location.href = '%1/away';"
                                    "    });"
                                    "  });"
                                    "});"
                                    "</script>"_s.arg(away)));
    f.server->routePath(u"/velmora/ack"_s, Action::status(204));
    NewTaskViewController *screen = open(f);
    QTRY_COMPARE(f.server->count(u"/velmora/ack"_s), 1);
    QCOMPARE(f.server->last(u"/velmora/ack"_s)->queryValue(u"text"_s), NewTaskBridge::acknowledgement());
    QCOMPARE(screen->bridge()->messageCount(), 1);
    QVERIFY(screen->page()->bridgeRegistered());

    // A typed address of the other origin is refused too.
    QSignalSpy refused(screen->page(), &ServerWebPage::navigationRefused);
    screen->NewTaskWebView()->load(QUrl(away + u"/typed"_s));
    QTRY_VERIFY(refused.count() >= 1);
    QTest::qWait(300);
    QCOMPARE(other.requests().size(), 0);
    QCOMPARE(screen->NewTaskWebView()->url().path(), kPage);
    QVERIFY(screen->page()->bridgeRegistered());
    // The message's content never reaches the log.
    QVERIFY(!log.all().contains(u"新任务"_s));
    QVERIFY(log.all().contains(u"我返回的数据"_s));
}

QTEST_MAIN(TestNewTask)
#include "tst_newtask.moc"
