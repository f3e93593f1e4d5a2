// The class circle's actions on the real sandbox server, as the run command
// shows them: a like, a comment and its deletion, a deleted post, and the
// pictures of a post; a pull-down shows what the server kept.
#include "ClassCircleFixture.h"

#include "communication/ui/WFPopView.h"
#include "communication/ui/WFTextView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMReplyInputView.h"
#include "communication/ui/YMShowImagePage.h"
#include "communication/ui/YMShowImageView.h"
#include "platform/ui/ActionSheet.h"
#include "sandbox/SandboxProcess.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

// What the window last painted at `at` of `view`.
QColor shownAt(QWidget *view, QPoint at)
{
    // Grabs the whole window from its screen, maps the point into window coordinates, then scales
    // by the device pixel ratio because the grab is in device pixels; e.g. a view 50 down in the
    // window, point (10,10), ratio 2, reads pixel (20,120).
    QWidget *window = view->window();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    return shown.pixelColor(view->mapTo(window, at) * shown.devicePixelRatio());
}

// Two colours match when red, green and blue each differ by at most 8, and alpha is ignored;
// (200,0,0) is near (207,5,0) but not (209,0,0).
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

} // namespace

// Each test runs on a fresh sandbox server and a fresh screen that init builds and cleanup tears
// down, so no test sees another's likes, comments or deletions.
class TestClassCircleSandbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Order matters: the temporary directory holds the sandbox's data, and the server address and
    // token must be set before the screen is pushed so its first feed request goes to the sandbox;
    // the screen then gets up to 10 s to show 10 rows.
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        m_sandbox = std::make_unique<sandbox_test::Sandbox>(m_data->filePath(u"data"_s));
        QVERIFY(m_sandbox->isUp());
        f = std::make_unique<Fixture>();
        AppSettings::instance().server = m_sandbox->baseUrl();
        Helper::shareHelper().tokenId = QString::fromStdString(m_sandbox->token());
        f->screen = new WXViewController;
        f->nav->pushViewController(f->screen, false);
        QTRY_VERIFY_WITH_TIMEOUT(f->screen->tableDataSource().size() == 10, 10000);
        f->settle();
    }
    void cleanup()
    {
        // Torn down in reverse order of creation: the screen before the server it talks to, and
        // the server before its data directory is removed.
        f.reset();
        m_sandbox.reset();
        m_data.reset();
    }

    void likesCommentsAndDeletesAComment()
    {
        // Takes a post she has not liked yet, so the tap adds a like rather than taking one away.
        const int row = firstRow([](const YMTextData &d) { return !d.hasFavour; });
        QVERIFY(row >= 0);
        const QString id = idAt(row);
        tap(openPopOver(row)->likeButton());
        f->settle();
        // The reload replaces local state with the server's, so the checks below test what the
        // server stored.
        f->pullDown();
        QVERIFY(model(id)->favourArray().endsWith(kTeacher));
        QVERIFY(model(id)->hasFavour);

        // Mixes characters with meaning in a query string (&, =, #, +) with Chinese text, so the
        // stored comment shows whether the text reached the server intact.
        const QString text = u"a&b=c #1+2 谢谢老师"_s;
        tap(openPopOver(rowOf(id))->replyButton());
        QVERIFY(f->screen->replyView());
        typeText(f->screen->replyView()->textView(), text);
        QTest::keyClick(f->screen->replyView()->textView(), Qt::Key_Return);
        // The reply view goes away once the comment has been sent.
        QTRY_VERIFY(!f->screen->replyView());
        f->settle();
        f->pullDown();
        const QList<WFReplyBody> replies = model(id)->replyDataSource();
        QVERIFY(!replies.isEmpty());
        QCOMPARE(replies.last().replyUser, kTeacher);
        QCOMPARE(replies.last().replyInfo, text);
        // A non-zero comment id means the server gave the comment an id, which the delete needs.
        QVERIFY(replies.last().messageCommentId);

        // Her comment, now with its server id, goes too.
        scrollTo(rowOf(id));
        WFTextView *line = f->cell(rowOf(id))->ymTextArray().last();
        // Taps near the right end of her comment line, halfway down, which brings up the delete
        // sheet.
        tap(line, QPoint(line->width() - 4, int(line->height() / 2)));
        ActionSheet *sheet = ActionSheet::findOpen(u"删除评论？"_s);
        QVERIFY(sheet);
        QVERIFY(sheet->clickButton(u"确定"_s));
        f->settle();
        f->pullDown();
        QCOMPARE(model(id)->replyDataSource().size(), replies.size() - 1);
    }

    void deletesHerPostAndBrowsesPictures()
    {
        const int own = firstRow([](const YMTextData &d) { return d.messageBody()->posterName == kTeacher; });
        QVERIFY(own >= 0);
        const QString id = idAt(own);
        scrollTo(own);
        tap(f->cell(own)->userDeleteBtn());
        QVERIFY(ActionSheet::findOpen(u"删除主题?"_s)->clickButton(u"确定"_s));
        f->settle();
        f->pullDown();
        // After the reload the deleted post is nowhere in the list.
        QCOMPARE(rowOf(id), -1);

        const int pictured = firstRow([](const YMTextData &d) { return d.showImageArray.size() >= 2; });
        QVERIFY(pictured >= 0);
        scrollTo(pictured);
        // The browser fades in at its own pace, as on the phone.
        Dispatch::setDelayScale(1.0);
        tap(f->cell(pictured)->imageArray().at(1));
        QPointer<YMShowImageView> browser = f->screen->imageView();
        QVERIFY(browser);
        // The second picture was tapped, so the browser opens on page 1, not page 0.
        QCOMPARE(browser->page(), 1);
        QTRY_VERIFY(!browser->pageAt(1)->image().isNull());
        // Once faded in, the window shows that picture in the middle.
        QTRY_COMPARE(browser->opacity(), 1.0);
        const QImage picture = browser->pageAt(1)->image();
        const QColor expected = picture.pixelColor(picture.rect().center());
        // The window pixel at the browser's centre must be within 8 per channel of the picture's
        // centre pixel; on failure the expected colour's name is printed.
        QTRY_VERIFY2(near(shownAt(browser, browser->rect().center()), expected), qPrintable(expected.name()));
        QTest::mouseClick(browser, Qt::LeftButton, {}, QPoint(30, 30));
        // The QPointer turns null once the browser is deleted, so this waits for it to close.
        QTRY_VERIFY(!browser);
    }

    // A comment deleted right after she wrote it, before any reload, is
    // deleted on the server too: the next load does not bring it back.
    void deletesACommentRightAfterWritingIt()
    {
        const int row = 0;
        const QString id = idAt(row);
        const int before = int(model(id)->replyDataSource().size());
        tap(openPopOver(row)->replyButton());
        typeText(f->screen->replyView()->textView(), u"写错了"_s);
        QTest::keyClick(f->screen->replyView()->textView(), Qt::Key_Return);
        QTRY_VERIFY(!f->screen->replyView());
        f->settle();
        QVERIFY(model(id)->replyDataSource().last().messageCommentId);
        scrollTo(rowOf(id));
        WFTextView *line = f->cell(rowOf(id))->ymTextArray().last();
        tap(line, QPoint(line->width() - 4, int(line->height() / 2)));
        QVERIFY(ActionSheet::findOpen(u"删除评论？"_s)->clickButton(u"确定"_s));
        // The comment leaves the local list at once, before any settle or reload.
        QCOMPARE(model(id)->replyDataSource().size(), before);
        f->settle();
        f->pullDown();
        // A reload still shows the old count, so the server deleted the comment as well.
        QCOMPARE(model(id)->replyDataSource().size(), before);
    }

    // After she deletes a post, the next page starts right after the last
    // post shown: none is skipped.
    void pagesOnAfterADeletion()
    {
        // Loads a second page only to learn which post comes eleventh.
        f->pullUp();
        QVERIFY(f->screen->tableDataSource().size() > 10);
        const QString eleventh = idAt(10);
        f->pullDown();
        QCOMPARE(f->screen->tableDataSource().size(), 10);
        const int own = firstRow([](const YMTextData &d) { return d.messageBody()->posterName == kTeacher; });
        QVERIFY(own >= 0);
        scrollTo(own);
        tap(f->cell(own)->userDeleteBtn());
        QVERIFY(ActionSheet::findOpen(u"删除主题?"_s)->clickButton(u"确定"_s));
        f->settle();
        f->pullUp();
        // Nine of the first ten remain after the deletion, at rows 0 to 8, so the old eleventh
        // post must be the first of the next page and land at row 9.
        QCOMPARE(idAt(9), eleventh);
        QStringList ids;
        for (const auto &r : f->screen->tableDataSource())
            ids << r->messageBody()->messageId;
        // The set is only as large as the list when no post id appears twice.
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), ids.size());
    }

    // Before she has picked one of her classes the feed shows her classes'
    // posts rather than an error that empties it.
    void showsPostsBeforeAClassIsChosen()
    {
        ModifyMode::shareModify().selectedClassId.clear();
        f->pullDown();
        QCOMPARE(f->screen->tableDataSource().size(), 10);
    }

private:
    // Scans the shown rows top down and returns the first match, or -1 when none matches.
    int firstRow(const std::function<bool(const YMTextData &)> &wanted) const
    {
        const YMTextDataList &rows = f->screen->tableDataSource();
        for (int i = 0; i < rows.size(); ++i)
            if (wanted(*rows.at(i)))
                return i;
        return -1;
    }
    QString idAt(int row) const { return f->screen->tableDataSource().at(row)->messageBody()->messageId; }
    int rowOf(const QString &id) const
    {
        return firstRow([&](const YMTextData &d) { return d.messageBody()->messageId == id; });
    }
    // Returns null when the post is not shown, e.g. after it was deleted.
    QSharedPointer<YMTextData> model(const QString &id) const
    {
        const int row = rowOf(id);
        return row < 0 ? nullptr : f->screen->tableDataSource().at(row);
    }
    void scrollTo(int row)
    {
        // Scrolls so the row's top is at the top of the table; processing events lets the table
        // lay out its row widgets so f->cell(row) finds one.
        f->screen->CCMainTable()->setContentOffset(int(f->screen->CCMainTable()->rectForRow(row).y()));
        QCoreApplication::processEvents();
    }
    WFPopView *openPopOver(int row)
    {
        scrollTo(row);
        tap(f->cell(row)->replyBtn());
        WFPopView *pop = f->screen->operationView();
        // QTRY_VERIFY returns from the function it is in on failure, which only compiles in a
        // function returning void, so it runs inside a lambda here; it waits until the pop-over's
        // reply button has its text.
        [&] { QTRY_VERIFY(!pop->replyButton()->text().isEmpty()); }();
        return pop;
    }

    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<sandbox_test::Sandbox> m_sandbox;
    std::unique_ptr<Fixture> f;
};

// Creates the application and runs every private slot above as a test, with init before and
// cleanup after each.
QTEST_MAIN(TestClassCircleSandbox)
#include "tst_classcirclesandbox.moc"
