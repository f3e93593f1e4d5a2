// The server's pages open with the session token in their addresses. Every
// web screen of the app keeps them off the disk: after a page was shown and
// its screen closed, no file under the home folders holds the token or the
// page's text, though the server allowed caching the page for a day.
#include "support/TestServer.h"
#include "administration/AdministrationUrls.h"
#include "administration/StuMode.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/WebViewViewController.h"
#include "assignments/ui/NewTaskViewController.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/ui/HtmlViewViewController.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QtTest>

using Action = TestServer::Action;

namespace {

// Checks that four web screens each load a page from a local test server, with the session token
// in its address and headers that allow caching it for a day, and then leave neither the token nor
// the page's text in any file. initTestCase must run first: it points HOME and the XDG folders
// into one temporary root before any web engine starts, then points the app's server, home and
// token at the test. Each data row opens a window, pushes one screen and checks that its view's
// profile is off the record, caches in memory only and keeps no cookies. It then waits for exactly
// one request and a successful load, closes everything, and scans every file under the root.
// cleanup destroys the window after each row, also when a check stopped the row early.
const QString kToken = QStringLiteral("tok-7Qx2+Vf/9w==");
// A marker that appears only in the served page's body, so finding it in a file means the page's
// content was written out.
const QByteArray kPageText = "page-text-5d81c3";

// The root screen of the navigation stack, so the screen under test can be pushed on top of it and
// popped off again.
class Plain : public BaseViewController
{
public:
    Plain() { navigationItem()->setTitle(QStringLiteral("home")); }
};

// A page the server lets every cache keep for a day.
Action cacheablePage()
{
    // max-age=86400 is 24 × 3600 seconds, and with Last-Modified the response is one a disk cache
    // may store. A clean scan therefore comes from the profile's settings, not from the server
    // refusing caching.
    return Action::bytes("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>page</title></head><body>" +
                             kPageText + "</body></html>",
                         "text/html;charset=UTF-8")
        .withHeader("Cache-Control", "public, max-age=86400")
        .withHeader("Last-Modified", "Mon, 07 Dec 2026 08:00:00 GMT");
}

// The token holds '+', '/' and '=', so it is percent-encoded before it goes into the tokenId
// query. That encoded form is also one of the strings the scan looks for.
QUrl htmlPage(const QString &token)
{
    return QUrl(
        ApiUrl::page(QStringLiteral("vlnoticepage?tokenId=") + QString::fromLatin1(QUrl::toPercentEncoding(token))));
}

} // namespace

class TestWebPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void nothingOfThePageOnDisk_data();
    void nothingOfThePageOnDisk();

private:
    // Lists one "path: needle" entry per needle found in each file under m_root, so a single file
    // can produce several entries.
    QStringList filesHolding(const QList<QByteArray> &needles) const;

    // Every home and XDG variable points inside this folder, so scanning it covers all the places
    // the test lets the app and the engine write.
    QTemporaryDir m_root;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<AppWindow> m_window;
};

void TestWebPages::initTestCase()
{
    QVERIFY(m_root.isValid());
    // Every place the web engine or the app could write to lies in the
    // test's own folder (nothing web has started yet).
    for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        qputenv(name, m_root.filePath(QString::fromLatin1(name)).toLocal8Bit());
    Dispatch::setDelayScale(0.01);
    ReplyHandlerUi::install();
    m_server = std::make_unique<TestServer>();
    // Pages and calls now go to the test server, whose per-path counts show that the screen really
    // fetched its page.
    AppSettings::instance().server = m_server->baseUrl();
    // The app's own files also go under the scanned root, so anything the app writes itself is
    // caught as well.
    AppSettings::instance().home = m_root.filePath(QStringLiteral("app"));
    // The token the app holds for its calls. The child and new-task rows pass no token themselves,
    // so any token in their addresses comes from the app.
    Helper::shareHelper().tokenId = kToken;
}

// Runs after every data row. When a QVERIFY stops a row before its own teardown, this is what
// destroys the window and flushes deferred deletes, so the next row starts with no view left over.
void TestWebPages::cleanup()
{
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList TestWebPages::filesHolding(const QList<QByteArray> &needles) const
{
    QStringList hits;
    // Recurses into subfolders and includes hidden and system files. A file that cannot be opened
    // is skipped rather than failing the scan.
    QDirIterator it(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The whole file is read at once, so a needle is found wherever it lies in the file.
        const QByteArray content = file.readAll();
        for (const QByteArray &needle : needles)
            if (content.contains(needle))
                hits << file.fileName() + QStringLiteral(": ") + QString::fromUtf8(needle);
    }
    return hits;
}

// Each row names a screen and the server path its page is served from. The path must equal the one
// the server sees for the screen, or the count at the request check never reaches 1.
void TestWebPages::nothingOfThePageOnDisk_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QString>("path");
    QTest::newRow("web page") << "html"
                              << "/velmora/vlnoticepage";
    QTest::newRow("attendance by month") << "month"
                                         << "//velmora/vlmasterattend";
    QTest::newRow("child's details") << "child"
                                     << "//velmora/vlparentmobilepage";
    QTest::newRow("new assignment") << "newtask"
                                    << "/velmora/vlteacreateasmaction";
}

void TestWebPages::nothingOfThePageOnDisk()
{
    QFETCH(QString, screen);
    QFETCH(QString, path);

    m_server->routePath(path, cacheablePage());
    // A fresh window for each row, 360 by 640, holding only this row's navigation stack.
    m_window = std::make_unique<AppWindow>(QSize(360, 640));
    auto *nav = new NavigationController(new Plain);
    m_window->setRootViewController(nav);
    m_window->show();
    // Waits until the window is on screen, so the pushed web view is shown and starts its load.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // A guarded pointer that turns null once the controller is deleted, which lets the test wait
    // for the screen to be really gone.
    QPointer<BaseViewController> page;
    QWebEngineView *view = nullptr;
    if (screen == QLatin1String("html")) {
        auto *html = new HtmlViewViewController;
        html->initUrl(htmlPage(kToken));
        page = html;
        nav->pushViewController(html, false);
        view = html->HtmlWebView();
    } else if (screen == QLatin1String("month")) {
        auto *month = new WebViewViewController;
        month->setUrl(AdministrationUrls::monthPage(kToken));
        page = month;
        nav->pushViewController(month, false);
        view = month->StuDetailWebView();
    } else if (screen == QLatin1String("child")) {
        auto *child = new StuDetailInForViewController;
        auto stu = QSharedPointer<StuMode>::create();
        stu->studentId = QStringLiteral("501");
        // This screen builds its page from a student record and a second value rather than from a
        // URL given by the test.
        child->SetMode(stu, QStringLiteral("5"));
        page = child;
        nav->pushViewController(child, false);
        view = child->StuDetailWebView();
    } else {
        auto *task = new NewTaskViewController;
        page = task;
        nav->pushViewController(task, false);
        view = task->NewTaskWebView();
    }
    // Every screen must expose its web view; a null view ends the row here.
    QVERIFY(view);
    // The page's profile decides where cache and cookies go. Checking it before the load makes
    // sure the settings are in place when the token-bearing request is made.
    QWebEngineProfile *profile = view->page()->profile();
    QVERIFY(profile->isOffTheRecord());
    QCOMPARE(profile->httpCacheType(), QWebEngineProfile::MemoryHttpCache);
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::NoPersistentCookies);

    // Records loadFinished from here on. Its last emission, checked after the request has been
    // seen, must report success.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    // The server must count exactly one request to this row's path within 20 seconds, proving the
    // page came from it.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count(path), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);
    QVERIFY(loaded.last().at(0).toBool());

    // The screen closes and takes its page with it.
    nav->popViewController(false);
    QTRY_VERIFY(!page);
    // Destroying the window and flushing deferred deletes removes the remaining web objects. The
    // 200 ms wait gives any late write time to reach the disk before the scan.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(200);

    // Looks for the token both raw and percent-encoded, as it appears in the address, and for the
    // page's text.
    const QStringList hits = filesHolding({kToken.toUtf8(), QUrl::toPercentEncoding(kToken), kPageText});
    // On failure the message lists every file and needle found, one per line.
    QVERIFY2(hits.isEmpty(), qPrintable(hits.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWebPages)
#include "tst_webpages.moc"
