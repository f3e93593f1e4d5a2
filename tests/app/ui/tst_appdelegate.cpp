// The launch sequence, push registration, the app badge and the kit's
// signed-in-elsewhere status, through the application delegate.
#include "support/TestServer.h"
#include "app/ui/AppDelegate.h"
#include "app/ui/ViewController.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationBar.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Each test function and data row gets a fresh server, a temporary home and reset singletons from
// init(); cleanup() takes them down in the reverse order.
class TestAppDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void launchShowsTheWindowAfterTheWaitThenSetsUp();
    void deviceTokenGoesToTheKitAsHex();
    void signedInElsewhereStatus_data();
    void signedInElsewhereStatus();
    void becomingActiveClearsTheBadge();
    void helpNeedsNoDisplay();

private:
    void launch();
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<AppDelegate> m_delegate;
};

void TestAppDelegate::initTestCase()
{
    // Installed once for the whole run, before any test creates a delegate.
    ReplyHandlerUi::install();
    Dispatch::setDelayScale(0.05); // the one-second wait takes 50 ms
}

// Points every setting the delegate reads at the new server and temporary home, then resets the
// shared singletons so nothing from an earlier row leaks in.
void TestAppDelegate::init()
{
    m_server = std::make_unique<TestServer>();
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home->path();
    AppSettings::instance().imKey = QStringLiteral("demo-app-key");
    // The home path must be set before this reload so that the defaults are read from the new
    // temporary directory.
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    // Clears tokenId, which signedInElsewhereStatus sets per row.
    Helper::shareHelper() = Helper();
    ImKit::shared().resetForTesting();
    PushRegistration::shared().resetForTesting();
    NotificationCenter::defaultCenter().resetCounts();
}

// Alerts are dismissed first so none outlives the delegate that raised it.
void TestAppDelegate::cleanup()
{
    for (AlertView *alert : AlertView::openAlerts())
        alert->dismiss();
    m_delegate.reset();
    // Flushes objects queued with deleteLater, so they go before the server they may still talk to
    // is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    m_server.reset();
    CredentialStore::setShared(nullptr);
    m_home.reset();
}

// Starts the app as signedInElsewhereStatus needs it. QTRY polls until the navigation controller
// exists; if a check fails, the test returns early and cleanup still resets m_delegate.
void TestAppDelegate::launch()
{
    m_delegate = std::make_unique<AppDelegate>();
    QVERIFY(m_delegate->didFinishLaunchingWithOptions());
    QTRY_VERIFY(m_delegate->navigationController());
}

void TestAppDelegate::launchShowsTheWindowAfterTheWaitThenSetsUp()
{
    m_delegate = std::make_unique<AppDelegate>();
    // Started before the launch call, so the elapsed time covers the whole non-blocking wait.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_delegate->didFinishLaunchingWithOptions());

    // A white window that waits without blocking before it shows; behind it
    // the kit, push registration, the stack with the home screen and the
    // sign-in screen on top, and the bar look are set up meanwhile.
    AppWindow *window = m_delegate->window();
    QVERIFY(window);
    QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::white));
    // Still hidden right after the launch call returns, which shows the wait did not block.
    QVERIFY(!window->isVisible());
    QVERIFY(ImKit::shared().isInitialized());
    QCOMPARE(ImKit::shared().appKey(), QStringLiteral("demo-app-key"));
    QCOMPARE(PushRegistration::shared().registeredTypes(),
             NotificationType::Badge | NotificationType::Sound | NotificationType::Alert);
    NavigationController *nav = m_delegate->navigationController();
    QVERIFY(nav);
    QCOMPARE(window->rootViewController(), nav);
    QVERIFY(qobject_cast<ViewController *>(nav->viewControllers().value(0)));
    QCOMPARE(nav->topViewController()->metaObject()->className(), "LoginPageViewController");
    QCOMPARE(nav->tintColor(), QColor(Qt::white));
    QCOMPARE(nav->barTintColor(), QColor(254, 116, 114));
    QCOMPARE(ImKit::shared().connectionStatusDelegate(), static_cast<ImConnectionStatusDelegate *>(m_delegate.get()));
    // Nothing has appeared while the window is hidden; the screens appear
    // with it, once the wait is over.
    QVERIFY(!nav->topViewController()->isOnScreen());
    QTRY_VERIFY(window->isVisible());
    // With the 0.05 scale, Dispatch::scaled(1000) is 50, so the window must take at least 45 ms;
    // the 5 ms allow for timer granularity.
    QVERIFY(clock.elapsed() >= Dispatch::scaled(1000) - 5);
    QVERIFY(nav->topViewController()->isOnScreen());

    // The registration answers with a token, which reaches the kit as text.
    QTRY_VERIFY(!ImKit::shared().deviceToken().isEmpty());
    QCOMPARE(ImKit::shared().deviceToken(), PushRegistration::shared().deviceToken());
    // The pattern needs one or more pairs of lowercase hex digits, so an empty token or an odd
    // length fails.
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9a-f]{2})+$")).match(ImKit::shared().deviceToken()).hasMatch());
}

void TestAppDelegate::deviceTokenGoesToTheKitAsHex()
{
    AppDelegate delegate;
    // Bytes 0x0a and 0xff give "0aff": each byte becomes two digits, leading zero kept, in
    // lowercase.
    delegate.didRegisterForRemoteNotificationsWithDeviceToken(QByteArray("\x0a\xff", 2));
    QCOMPARE(ImKit::shared().deviceToken(), QStringLiteral("0aff"));
    // fromHex accepts mixed case; the bytes 00 ab cd 10 come back as "00abcd10", and the leading
    // zero byte is kept.
    delegate.didRegisterForRemoteNotificationsWithDeviceToken(QByteArray::fromHex("00ABcd10"));
    QCOMPARE(ImKit::shared().deviceToken(), QStringLiteral("00abcd10"));
}

// Only status 6 expects a question. relogins is the expected count of both loggedOut signals and
// "Relogin" posts after the button is tapped.
void TestAppDelegate::signedInElsewhereStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("alert");
    QTest::addColumn<int>("relogins");
    QTest::newRow("6, yes: log out and sign in again") << 6 << "是" << true << 1;
    QTest::newRow("6, no: nothing more") << 6 << "否" << true << 0;
    QTest::newRow("connected") << 0 << "" << false << 0;
    QTest::newRow("network gone") << 1 << "" << false << 0;
    QTest::newRow("unconnected") << 11 << "" << false << 0;
}

void TestAppDelegate::signedInElsewhereStatus()
{
    QFETCH(int, status);
    QFETCH(QString, button);
    QFETCH(bool, alert);
    QFETCH(int, relogins);

    // A session of its own: once she has said 是, her session asks no more.
    Helper::shareHelper().tokenId = QStringLiteral("tok-") + QString::fromUtf8(QTest::currentDataTag());
    launch();
    QSignalSpy loggedOut(&ImKit::shared(), &ImKit::loggedOut);
    // Counted after launch, so alerts that are already open are not taken for the new question.
    const int openBefore = int(AlertView::openAlerts().size());
    ImKit::shared().reportConnectionStatus(status);
    // Lets the delegate hear the status before the alerts are counted.
    QCoreApplication::processEvents();

    const QList<AlertView *> open = AlertView::openAlerts();
    // Rows without a question stop here; their button column is empty and never used.
    if (!alert) {
        QCOMPARE(int(open.size()), openBefore);
        return;
    }
    QCOMPARE(int(open.size()), openBefore + 1);
    // The test takes the last open alert as the one just raised.
    AlertView *shown = open.last();
    QCOMPARE(shown->title(), QStringLiteral("提示"));
    QCOMPARE(shown->message(), QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！"));
    QCOMPARE(shown->buttonTitles(), QStringList({QStringLiteral("否"), QStringLiteral("是")}));
    // Fails if no button has that title.
    QVERIFY(shown->clickButton(button));
    QCOMPARE(int(loggedOut.size()), relogins);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), relogins);
}

void TestAppDelegate::becomingActiveClearsTheBadge()
{
    AppDelegate delegate;
    PushRegistration::shared().setApplicationIconBadgeNumber(5);
    // The delegate listens to qApp's state signal. Going inactive leaves the badge at 5; only
    // becoming active clears it to 0.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    QCOMPARE(PushRegistration::shared().applicationIconBadgeNumber(), 5);
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    QCOMPARE(PushRegistration::shared().applicationIconBadgeNumber(), 0);
}

// The README points to --help: it answers on a machine without a display.
void TestAppDelegate::helpNeedsNoDisplay()
{
    // Runs the built app binary (TC_APP_BIN) as a child process.
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing these leaves the platform plugin no display to find, so --help must answer before
    // any window is created.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(TC_APP_BIN), {QStringLiteral("--help")});
    // -1 waits with no timeout.
    QVERIFY(app.waitForFinished(-1));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QString out = QString::fromUtf8(app.readAllStandardOutput());
    // On failure, prints what the app wrote.
    QVERIFY2(out.contains(QStringLiteral("--server")), qPrintable(out));
}

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
