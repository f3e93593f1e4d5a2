// The tile grid of 班级管理, 考勤 and 看宝宝 takes her quick second tap on a
// tile as a tap of its own: when her first was kept off (something had
// just come in), the second, which the window system hands over as a double
// click, opens the tile once she has seen it.
#include "administration/ui/TileGridView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/Pointer.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

class TestTileGrid : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void quickSecondTapOnATileIsATap_data()
    {
        QTest::addColumn<int>("first"); // her first tap, after what came in
        QTest::addColumn<int>("gap");   // from its release to her second press
        QTest::addColumn<QList<int>>("opened");
        // The first is kept off; the second, a double click to the window
        // system, comes after the hold.
        QTest::newRow("kept off, then again 100 ms later") << 300 << 100 << QList<int>{1};
        // Both are hers: the second of a double tap opens nothing more.
        QTest::newRow("a double tap once seen") << 600 << 60 << QList<int>{1};
    }
    void quickSecondTapOnATileIsATap()
    {
        QFETCH(int, first);
        QFETCH(int, gap);
        QFETCH(QList<int>, opened);
        AppWindow window(QSize(360, 640));
        auto *screen = new BaseViewController;
        window.setRootViewController(new NavigationController(screen));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *grid = new TileGridView(screen);
        TileGridLayout layout;
        layout.itemSize = QSizeF(100, 100);
        layout.insets = QMarginsF(10, 10, 10, 10);
        grid->setTileLayout(layout);
        grid->setGeometry(0, 0, 360, 400);
        grid->show();
        grid->reloadData(4);
        QList<int> tapped;
        connect(grid, &TileGridView::didSelectItem, this, [&](int index) {
            tapped << index;
            // A tile opens something that comes in over the grid.
            InputGate::cameIn(grid);
        });
        const QPoint tile = grid->viewport()->mapTo(&window, grid->frameAt(1).center().toPoint());
        screen_test::stampedTap(&window, QPoint(20, 600), QTest::lastMouseTimestamp + 1);
        InputGate::cameIn(grid); // the day's answer, say
        const InputGate::Hold came = screen_test::lastHold();
        const int release = screen_test::stampedTap(&window, tile, int(came.from) + first);
        QVERIFY(release + gap - (int(came.from) + first) < QGuiApplication::styleHints()->mouseDoubleClickInterval());
        screen_test::stampedTap(&window, tile, release + gap);
        QCOMPARE(tapped, opened);
    }
};

QTEST_MAIN(TestTileGrid)
#include "tst_tilegrid.moc"
