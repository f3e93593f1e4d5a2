// The rich-text view: what a tap or a long press reports, what it
// highlights, the emoticon pictures and the copy toast.
#include "communication/ui/WFCoretextDelegate.h"
#include "communication/ui/WFHudView.h"
#include "communication/ui/WFTextView.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/AppWindow.h"

#include <QFontMetricsF>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

class Recorder : public QObject, public WFCoretextDelegate
{
public:
    QStringList calls;
    void clickWFCoretext(const QString &text, int index) override { calls << u"click %1 %2"_s.arg(text).arg(index); }
    void longClickWFCoretext(const QString &text, int index) override { calls << u"long %1 %2"_s.arg(text).arg(index); }
};

double letter()
{
    return QFontMetricsF(RichTextLayout::font()).horizontalAdvance(u'x');
}

} // namespace

class TestRichTextView : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppWindow> window;
    Recorder recorder;

    // A view ten letters wide in the window.
    WFTextView *view(const QString &text, const RangeEntryList &ranges = {}, int replyIndex = -1, bool fold = true)
    {
        auto *v = new WFTextView(QRectF(10, 10, letter() * 10 + 0.5, 150), window->contentArea());
        v->setDelegate(&recorder);
        v->setAttributedData(ranges);
        v->setReplyIndex(replyIndex);
        v->setIsFold(fold);
        v->setIsDraw(true);
        v->setOldString(text, text);
        v->show();
        return v;
    }

private Q_SLOTS:
    void init()
    {
        Dispatch::setDelayScale(0.05);
        AppSettings::instance().size = QSize(320, 568);
        window = std::make_unique<AppWindow>();
        window->show();
        recorder.calls.clear();
    }
    void cleanup()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppSettings::instance().size = QSize();
        Dispatch::setDelayScale(1.0);
    }

    // Taps whose nearest caret position is either end of a range hit it; the
    // first entry wins where two cover the same place.
    void reportsTapsOnRanges_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("reported");
        QTest::newRow("inside") << 4.5 << u"click first -1"_s;
        QTest::newRow("right half before the range") << 2.7 << u"click first -1"_s;
        QTest::newRow("left half after the range") << 6.3 << u"click first -1"_s;
        QTest::newRow("both cover it") << 5.5 << u"click first -1"_s;
        QTest::newRow("only the second") << 7.5 << u"click second -1"_s;
        QTest::newRow("outside") << 0.2 << u"click  -1"_s;
    }
    void reportsTapsOnRanges()
    {
        QFETCH(double, x);
        QFETCH(QString, reported);
        WFTextView *v = view(QString(10, u'x'), {{{3, 3}, u"first"_s}, {{5, 4}, u"second"_s}});
        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(int(x * letter()), 8));
        QCOMPARE(recorder.calls, QStringList{reported});
    }

    // A range cut by the fold is highlighted down to the fold; unfolded, on
    // both of its lines. The highlight goes after 0.3 s.
    void highlightsRangesCutByTheFold_data()
    {
        QTest::addColumn<bool>("fold");
        QTest::addColumn<int>("rects");
        QTest::newRow("folded") << true << 1;
        QTest::newRow("unfolded") << false << 2;
    }
    void highlightsRangesCutByTheFold()
    {
        QFETCH(bool, fold);
        QFETCH(int, rects);
        WFTextView *v = view(QString(60, u'x'), {{{35, 10}, u"link"_s}}, -1, fold);
        v->grab(); // drawn once
        QCOMPARE(v->limitCharIndex(), 40);
        QCOMPARE(v->getTextHeight(), fold ? 100.0f : 150.0f);
        QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(int(6.5 * letter()), 75 + 8));
        QCOMPARE(recorder.calls, QStringList{u"click link -1"_s});
        const QList<QWidget *> highlights = v->selectionsViews();
        QCOMPARE(highlights.size(), rects);
        const QRect first = highlights.first()->geometry();
        QCOMPARE(first.top(), 75);
        QVERIFY(qAbs(first.left() - 5 * letter()) <= 1);
        QVERIFY(qAbs(first.right() + 1 - 10 * letter()) <= 1);
        if (rects == 2)
            QVERIFY(qAbs(highlights.at(1)->geometry().width() - 5 * letter()) <= 1);
        QTRY_VERIFY(v->selectionsViews().isEmpty());
    }

    // Whole-view touches: the text view dims for 0.3 s and reports the view;
    // with whole-view touches off nothing is reported.
    void reportsTheWholeView()
    {
        WFTextView *comment = view(u"  王:好"_s, {}, 2);
        comment->manageGesture(QPointF(80, 8), 1);
        QVERIFY(comment->dimmingView());
        QCOMPARE(comment->dimmingView()->geometry(), comment->rect());
        QTRY_VERIFY(!comment->dimmingView());
        comment->manageGesture(QPointF(80, 8), 2);
        comment->removeLongClickArea();

        WFTextView *favours = view(u"王,李"_s, {{{0, 1}, u"王"_s}, {{2, 1}, u"李"_s}});
        favours->setCanClickAll(false);
        favours->manageGesture(QPointF(100, 8), 1);
        favours->manageGesture(QPointF(100, 8), 2);
        QVERIFY(!favours->dimmingView());
        favours->removeLongClickArea();
        QVERIFY(!window->findChild<WFHudView *>());

        // An empty text is not hit-tested: straight to the whole view.
        WFTextView *empty = view(QString(), {}, 0);
        empty->manageGesture(QPointF(1, 1), 1);
        QCOMPARE(recorder.calls, (QStringList{u"click  2"_s, u"long  2"_s, u"click  0"_s}));
    }

    void pressesLongOnThePostText()
    {
        WFTextView *body = view(u"a[em:2:]b"_s);
        body->setOldString(u"a[em:2:]b"_s, u"a b"_s);
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(3, 8));
        QTRY_COMPARE(recorder.calls, QStringList{u"long a[em:2:]b -1"_s});
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(3, 8));
        WFHudView *toast = window->findChild<WFHudView *>();
        QVERIFY(toast);
        QCOMPARE(toast->msg(), u"复制成功"_s);
        QCOMPARE(toast->size(), QSize(160, 50));
        QCOMPARE(toast->geometry().center(), window->rect().center());
        QCOMPARE(toast->labelFrame().top(), 18);
        QTRY_VERIFY(!window->findChild<WFHudView *>());

        // A press that moves is neither a tap nor a long press.
        recorder.calls.clear();
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(3, 8));
        QTest::mouseMove(body, QPoint(3, 40));
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(3, 40), WFTextView::kLongPressMs * 2);
        QVERIFY(recorder.calls.isEmpty());

        // A quick tap that a busy app handles late is a tap: her stamps
        // decide, not the app's own waits (shortened here). The release is
        // handled once twice such a wait, started with the press, has run
        // out.
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(3, 8));
        bool appWaitRanOut = false;
        const int appWait = Dispatch::scaled(WFTextView::kLongPressMs);
        Dispatch::after(
            appWait * 2, [&appWaitRanOut] { appWaitRanOut = true; }, body);
        QTRY_VERIFY(appWaitRanOut);
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(3, 8), 40);
        QCOMPARE(recorder.calls, QStringList{u"click  -1"_s});
    }

    void toastFitsTallMessages()
    {
        WFHudView toast(u"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"_s);
        QCOMPARE(toast.size(), QSize(160, 50));
        QVERIFY(toast.labelFrame().height() > 32);
        QCOMPARE(toast.labelFrame().top(), 8);
    }

    // Emoticon numbers select the app's own pictures only; a number without
    // a picture leaves its slot empty.
    void drawsEmoticons()
    {
        QVERIFY(!WFTextView::getEmotionForKey(u"1"_s).isNull());
        QVERIFY(!WFTextView::getEmotionForKey(u"24"_s).isNull());
        QVERIFY(WFTextView::getEmotionForKey(u"99"_s).isNull());
        QVERIFY(WFTextView::getEmotionForKey(u"１"_s).isNull());
        QVERIFY(WFTextView::getEmotionForKey(u"../1"_s).isNull());
        QVERIFY(WFTextView::getEmotionForKey(QString()).isNull());

        const auto slotInk = [this](const QString &code) {
            WFTextView *v = view(QString());
            v->setOldString(code, u" "_s);
            const QImage image = v->grab().toImage();
            int ink = 0;
            for (int y = 3; y < 18; ++y)
                for (int x = 2; x < 17; ++x)
                    ink += qAlpha(image.pixel(x * image.width() / v->width(), y * image.height() / v->height())) > 0;
            return ink;
        };
        QVERIFY(slotInk(u"[em:1:]"_s) > 50);
        QCOMPARE(slotInk(u"[em:99:]"_s), 0);
    }
};

QTEST_MAIN(TestRichTextView)
#include "tst_richtextview.moc"
