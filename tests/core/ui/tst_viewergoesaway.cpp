// The picture viewer closed by her tap: as it slides away it lets taps
// through to the screen it uncovers, but not the rest of that tap nor its
// double click, which she aimed at the picture.
#include "core/ui/ScanImageView.h"
#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/HeldAnimations.h"
#include "support/ui/Pointer.h"
#include "support/ui/ViewerSlide.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

namespace {

// The screen a picture is shown over: an attachment that opens on a tap
// covers its content, wherever the bar leaves it.
class PictureHost : public BaseViewController
{
public:
    PictureHost() : attachment(new QPushButton(QStringLiteral("附件"), this))
    {
        navigationItem()->setTitle(QStringLiteral("李欣怡"));
    }
    QPushButton *attachment;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        BaseViewController::resizeEvent(event);
        attachment->setGeometry(rect());
    }
};

int interval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// A stamp for her tap once she has seen what came last.
int onceSeen()
{
    return std::max<int>(QTest::lastMouseTimestamp, int(screen_test::lastHold().from) + interval()) + 1;
}

} // namespace

class TestViewerGoesAway : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Dispatch::setDelayScale(0.05); }
    void init()
    {
        m_window = std::make_unique<AppWindow>(QSize(320, 568));
        m_nav = new NavigationController(new BaseViewController);
        m_window->setRootViewController(m_nav);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // She closes the viewer with a tap on the picture, and her finger comes
    // down again at the same place, the second tap of a double tap, while
    // the viewer slides away: it lands on the attachment the viewer
    // uncovers and opens nothing. Her tap once the interval is over opens
    // it. Whether the viewer hid the bar or kept it.
    void closingTapGoesNowhereBeneath_data()
    {
        QTest::addColumn<bool>("hidesBar");
        QTest::addColumn<int>("gap");
        QTest::newRow("bar hidden, 60 ms apart") << true << 60;
        QTest::newRow("bar hidden, 250 ms apart") << true << 250;
        QTest::newRow("bar kept, 60 ms apart") << false << 60;
        QTest::newRow("bar kept, 250 ms apart") << false << 250;
    }
    void closingTapGoesNowhereBeneath()
    {
        QFETCH(bool, hidesBar);
        QFETCH(int, gap);
        auto *host = new PictureHost;
        m_nav->pushViewController(host, false);
        QSignalSpy opened(host->attachment, &QPushButton::clicked);
        screen_test::ViewerHost delegate;
        auto *viewer = new ScanImageView(QRect(0, host->height(), host->width(), host->height()), &delegate, host);
        viewer->showOver(host, hidesBar ? ScanImageView::Bar::Hidden : ScanImageView::Bar::Kept);
        QTRY_VERIFY(!InputGate::isComingIn(viewer));
        QCOMPARE(viewer->geometry(), host->rect());
        QWidget *window = m_window.get();
        const QPoint at = host->attachment->mapTo(window, host->attachment->rect().center());
        QVERIFY(screen_test::landsOn(window, at, viewer));

        {
            screen_test::HeldAnimations held;
            int release = screen_test::stampedTap(window, at, onceSeen());
            // When it started to go, on her clock: a busy app starts late.
            const int went = std::max<int>(release, int(screen_test::lastHold().from));
            QVERIFY(viewer->isUp());
            QVERIFY(screen_test::landsOn(window, at, host->attachment));
            release = screen_test::stampedTap(window, at, release + gap);
            QCOMPARE(opened.count(), 0);
            screen_test::stampedTap(window, at, std::max(release, went) + interval() + 1);
            QCOMPARE(opened.count(), 1);
            QCOMPARE(delegate.removed, 0);
        }
        QTRY_COMPARE(delegate.removed, 1);
        QVERIFY(!viewer->isUp());
        QCOMPARE(opened.count(), 1);
    }

private:
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
};

QTEST_MAIN(TestViewerGoesAway)
#include "tst_viewergoesaway.moc"
