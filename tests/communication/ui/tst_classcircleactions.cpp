// The class circle's actions as the teacher uses them against the test
// server: the pop-over, favour and cancel, the comment bar, deleting
// comments and posts, pages that arrive while a sheet is open, a server
// that is down, and the picture browser opened from a row.
#include "ClassCircleFixture.h"

#include "communication/ui/MessageTypeView.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/ReleaseNewTitleViewController.h"
#include "communication/ui/WFActionSheet.h"
#include "communication/ui/WFPopView.h"
#include "communication/ui/WFTextView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMReplyInputView.h"
#include "communication/ui/YMShowImageView.h"
#include "communication/ui/YMShowImagePage.h"
#include "core/ui/TitleButtonView.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleHints>

Q_DECLARE_METATYPE(TestServer::Action)

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

// Types text as a keyboard does, one character at a time (any script).
const QString kFavour = u"Common.action?favourMessage"_s;
const QString kUnFavour = u"Common.action?unFavourMessage"_s;
const QString kComment = u"Common.action?commentMessage"_s;
const QString kDeletePost = u"Common.action?deleteClsMsg"_s;
const QString kDeleteComment = u"Common.action?deleteClsMsgComment"_s;

void routeActions(Fixture &f)
{
    const Action ok = Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}});
    for (const QString &a : {kFavour, kUnFavour, kComment, kDeletePost, kDeleteComment})
        f.server.route(a, ok);
}

QList<Post> plainPosts(int count)
{
    QList<Post> list;
    for (int i = 1; i <= count; ++i)
        list << Post{QString::number(i), u"第%1条：今天的手工课，孩子们做了纸飞机。"_s.arg(i)};
    return list;
}

QStringList shownIds(const WXViewController *screen)
{
    QStringList ids;
    for (const auto &row : screen->tableDataSource())
        ids << row->messageBody()->messageId;
    return ids;
}

QStringList commentsOf(const WXViewController *screen, int row)
{
    QStringList texts;
    for (const WFReplyBody &reply : screen->tableDataSource().at(row)->replyDataSource())
        texts << reply.replyUser + u":"_s + reply.replyInfo;
    return texts;
}

// Opens the pop-over of a row and waits until it offers its two buttons.
WFPopView *openPopOver(Fixture &f, int row)
{
    tap(f.cell(row)->replyBtn());
    WFPopView *pop = f.screen->operationView();
    [&] { QTRY_COMPARE(pop->replyButton()->text(), u"评论"_s); }();
    return pop;
}

// Taps a comment line away from its names and numbers.
void tapComment(Fixture &f, int row, int index)
{
    WFTextView *line = f.cell(row)->ymTextArray().at(index);
    tap(line, QPoint(line->width() - 4, int(line->height() / 2)));
}

} // namespace

class TestClassCircleActions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The pop-over grows to the left of the button; a second tap on any
    // row's button only closes it, and so does scrolling.
    void popOverOpensAndCloses()
    {
        Fixture f;
        f.server.route(kFeed, f.page(plainPosts(10)));
        f.open(10);
        YMButton *button = f.cell(0)->replyBtn();
        WFPopView *pop = openPopOver(f, 0);
        QCOMPARE(pop->likeButton()->text(), u"赞"_s);
        const QPoint at = button->mapTo(f.screen->CCMainTable()->viewport(), QPoint(0, 0));
        QCOMPARE(pop->geometry(), QRect(at.x() - 120, at.y() - 5, 120, 34));
        QCOMPARE(f.screen->selectedIndexPath(), 0);

        tap(f.cell(1)->replyBtn());
        QVERIFY(!pop->shouldShowed());
        QTRY_VERIFY(!pop->isVisible());
        QCOMPARE(f.screen->selectedIndexPath(), 0);

        openPopOver(f, 1);
        QCOMPARE(f.screen->selectedIndexPath(), 1);
        f.screen->CCMainTable()->setContentOffset(40);
        QVERIFY(!pop->shouldShowed());
        QTRY_VERIFY(!pop->isVisible());
    }

    void favoursAndCancels()
    {
        Fixture f;
        routeActions(f);
        Post p{u"31"_s, u"运动会"_s};
        p.favours = {kTeacher, u"王妈妈"_s};
        f.server.route(kFeed, f.page({Post{u"30"_s, u"别的"_s}, p}));
        f.open(2);
        // Her name stands twice; the favour line shows both.
        const auto model = [&] { return f.screen->tableDataSource().at(1); };
        model()->messageBody()->posterFavour.append(kTeacher);

        WFPopView *pop = openPopOver(f, 1);
        QCOMPARE(pop->likeButton()->text(), u"取消赞"_s);
        tap(pop->likeButton());
        QTRY_COMPARE(f.server.count(kUnFavour), 1);
        QCOMPARE(f.server.last(kUnFavour)->queryValue(u"messageId"_s), u"31"_s);
        QCOMPARE(f.server.last(kUnFavour)->queryValue(u"tokenId"_s), u"tok-7f3a"_s);
        QCOMPARE(model()->favourArray(), QStringList{u"王妈妈"_s});
        QCOMPARE(model()->showFavour, u"王妈妈"_s);

        model()->foldOrNot = false;
        pop = openPopOver(f, 1);
        QCOMPARE(pop->likeButton()->text(), u"赞"_s);
        tap(pop->likeButton());
        QTRY_COMPARE(f.server.count(kFavour), 1);
        QCOMPARE(f.server.last(kFavour)->queryValue(u"messageId"_s), u"31"_s);
        QCOMPARE(f.server.last(kFavour)->queryValue(u"tokenId"_s), u"tok-7f3a"_s);
        QCOMPARE(model()->favourArray(), (QStringList{u"王妈妈"_s, kTeacher}));
        QVERIFY(model()->showFavour.endsWith(kTeacher));
        QVERIFY(model()->foldOrNot);
        QVERIFY(f.cell(1)->ymFavourArray().first()->height() > 0);
        QCOMPARE(f.server.count(kFeed), 1);
        f.settle();
    }

    void commentsWithTheBar()
    {
        Fixture f;
        routeActions(f);
        Post p{u"41"_s, u"今天做了手工"_s};
        p.comments = {{u"王妈妈"_s, u"真棒"_s}};
        f.server.route(kFeed, f.page({p}));
        f.open(1);
        f.screen->tableDataSource().first()->foldOrNot = false;
        const int linesBefore = int(f.cell(0)->ymTextArray().size());

        tap(openPopOver(f, 0)->replyButton());
        YMReplyInputView *bar = f.screen->replyView();
        QVERIFY(bar);
        QVERIFY(bar->tapView()->isVisible());
        QCOMPARE(bar->tapView()->geometry().topLeft(), QPoint(0, 0));
        QTRY_VERIFY(bar->textView()->hasFocus());

        // An empty text sends nothing.
        QTest::keyClick(bar->textView(), Qt::Key_Return);
        QTest::qWait(30);
        QCOMPARE(f.server.count(kComment), 0);
        QVERIFY(f.screen->replyView());

        const QString text = u"a&b=c #1+2 谢谢"_s;
        typeText(bar->textView(), text);
        QTest::keyClick(bar->textView(), Qt::Key_Return);
        QTRY_COMPARE(f.server.count(kComment), 1);
        const auto sent = *f.server.last(kComment);
        QCOMPARE(sent.queryValue(u"messageId"_s), u"41"_s);
        QCOMPARE(sent.queryValue(u"targetUserId"_s), u"0"_s);
        QCOMPARE(sent.queryValue(u"comment"_s), text);
        QCOMPARE(sent.query.size(), 5);
        // The row shows it at once, its text folded again.
        QCOMPARE(commentsOf(f.screen, 0), (QStringList{u"王妈妈:真棒"_s, kTeacher + u":"_s + text}));
        QTRY_COMPARE(f.cell(0)->ymTextArray().size(), linesBefore + 1);
        QVERIFY(f.screen->tableDataSource().first()->foldOrNot);
        QTRY_VERIFY(!f.screen->replyView());

        // A tap on the veil closes the bar and sends nothing.
        tap(openPopOver(f, 0)->replyButton());
        bar = f.screen->replyView();
        QVERIFY(bar);
        typeText(bar->textView(), u"算了"_s);
        tap(bar->tapView(), QPoint(50, 50));
        QTRY_VERIFY(!f.screen->replyView());
        QCOMPARE(f.screen->replyIndex(), -1);
        QTest::qWait(30);
        QCOMPARE(f.server.count(kComment), 1);
        f.settle();
    }

    // The bar closed by a double tap, on 发表 or on the dimmed area: the first
    // tap closes it (sending her text from 发表); the second lands on the
    // feed the bar uncovered, on an older comment under her post, and goes
    // nowhere: no 删除评论？. A tap of hers after that is taken.
    void doubleTapThatClosesTheBarReachesNothing_data()
    {
        QTest::addColumn<bool>("send"); // else the dimmed area
        QTest::addColumn<int>("gap");
        QTest::newRow("发表, 60 ms apart") << true << 60;
        QTest::newRow("发表, 250 ms apart") << true << 250;
        QTest::newRow("dimmed area, 60 ms apart") << false << 60;
    }
    void doubleTapThatClosesTheBarReachesNothing()
    {
        QFETCH(bool, send);
        QFETCH(int, gap);
        Fixture f;
        routeActions(f);
        Post p{u"61"_s, u"今天做了手工"_s, kTeacher};
        for (int i = 1; i <= 16; ++i)
            p.comments.append({u"王妈妈"_s, u"第%1条"_s.arg(i)});
        f.server.route(kFeed, f.page({p}));
        f.open(1);
        tap(openPopOver(f, 0)->replyButton());
        YMReplyInputView *bar = f.screen->replyView();
        QVERIFY(bar);
        QTRY_VERIFY(bar->textView()->hasFocus());
        typeText(bar->textView(), u"好的"_s);
        QTRY_COMPARE(bar->lift(), bar->keyboardHeight());
        QWidget *window = f.window.get();
        QPoint point;
        if (send) {
            QPushButton *button = bar->sendButton();
            point = button->mapTo(window, button->rect().center());
        } else {
            WFTextView *line = f.cell(0)->ymTextArray().at(1);
            point = line->mapTo(window, QPoint(line->width() - 4, int(line->height() / 2)));
            QVERIFY(screen_test::landsOn(window, point, bar->tapView()));
        }

        screen_test::quickTaps(window, {point, point}, gap);
        QTRY_VERIFY(!f.screen->replyView());
        if (send) {
            QTRY_COMPARE(f.server.count(kComment), 1);
            QCOMPARE(f.server.last(kComment)->queryValue(u"comment"_s), u"好的"_s);
        }
        QVERIFY(ActionSheet::openSheets().isEmpty());
        // Where the second tap landed: a comment line of her post.
        QWidget *under = window->childAt(point);
        while (under && !qobject_cast<WFTextView *>(under))
            under = under->parentWidget();
        QVERIFY(under);

        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 1);
        ActionSheet *sheet = ActionSheet::findOpen(u"删除评论？"_s);
        QVERIFY(sheet);
        QVERIFY(sheet->clickButton(u"取消"_s));
        QCOMPARE(f.server.count(kDeleteComment), 0);
        QCOMPARE(commentsOf(f.screen, 0).size(), send ? 17 : 16);
        QCOMPARE(f.server.count(kComment), send ? 1 : 0);
        f.settle();
    }

    // While she writes a comment, a tap on the navigation bar's + or on its
    // title ends the comment's typing first: the keyboard goes down and the
    // bar back to the bottom before the composer or the type chooser opens,
    // and the keys no longer go into the comment, which keeps its text.
    // Back on the feed nothing brings the keyboard up again.
    void navigationBarEndsTheComment_data()
    {
        QTest::addColumn<bool>("composer"); // else the type chooser
        QTest::newRow("+ opens the composer") << true;
        QTest::newRow("title opens the type chooser") << false;
    }
    void navigationBarEndsTheComment()
    {
        QFETCH(bool, composer);
        Fixture f;
        routeActions(f);
        f.server.route(kFeed, f.page({Post{u"41"_s, u"今天做了手工"_s}}));
        f.open(1);
        Keyboard &keyboard = Keyboard::shared();
        tap(openPopOver(f, 0)->replyButton());
        QPointer<YMReplyInputView> bar = f.screen->replyView();
        QVERIFY(bar);
        QTRY_VERIFY(bar->textView()->hasFocus());
        typeText(bar->textView(), u"nice"_s);
        QTRY_VERIFY(keyboard.isVisible());
        QTRY_VERIFY(bar->lift() > 0);

        QWidget *target = composer ? f.screen->navigationItem()->rightBarButton()
                                   : static_cast<QWidget *>(f.screen->titleView()->tapArea());
        screen_test::tapAt(target, target->rect().center());
        if (composer)
            QTRY_VERIFY(qobject_cast<ReleaseNewTitleViewController *>(f.nav->topViewController()));
        else
            QTRY_VERIFY(f.screen->typeChooser() && f.screen->typeChooser()->isVisible());
        QCoreApplication::sendPostedEvents(); // what the focus changes set off has run
        QVERIFY(!keyboard.isVisible());
        QTRY_VERIFY(!keyboard.panel()->isVisible());
        QVERIFY(!bar->textView()->hasFocus());
        QTest::keyClick(f.window->windowHandle(), 'Q');
        QCOMPARE(bar->textView()->toPlainText(), u"nice"_s);
        QTRY_COMPARE(bar->lift(), 0.0);

        if (composer) {
            auto *top = qobject_cast<ReleaseNewTitleViewController *>(f.nav->topViewController());
            QVERIFY(top->InPutWords()->toPlainText().isEmpty());
            QWidget *back = top->navigationItem()->leftBarButton();
            screen_test::tapAt(back, back->rect().center());
            QTRY_COMPARE(f.nav->topViewController(), f.screen.data());
        } else {
            QPointer<MessageTypeView> chooser = f.screen->typeChooser();
            screen_test::tapAt(chooser->dimmingControl(), QPoint(5, 5));
            QTRY_VERIFY(!chooser);
        }
        f.settle();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!keyboard.isVisible());
        QVERIFY(bar && !bar->textView()->hasFocus());
        QCOMPARE(bar->textView()->toPlainText(), u"nice"_s);
    }

    void deletesComments_data()
    {
        QTest::addColumn<QString>("poster");
        QTest::addColumn<QString>("commenter");
        QTest::addColumn<QString>("answer"); // "" when no sheet may open
        QTest::newRow("another's comment under her post") << kTeacher << u"王妈妈"_s << u"确定"_s;
        QTest::newRow("her comment under another's post") << u"王妈妈"_s << kTeacher << u"确定"_s;
        QTest::newRow("cancelled") << kTeacher << u"王妈妈"_s << u"取消"_s;
        QTest::newRow("another's comment under another's post") << u"王妈妈"_s << u"赵爸爸"_s << QString();
    }
    void deletesComments()
    {
        QFETCH(QString, poster);
        QFETCH(QString, commenter);
        QFETCH(QString, answer);
        Fixture f;
        routeActions(f);
        Post p{u"51"_s, u"新年好"_s, poster};
        p.comments = {{u"赵爸爸"_s, u"第一条"_s}, {commenter, u"第二条"_s}};
        f.server.route(kFeed, f.page({p}));
        f.open(1);
        tapComment(f, 0, 1);
        ActionSheet *sheet = ActionSheet::findOpen(u"删除评论？"_s);
        if (answer.isEmpty()) {
            QVERIFY(!sheet);
            QTest::mousePress(f.cell(0)->ymTextArray().at(1), Qt::LeftButton, {}, QPoint(150, 8));
            QTest::qWait(700);
            QTest::mouseRelease(f.cell(0)->ymTextArray().at(1), Qt::LeftButton, {}, QPoint(150, 8));
            QVERIFY(ActionSheet::openSheets().isEmpty());
            return;
        }
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitles(), (QStringList{u"确定"_s, u"取消"_s}));
        QVERIFY(sheet->clickButton(answer));
        QCOMPARE(f.screen->replyIndex(), -1);
        if (answer == u"取消"_s) {
            QCOMPARE(commentsOf(f.screen, 0).size(), 2);
            QTest::qWait(30);
            QCOMPARE(f.server.count(kDeleteComment), 0);
            return;
        }
        QCOMPARE(commentsOf(f.screen, 0), QStringList{u"赵爸爸:第一条"_s});
        QTRY_COMPARE(f.server.count(kDeleteComment), 1);
        QCOMPARE(f.server.last(kDeleteComment)->queryValue(u"messageCommentId"_s), u"51-c1"_s);
        QTRY_COMPARE(f.cell(0)->ymTextArray().size(), 1);
        f.settle();
    }

    // Her comment just added is deleted on the server with the id the
    // comment's answer gave; before that answer she is told and it stays.
    void deletesACommentNotYetReloaded()
    {
        Fixture f;
        routeActions(f);
        f.server.routeSequence(
            kComment, {Action::heldUntil(u"answer"_s, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s},
                                                                               {u"messageCommentId"_s, u"c-88"_s}}))});
        f.server.route(kFeed, f.page({Post{u"61"_s, u"春游"_s}}));
        f.open(1);
        tap(openPopOver(f, 0)->replyButton());
        typeText(f.screen->replyView()->textView(), u"刚写的"_s);
        tap(f.screen->replyView()->sendButton());
        QTRY_COMPARE(f.cell(0)->ymTextArray().size(), 1);

        // The answer is still on its way: nothing pretends.
        tapComment(f, 0, 0);
        QVERIFY(ActionSheet::findOpen(u"删除评论？"_s)->clickButton(u"确定"_s));
        QTRY_VERIFY(!AlertView::openAlerts().isEmpty());
        AlertView *told = AlertView::openAlerts().first();
        QVERIFY(told->message().contains(u"评论"_s));
        told->clickButton(u"OK"_s);
        QCOMPARE(commentsOf(f.screen, 0), QStringList{kTeacher + u":刚写的"_s});
        QCOMPARE(f.server.count(kDeleteComment), 0);

        // Answered: the comment carries its id and goes on the server too.
        f.server.release(u"answer"_s);
        f.settle();
        tapComment(f, 0, 0);
        QVERIFY(ActionSheet::findOpen(u"删除评论？"_s)->clickButton(u"确定"_s));
        QVERIFY(commentsOf(f.screen, 0).isEmpty());
        QTRY_COMPARE(f.server.count(kDeleteComment), 1);
        QCOMPARE(f.server.last(kDeleteComment)->queryValue(u"messageCommentId"_s), u"c-88"_s);
        f.settle();
        QVERIFY(AlertView::openAlerts().isEmpty());
    }

    // A refused action puts the row back to what the server holds; "10005"
    // shows the signed-in-elsewhere alert, any other refusal says it failed.
    void refusedActionsGoBack_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Action>("answer");
        QTest::addColumn<QString>("alert");
        const Action elsewhere = Action::json(QJsonObject{{u"errorCode"_s, u"10005"_s}});
        const Action refused = Action::json(QJsonObject{{u"errorCode"_s, u"10001"_s}});
        const Action notJson = Action::json(QByteArray("<html>busy</html>"), "text/html");
        const QString signedOut = u"您的账号在其他终端登录,您已下线,是否重新登录！"_s;
        const QString failed = u"请求失败了"_s;
        QTest::newRow("favour, 10005") << kFavour << elsewhere << signedOut;
        QTest::newRow("favour, 10001") << kFavour << refused << failed;
        QTest::newRow("cancel favour, not JSON") << kUnFavour << notJson << failed;
        QTest::newRow("comment, 10005") << kComment << elsewhere << signedOut;
        QTest::newRow("comment, other code") << kComment << Action::json(QJsonObject{{u"errorCode"_s, 7}}) << failed;
        QTest::newRow("delete post, 10005") << kDeletePost << elsewhere << signedOut;
        QTest::newRow("delete post, 10001") << kDeletePost << refused << failed;
        QTest::newRow("delete comment, 10001") << kDeleteComment << refused << failed;
    }
    void refusedActionsGoBack()
    {
        QFETCH(QString, action);
        QFETCH(Action, answer);
        QFETCH(QString, alert);
        Fixture f;
        routeActions(f);
        f.server.route(action, answer);
        QList<Post> posts = plainPosts(3);
        posts[1].creator = kTeacher;
        posts[1].comments = {{u"王妈妈"_s, u"好"_s}};
        if (action == kUnFavour)
            posts[1].favours = {kTeacher};
        f.server.route(kFeed, f.page(posts));
        f.open(3);
        const auto favours = [&] { return f.screen->tableDataSource().at(1)->favourArray(); };
        const QStringList favoursBefore = favours();

        if (action == kFavour || action == kUnFavour) {
            tap(openPopOver(f, 1)->likeButton());
            QVERIFY(favours() != favoursBefore);
        } else if (action == kComment) {
            tap(openPopOver(f, 1)->replyButton());
            typeText(f.screen->replyView()->textView(), u"收到"_s);
            tap(f.screen->replyView()->sendButton());
            QCOMPARE(commentsOf(f.screen, 1).size(), 2);
        } else if (action == kDeletePost) {
            tap(f.cell(1)->userDeleteBtn());
            QVERIFY(ActionSheet::findOpen(u"删除主题?"_s)->clickButton(u"确定"_s));
            QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"3"_s}));
        } else {
            tapComment(f, 1, 0);
            QVERIFY(ActionSheet::findOpen(u"删除评论？"_s)->clickButton(u"确定"_s));
            QVERIFY(commentsOf(f.screen, 1).isEmpty());
        }
        QTRY_COMPARE(f.server.count(action), 1);
        QTRY_VERIFY(AlertView::findOpen(alert));
        QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(favours(), favoursBefore);
        QCOMPARE(f.screen->tableDataSource().at(1)->hasFavour, favoursBefore.contains(kTeacher));
        QCOMPARE(commentsOf(f.screen, 1), QStringList{u"王妈妈:好"_s});
        QTRY_COMPARE(f.cell(1)->ymTextArray().size(), 1);
        AlertView::findOpen(alert)->clickButton(alert == u"请求失败了"_s ? u"OK"_s : u"否"_s);
        f.settle();
    }

    // A comment sent while its post has left the list (another type was
    // chosen meanwhile) still reaches the post on the server.
    void commentsAPostThatLeftTheList()
    {
        Fixture f;
        routeActions(f);
        f.server.routeSequence(kFeed, {f.page(plainPosts(2)), f.page({Post{
                                                                  u"9"_s,
                                                                  u"食谱"_s,
                                                                  u"赵爸爸"_s,
                                                              }})});
        f.open(2);
        tap(openPopOver(f, 1)->replyButton());
        typeText(f.screen->replyView()->textView(), u"写好了"_s);
        f.screen->ChoseMessageType(u"食谱"_s);
        QTRY_COMPARE(shownIds(f.screen), QStringList{u"9"_s});
        f.settle();
        tap(f.screen->replyView()->sendButton());
        QTRY_COMPARE(f.server.count(kComment), 1);
        QCOMPARE(f.server.last(kComment)->queryValue(u"messageId"_s), u"2"_s);
        QCOMPARE(f.server.last(kComment)->queryValue(u"comment"_s), u"写好了"_s);
        QVERIFY(commentsOf(f.screen, 0).isEmpty());
        f.settle();
    }

    void deletesHerPost()
    {
        Fixture f;
        routeActions(f);
        QList<Post> first = plainPosts(3);
        first[1].creator = kTeacher;
        f.server.routeSequence(kFeed, {f.page(first), f.page({Post{u"4"_s, u"下一页"_s}})});
        f.open(3);
        QVERIFY(!f.cell(0)->userDeleteBtn()->isVisible());
        QPushButton *remove = f.cell(1)->userDeleteBtn();
        QVERIFY(remove->isVisible());

        tap(remove);
        ActionSheet *sheet = ActionSheet::findOpen(u"删除主题?"_s);
        QVERIFY(sheet);
        QCOMPARE(qobject_cast<WFActionSheet *>(sheet)->actionIndex(), 1);
        QVERIFY(sheet->clickButton(u"取消"_s));
        QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // The sheet lies over the window: the feed heard no appearance.
        QCOMPARE(f.server.count(kFeed), 1);

        tap(f.cell(1)->userDeleteBtn());
        QVERIFY(ActionSheet::findOpen(u"删除主题?"_s)->clickButton(u"确定"_s));
        QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"3"_s}));
        QTRY_COMPARE(f.server.count(kDeletePost), 1);
        QCOMPARE(f.server.last(kDeletePost)->queryValue(u"messageId"_s), u"2"_s);
        f.settle();
        // The next page does not bring it back.
        f.pullUp();
        QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"3"_s, u"4"_s}));
    }

    // 删除 on her post, or a tap on a comment she may delete, and a tap 50 ms
    // later where the sheet's 确定 comes to rest: however soon the sheet
    // stands still, she has not seen it, and nothing is deleted. 确定 tapped
    // once she has seen it deletes.
    void tapWhereTheSheetsButtonComesToRestDeletesNothing_data()
    {
        QTest::addColumn<bool>("comment");
        QTest::newRow("her post") << false;
        QTest::newRow("a comment under her post") << true;
    }
    void tapWhereTheSheetsButtonComesToRestDeletesNothing()
    {
        QFETCH(bool, comment);
        Fixture f;
        routeActions(f);
        QList<Post> posts = plainPosts(3);
        posts[1].creator = kTeacher;
        posts[1].comments = {{u"王妈妈"_s, u"好"_s}};
        f.server.route(kFeed, f.page(posts));
        f.open(3);
        QWidget *window = f.window.get();
        QPoint first;
        if (comment) {
            WFTextView *line = f.cell(1)->ymTextArray().at(0);
            first = line->mapTo(window, QPoint(line->width() - 4, int(line->height() / 2)));
        } else {
            QPushButton *remove = f.cell(1)->userDeleteBtn();
            first = remove->mapTo(window, remove->rect().center());
        }
        const QString question = comment ? u"删除评论？"_s : u"删除主题?"_s;
        const QString action = comment ? kDeleteComment : kDeletePost;

        const int release = screen_test::stampedTap(window, first, QTest::lastMouseTimestamp + 1);
        QPointer<ActionSheet> sheet = ActionSheet::findOpen(question);
        QVERIFY(sheet);
        QCOMPARE(sheet->buttonTitleAtIndex(0), u"确定"_s);
        const QPoint yes = screen_test::sheetButtonAtRest(sheet, 0, window);
        // However long the sheet takes to rise, her tap is handled once it
        // stands still, stamped 50 ms after the release: it lands on 确定.
        QWidget *button = sheet->buttonAtIndex(0);
        QTRY_COMPARE(button->mapTo(window, button->rect().center()), yes);
        screen_test::stampedTap(window, yes, release + 50);
        QVERIFY(sheet && sheet->isOpen());
        QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        QCOMPARE(commentsOf(f.screen, 1), QStringList{u"王妈妈:好"_s});

        screen_test::stampedTap(window, yes, QTest::lastMouseTimestamp + 50);
        QTRY_COMPARE(f.server.count(action), 1);
        if (comment) {
            QVERIFY(commentsOf(f.screen, 1).isEmpty());
            QCOMPARE(f.server.last(action)->queryValue(u"messageCommentId"_s), u"2-c0"_s);
        } else {
            QCOMPARE(shownIds(f.screen), (QStringList{u"1"_s, u"3"_s}));
            QCOMPARE(f.server.last(action)->queryValue(u"messageId"_s), u"2"_s);
        }
        f.settle();
        QCOMPARE(f.server.count(action), 1);
    }

    // A page that rebuilds the rows while a sheet is open: "确定" still
    // deletes the post or comment the sheet was opened for.
    void keepsItsPostWhileAPageArrives_data()
    {
        QTest::addColumn<bool>("comment");
        QTest::newRow("post") << false;
        QTest::newRow("comment") << true;
    }
    void keepsItsPostWhileAPageArrives()
    {
        QFETCH(bool, comment);
        Fixture f;
        routeActions(f);
        QList<Post> posts = plainPosts(3);
        for (Post &p : posts) {
            p.creator = kTeacher;
            p.comments = {{u"王妈妈"_s, u"好"_s}, {u"赵爸爸"_s, u"赞"_s}};
        }
        QList<Post> newer = posts;
        newer.prepend(Post{u"9"_s, u"刚发的"_s, kTeacher});
        newer[0].comments = posts[0].comments;
        f.server.routeSequence(kFeed, {f.page(posts), f.page(newer)});
        f.open(3);

        if (comment)
            tapComment(f, 1, 1);
        else
            tap(f.cell(1)->userDeleteBtn());
        ActionSheet *sheet = ActionSheet::findOpen(comment ? u"删除评论？"_s : u"删除主题?"_s);
        QVERIFY(sheet);
        // Page 0 again (as on an appearance): a new post on top.
        f.screen->PullDown();
        QTRY_COMPARE(f.screen->tableDataSource().size(), 4);
        f.settle();
        QVERIFY(sheet->clickButton(u"确定"_s));
        if (comment) {
            QTRY_COMPARE(f.server.count(kDeleteComment), 1);
            QCOMPARE(f.server.last(kDeleteComment)->queryValue(u"messageCommentId"_s), u"2-c1"_s);
            QCOMPARE(commentsOf(f.screen, 2), QStringList{u"王妈妈:好"_s});
            QCOMPARE(commentsOf(f.screen, 1).size(), 2);
        } else {
            QTRY_COMPARE(f.server.count(kDeletePost), 1);
            QCOMPARE(f.server.last(kDeletePost)->queryValue(u"messageId"_s), u"2"_s);
            QCOMPARE(shownIds(f.screen), (QStringList{u"9"_s, u"1"_s, u"3"_s}));
        }
        f.settle();
    }

    // A post no row shows any more is left alone.
    void doesNothingForAPostGone()
    {
        Fixture f;
        routeActions(f);
        QList<Post> posts = plainPosts(2);
        posts[1].creator = kTeacher;
        f.server.routeSequence(kFeed, {f.page(posts), f.page({Post{u"7"_s, u"只剩这条"_s}})});
        f.open(2);
        tap(f.cell(1)->userDeleteBtn());
        ActionSheet *sheet = ActionSheet::findOpen(u"删除主题?"_s);
        f.screen->PullDown();
        QTRY_COMPARE(shownIds(f.screen), QStringList{u"7"_s});
        f.settle();
        QVERIFY(sheet->clickButton(u"确定"_s));
        QCOMPARE(shownIds(f.screen), QStringList{u"7"_s});
        QTest::qWait(30);
        QCOMPARE(f.server.count(kDeletePost), 0);
    }

    // With the server down the alert says so; the change stays on the row.
    void aFailedRequestKeepsTheChange()
    {
        Fixture f;
        f.server.route(kFeed, f.page({Post{u"71"_s, u"雨天"_s}}));
        f.open(1);
        AppSettings::instance().server = u"http://127.0.0.1:1"_s;
        tap(openPopOver(f, 0)->likeButton());
        QTRY_VERIFY(AlertView::findOpen(u"请求失败了"_s));
        AlertView *alert = AlertView::findOpen(u"请求失败了"_s);
        QCOMPARE(alert->title(), u"请求"_s);
        QCOMPARE(alert->buttonTitles(), QStringList{u"OK"_s});
        QCOMPARE(f.screen->tableDataSource().first()->favourArray(), QStringList{kTeacher});
        alert->clickButton(u"OK"_s);
        f.settle();
    }

    // The third picture of a row opens the browser on page 2; a click
    // closes it, and browser and backdrop fade out and go.
    void browsesThePictures()
    {
        Fixture f;
        Post p{u"81"_s, u"三张照片"_s};
        p.pictures = 3;
        f.server.route(kFeed, f.page({p}));
        f.open(1);
        QLabel *third = f.cell(0)->imageArray().at(2);
        QCOMPARE(third->property("tag").toInt(), 10001);
        tap(third);
        YMShowImageView *browser = f.screen->imageView();
        QVERIFY(browser);
        QPointer<QWidget> backdrop = f.screen->imageBackdrop();
        QVERIFY(backdrop && backdrop->isVisible());
        QCOMPARE(backdrop->geometry(), f.screen->rect());
        QCOMPARE(browser->parentWidget(), f.screen.data());
        QCOMPARE(browser->page(), 2);
        QCOMPARE(browser->pageCount(), 3);
        QCOMPARE(browser->pageAt(2)->url(), f.server.baseUrl() + u"/pics/81-2.png"_s);
        QTRY_COMPARE(browser->opacity(), 1.0);

        QPointer<YMShowImageView> guard(browser);
        QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_VERIFY(!guard);
        QVERIFY(!backdrop);
        QVERIFY(!f.screen->imageView());
    }

    // Her double tap on the browser, once it has come in, zooms the
    // picture, and the browser stays.
    void doubleTapZoomsTheBrowserOnceShown()
    {
        Fixture f;
        Post p{u"83"_s, u"一张照片"_s};
        p.pictures = 1;
        f.server.route(kFeed, f.page({p}));
        f.open(1);
        QLabel *picture = f.cell(0)->imageArray().at(0);
        screen_test::tapAt(picture, picture->rect().center());
        QPointer<YMShowImageView> browser = f.screen->imageView();
        QVERIFY(browser);
        QTRY_VERIFY(!InputGate::isComingIn(browser));
        QWidget *window = f.window.get();
        const QPoint at = browser->mapTo(window, browser->rect().center());
        // The second tap is handled as soon as the first: a lone tap closes
        // the browser once the double-click interval has passed.
        const int release = screen_test::stampedTap(window, at, QTest::lastMouseTimestamp + 1);
        screen_test::stampedTap(window, at, release + 60);
        QTRY_VERIFY(!browser || qFuzzyCompare(browser->pageAt(0)->zoomScale(), YMShowImageView::doubleClickScale));
        QVERIFY(browser && f.screen->imageView() == browser);
    }

    // While the browser is up its keys are its own, Tab included: the
    // arrows page it and the list under it does not scroll. It covers the
    // whole screen as the screen changes size with its navigation bar.
    void browserTakesTheKeysAndCoversTheScreen()
    {
        Fixture f;
        Post p{u"82"_s, u"两张照片"_s};
        p.pictures = 2;
        QList<Post> posts = plainPosts(8);
        posts.prepend(p);
        f.server.route(kFeed, f.page(posts));
        f.open(9);
        ReusableTableView *table = f.screen->CCMainTable();
        QVERIFY(table->contentHeight() > table->viewport()->height());
        QLabel *first = f.cell(0)->imageArray().at(0);
        screen_test::tapAt(first, first->rect().center());
        YMShowImageView *browser = f.screen->imageView();
        QVERIFY(browser);
        QPointer<QWidget> backdrop = f.screen->imageBackdrop();
        QCOMPARE(browser->page(), 0);

        QWindow *window = f.window->windowHandle();
        for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Right})
            QTest::keyClick(window, key);
        QTRY_COMPARE(browser->page(), 1);
        QCOMPARE(table->contentOffset(), 0);

        f.nav->setNavigationBarHidden(true);
        QCOMPARE(browser->geometry(), f.screen->rect());
        QCOMPARE(backdrop->geometry(), f.screen->rect());
        f.nav->setNavigationBarHidden(false);
        QCOMPARE(browser->geometry(), f.screen->rect());
        QCOMPARE(backdrop->geometry(), f.screen->rect());

        // A tap while it still fades in goes nowhere: she taps it once seen.
        QTRY_VERIFY(!InputGate::isComingIn(browser));
        QPointer<YMShowImageView> guard(browser);
        screen_test::tapAt(browser, QPoint(40, 40));
        QTRY_VERIFY(!guard);
        QVERIFY(!backdrop);
        QCOMPARE(table->contentOffset(), 0);
    }
};

QTEST_MAIN(TestClassCircleActions)
#include "tst_classcircleactions.moc"
