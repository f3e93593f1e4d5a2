// The class circle when a late page 0 moves her rows: a parent has posted
// meanwhile, she pulls the feed down (or comes back from the composer) while
// the server is slow, and the answer puts the new post on top, so that each
// of her posts lies a row lower. A tap aimed at a post's 删除, ••, picture
// or comment line right after that reaches nothing; once she has seen the
// rows it acts on the post shown there; a press held while the answer comes
// stays with the post she pressed. Checked by what the server is asked to
// delete or favour, and what the rows and the browser show.
#include "ClassCircleFixture.h"

#include "communication/ui/ReleaseNewTitleViewController.h"
#include "communication/ui/WFActionSheet.h"
#include "communication/ui/WFPopView.h"
#include "communication/ui/WFTextView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMShowImagePage.h"
#include "communication/ui/YMShowImageView.h"
#include "platform/ui/InputGate.h"
#include "support/ui/Pointer.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleHints>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

const QString kFavour = u"Common.action?favourMessage"_s;
const QString kDeletePost = u"Common.action?deleteClsMsg"_s;
const QString kDeleteComment = u"Common.action?deleteClsMsgComment"_s;
const QString kLate = u"late"_s;
// A phone tall enough for her first two posts whole.
constexpr QSize kScreen(320, 640);

enum class Target { Delete, More, Picture, Comment };

void routeActions(Fixture &f)
{
    const Action ok = Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}});
    for (const QString &a : {kFavour, kDeletePost, kDeleteComment})
        f.server.route(a, ok);
}

// Posts of one shape, so that every row is as tall as the others: a text
// of one line, one picture, one comment of a parent's.
Post post(const QString &id, const QString &creator)
{
    Post p{id, u"第%1条：今天的手工课，孩子们做了纸飞机。"_s.arg(id), creator};
    p.pictures = 1;
    p.comments = {{u"王妈妈"_s, u"真好"_s}};
    return p;
}

// Her posts 1, 2, 3; then a parent's post 9 on top of them.
QList<Post> herPosts()
{
    return {post(u"1"_s, kTeacher), post(u"2"_s, kTeacher), post(u"3"_s, kTeacher)};
}

QList<Post> withParentsPostOnTop()
{
    return QList<Post>{post(u"9"_s, u"王妈妈"_s)} + herPosts();
}

QStringList shownIds(const WXViewController *screen)
{
    QStringList ids;
    for (const auto &row : screen->tableDataSource())
        ids << row->messageBody()->messageId;
    return ids;
}

// Where she aims at `target` of the post in `row`, in the window.
QPoint aimAt(Fixture &f, int row, Target target)
{
    ClassCircleTableViewCell *cell = f.cell(row);
    QWidget *window = f.window.get();
    switch (target) {
    case Target::Delete:
        return cell->userDeleteBtn()->mapTo(window, cell->userDeleteBtn()->rect().center());
    case Target::More:
        return cell->replyBtn()->mapTo(window, cell->replyBtn()->rect().center());
    case Target::Picture:
        return cell->imageArray().at(0)->mapTo(window, cell->imageArray().at(0)->rect().center());
    case Target::Comment: {
        // Away from the commenter's name.
        WFTextView *line = cell->ymTextArray().at(0);
        return line->mapTo(window, QPoint(line->width() - 4, int(line->height() / 2)));
    }
    }
    return {};
}

// What her tap opened, carried out: the sheet's 确定, the pop-over's 赞.
// Returns the post it acted on ("" when it opened nothing).
QString actedOn(Fixture &f, Target target)
{
    switch (target) {
    case Target::Delete:
    case Target::Comment: {
        const bool comment = target == Target::Comment;
        ActionSheet *sheet = ActionSheet::findOpen(comment ? u"删除评论？"_s : u"删除主题?"_s);
        if (!sheet)
            return {};
        const QString action = comment ? kDeleteComment : kDeletePost;
        const int before = f.server.count(action);
        sheet->clickButton(u"确定"_s);
        if (!QTest::qWaitFor([&] { return f.server.count(action) == before + 1; }))
            return u"(nothing sent)"_s;
        if (comment) // "<post>-c0": the post's first comment
            return f.server.last(action)->queryValue(u"messageCommentId"_s).section(u'-', 0, 0);
        return f.server.last(action)->queryValue(u"messageId"_s);
    }
    case Target::More: {
        WFPopView *pop = f.screen->operationView();
        if (!pop->shouldShowed())
            return {};
        if (!QTest::qWaitFor([&] { return pop->likeButton()->text() == u"赞"_s; }))
            return u"(pop-over never offered 赞)"_s;
        tap(pop->likeButton());
        if (!QTest::qWaitFor([&] { return f.server.count(kFavour) == 1; }))
            return u"(nothing sent)"_s;
        return f.server.last(kFavour)->queryValue(u"messageId"_s);
    }
    case Target::Picture: {
        YMShowImageView *browser = f.screen->imageView();
        if (!browser)
            return {};
        // "<base>/pics/<post>-0.png"
        return browser->pageAt(0)->url().section(u'/', -1).section(u'-', 0, 0);
    }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Target)

class TestClassCircleRowsMove : public QObject
{
    Q_OBJECT

private:
    // Her feed, then page 0 again, held back until `kLate` is released: by
    // a pull at the top, or by coming back from the composer.
    void refreshLate(Fixture &f, bool fromComposer)
    {
        if (fromComposer) {
            QWidget *add = f.screen->navigationItem()->rightBarButton();
            screen_test::tapAt(add, add->rect().center());
            QTRY_VERIFY(qobject_cast<ReleaseNewTitleViewController *>(f.nav->topViewController()));
            QWidget *back = f.nav->topViewController()->navigationItem()->leftBarButton();
            screen_test::tapAt(back, back->rect().center());
            QTRY_COMPARE(f.nav->topViewController(), f.screen.data());
        } else {
            drag(f.screen->CCMainTable()->viewport(), QPoint(160, 100), 80);
            QVERIFY(f.screen->CCRefreshHeader()->isRefreshing());
        }
        QTRY_COMPARE(f.server.count(kFeed), 2);
    }

private Q_SLOTS:
    void aTapRightAfterTheRowsMovedReachesNothing_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<bool>("fromComposer");
        QTest::addColumn<int>("first");  // her tap, ms after the rows moved; -1: once she has seen them
        QTest::addColumn<int>("second"); // a second tap, ms after the first one's release; 0: none
        QTest::addColumn<bool>("acts");  // on the post shown there now (post 1, above hers)
        QTest::newRow("删除, pull-down, 150 ms") << Target::Delete << false << 150 << 0 << false;
        QTest::newRow("删除, back from the composer, 150 ms") << Target::Delete << true << 150 << 0 << false;
        QTest::newRow("删除, once seen") << Target::Delete << false << -1 << 0 << true;
        QTest::newRow("删除, back from the composer, once seen") << Target::Delete << true << -1 << 0 << true;
        QTest::newRow("删除 twice, 60 ms apart") << Target::Delete << false << 150 << 60 << false;
        // The second tap comes 440 ms after the rows moved: she has seen them.
        QTest::newRow("删除 twice, 250 ms apart") << Target::Delete << false << 150 << 250 << true;
        QTest::newRow("••, 150 ms") << Target::More << false << 150 << 0 << false;
        QTest::newRow("••, once seen") << Target::More << false << -1 << 0 << true;
        QTest::newRow("•• twice, 60 ms apart") << Target::More << false << 150 << 60 << false;
        QTest::newRow("picture, 150 ms") << Target::Picture << false << 150 << 0 << false;
        QTest::newRow("picture, once seen") << Target::Picture << false << -1 << 0 << true;
        QTest::newRow("comment line, 50 ms") << Target::Comment << false << 50 << 0 << false;
        QTest::newRow("comment line, 250 ms") << Target::Comment << false << 250 << 0 << false;
        QTest::newRow("comment line, once seen") << Target::Comment << false << -1 << 0 << true;
    }
    // She aims at her post 2, the second row; the late page puts post 1
    // there.
    void aTapRightAfterTheRowsMovedReachesNothing()
    {
        QFETCH(Target, target);
        QFETCH(bool, fromComposer);
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, acts);
        Fixture f(kScreen);
        routeActions(f);
        // Back from the composer, the answer comes once the feed she came
        // back to has long been seen.
        const Action late = fromComposer ? Action::delayed(800, f.page(withParentsPostOnTop()))
                                         : Action::heldUntil(kLate, f.page(withParentsPostOnTop()));
        f.server.routeSequence(kFeed, {f.page(herPosts()), late});
        f.open(3);
        QWidget *window = f.window.get();
        const QPoint aim = aimAt(f, 1, target);
        refreshLate(f, fromComposer);
        f.server.release(kLate);
        QTRY_COMPARE(shownIds(f.screen), (QStringList{u"9"_s, u"1"_s, u"2"_s, u"3"_s}));
        QTRY_VERIFY(!f.screen->CCRefreshHeader()->isRefreshing());
        // Rows of one height: post 1 lies where post 2 was.
        QCOMPARE(f.cell(1)->tempDate()->messageBody()->messageId, u"1"_s);
        QCOMPARE(aimAt(f, 1, target), aim);
        const InputGate::Hold moved = screen_test::lastHold();
        QVERIFY2(moved.what.contains(u"CCMainTable"_s), qPrintable(moved.what));

        if (first < 0)
            first = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        const int release = screen_test::stampedTap(window, aim, int(moved.from) + first);
        if (second > 0)
            screen_test::stampedTap(window, aim, release + second);
        QCOMPARE(actedOn(f, target), acts ? u"1"_s : QString());
        f.settle();
        if (!acts)
            for (const QString &action : {kFavour, kDeletePost, kDeleteComment})
                QCOMPARE(f.server.count(action), 0);
    }

    void aPressHeldWhileTheAnswerComesStaysWithItsPost_data()
    {
        QTest::addColumn<Target>("target");
        QTest::newRow("删除") << Target::Delete;
        QTest::newRow("••") << Target::More;
        QTest::newRow("picture") << Target::Picture;
        QTest::newRow("comment line") << Target::Comment;
    }
    // She pulled the feed down and presses on her post 2 while its answer
    // comes: her release acts on post 2, and the list shows the new page
    // once her finger is off it. A post she deleted meanwhile does not come
    // back with it.
    void aPressHeldWhileTheAnswerComesStaysWithItsPost()
    {
        QFETCH(Target, target);
        Fixture f(kScreen);
        routeActions(f);
        f.server.routeSequence(kFeed, {f.page(herPosts()), Action::heldUntil(kLate, f.page(withParentsPostOnTop()))});
        f.open(3);
        QWidget *window = f.window.get();
        const QPoint aim = aimAt(f, 1, target);
        refreshLate(f, false);
        bool released = false;
        screen_test::holdUntil(window, aim, QTest::lastMouseTimestamp + 1, [&] {
            // Once her finger rests on the list.
            if (!released && InputGate::isHeldStill(f.screen->CCMainTable())) {
                released = true;
                f.server.release(kLate);
            }
            // The answer has been read into the feed's posts.
            return released && f.screen->feed().contentDataSource.size() == 4;
        });
        QCOMPARE(actedOn(f, target), u"2"_s);
        QStringList after{u"9"_s, u"1"_s, u"2"_s, u"3"_s};
        if (target == Target::Delete)
            after.removeAll(u"2"_s);
        QTRY_COMPARE(shownIds(f.screen), after);
        QTRY_VERIFY(!f.screen->CCRefreshHeader()->isRefreshing());
        f.settle();
    }

    void thePopOverStaysWithItsPost_data()
    {
        QTest::addColumn<bool>("gone"); // the late page no longer holds her post 1
        QTest::newRow("its post a row lower") << false;
        QTest::newRow("its post gone") << true;
    }
    // She pulled the feed down and opened the pop-over of her post 1 while
    // the answer was on its way. The new rows carry it along beside post 1's
    // button, where 赞 favours post 1; with post 1 gone it closes.
    void thePopOverStaysWithItsPost()
    {
        QFETCH(bool, gone);
        Fixture f(kScreen);
        routeActions(f);
        QList<Post> late = withParentsPostOnTop();
        if (gone)
            late.removeAt(1);
        f.server.routeSequence(kFeed, {f.page(herPosts()), Action::heldUntil(kLate, f.page(late))});
        f.open(3);
        refreshLate(f, false);
        tap(f.cell(0)->replyBtn());
        WFPopView *pop = f.screen->operationView();
        QTRY_COMPARE(pop->likeButton()->text(), u"赞"_s);
        f.server.release(kLate);
        QStringList ids;
        for (const Post &p : std::as_const(late))
            ids << p.id;
        QTRY_COMPARE(shownIds(f.screen), ids);
        if (gone) {
            QVERIFY(!pop->shouldShowed());
            QTRY_VERIFY(!pop->isVisible());
            f.settle();
            QCOMPARE(f.server.count(kFavour), 0);
            return;
        }
        QVERIFY(pop->shouldShowed());
        YMButton *button = f.cell(1)->replyBtn();
        QCOMPARE(f.cell(1)->tempDate()->messageBody()->messageId, u"1"_s);
        const QPoint at = button->mapTo(f.screen->CCMainTable()->viewport(), QPoint(0, 0));
        QCOMPARE(pop->geometry(),
                 QRect(at.x() - WFPopView::barWidth, at.y() - 5, WFPopView::barWidth, WFPopView::barHeight));
        QCOMPARE(actedOn(f, Target::More), u"1"_s);
        f.settle();
    }
};

QTEST_MAIN(TestClassCircleRowsMove)
#include "tst_classcirclerowsmove.moc"
