// The choosers of the task hub closed by her tap: the download chooser and
// the batch marking overlay, as they shrink away, let taps through to the
// hub they uncover, but not the rest of that tap nor its double click,
// which she aimed at the chooser.
#include "HandOver.h"
#include "HubFixture.h"

#include "assignments/ui/TaskViewController.h"
#include "core/ui/PopupShrink.h"
#include "marking/ui/BatchJobsView.h"
#include "marking/ui/DownTaskView.h"
#include "support/ui/HeldAnimations.h"
#include "support/ui/Pointer.h"

#include <QPushButton>
#include <QStyleHints>

using namespace hub_test;

namespace {

int interval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// A stamp for her tap once she has seen what came last.
int onceSeen()
{
    return std::max<int>(QTest::lastMouseTimestamp, int(screen_test::lastHold().from) + interval()) + 1;
}

// A place in `area` of `target` (in the window's coordinates) where a tap
// lands on `top`: she aims at `top`, and `area` lies beneath it.
QPoint placeOn(QWidget *window, const QWidget *target, const QRect &area, const QWidget *top)
{
    QRect found;
    for (int y = area.top() + 1; y < area.bottom(); y += 2) {
        for (int x = area.left() + 1; x < area.right(); x += 2) {
            const QPoint p = target->mapTo(window, QPoint(x, y));
            if (screen_test::landsOn(window, p, top))
                found |= QRect(p, QSize(1, 1));
        }
    }
    return found.isNull() ? QPoint() : found.center();
}

} // namespace

class TestHubChoosersGoAway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ReplyHandlerUi::install(); }

    // She closes a chooser of the hub with a tap on the dimmed area, and
    // her finger comes down again at the same place, the second tap of a
    // double tap, while it shrinks away: it lands on the tile the chooser
    // uncovers, of a child whose answers wait to be fetched, and opens
    // nothing. Her tap once the interval is over opens the download chooser
    // for it.
    void closingTapGoesNowhereBeneath_data()
    {
        QTest::addColumn<int>("chooser"); // the hub's panel button that opens it
        QTest::addColumn<int>("gap");
        for (const int gap : {60, 250}) {
            QTest::addRow("download chooser, %d ms apart", gap) << int(TaskViewController::DownloadButton) << gap;
            QTest::addRow("batch marking, %d ms apart", gap) << int(TaskViewController::BatchButton) << gap;
        }
    }
    void closingTapGoesNowhereBeneath()
    {
        QFETCH(int, chooser);
        QFETCH(int, gap);
        HubFixture f;
        // Child 1 has handed in, its answers wait to be fetched: its tile
        // comes first and opens the download chooser. Those of children 2
        // and 3 are on the device, to be marked in a batch.
        for (const QString &id : {u"2"_s, u"3"_s}) {
            HubFixture::localRow(id, u"5"_s);
            HubFixture::childItem(id, u"画了三个勺子"_s, u"1"_s);
        }
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"5"_s)}));
        TaskViewController *hub = f.pushHub();
        QCOMPARE(HubFixture::ids(hub->CollectionArr()), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(HubFixture::ids(ModifyMode::shared().TaskWaitBatchArr), (QStringList{u"2"_s, u"3"_s}));
        const int tile = 0;

        Fixture::tap(hub->panelButton(chooser));
        QPointer<QWidget> shown;
        if (chooser == TaskViewController::DownloadButton)
            shown = hub->findChild<DownTaskView *>();
        else
            shown = hub->findChild<BatchJobsView *>();
        QVERIFY(shown);
        auto *dimmed = shown->findChild<QPushButton *>(u"dimmingControl"_s);
        QVERIFY(dimmed);
        QWidget *window = f.window.get();
        StudentGridView *grid = hub->grid();
        const QPoint at = placeOn(window, grid->viewport(), grid->tileRect(tile), dimmed);
        QVERIFY(!at.isNull());
        // The download choosers a tap on the tile opened.
        const auto opened = [hub, closed = shown.data()] {
            int count = 0;
            for (const DownTaskView *view : hub->findChildren<DownTaskView *>())
                count += view == closed || PopupShrink::isClosing(view) ? 0 : 1;
            return count;
        };

        {
            screen_test::HeldAnimations held;
            int release = screen_test::stampedTap(window, at, onceSeen());
            // When it started to go, on her clock: a busy app starts late.
            const int went = std::max<int>(release, int(screen_test::lastHold().from));
            QVERIFY(PopupShrink::isClosing(shown));
            QVERIFY(screen_test::landsOn(window, at, grid));
            release = screen_test::stampedTap(window, at, release + gap);
            QCOMPARE(opened(), 0);
            screen_test::stampedTap(window, at, std::max(release, went) + interval() + 1);
            QCOMPARE(opened(), 1);
        }
        QTRY_VERIFY(!shown);
        QCOMPARE(f.nav->topViewController(), hub);
        QCOMPARE(f.server->count(kDownload), 0);
        QCOMPARE(f.server->count(kSubmit), 0);
    }
};

QTEST_MAIN(TestHubChoosersGoAway)
#include "tst_hubchoosersgoaway.moc"
