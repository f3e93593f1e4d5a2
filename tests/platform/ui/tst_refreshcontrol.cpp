// Pull-to-refresh header and footer, driven with the mouse and the wheel.
#include "platform/ui/RefreshControl.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Where the list is scrolled before a gesture starts.
enum class At { Top, Middle, Bottom };

// A list in a window, with a header and a footer.
struct Fixture
{
    QListWidget list;
    RefreshControl *header;
    RefreshControl *footer;

    explicit Fixture(int rows)
    {
        // Per-pixel scrolling puts the scroll bar's range in pixels rather than in items.
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        for (int i = 0; i < rows; ++i)
            list.addItem(QStringLiteral("第%1行").arg(i));
        list.resize(320, 400);
        // Both controls have the list as parent, which deletes them with it; the raw pointers are
        // not owned by the fixture.
        header = new RefreshControl(&list, RefreshControl::Edge::Top);
        footer = new RefreshControl(&list, RefreshControl::Edge::Bottom);
        // Shown, so isVisible() on the controls reflects whether they are actually displayed.
        list.show();
    }

    QScrollBar *bar() const { return list.verticalScrollBar(); }

    void scrollTo(At at)
    {
        QScrollBar *b = bar();
        // Middle is the midpoint of the range; with only a few rows the range is empty and every
        // position is the same, which is why the short-list rows can expect either edge to
        // respond.
        b->setValue(at == At::Top ? b->minimum() : at == At::Bottom ? b->maximum() : (b->minimum() + b->maximum()) / 2);
    }
};

void drag(QWidget *viewport, QPoint from, int dy)
{
    // With dy 80 the moves go to +20, +40, +60 and +80; with -70 integer division gives -17, -35,
    // -52 and -70.
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // In a few steps, as a hand moves.
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(viewport, from + QPoint(0, dy * i / 4));
    // The release lands at the full distance, where the pull is judged.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, dy));
}

void turnWheel(QWidget *viewport, QPoint angle, QPoint pixels = {})
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    // angleDelta is in eighths of a degree, so 120 is one notch; pixelDelta stays zero unless a
    // caller passes it, as a touchpad would.
    QWheelEvent event(pos, viewport->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // Sent straight to the viewport, so it is handled before this returns.
    QApplication::sendEvent(viewport, &event);
}

class Owner : public QObject, public RefreshControlDelegate
{
public:
    QStringList calls;
    // The expected strings depend on the header's objectName being "refreshHeader".
    void refreshViewBeginRefreshing(RefreshControl *c) override { calls << QStringLiteral("begin ") + c->objectName(); }
    void refreshViewEndRefreshing(RefreshControl *c) override { calls << QStringLiteral("end ") + c->objectName(); }
};

} // namespace

// Lets At be used as a QTest data column.
Q_DECLARE_METATYPE(At)

class TestRefreshControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dragPastAnEdge_data();
    void dragPastAnEdge();
    void pullShowsHowFarAndRefreshingIgnoresPulls();
    void wheelAtAnEdge();
    void dragStartingOnARowWidget();
    void bandFollowsTheViewport();
};

void TestRefreshControl::dragPastAnEdge_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<At>("at");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("headerStarts");
    QTest::addColumn<bool>("footerStarts");
    QTest::newRow("down at the top") << 100 << At::Top << 70 << true << false;
    // A pull of exactly threshold pixels already starts a refresh.
    QTest::newRow("down exactly the threshold") << 100 << At::Top << RefreshControl::threshold << true << false;
    QTest::newRow("down short of it") << 100 << At::Top << 50 << false << false;
    QTest::newRow("down in the middle") << 100 << At::Middle << 90 << false << false;
    QTest::newRow("up at the end") << 100 << At::Bottom << -70 << false << true;
    // Pulling up at the top reaches neither edge's pull direction, so neither control starts.
    QTest::newRow("up at the top") << 100 << At::Top << -90 << false << false;
    QTest::newRow("down at the end") << 100 << At::Bottom << 90 << false << false;
    // Three rows fit in the list, so it is at its top and its bottom at once and either direction
    // starts the matching control.
    QTest::newRow("short list, down") << 3 << At::Top << 70 << true << false;
    QTest::newRow("short list, up") << 3 << At::Top << -70 << false << true;
}

void TestRefreshControl::dragPastAnEdge()
{
    QFETCH(int, rows);
    QFETCH(At, at);
    QFETCH(int, dy);
    QFETCH(bool, headerStarts);
    QFETCH(bool, footerStarts);
    Fixture f(rows);
    f.scrollTo(at);
    QSignalSpy headerSpy(f.header, &RefreshControl::refreshStarted);
    QSignalSpy footerSpy(f.footer, &RefreshControl::refreshStarted);
    // Downward drags start at y 100 and upward ones at y 300, so every drag stays inside the
    // 400-pixel list; for -90 the end is y 210.
    const QPoint from(160, dy > 0 ? 100 : 300);

    drag(f.list.viewport(), from, dy);
    QCOMPARE(headerSpy.count(), headerStarts ? 1 : 0);
    QCOMPARE(footerSpy.count(), footerStarts ? 1 : 0);
    QCOMPARE(f.header->isRefreshing(), headerStarts);
    QCOMPARE(f.footer->isRefreshing(), footerStarts);
    // After release a control stays visible only if it is refreshing.
    QCOMPARE(f.header->isVisible(), headerStarts);
    QCOMPARE(f.footer->isVisible(), footerStarts);
}

void TestRefreshControl::pullShowsHowFarAndRefreshingIgnoresPulls()
{
    Fixture f(100);
    Owner owner;
    f.header->setDelegate(&owner);
    QSignalSpy started(f.header, &RefreshControl::refreshStarted);
    QSignalSpy ended(f.header, &RefreshControl::refreshEnded);
    QWidget *port = f.list.viewport();

    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseMove(port, QPoint(100, 80));
    QCOMPARE(f.header->text(), QStringLiteral("下拉可以刷新"));
    QVERIFY(f.header->isVisible());
    // A 30-pixel pull gives a 30-pixel header aligned with the viewport's top; the header is a
    // child of the list, so both geometries are in list coordinates.
    QCOMPARE(f.header->height(), 30);
    QCOMPARE(f.header->geometry().top(), f.list.viewport()->geometry().top());
    QTest::mouseMove(port, QPoint(100, 150));
    QCOMPARE(f.header->text(), QStringLiteral("松开立即刷新"));
    // A 100-pixel pull is past the threshold, which the data rows put between 51 and 70, so the
    // height stops at threshold.
    QCOMPARE(f.header->height(), RefreshControl::threshold);
    // Back under the threshold before letting go: nothing starts.
    QTest::mouseMove(port, QPoint(100, 90));
    // Released at a 40-pixel pull, below the threshold.
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(100, 90));
    QCOMPARE(started.count(), 0);
    QVERIFY(!f.header->isVisible());

    drag(port, QPoint(100, 50), 80);
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.header->text(), QStringLiteral("正在刷新..."));
    QCOMPARE(owner.calls, QStringList{QStringLiteral("begin refreshHeader")});

    // Pulls and wheel turns while refreshing start nothing.
    drag(port, QPoint(100, 50), 120);
    // A 120-pixel drag and a full notch at the top, both while refreshing.
    turnWheel(port, QPoint(0, 120));
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.header->text(), QStringLiteral("正在刷新..."));

    f.header->endRefreshing();
    f.header->endRefreshing(); // a second end changes nothing
    // The second endRefreshing emits nothing and adds no delegate call.
    QCOMPARE(ended.count(), 1);
    QVERIFY(!f.header->isVisible());
    QCOMPARE(owner.calls, (QStringList{QStringLiteral("begin refreshHeader"), QStringLiteral("end refreshHeader")}));

    // The next pull starts again.
    drag(port, QPoint(100, 50), 80);
    QCOMPARE(started.count(), 2);

    // The footer's words.
    f.scrollTo(At::Bottom);
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 300));
    QTest::mouseMove(port, QPoint(100, 280));
    QCOMPARE(f.footer->text(), QStringLiteral("上拉可以加载更多"));
    // A 20-pixel pull up shows the footer flush with the viewport's bottom edge.
    QCOMPARE(f.footer->geometry().bottom(), f.list.viewport()->geometry().bottom());
    QTest::mouseMove(port, QPoint(100, 200));
    QCOMPARE(f.footer->text(), QStringLiteral("松开立即加载更多"));
    // Released after a 100-pixel pull up, past the threshold, so loading starts.
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(100, 200));
    QCOMPARE(f.footer->text(), QStringLiteral("正在加载..."));
}

void TestRefreshControl::wheelAtAnEdge()
{
    Fixture f(100);
    QSignalSpy header(f.header, &RefreshControl::refreshStarted);
    QSignalSpy footer(f.footer, &RefreshControl::refreshStarted);
    QWidget *port = f.list.viewport();

    // A turn that brings the list to its top does not refresh; the next one does.
    f.bar()->setValue(10);
    // From value 10, one notch up is used up scrolling to the top.
    turnWheel(port, QPoint(0, 120));
    QCOMPARE(f.bar()->value(), f.bar()->minimum());
    QCOMPARE(header.count(), 0);
    turnWheel(port, QPoint(0, -120)); // away from the edge: nothing
    f.scrollTo(At::Top);
    QCOMPARE(header.count(), 0);
    turnWheel(port, QPoint(0, 120));
    QCOMPARE(header.count(), 1);
    QVERIFY(f.header->isRefreshing());

    // A touchpad's swipe counts its points: 60 of them start the footer.
    f.scrollTo(At::Bottom);
    // Five events bring the pixel total to -50, short of 60; the sixth reaches -60.
    for (int i = 0; i < 5; ++i)
        turnWheel(port, QPoint(0, -20), QPoint(0, -10));
    QCOMPARE(footer.count(), 0);
    turnWheel(port, QPoint(0, -20), QPoint(0, -10));
    QCOMPARE(footer.count(), 1);
    // The header is still refreshing from the turn above and was not started again.
    QCOMPARE(header.count(), 1);
}

void TestRefreshControl::dragStartingOnARowWidget()
{
    // A list of row widgets: the press lands on a row's button, not on the viewport.
    QScrollArea area;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    auto *button = new QPushButton(QStringLiteral("下载"));
    column->addWidget(button);
    column->addStretch();
    content->resize(300, 200);
    area.setWidget(content);
    area.resize(320, 400);
    // Only the area is passed, and a downward drag is expected to start it as a header.
    auto *header = new RefreshControl(&area);
    area.show();
    QSignalSpy started(header, &RefreshControl::refreshStarted);
    QSignalSpy clicked(button, &QPushButton::clicked);

    // Positions are in button coordinates, so the press and moves go to the button rather than to
    // the viewport.
    drag(button, QPoint(10, 5), 90);
    QCOMPARE(started.count(), 1);
    // A plain tap on the button is still a tap.
    header->endRefreshing();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(started.count(), 1);
    QVERIFY(clicked.count() >= 1);
}

void TestRefreshControl::bandFollowsTheViewport()
{
    // Rows arriving while it refreshes bring a scroll bar: the band narrows with the viewport.
    Fixture f(3);
    // Three rows fit with no scroll bar, and an 80-pixel pull starts the header.
    drag(f.list.viewport(), QPoint(100, 50), 80);
    QVERIFY(f.header->isRefreshing());
    // Width while the viewport spans the whole list, before any scroll bar appears.
    const int wide = f.header->width();
    for (int i = 0; i < 100; ++i)
        f.list.addItem(QStringLiteral("新%1").arg(i));
    // Polled, because the scroll bar appears only after the list lays out its new rows.
    QTRY_VERIFY(f.bar()->isVisible());
    // While refreshing, the header keeps threshold height and matches the viewport's top-left and
    // width.
    QTRY_COMPARE(f.header->geometry(), QRect(f.list.viewport()->geometry().topLeft(),
                                             QSize(f.list.viewport()->width(), RefreshControl::threshold)));
    QVERIFY(f.header->width() < wide);
}

QTEST_MAIN(TestRefreshControl)
#include "tst_refreshcontrol.moc"
