// The picture viewer over a screen of a navigation stack: the bar it hides
// stays the top screen's whatever the stack does while the viewer slides in
// or is up, and from its first frame the viewer takes the taps meant for
// the screen under it, on the screen and on the bar.
#include "core/ui/ScanImageView.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/ViewerSlide.h"
#include "support/ui/Pointer.h"

#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QVariantAnimation>
#include <QWindow>
#include <QtTest>

namespace {

using screen_test::endSlide;
using screen_test::holdSlide;
using screen_test::ViewerHost;

class Plain : public BaseViewController
{
public:
    explicit Plain(const QString &title) { navigationItem()->setTitle(title); }
};

// An attachment row: it opens on a release inside it, as a finger lifts.
class AttachmentRow : public QWidget
{
public:
    using QWidget::QWidget;
    int opened = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()))
            ++opened;
    }
};

// The screen a picture is shown over: an attachment row near its top and
// "下一个" in the bar, which opens the next child's screen.
class PictureHost : public BaseViewController
{
public:
    explicit PictureHost(const QString &title) : row(new AttachmentRow(this))
    {
        navigationItem()->setTitle(title);
        row->setGeometry(5, 40, 200, 100);
        next = new QPushButton(QStringLiteral("下一个"));
        navigationItem()->setRightBarButton(next);
    }
    AttachmentRow *row;
    QPushButton *next;
};

} // namespace

class TestPictureViewerStack : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Dispatch::setDelayScale(0.05); }
    void init();
    void cleanup();

    void barStaysWithTheTopScreenWhileAViewerIsUp_data();
    void barStaysWithTheTopScreenWhileAViewerIsUp();
    void viewerSlidingInTakesTheTapsMeantForItsHost_data();
    void viewerSlidingInTakesTheTapsMeantForItsHost();

private:
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
};

void TestPictureViewerStack::init()
{
    m_window = std::make_unique<AppWindow>(QSize(320, 568));
    m_nav = new NavigationController(new Plain(QStringLiteral("home")));
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestPictureViewerStack::cleanup()
{
    m_window.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPictureViewerStack::barStaysWithTheTopScreenWhileAViewerIsUp_data()
{
    QTest::addColumn<bool>("sliding"); // the change comes while the viewer slides in, else once it is up
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("top");
    QTest::newRow("pushed while it slides in") << true << "push"
                                               << "张浩然";
    QTest::newRow("host popped while it slides in") << true << "pop"
                                                    << "home";
    QTest::newRow("stack set anew while it slides in") << true << "set"
                                                       << "张浩然";
    QTest::newRow("pushed once it is up") << false << "push"
                                          << "张浩然";
    QTest::newRow("host popped once it is up") << false << "pop"
                                               << "home";
}

// A viewer hides the bar for its host only while the host is on top: a
// screen pushed over it, or the one the stack goes back to when the host
// leaves it (a reply taking the host away), has its bar and goes back by
// it. Back on the host with the viewer still up, the bar hides again; the
// viewer's close brings it back.
void TestPictureViewerStack::barStaysWithTheTopScreenWhileAViewerIsUp()
{
    QFETCH(bool, sliding);
    QFETCH(QString, change);
    QFETCH(QString, top);
    BaseViewController *home = m_nav->topViewController();
    auto *host = new PictureHost(QStringLiteral("李欣怡"));
    m_nav->pushViewController(host, false);
    // Still answering a request: it outlives its place on the stack.
    Lifetime::hold(host);
    const auto release = qScopeGuard([host] { Lifetime::release(host); });
    QPointer<BaseViewController> next = new Plain(QStringLiteral("张浩然"));
    ViewerHost delegate;
    auto *viewer = new ScanImageView(QRect(0, host->height(), host->width(), host->height()), &delegate, host);
    viewer->showOver(host, ScanImageView::Bar::Hidden);
    QPointer<QVariantAnimation> slide = holdSlide(viewer);
    QVERIFY(slide);
    if (!sliding) {
        endSlide(slide);
        QVERIFY(m_nav->isNavigationBarHidden());
    }

    if (change == QLatin1String("push"))
        m_nav->pushViewController(next, false);
    else if (change == QLatin1String("pop"))
        m_nav->popViewController(false);
    else
        m_nav->setViewControllers({home, next}, false);
    endSlide(slide);

    BaseViewController *shown = m_nav->topViewController();
    QCOMPARE(shown->navigationItem()->title(), top);
    QVERIFY(m_nav->navigationBar()->isVisible());
    QCOMPARE(shown->mapTo(m_window.get(), QPoint()).y(), AppWindow::statusBarHeight() + NavigationBar::barHeight());
    if (shown == home)
        return;

    QPushButton *back = m_nav->navigationBar()->backButton();
    QVERIFY(back);
    screen_test::tapAt(back, back->rect().center());
    if (change == QLatin1String("set")) {
        QCOMPARE(m_nav->topViewController(), home);
        QVERIFY(m_nav->navigationBar()->isVisible());
        return;
    }
    QCOMPARE(m_nav->topViewController(), host);
    QVERIFY(m_nav->isNavigationBarHidden());
    QCOMPARE(viewer->geometry(), host->rect());
    screen_test::tapAt(viewer, viewer->rect().center());
    QTRY_COMPARE(delegate.removed, 1);
    QVERIFY(m_nav->navigationBar()->isVisible());
    QCOMPARE(host->mapTo(m_window.get(), QPoint()).y(), AppWindow::statusBarHeight() + NavigationBar::barHeight());
}

void TestPictureViewerStack::viewerSlidingInTakesTheTapsMeantForItsHost_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the bar's 下一个") << "next";
    QTest::newRow("the bar's back button") << "back";
    QTest::newRow("a row the viewer has not reached") << "row";
    QTest::newRow("a row pressed as it slides in, let go once it is up") << "held row";
}

// From its first frame the viewer takes the taps meant for its host: the
// part of the host it has not reached yet and the bar it is about to hide
// do nothing. Once it has gone they work again, and the next screen has
// its bar.
void TestPictureViewerStack::viewerSlidingInTakesTheTapsMeantForItsHost()
{
    QFETCH(QString, target);
    auto *host = new PictureHost(QStringLiteral("李欣怡"));
    m_nav->pushViewController(host, false);
    Lifetime::hold(host); // alive even if a tap takes it off the stack, so that the checks can tell
    const auto release = qScopeGuard([host] { Lifetime::release(host); });
    QPointer<BaseViewController> next = new Plain(QStringLiteral("张浩然"));
    connect(host->next, &QPushButton::clicked, host, [this, next] { m_nav->pushViewController(next, false); });
    ViewerHost delegate;
    auto *viewer = new ScanImageView(QRect(0, host->height(), host->width(), host->height()), &delegate, host);
    viewer->showOver(host, ScanImageView::Bar::Hidden);
    QPointer<QVariantAnimation> slide = holdSlide(viewer);
    QVERIFY(slide);
    slide->setCurrentTime(slide->duration() / 2); // over the lower half of the host
    QVERIFY(viewer->y() > host->row->geometry().bottom());

    QWidget *aimed = host->row;
    if (target == QLatin1String("next"))
        aimed = host->next;
    else if (target == QLatin1String("back"))
        aimed = m_nav->navigationBar()->backButton();
    QVERIFY(aimed && aimed->isVisible());
    // High in the row: the finger is still on it once the host has risen
    // into the bar's room.
    const QPoint at = aimed->mapTo(m_window.get(), QPoint(aimed->width() / 2, aimed->height() * 3 / 10));
    QWindow *window = m_window->windowHandle();
    if (target == QLatin1String("held row")) {
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        endSlide(slide);
        QCoreApplication::processEvents();
        QVERIFY(host->row->rect().contains(host->row->mapFrom(m_window.get(), at)));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    } else {
        screen_test::tapAt(m_window.get(), at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
    }
    QCOMPARE(m_nav->topViewController(), host);
    QCOMPARE(host->row->opened, 0);
    QVERIFY(viewer->isUp());

    endSlide(slide);
    QVERIFY(m_nav->isNavigationBarHidden());
    QCOMPARE(viewer->geometry(), host->rect());
    screen_test::tapAt(viewer, viewer->rect().center());
    QTRY_COMPARE(delegate.removed, 1);
    QVERIFY(m_nav->navigationBar()->isVisible());
    screen_test::tapAt(host->row, host->row->rect().center());
    QCOMPARE(host->row->opened, 1);
    screen_test::tapAt(host->next, host->next->rect().center());
    QCOMPARE(m_nav->topViewController(), next.data());
    QVERIFY(m_nav->navigationBar()->isVisible());
    QCOMPARE(next->mapTo(m_window.get(), QPoint()).y(), AppWindow::statusBarHeight() + NavigationBar::barHeight());
}

QTEST_MAIN(TestPictureViewerStack)
#include "tst_pictureviewerstack.moc"
