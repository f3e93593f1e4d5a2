// One row of the class-circle feed: where it places a post's parts on a
// phone and a pad, and what its buttons, pictures and texts report.
#include "communication/ClassCircleFeed.h"
#include "communication/ui/Canvas.h"
#include "communication/ui/ClassCircleCellDelegate.h"
#include "communication/ui/ClassCircleTableViewCell.h"
#include "communication/ui/WFHudView.h"
#include "communication/ui/WFTextView.h"
#include "communication/ui/YMButton.h"
#include "core/Helper.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Everything the row reports, in order.
class Recorder : public QObject, public ClassCircleCellDelegate
{
public:
    QStringList calls;
    // The number comes from the button's appendIndexPath(), which the row fills from the row
    // number it was given, so a row built at row 3 reports "reply 3".
    void replyAction(YMButton *sender) override { calls << u"reply %1"_s.arg(sender->appendIndexPath()); }
    void changeFoldState(const QSharedPointer<YMTextData> &data, int row) override
    {
        // Logged after the row has toggled the flag, so a tap on 展开 over folded text shows up as
        // "unfolded".
        calls << u"fold %1 %2"_s.arg(row).arg(data->foldOrNot ? u"folded"_s : u"unfolded"_s);
    }
    void showImageViewWithImageViews(const QStringList &urls, int tag) override
    {
        // Logs how many URLs were passed and the tag of the tapped picture, for example "pictures
        // 3 10001" for the third of three.
        calls << u"pictures %1 %2"_s.arg(urls.size()).arg(tag);
    }
    void clickRichText(int row, int replyIndex) override { calls << u"click %1 %2"_s.arg(row).arg(replyIndex); }
    void longClickRichText(int row, int replyIndex) override { calls << u"long %1 %2"_s.arg(row).arg(replyIndex); }
    void DeleteMyMessage(int row) override { calls << u"delete %1"_s.arg(row); }
};

// A text of exactly `lines` lines in the rows' text width on a 320 phone.
QString linesOfText(int lines)
{
    // Counts how many 'x' glyphs fit in the 250-point text width, rounding down.
    const int perLine = int(250 / QFontMetricsF(RichTextLayout::font()).horizontalAdvance(u'x'));
    // Fills lines − 1 whole lines, then one more character spills onto the last line. With 30 per
    // line, 5 lines gives 4 × 30 + 1 = 121 characters.
    return QString((lines - 1) * perLine + 1, u'x');
}

QSharedPointer<WFMessageBody> post(const QString &poster, const QString &text, int pictures,
                                   const QStringList &favours = {}, const QList<WFReplyBody> &replies = {})
{
    auto body = QSharedPointer<WFMessageBody>::create();
    // Every test post shares this id, because each row here stands alone.
    body->messageId = u"1"_s;
    body->posterName = poster;
    body->posterIntro = u"照片"_s;
    body->posterTime = u"2小时前"_s;
    body->posterContent = text;
    for (int i = 0; i < pictures; ++i)
        body->posterPostImage << u"http://127.0.0.1:1/p%1.png"_s.arg(i);
    body->posterFavour = favours;
    body->posterReplies = replies;
    return body;
}

// Geometry is relative to the widget's parent, so frames are compared in the row's own
// coordinates.
QRect at(QWidget *w)
{
    return w->geometry();
}

// A frame placed from fractional points: each edge within a point.
bool near(const QRect &actual, const QRectF &expected)
{
    // QRect::right() is left + width − 1, so adding 1 gives the exclusive edge that
    // QRectF::right() reports.
    return qAbs(actual.left() - expected.left()) <= 1 && qAbs(actual.top() - expected.top()) <= 1 &&
           qAbs(actual.right() + 1 - expected.right()) <= 1 && qAbs(actual.bottom() + 1 - expected.bottom()) <= 1;
}

} // namespace

class TestClassCircleRow : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppWindow> window;
    // One recorder serves every test, and init() empties its log before each one.
    Recorder recorder;

    // A row laid out for one post at row `row`, shown in the window.
    ClassCircleTableViewCell *row(const QSharedPointer<WFMessageBody> &body, int row = 3)
    {
        // The idiom is read from the settings that useScreen() set, so the row type always matches
        // the window.
        const bool pad = AppSettings::instance().isPad();
        // Only one post is passed in, so first() is that post's row data.
        const QSharedPointer<YMTextData> data = ClassCircleFeed::buildRows({body}, YMTextData::screenWidth()).first();
        // Pad rows are made through initForPad, phone rows through the constructor. Both are
        // parented to the window's content area.
        auto *cell = pad ? ClassCircleTableViewCell::initForPad(u"ILTableViewCell"_s, window->contentArea())
                         : new ClassCircleTableViewCell(u"ILTableViewCell"_s, window->contentArea());
        // The height comes from the feed's own row height for this data and idiom, rounded to
        // whole points.
        cell->setGeometry(0, 0, int(YMTextData::screenWidth()), qRound(ClassCircleFeed::rowHeight(*data, pad)));
        // Every report the row makes lands in recorder.calls.
        cell->setDelegate(&recorder);
        // The pad and phone layouts are filled by separate methods, and both are given the same
        // row number.
        if (pad)
            cell->setYMForPadViewWith(data, row);
        else
            cell->setYMViewWith(data, row);
        cell->show();
        return cell;
    }

    // The size and idiom are written before the window is built, so the window and any row made
    // after it see the new screen. Replacing the unique_ptr destroys the previous window.
    void useScreen(QSize size, AppSettings::Idiom idiom)
    {
        AppSettings::instance().size = size;
        AppSettings::instance().idiom = idiom;
        window = std::make_unique<AppWindow>();
        window->show();
    }

private Q_SLOTS:
    void init()
    {
        // Scales Dispatch delays to one-twentieth, so timed effects such as the toast's removal
        // finish inside the QTRY waits.
        Dispatch::setDelayScale(0.05);
        // Matching this name to the poster is what makes a post the user's own. In
        // placesAFullPostOnAPhone the delete button shows; for 王妈妈's post it stays hidden.
        Helper::shareHelper().userName = u"李晓梅"_s;
        recorder.calls.clear();
        // Every test starts on a 320 × 568 phone, and placesAPostOnAPad switches to a pad itself.
        useScreen(QSize(320, 568), AppSettings::Idiom::Phone);
    }
    void cleanup()
    {
        // Destroying the window also destroys the rows parented under it.
        window.reset();
        // Flushes deleteLater'd widgets now, so none of them outlive this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Resets the shared settings so the next test's useScreen starts from defaults.
        AppSettings::instance().size = QSize();
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        Dispatch::setDelayScale(1.0);
    }

    // The teacher's own post with a long text, three pictures, a favour and
    // two comments, on a 320-point phone: B 100, F 30, s 83, G 83, A 33.
    void placesAFullPostOnAPhone()
    {
        // A five-line text is taller than the folded limit, so the row folds it and shows the 展开
        // button.
        ClassCircleTableViewCell *cell =
            row(post(u"李晓梅"_s, linesOfText(5), 3, {u"王妈妈"_s},
                     {{u"王妈妈"_s, u"1"_s, QString(), u"好"_s}, {u"李晓梅"_s, u"2"_s, u"王妈妈"_s, u"谢谢"_s}}));
        QCOMPARE(at(cell->userHeaderImage()), QRect(10, 5, 40, 40));
        QCOMPARE(at(cell->userNameLbl()), QRect(55, 5, 200, 30));
        QCOMPARE(cell->userNameLbl()->text(), u"李晓梅"_s);
        QCOMPARE(at(cell->userIntroLbl()), QRect(270, 5, 40, 30));
        QCOMPARE(cell->userIntroLbl()->text(), u"照片"_s);
        QCOMPARE(cell->userCreateTime()->text(), u"2小时前"_s);

        QCOMPARE(cell->ymShuoshuoArray().size(), 1);
        // Folded to 100 points tall. The fold button sits 5 points below it at 150.
        QCOMPARE(at(cell->ymShuoshuoArray().first()), QRect(55, 45, 250, 100));
        QVERIFY(cell->foldBtn()->isVisible());
        QCOMPARE(cell->foldBtn()->text(), u"展开"_s);
        QCOMPARE(at(cell->foldBtn()), QRect(55, 150, 50, 20));

        const QList<QLabel *> pictures = cell->imageArray();
        QCOMPARE(pictures.size(), 3);
        // The picture pitch is 85: an 83-point side plus a 2-point gap (60, 145, 230).
        QCOMPARE(at(pictures.at(0)), QRect(60, 181, 83, 83));
        QCOMPARE(at(pictures.at(1)), QRect(145, 181, 83, 83));
        QCOMPARE(at(pictures.at(2)), QRect(230, 181, 83, 83));
        // The tag of the third picture is the value the row reports when it is tapped.
        QCOMPARE(pictures.at(2)->property("tag").toInt(), 10001);

        // The favour line starts 5 points inside the grey box (308 = 303 + 5), just right of the
        // favour icon.
        QCOMPARE(at(cell->ymFavourArray().first()), QRect(75, 308, 230, 25));
        QCOMPARE(at(cell->favourImage()), QRect(57, 310, 16, 14));
        QCOMPARE(at(cell->replyImageView()), QRect(55, 303, 255, 33 + 25 + 25 + 5 + 4));
        QVERIFY(cell->canvas()->isVisible());
        // The small canvas sits 5 points above the box at 298, pointing into it.
        QCOMPARE(at(cell->canvas()), QRect(65, 298, 10, 6));
        QCOMPARE(at(cell->replyBtn()), QRect(275, 279, 40, 18));
        // The time and reply buttons share the row 15 points below the pictures (264 + 15 = 279).
        QCOMPARE(at(cell->timeBtn()), QRect(55, 279, 40, 18));
        QVERIFY(cell->userDeleteBtn()->isVisible());
        QCOMPARE(at(cell->userDeleteBtn()), QRect(90, 279, 80, 20));
        QCOMPARE(cell->userDeleteBtn()->parentWidget(), cell); // above the row's content

        const QList<WFTextView *> comments = cell->ymTextArray();
        QCOMPARE(comments.size(), 2);
        // The comment lines are 30 apart: 25 points of height plus 5 of spacing.
        QCOMPARE(at(comments.at(0)), QRect(60, 341, 250, 25));
        QCOMPARE(at(comments.at(1)), QRect(60, 371, 250, 25));
        // A reply to someone is rendered as "name回复target:text" with two leading spaces.
        QCOMPARE(comments.at(1)->oldString(), u"  李晓梅回复王妈妈:谢谢"_s);
        // This is the comment's index among the post's replies, which clicks report as their
        // second number.
        QCOMPARE(comments.at(1)->replyIndex(), 1);
    }

    // Another poster's short post without pictures, favours or comments.
    void placesABarePost()
    {
        ClassCircleTableViewCell *cell = row(post(u"王妈妈"_s, u"今天"_s, 0));
        // B 25, F 0, G -5.
        QVERIFY(!cell->foldBtn()->isVisible());
        QVERIFY(cell->imageArray().isEmpty());
        // With no favours, the favour line keeps its place but has zero height, and the box and
        // icon shrink to nothing.
        QCOMPARE(at(cell->ymFavourArray().first()), QRect(75, 115, 230, 0));
        QCOMPARE(cell->favourImage()->size(), QSize(0, 0));
        QCOMPARE(cell->replyImageView()->size(), QSize(0, 0));
        QVERIFY(!cell->canvas()->isVisible());
        QCOMPARE(at(cell->timeBtn()), QRect(55, 86, 40, 18));
        QCOMPARE(at(cell->replyBtn()), QRect(275, 91, 40, 18));
        QVERIFY(!cell->userDeleteBtn()->isVisible());
        QCOMPARE(cell->userHeaderImage()->pixmap().isNull(), false); // "Btn_Person.png"
    }

    // A long line of likers wraps inside the grey box, and the row leaves
    // room for every line of it.
    void keepsALongFavourLineInsideItsBox()
    {
        const QStringList names{u"陈宇轩爸爸"_s, u"王子涵妈妈"_s, u"张浩然妈妈"_s, u"李晓梅"_s, u"赵一鸣奶奶"_s};
        ClassCircleTableViewCell *cell =
            row(post(u"王妈妈"_s, u"今天"_s, 0, names, {{u"王妈妈"_s, u"1"_s, QString(), u"好"_s}}));
        WFTextView *favour = cell->ymFavourArray().first();
        QVERIFY2(
            favour->geometry().right() <= cell->replyImageView()->geometry().right(),
            qPrintable(u"%1 > %2"_s.arg(favour->geometry().right()).arg(cell->replyImageView()->geometry().right())));
        // A single line would be 25 points, so anything taller means the names wrapped.
        QVERIFY(favour->height() > 25); // two lines
        // The laid-out text must fit the view's height, allowing half a point for rounding.
        QVERIFY(favour->getTextHeight() <= favour->height() + 0.5);
    }

    // Names and texts are shown as typed, markup included.
    void showsTextAsTyped()
    {
        ClassCircleTableViewCell *cell = row(post(u"<b>王</b>"_s, u"<img src=x>"_s, 0));
        // With plain-text format, the label shows tags such as <b> instead of rendering them.
        QCOMPARE(cell->userNameLbl()->textFormat(), Qt::PlainText);
        QCOMPARE(cell->userNameLbl()->text(), u"<b>王</b>"_s);
        QCOMPARE(cell->ymShuoshuoArray().first()->newString(), u"<img src=x>"_s);
    }

    void placesAPostOnAPad()
    {
        useScreen(QSize(768, 1024), AppSettings::Idiom::Pad);
        ClassCircleTableViewCell *cell = row(post(u"李晓梅"_s, u"今天"_s, 4));
        // Three pictures share 623 points, each losing 2 for the gap: 623 / 3 − 2 ≈ 205.67. Being
        // fractional, these frames are checked with near().
        const double s = 623.0 / 3 - 2;
        QCOMPARE(at(cell->userHeaderImage()), QRect(10, 5, 80, 80));
        QCOMPARE(at(cell->userNameLbl()), QRect(95, 0, 200, 30));
        QCOMPARE(at(cell->ymShuoshuoArray().first()), QRect(95, 30, 658, 25));
        const QList<QLabel *> pictures = cell->imageArray();
        QCOMPARE(pictures.size(), 4);
        QVERIFY(near(at(pictures.at(0)), QRectF(100, 66, s, s)));
        QVERIFY(near(at(pictures.at(1)), QRectF(100 + s + 2, 66, s, s)));
        QVERIFY(near(at(pictures.at(2)), QRectF(100 + 2 * (s + 2), 66, s, s)));
        // The fourth picture wraps to a second row, 1 point below the first.
        QVERIFY(near(at(pictures.at(3)), QRectF(100, 66 + s + 1, s, s)));
        // The pad row has no delete button, even on the teacher's own post.
        QVERIFY(!cell->userDeleteBtn());
        QCOMPARE(cell->userCreateTime()->width(), 60);
    }

    void reportsItsActions()
    {
        ClassCircleTableViewCell *cell =
            row(post(u"李晓梅"_s, linesOfText(5), 3, {}, {{u"王妈妈"_s, u"1"_s, QString(), u"电话13812345678"_s}}));
        QTest::mouseClick(cell->foldBtn(), Qt::LeftButton);
        QCOMPARE(cell->foldBtn()->text(), u"收起"_s);
        // The tap unfolded the text, so the row's data now holds foldOrNot false.
        QVERIFY(!cell->tempDate()->foldOrNot);
        QTest::mouseClick(cell->imageArray().at(2), Qt::LeftButton);
        QTest::mouseClick(cell->replyBtn(), Qt::LeftButton);
        QTest::mouseClick(cell->userDeleteBtn(), Qt::LeftButton);

        // A comment line: its number only highlights; elsewhere the line
        // reports its row and index.
        WFTextView *comment = cell->ymTextArray().first();
        // The first attributed range in this comment is the detected phone number.
        const RangeEntry phone = comment->attributedData().first();
        QCOMPARE(phone.value, u"13812345678"_s);
        const QRectF phoneRect = comment->layout().rectsForRange(phone.range).first();
        // A tap on the number only adds a selection highlight and reports nothing, which is why no
        // call appears for it.
        QTest::mouseClick(comment, Qt::LeftButton, {}, phoneRect.center().toPoint());
        QVERIFY(!comment->selectionsViews().isEmpty());
        // 20 points right of the number, on the same line, so no link is under the pointer.
        const QPoint outside(int(phoneRect.right()) + 20, 10);
        // A tap outside the number reports "click 3 0": row 3, reply 0.
        QTest::mouseClick(comment, Qt::LeftButton, {}, outside);
        // The press is held until the long-press timer fires and logs a sixth call; QTRY waits for
        // it.
        QTest::mousePress(comment, Qt::LeftButton, {}, outside);
        QTRY_COMPARE(recorder.calls.size(), 6);
        QTest::mouseRelease(comment, Qt::LeftButton, {}, outside);
        // A long press on a comment line only reports to the delegate; it shows no copy toast.
        QVERIFY(!window->findChild<WFHudView *>());

        // Every action is logged in the order it was taken, and all carry row 3.
        QCOMPARE(recorder.calls, (QStringList{u"fold 3 unfolded"_s, u"pictures 3 10001"_s, u"reply 3"_s, u"delete 3"_s,
                                              u"click 3 0"_s, u"long 3 0"_s}));
    }

    // A long press on the post's text outside its links copies the text as
    // received, emoticon codes included, and says so.
    void copiesThePostOnALongPress()
    {
        // Clearing first means a matching clipboard can only come from the long press.
        QGuiApplication::clipboard()->clear();
        const QString text = u"今天[em:3:]做手工 www.kids.com"_s;
        ClassCircleTableViewCell *cell = row(post(u"王妈妈"_s, text, 0));
        WFTextView *body = cell->ymShuoshuoArray().first();
        // (5, 10) lies at the text's start, away from the link at its end.
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(5, 10));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(5, 10));
        // Once released, the pressed text's dimming overlay is gone.
        QVERIFY(!body->dimmingView());
        WFHudView *toast = window->findChild<WFHudView *>();
        QVERIFY(toast);
        QCOMPARE(toast->msg(), u"复制成功"_s);
        // The toast removes itself on a Dispatch delay, which init() has shortened.
        QTRY_VERIFY(!window->findChild<WFHudView *>());
        // Copying the post reports nothing to the delegate.
        QVERIFY(recorder.calls.isEmpty());

        // A long press on the link is a tap on it: nothing copied, no toast.
        QGuiApplication::clipboard()->clear();
        // The first attributed range is the link; the emoticon code is not among the entries.
        const RangeEntry link = body->attributedData().first();
        const QPoint onLink = body->layout().rectsForRange(link.range).first().center().toPoint();
        QTest::mousePress(body, Qt::LeftButton, {}, onLink);
        // The last argument is a delay before the release, so the press is held for twice the
        // long-press time.
        QTest::mouseRelease(body, Qt::LeftButton, {}, onLink, WFTextView::kLongPressMs * 2); // held that long
        QVERIFY(!window->findChild<WFHudView *>());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    }
};

// QTEST_MAIN builds the application and runs every private slot in turn. The moc include supplies
// the Q_OBJECT code for this class, which is declared in a .cpp file.
QTEST_MAIN(TestClassCircleRow)
#include "tst_classcirclerow.moc"
