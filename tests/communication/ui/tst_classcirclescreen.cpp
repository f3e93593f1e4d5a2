// The class-circle screen as the teacher uses it: opening, paging with pulls,
// the type filter, late answers and failures.
#include "ClassCircleFixture.h"

#include "communication/ui/MessageTypeView.h"
#include "communication/ui/WFTextView.h"
#include "core/ImageCache.h"
#include "core/ui/Common.h"
#include "core/ui/TitleButtonView.h"
#include "platform/ui/InputGate.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QLabel>

#include <QPushButton>
#include <QStyleHints>
#include <QTableWidget>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

QList<Post> posts(const QString &prefix, int count, int type = 0)
{
    QList<Post> list;
    for (int i = 0; i < count; ++i) {
        Post p{prefix + QString::number(i), u"帖子 "_s + prefix + QString::number(i)};
        p.type = type;
        list << p;
    }
    return list;
}

QStringList ids(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << prefix + QString::number(i);
    return out;
}

QByteArray png(const QColor &color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The type choosers open on the screen (not those closing).
int openChoosers(const WXViewController *screen)
{
    int open = 0;
    for (const MessageTypeView *chooser : screen->findChildren<MessageTypeView *>())
        open += chooser->isClosing() ? 0 : 1;
    return open;
}

QStringList shownIds(const WXViewController *screen)
{
    QStringList ids;
    for (const auto &row : screen->tableDataSource())
        ids << row->messageBody()->messageId;
    return ids;
}

} // namespace

class TestClassCircleScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheFirstPageOfAllTypes()
    {
        Fixture f;
        f.server.route(kFeed, f.page({{u"1"_s, u"第一条"_s}, {u"2"_s, u"第二条"_s}}));
        f.open(2);
        const auto request = f.feedRequests().first();
        QCOMPARE(request.path, u"/velmora/mobile/Common.action"_s);
        QCOMPARE(request.queryValue(u"tokenId"_s), u"tok-7f3a"_s);
        QCOMPARE(request.queryValue(u"classId"_s), u"201"_s);
        QCOMPARE(request.queryValue(u"messageType"_s), u"-1"_s);
        QCOMPARE(request.queryValue(u"pageIndex"_s), u"0"_s);
        QVERIFY(request.rawQuery.contains(u"&existMessageIdList="_s));
        QCOMPARE(request.queryValue(u"existMessageIdList"_s), QString());
        QCOMPARE(f.screen->navigationItem()->title(), u"班级圈"_s);
        QCOMPARE(f.screen->titleView()->text(), u"班级圈(全部)"_s);

        // Coming back to the screen loads page 0 again.
        auto *other = new PlainScreen(u"other"_s);
        f.nav->pushViewController(other, false);
        f.nav->popViewController(false);
        QTRY_COMPARE(f.server.count(kFeed), 2);
        f.settle();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"0"_s);

        // Back goes to the first screen.
        QTest::mouseClick(qobject_cast<QPushButton *>(f.screen->navigationItem()->leftBarButton()), Qt::LeftButton);
        QCOMPARE(f.nav->viewControllers().size(), 1);
    }

    // Rows show the full-size pictures (never the thumbnails) and the
    // poster's portrait, or "Btn_Person.png" without one. A picture that
    // does not decode, and an address that is no web address, leave the
    // square empty.
    void showsPicturesAndPortraits()
    {
        Fixture f;
        const QString base = f.server.baseUrl();
        Post first{u"1"_s, u"三张"_s};
        first.pictures = 3;
        first.portrait = base + u"/portraits/wang.png"_s;
        Post second{u"2"_s, u"没有头像"_s};
        Post third{u"3"_s, u"本地头像"_s};
        third.portrait = u"file:///etc/hostname"_s;
        f.server.routePath(u"/pics/1-0.png"_s, Action::bytes(png(Qt::red), "image/png"));
        f.server.routePath(u"/pics/1-1.png"_s, Action::bytes("not a picture", "image/png"));
        f.server.routePath(u"/pics/1-2.png"_s, Action::bytes(png(Qt::blue), "image/png"));
        f.server.routePath(u"/portraits/wang.png"_s, Action::bytes(png(Qt::green), "image/png"));
        f.server.route(kFeed, f.page({first, second, third}));
        f.open(3);

        ClassCircleTableViewCell *row = f.cell(0);
        const QList<QLabel *> pictures = row->imageArray();
        QCOMPARE(pictures.size(), 3);
        QTRY_VERIFY(!pictures.at(0)->pixmap().isNull());
        QTRY_VERIFY(!pictures.at(2)->pixmap().isNull());
        QTRY_VERIFY(!row->userHeaderImage()->pixmap().isNull());
        QTRY_COMPARE(f.server.count(u"/pics/1-1.png"_s), 1);
        QTRY_COMPARE(ImageCache::shared().fetchesInFlight(), 0);
        QTest::qWait(50);
        QVERIFY(pictures.at(1)->pixmap().isNull());
        QCOMPARE(pictures.at(0)->pixmap().toImage().pixelColor(2, 2), QColor(Qt::red));

        QCOMPARE(f.cell(1)->userHeaderImage()->pixmap().toImage(),
                 Common::imageNamed(u"Btn_Person.png"_s)
                     .convertToFormat(f.cell(1)->userHeaderImage()->pixmap().toImage().format()));
        QVERIFY(f.cell(2)->userHeaderImage()->pixmap().isNull());
        for (const auto &request : f.server.requests())
            QVERIFY2(!request.path.startsWith(u"/thumbs/"_s), qPrintable(request.path));
        QCOMPARE(ImageCache::decodesOnMainThread(), 0);
    }

    void pagesWithPulls()
    {
        Fixture f;
        f.server.routeSequence(kFeed, {f.page(posts(u"a"_s, 10)), f.page(posts(u"b"_s, 10)), f.emptyPage()});
        f.open(10);
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"1"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), u"0"_s);
        QCOMPARE(f.screen->tableDataSource().size(), 20);

        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"2"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), u"0,1"_s);
        // An empty page changes nothing, and the next pull-up asks for it again.
        QCOMPARE(f.screen->tableDataSource().size(), 20);
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"2"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), u"0,1"_s);

        // A pull-down starts over; an empty page 0 empties the list.
        f.pullDown();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"0"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), QString());
        QCOMPARE(f.screen->tableDataSource().size(), 0);
        QCOMPARE(f.screen->CCMainTable()->visibleCells().size(), 0);

        // Then a pull-up asks for page 1 with an empty list, and its success
        // makes the list ",1".
        f.server.route(kFeed, f.page(posts(u"c"_s, 1)));
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"1"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), QString());
        QCOMPARE(shownIds(f.screen), QStringList{u"c0"_s});
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"2"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"existMessageIdList"_s), u",1"_s);
    }

    // A pull-up while page 0 of a reload is still loading asks for nothing:
    // each post shows once, in the server's order.
    void pullUpWhileReloading()
    {
        Fixture f;
        f.server.routeSequence(kFeed, {f.page(posts(u"a"_s, 10)), f.page(posts(u"b"_s, 10))});
        f.open(10);
        f.server.routeSequence(kFeed,
                               {Action::heldUntil(u"reload"_s, f.page(posts(u"a"_s, 10))), f.page(posts(u"b"_s, 10))});
        const int before = f.server.count(kFeed);
        f.screen->CCMainTable()->setContentOffset(0);
        drag(f.screen->CCMainTable()->viewport(), QPoint(160, 100), 80);
        QVERIFY(f.screen->CCRefreshHeader()->isRefreshing());
        ReusableTableView *table = f.screen->CCMainTable();
        table->setContentOffset(table->verticalScrollBar()->maximum());
        drag(table->viewport(), QPoint(160, table->viewport()->height() - 100), -80);
        f.server.release(u"reload"_s);
        QTRY_VERIFY(!f.screen->CCRefreshFooter()->isRefreshing());
        QTRY_VERIFY(!f.screen->CCRefreshHeader()->isRefreshing());
        f.settle();
        QCOMPARE(f.server.count(kFeed), before + 1);
        QCOMPARE(shownIds(f.screen), ids(u"a"_s, 10));

        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"1"_s);
        QCOMPARE(shownIds(f.screen), ids(u"a"_s, 10) + ids(u"b"_s, 10));
    }

    // A long page is laid out a slice per turn of the event loop; a page
    // that arrives meanwhile joins after all of it, and every row stands
    // where the rows above it end, its widget showing its own post.
    void appendsAPageWhileALongOneIsLaidOut()
    {
        Fixture f;
        f.server.routeSequence(kFeed, {f.page(posts(u"a"_s, 400)), f.page(posts(u"b"_s, 5))});
        f.open();
        QVERIFY(!f.screen->tableDataSource().isEmpty());
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"1"_s);
        QTRY_COMPARE(f.screen->tableDataSource().size(), 405);
        QCOMPARE(shownIds(f.screen), ids(u"a"_s, 400) + ids(u"b"_s, 5));

        ReusableTableView *table = f.screen->CCMainTable();
        QCOMPARE(table->numberOfRows(), 405);
        double top = 0;
        for (int row = 0; row < 405; ++row) {
            QCOMPARE(table->rectForRow(row).y(), top);
            top += ClassCircleFeed::rowHeight(*f.screen->tableDataSource().at(row), false);
        }
        QCOMPARE(table->contentHeight(), top);
        for (int y : {0, int(top / 2), table->verticalScrollBar()->maximum()}) {
            table->setContentOffset(y);
            QVERIFY(!table->visibleCells().isEmpty());
            for (QWidget *cell : table->visibleCells()) {
                const int row = table->rowForCell(cell);
                QCOMPARE(cell->y(), qRound(table->rectForRow(row).y()) - table->contentOffset());
                QCOMPARE(qobject_cast<ClassCircleTableViewCell *>(cell)->tempDate(),
                         f.screen->tableDataSource().at(row));
            }
        }
    }

    void filtersByType()
    {
        Fixture f;
        f.server.route(kFeed, f.page(posts(u"a"_s, 2)));
        f.open(2);
        TitleButtonView *title = f.screen->titleView();

        // A tap on the veil closes the chooser and changes nothing.
        tap(title->tapArea());
        QPointer<MessageTypeView> chooser = f.screen->typeChooser();
        QVERIFY(chooser && chooser->isVisible());
        QCOMPARE(chooser->geometry(), f.screen->rect());
        QCOMPARE(chooser->CADataSource(), (QStringList{u"全部"_s, u"照片"_s, u"课程"_s, u"食谱"_s}));
        tap(chooser->dimmingControl(), QPoint(5, 5));
        QTRY_VERIFY(!chooser);
        QCOMPARE(f.server.count(kFeed), 1);
        QCOMPARE(title->text(), u"班级圈(全部)"_s);

        // "食谱" titles the screen and asks for menus from page 0.
        f.server.route(kFeed, f.page(posts(u"m"_s, 1, 2)));
        tap(title->tapArea());
        chooser = f.screen->typeChooser();
        QTableWidget *list = chooser->findChild<QTableWidget *>(u"CATableView"_s);
        QVERIFY(list);
        const QRect row = list->visualRect(list->model()->index(3, 0));
        tap(list->viewport(), row.center());
        QCOMPARE(title->text(), u"班级圈(食谱)"_s);
        QTRY_COMPARE(f.server.count(kFeed), 2);
        f.settle();
        QCOMPARE(f.feedRequests().last().queryValue(u"messageType"_s), u"2"_s);
        QCOMPARE(f.feedRequests().last().queryValue(u"pageIndex"_s), u"0"_s);
        QCOMPARE(shownIds(f.screen), QStringList{u"m0"_s});
        QTRY_VERIFY(!chooser);
        // Pull-ups keep the filter.
        f.pullUp();
        QCOMPARE(f.feedRequests().last().queryValue(u"messageType"_s), u"2"_s);
    }

    // The title opens the type chooser and, tapped again once she has seen
    // it, closes it; quick taps open it once. Never is one chooser opened
    // over another, and nothing is loaded.
    void titleOpensAndClosesOneChooser_data()
    {
        QTest::addColumn<int>("taps");
        QTest::addColumn<int>("gap"); // -1: the double-click interval and a moment more
        QTest::addColumn<bool>("open");
        QTest::newRow("twice, with a pause") << 2 << -1 << false;
        QTest::newRow("four quick taps") << 4 << 100 << true;
    }
    void titleOpensAndClosesOneChooser()
    {
        QFETCH(int, taps);
        QFETCH(int, gap);
        QFETCH(bool, open);
        if (gap < 0)
            gap = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        Fixture f;
        f.server.route(kFeed, f.page(posts(u"a"_s, 2)));
        f.open(2);
        QWidget *window = f.window.get();
        QWidget *title = f.screen->titleView()->tapArea();
        const QPoint point = title->mapTo(window, title->rect().center());

        const bool pause = gap >= QGuiApplication::styleHints()->mouseDoubleClickInterval();
        int release = QTest::lastMouseTimestamp;
        for (int i = 0; i < taps; ++i) {
            // A tap after a pause comes once the chooser she saw has
            // finished coming in (or going), and the pause counts from when
            // it came, which a busy app shows a while after her release.
            if (i > 0 && pause) {
                QTRY_VERIFY(!InputGate::isComingIn(window));
                release = std::max(release, int(screen_test::lastHold().from));
            }
            release = screen_test::stampedTap(window, point, i == 0 ? release + 1 : release + gap);
            QVERIFY2(openChoosers(f.screen) == (i == 0 || open ? 1 : 0), qPrintable(u"after tap %1"_s.arg(i + 1)));
        }
        if (open)
            QVERIFY(f.screen->typeChooser() && f.screen->typeChooser()->isVisible());
        else
            QTRY_VERIFY(f.screen->findChildren<MessageTypeView *>().isEmpty());
        f.settle();
        QCOMPARE(f.server.count(kFeed), 1);
        QCOMPARE(f.screen->titleView()->text(), u"班级圈(全部)"_s);
    }

    // A page asked for before a later type change or pull-down never joins
    // the new list.
    void dropsLatePages()
    {
        Fixture f;
        f.server.routeSequence(kFeed, {Action::delayed(400, f.page(posts(u"old"_s, 3))), f.page(posts(u"m"_s, 2, 2))});
        f.open();
        f.screen->ChoseMessageType(u"食谱"_s);
        f.settle();
        QCOMPARE(f.server.count(kFeed), 2);
        QCOMPARE(shownIds(f.screen), (QStringList{u"m0"_s, u"m1"_s}));

        // A late next page after a pull-down: dropped, and the footer is free again.
        f.server.routeSequence(kFeed, {Action::delayed(400, f.page(posts(u"late"_s, 2))), f.page(posts(u"new"_s, 1))});
        ReusableTableView *table = f.screen->CCMainTable();
        drag(table->viewport(), QPoint(160, 300), -80);
        QVERIFY(f.screen->CCRefreshFooter()->isRefreshing());
        QTRY_COMPARE(f.server.count(kFeed), 3);
        f.pullDown();
        QCOMPARE(shownIds(f.screen), QStringList{u"new0"_s});
        QVERIFY(!f.screen->CCRefreshFooter()->isRefreshing());
        QCOMPARE(f.screen->feed().CCExistPage, u"0"_s);
    }

    void reportsSignInElsewhereAndFailures()
    {
        Fixture f;
        f.server.route(kFeed, f.page(posts(u"a"_s, 2)));
        f.open(2);

        // A transport failure keeps the posts and shows the error.
        f.server.route(kFeed, Action::status(500));
        f.pullUp();
        QVERIFY(!ProgressHUD::shared().lastError().isEmpty());
        QCOMPARE(f.screen->tableDataSource().size(), 2);

        // An answer without a body only ends the refreshing.
        f.server.route(kFeed, Action::json(QByteArray()));
        f.pullDown();
        QCOMPARE(f.screen->tableDataSource().size(), 2);

        // "10005": the alert, then the answer is read as usual (no posts on page 0).
        f.server.route(kFeed, Action::json(QJsonObject{{u"errorCode"_s, u"10005"_s}}));
        f.pullDown();
        QCOMPARE(AlertView::openAlerts().size(), 1);
        AlertView *alert = AlertView::openAlerts().first();
        QCOMPARE(alert->title(), u"提示"_s);
        QCOMPARE(alert->message(), u"您的账号在其他终端登录,您已下线,是否重新登录！"_s);
        QCOMPARE(f.screen->tableDataSource().size(), 0);
        NotificationCenter::defaultCenter().resetCounts();
        QVERIFY(alert->clickButton(u"是"_s));
        QCOMPARE(NotificationCenter::defaultCenter().postCount(u"Relogin"_s), 1);
    }

    // A five-line text starts folded with "展开", unfolds to 125 points and
    // "收起" folds it back; the row grows and shrinks with it. The next page
    // folds it again.
    void foldsLongTexts()
    {
        Fixture f;
        const int perLine = int(250 / QFontMetricsF(RichTextLayout::font()).horizontalAdvance(u'x'));
        f.server.routeSequence(
            kFeed, {f.page({{u"1"_s, QString(4 * perLine + 1, u'x')}, {u"2"_s, u"短"_s}}), f.page(posts(u"b"_s, 1))});
        f.open(2);
        const auto textHeight = [&] { return f.cell(0)->ymShuoshuoArray().first()->height(); };
        const double folded = f.screen->CCMainTable()->rectForRow(0).height();
        QCOMPARE(textHeight(), 100);
        QCOMPARE(f.cell(0)->foldBtn()->text(), u"展开"_s);
        QVERIFY(f.cell(0)->foldBtn()->isVisible());
        QVERIFY(!f.cell(1)->foldBtn()->isVisible());

        tap(f.cell(0)->foldBtn());
        QCOMPARE(textHeight(), 125);
        QCOMPARE(f.cell(0)->foldBtn()->text(), u"收起"_s);
        QCOMPARE(f.screen->CCMainTable()->rectForRow(0).height(), folded + 25);
        QCOMPARE(f.cell(1)->y(), f.cell(0)->y() + qRound(folded + 25));

        tap(f.cell(0)->foldBtn());
        QCOMPARE(textHeight(), 100);
        QCOMPARE(f.cell(0)->foldBtn()->text(), u"展开"_s);

        tap(f.cell(0)->foldBtn());
        f.pullUp();
        QCOMPARE(f.screen->tableDataSource().size(), 3);
        QVERIFY(f.screen->tableDataSource().first()->foldOrNot);
        QCOMPARE(textHeight(), 100);
    }

    // On a pad the rows are the pad's, 40 points taller than a phone's.
    void usesPadRowsOnAPad()
    {
        Fixture f(QSize(768, 1024), AppSettings::Idiom::Pad);
        f.server.route(kFeed, f.page({{u"1"_s, u"今天"_s, kTeacher}}));
        f.open(1);
        QVERIFY(f.cell(0)->isPad());
        QVERIFY(!f.cell(0)->userDeleteBtn());
        // 100 + 5 + 25 (one line) + 30, without pictures, favours or comments.
        QCOMPARE(f.screen->CCMainTable()->rectForRow(0).height(), 160.0);
        QCOMPARE(f.cell(0)->ymShuoshuoArray().first()->width(), 768 - 110);
    }

    // Row widgets exist for the rows in view and a screen either side, and
    // are reused as the list scrolls; their heights are the stored ones.
    void reusesRowWidgets()
    {
        Fixture f;
        f.server.route(kFeed, f.page(posts(u"a"_s, 60)));
        f.open(60);
        ReusableTableView *table = f.screen->CCMainTable();
        qsizetype peak = 0;
        for (int y = 0; y <= table->verticalScrollBar()->maximum(); y += 97) {
            table->setContentOffset(y);
            peak = std::max(peak, table->visibleCells().size());
            for (QWidget *cell : table->visibleCells()) {
                const int row = table->rowForCell(cell);
                const QRectF rect = table->rectForRow(row);
                QCOMPARE(cell->y(), qRound(rect.y()) - y);
                QVERIFY(qAbs(cell->height() - rect.height()) <= 1);
                QCOMPARE(qobject_cast<ClassCircleTableViewCell *>(cell)->tempDate(),
                         f.screen->tableDataSource().at(row));
                QVERIFY(rect.bottom() >= y - table->viewport()->height());
                QVERIFY(rect.top() <= y + 2 * table->viewport()->height());
            }
        }
        // Never more widgets than rows shown at once; far fewer than rows.
        QCOMPARE(f.screen->cellsMade(), peak);
        QVERIFY(peak < 20);
        QCOMPARE(table->contentHeight(), [&] {
            double sum = 0;
            for (const auto &row : f.screen->tableDataSource())
                sum += ClassCircleFeed::rowHeight(*row, false);
            return sum;
        }());
    }
};

QTEST_MAIN(TestClassCircleScreen)
#include "tst_classcirclescreen.moc"
