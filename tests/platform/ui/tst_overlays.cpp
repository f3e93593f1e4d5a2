// Alerts and the progress overlay over the app window.
#include "platform/Dispatch.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// One recorded delegate call: the alert's tag and the button index it reported, so a test can
// check both after a single press.
struct Press
{
    int tag;
    int index;
};

// A delegate as a screen is one: a QObject that may go away.
class ScreenDelegate : public QObject, public AlertViewDelegate
{
public:
    // The list is borrowed, not owned, and must outlive the delegate; the tests declare the list
    // before the delegate for that reason.
    explicit ScreenDelegate(QList<Press> *presses) : m_presses(presses) {}
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override
    {
        // Appends rather than overwrites, so a test can tell one call from a repeated one.
        m_presses->append({alert->tag(), buttonIndex});
    }

private:
    QList<Press> *m_presses;
};

// A delegate that is no QObject; its guard tells when it is gone.
class PlainDelegate : public AlertViewDelegate
{
public:
    explicit PlainDelegate(int *calls) : m_calls(calls) {}
    // Counts calls through the borrowed pointer; the test expects the count to stay zero once the
    // guard object is destroyed.
    void alertViewClickedButtonAtIndex(AlertView *, int) override { ++*m_calls; }

private:
    int *m_calls;
};

// Searches every descendant QPushButton of the alert for one whose visible text matches. The first
// match wins if titles repeat. Returns nullptr when none matches, so callers must check before
// clicking.
QPushButton *panelButton(AlertView *alert, const QString &title)
{
    for (QPushButton *b : alert->findChildren<QPushButton *>())
        if (b->text() == title)
            return b;
    return nullptr;
}

} // namespace

class TestOverlays : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void buttonTellsTheDelegateItsIndex_data();
    void buttonTellsTheDelegateItsIndex();
    void goneDelegateIsNotCalled_data();
    void goneDelegateIsNotCalled();
    void alertsStackWithoutBlocking();
    void hudShowsAndHidesByItself_data();
    void hudShowsAndHidesByItself();
    void laterCallCancelsThePendingHide();
    void hudLetsTouchesThrough();

private:
    // Recreated in init and destroyed in cleanup around each test function and data row, so no
    // window state carries over.
    std::unique_ptr<AppWindow> m_window;
};

void TestOverlays::initTestCase()
{
    // Scales Dispatch delays down for the whole run, so the waits on Dispatch::after below finish
    // within QTRY's default timeout.
    Dispatch::setDelayScale(0.01);
}

void TestOverlays::init()
{
    // A fixed size gives the geometry checks a known rect to compare against.
    m_window = std::make_unique<AppWindow>(QSize(360, 640));
    m_window->setRootViewController(new NavigationController(new BaseViewController));
    m_window->show();
    // Clicks and childAt hit-tests need the window to be exposed first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestOverlays::cleanup()
{
    // Dismisses every alert that a failing test left open, then the HUD, before destroying the
    // window. The final sendPostedEvents flushes pending deleteLater calls, so the next test
    // starts with no leftover overlay widgets.
    for (AlertView *a : AlertView::openAlerts())
        a->dismiss();
    ProgressHUD::dismiss();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each row gives the cancel title, the title to press, whether to press it through the button
// widget or through clickButton, and the expected index. The cancel button takes index 0 when
// present and the other titles follow from 1, so the second other title is 2. With an empty cancel
// title the others start at 0.
void TestOverlays::buttonTellsTheDelegateItsIndex_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("byWidget");
    QTest::addColumn<int>("index");
    QTest::newRow("cancel is 0") << "否"
                                 << "否" << false << 0;
    QTest::newRow("first other is 1") << "否"
                                      << "是" << false << 1;
    QTest::newRow("second other is 2") << "否"
                                       << "再说" << true << 2;
    QTest::newRow("tapped on the panel") << "否"
                                         << "是" << true << 1;
    QTest::newRow("no cancel: others from 0") << ""
                                              << "是" << false << 0;
}

void TestOverlays::buttonTellsTheDelegateItsIndex()
{
    QFETCH(QString, cancel);
    QFETCH(QString, press);
    QFETCH(bool, byWidget);
    QList<Press> presses;
    // Lives on the stack for the whole test, so here the alert never outlives its delegate.
    ScreenDelegate delegate(&presses);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否重新登录！"), &delegate, cancel,
                                {QStringLiteral("是"), QStringLiteral("再说")});
    alert->setTag(1);
    alert->show();
    // Lets the test observe the alert's deletion after the press without holding a dangling
    // pointer.
    QPointer<AlertView> alive(alert);
    QCOMPARE(AlertView::openAlerts(), QList<AlertView *>{alert});
    QCOMPARE(AlertView::findOpen(QStringLiteral("是否重新登录！")), alert);
    // The alert is expected to parent itself to the app window and cover its whole rect.
    QCOMPARE(alert->parentWidget(), m_window.get());
    QCOMPARE(alert->geometry(), m_window->rect());

    if (byWidget) {
        QPushButton *button = panelButton(alert, press);
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    } else {
        QVERIFY(alert->clickButton(press));
    }
    // Exactly one delegate call per press, carrying the tag set above.
    QCOMPARE(presses.size(), 1);
    QCOMPARE(presses.first().tag, 1);
    QTEST(presses.first().index, "index");
    QVERIFY(AlertView::openAlerts().isEmpty());
    // Polls the event loop because the deletion may be deferred rather than immediate.
    QTRY_VERIFY(alive.isNull());
}

void TestOverlays::goneDelegateIsNotCalled_data()
{
    // Two ways a delegate can disappear: a QObject delegate is itself destroyed, or a plain
    // delegate stays in scope while its separate guard object is destroyed.
    QTest::addColumn<bool>("plain");
    QTest::newRow("screen delegate destroyed") << false;
    QTest::newRow("plain delegate, guard destroyed") << true;
}

void TestOverlays::goneDelegateIsNotCalled()
{
    QFETCH(bool, plain);
    int plainCalls = 0;
    QList<Press> presses;
    auto screen = std::make_unique<ScreenDelegate>(&presses);
    auto guard = std::make_unique<QObject>();
    PlainDelegate plainDelegate(&plainCalls);
    AlertView *alert = nullptr;
    if (plain) {
        alert = new AlertView(QStringLiteral("提示"), QStringLiteral("m"), &plainDelegate, QStringLiteral("OK"));
        alert->setDelegateGuard(guard.get());
        // Only the guard is destroyed here; plainDelegate still exists, so the guard alone must
        // tell the alert not to call it.
        guard.reset();
    } else {
        alert = new AlertView(QStringLiteral("提示"), QStringLiteral("m"), screen.get(), QStringLiteral("OK"));
        screen.reset(); // the screen was popped and destroyed before the tap
    }
    alert->show();
    // The press still succeeds even though no delegate receives it.
    QVERIFY(alert->clickButton(QStringLiteral("OK")));
    QCOMPARE(plainCalls, 0);
    QVERIFY(presses.isEmpty());
    QVERIFY(AlertView::openAlerts().isEmpty()); // it still closes
}

void TestOverlays::alertsStackWithoutBlocking()
{
    // Both alerts are open at once straight after these calls, so showMessage does not wait for a
    // press.
    AlertView *first =
        AlertView::showMessage(QStringLiteral("请求"), QStringLiteral("请求失败了"), QStringLiteral("OK"));
    AlertView *second =
        AlertView::showMessage(QStringLiteral("未读通知"), QStringLiteral("请求失败了"), QStringLiteral("OK"));
    QCOMPARE(AlertView::openAlerts(), (QList<AlertView *>{first, second}));
    QCOMPARE(first->buttonTitles(), QStringList{QStringLiteral("OK")});
    QCOMPARE(AlertView::findOpen(QStringLiteral("未读通知")), second);
    // findOpen matches on the title as well as the message; when two alerts share the message, the
    // test expects the later one.
    QCOMPARE(AlertView::findOpen(QStringLiteral("请求失败了")), second); // the newest
    // The newest is on top.
    QCOMPARE(m_window->childAt(m_window->rect().center())->window(), m_window.get());
    // The centre hit-test must land on the second alert or one of its children, showing that it
    // stacks above the first.
    QVERIFY(second->isAncestorOf(m_window->childAt(m_window->rect().center())) ||
            m_window->childAt(m_window->rect().center()) == second);
    QVERIFY(second->clickButton(QStringLiteral("OK")));
    QCOMPARE(AlertView::openAlerts(), QList<AlertView *>{first});
    // clickButton returns false for an alert that has already closed.
    QVERIFY(!second->clickButton(QStringLiteral("OK"))); // closed alerts take no more presses
}

void TestOverlays::hudShowsAndHidesByItself_data()
{
    // The kind is carried as an int in the data table and cast back to ProgressHUD::Kind below.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("hidesItself");
    QTest::newRow("status stays") << int(ProgressHUD::Kind::Status) << false;
    QTest::newRow("progress stays") << int(ProgressHUD::Kind::Progress) << false;
    QTest::newRow("success hides") << int(ProgressHUD::Kind::Success) << true;
    QTest::newRow("error hides") << int(ProgressHUD::Kind::Error) << true;
}

void TestOverlays::hudShowsAndHidesByItself()
{
    QFETCH(int, kind);
    QFETCH(bool, hidesItself);
    const QString text = QStringLiteral("下载用户信息...");
    // The default branch covers Error, the only remaining row.
    switch (ProgressHUD::Kind(kind)) {
    case ProgressHUD::Kind::Status:
        ProgressHUD::showWithStatus(text);
        break;
    case ProgressHUD::Kind::Progress:
        ProgressHUD::showProgress(0.5f, text);
        break;
    case ProgressHUD::Kind::Success:
        ProgressHUD::showSuccessWithStatus(text);
        break;
    default:
        ProgressHUD::showErrorWithStatus(text);
        break;
    }
    const ProgressHUD &hud = ProgressHUD::shared();
    QCOMPARE(int(hud.kind()), kind);
    QCOMPARE(hud.text(), text);
    // The HUD view is found by object name among the window's descendants and must fit inside the
    // window.
    auto *view = m_window->findChild<QWidget *>(QStringLiteral("progressHUD"));
    QVERIFY(view && view->isVisible());
    QVERIFY(m_window->rect().contains(view->geometry()));

    // Anything queued after the auto-hide delay runs after the hide would.
    bool later = false;
    // The factor of two leaves a margin, so a kind that stays visible is checked well past the
    // point where it would have hidden.
    Dispatch::after(2 * ProgressHUD::autoHideMs, [&later] { later = true; });
    QTRY_VERIFY(later);
    // Success and Error must have hidden by now; Status and Progress must still be showing.
    QCOMPARE(!hud.isVisible(), hidesItself);
    QCOMPARE(view->isVisible(), !hidesItself);
    if (ProgressHUD::Kind(kind) == ProgressHUD::Kind::Error)
        QCOMPARE(hud.lastError(), text); // kept after it hid
    if (ProgressHUD::Kind(kind) == ProgressHUD::Kind::Success)
        QCOMPARE(hud.lastSuccess(), text);

    // dismiss hides any kind at once, without running the event loop.
    ProgressHUD::dismiss();
    QVERIFY(!hud.isVisible());
    QVERIFY(!view->isVisible());
}

void TestOverlays::laterCallCancelsThePendingHide()
{
    // The error show schedules an auto-hide; the status show right after must cancel it. After the
    // wait the HUD should still show the status, while lastError keeps the earlier text.
    ProgressHUD::showErrorWithStatus(QStringLiteral("服务器异常"));
    ProgressHUD::showWithStatus(QStringLiteral("上传中"));
    bool later = false;
    Dispatch::after(2 * ProgressHUD::autoHideMs, [&later] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(ProgressHUD::shared().kind(), ProgressHUD::Kind::Status);
    QCOMPARE(ProgressHUD::shared().text(), QStringLiteral("上传中"));
    QCOMPARE(ProgressHUD::shared().lastError(), QStringLiteral("服务器异常"));
}

void TestOverlays::hudLetsTouchesThrough()
{
    auto *screen = new BaseViewController;
    auto *button = new QPushButton(QStringLiteral("提交"), screen);
    // The button fills the pushed screen, so any point over the HUD also lies over the button.
    button->setGeometry(0, 0, screen->width(), screen->height());
    NavigationController::root()->pushViewController(screen, false);
    ProgressHUD::showWithStatus(QStringLiteral("请稍候"));
    auto *view = m_window->findChild<QWidget *>(QStringLiteral("progressHUD"));
    QVERIFY(view && view->isVisible());
    const QPoint centre = view->geometry().center();
    // childAt at the HUD's centre must return the button, meaning the HUD is skipped by mouse
    // hit-testing instead of covering what lies beneath it.
    QCOMPARE(m_window->childAt(centre), button);
}

// QTEST_MAIN creates the application and runs each private slot, calling init and cleanup around
// every test function and data row.
QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
