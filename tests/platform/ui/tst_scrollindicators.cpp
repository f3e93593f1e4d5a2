// Scroll bars as the phone shows them: thin, without arrows or track, drawn
// only while the content scrolls; a view that shows no bar shows none.
#include "platform/Dispatch.h"
#include "platform/ui/ScrollIndicators.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

class TestScrollIndicators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Dispatch::setDelayScale(0.25);
        ScrollIndicators::install();
    }
    void cleanupTestCase() { Dispatch::setDelayScale(1.0); }

    void indicatorShowsOnlyWhileScrolling()
    {
        QWidget window;
        window.resize(200, 300);
        auto *area = new QScrollArea(&window);
        area->setGeometry(window.rect());
        auto *content = new QWidget;
        content->setFixedSize(180, 2000);
        area->setWidget(content);
        auto *none = new QScrollArea(&window);
        none->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        none->setGeometry(0, 0, 100, 100);
        auto *tall = new QWidget;
        tall->setFixedSize(90, 1000);
        none->setWidget(tall);
        none->lower();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QScrollBar *bar = area->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->width(), ScrollIndicators::thickness);
        const auto drawn = [bar] {
            const QImage shot = bar->grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != shot.pixel(0, 0))
                        return true;
            return false;
        };
        // At rest nothing of it is drawn: no arrows, no track, no handle.
        QVERIFY(!ScrollIndicators::isShowing(bar));
        QVERIFY(!drawn());

        bar->setValue(400); // the content scrolls
        QVERIFY(ScrollIndicators::isShowing(bar));
        QVERIFY(drawn());
        QTRY_VERIFY(!ScrollIndicators::isShowing(bar));
        QVERIFY(!drawn());

        // A view that shows no bar still shows none.
        QVERIFY(!none->verticalScrollBar()->isVisible());
    }

    // Laid over the content, the indicator takes no room from it: it lies
    // along the viewport's foot, follows the scrolling, is drawn only while
    // the content moves and lets taps through to what lies under it.
    void overlayLiesOverTheContent()
    {
        QScrollArea area;
        area.setFrameShape(QFrame::NoFrame);
        area.resize(200, 40);
        auto *content = new QWidget;
        content->resize(500, 40);
        auto *foot = new QPushButton(content);
        foot->setGeometry(0, 0, 100, 40);
        area.setWidget(content);
        QScrollBar *indicator = ScrollIndicators::overlay(&area, Qt::Horizontal);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        const int t = ScrollIndicators::thickness;
        QCOMPARE(area.viewport()->geometry(), QRect(0, 0, 200, 40));
        QVERIFY(indicator->isVisible());
        QCOMPARE(indicator->geometry(), QRect(0, 40 - t, 200, t));
        QCOMPARE(indicator->maximum(), 300);
        QVERIFY(!ScrollIndicators::isShowing(indicator));

        QSignalSpy tapped(foot, &QPushButton::clicked);
        QTest::mouseClick(area.windowHandle(), Qt::LeftButton, {}, QPoint(50, 40 - t / 2));
        QCOMPARE(tapped.count(), 1);

        const QImage atRest = area.grab(QRect(0, 40 - t, 200, t)).toImage();
        area.horizontalScrollBar()->setValue(150); // the content scrolls
        QCOMPARE(indicator->value(), 150);
        QVERIFY(ScrollIndicators::isShowing(indicator));
        QVERIFY(area.grab(QRect(0, 40 - t, 200, t)).toImage() != atRest);
        QTRY_VERIFY(!ScrollIndicators::isShowing(indicator));

        // Content that fits has no indicator.
        content->resize(150, 40);
        QTRY_VERIFY(!indicator->isVisible());
    }
};

QTEST_MAIN(TestScrollIndicators)
#include "tst_scrollindicators.moc"
