// The picture browser: opening on the tapped picture, paging by dragging and
// with the arrow keys, zooming by double click, pinch (the wheel with Ctrl)
// and back, closing by a single click only.
#include "ClassCircleFixture.h"

#include "communication/ui/YMShowImagePage.h"
#include "communication/ui/YMShowImageView.h"
#include "core/ImageCache.h"
#include "platform/ui/InputGate.h"

#include <QBuffer>
#include <QScreen>
#include <QStyleHints>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

QByteArray png(const QColor &color, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Browser
{
    Browser(Fixture &f, int pictures, int tappedIndex)
    {
        for (int i = 0; i < pictures; ++i) {
            const QString path = u"/big/%1.png"_s.arg(i);
            f.server.routePath(path, Action::bytes(png(colour(i)), "image/png"));
            urls << f.server.baseUrl() + path;
        }
        host = f.nav->viewControllers().first();
        view = new YMShowImageView(host->rect(), 9999 + tappedIndex, urls);
    }
    ~Browser() { delete view.data(); }

    // Shown, and (unless the fade itself is watched) faded in: her fingers
    // come once she sees it.
    void show(bool watchTheFade = false)
    {
        view->show(host, [this] { ++closes; });
        if (!watchTheFade)
            QTRY_VERIFY(!InputGate::isComingIn(view));
    }
    // A double click as a hand makes it: click, then the second press and release.
    void doubleClick(QPoint at)
    {
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
        QTest::mouseDClick(view, Qt::LeftButton, {}, at);
        QTest::mouseRelease(view, Qt::LeftButton, {}, at);
    }
    void drag(int dx)
    {
        const QPoint from(view->width() / 2, view->height() / 2);
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 5; ++i)
            QTest::mouseMove(view, from + QPoint(dx * i / 5, 0));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
    void wheel(int notches)
    {
        const QPoint at(view->width() / 2, view->height() / 2);
        QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    }
    YMShowImagePage *page(int i) const { return view->pageAt(i); }
    // Picture i's own colour: red, green, blue, then other hues.
    static QColor colour(int i)
    {
        const QColor first[] = {Qt::red, Qt::green, Qt::blue};
        return i < 3 ? first[i] : QColor(QColor::fromHsv((i * 37) % 360, 255, 255).rgb());
    }
    // What the window shows (its last painted picture) in the browser's middle.
    QColor shownInTheMiddle() const
    {
        QWidget *window = view->window();
        const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
        const QPoint middle = view->mapTo(window, view->rect().center());
        return shown.pixelColor(middle * shown.devicePixelRatio());
    }
    static int interval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

    QStringList urls;
    QWidget *host = nullptr;
    QPointer<YMShowImageView> view;
    int closes = 0;
};

} // namespace

class TestShowImageView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // It opens on the tapped picture, shown as soon as it has arrived; with
    // more than nine pictures (the tenth tapped) as well. The fade takes its
    // real time here: the picture arrives while it runs, or (opened a second
    // time) is in memory before the first frame, and the screen must follow
    // the fade to the whole picture.
    void opensOnTheTappedPicture_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<bool>("inMemory");
        QTest::newRow("third of three") << 3 << 2 << false;
        QTest::newRow("tenth of twelve") << 12 << 9 << false;
        QTest::newRow("first of one") << 1 << 0 << false;
        QTest::newRow("opened again, picture in memory") << 3 << 1 << true;
    }
    void opensOnTheTappedPicture()
    {
        QFETCH(int, pictures);
        QFETCH(int, tapped);
        QFETCH(bool, inMemory);
        Fixture f;
        Dispatch::setDelayScale(1.0);
        if (inMemory) {
            Browser first(f, pictures, tapped);
            first.show();
            QTRY_VERIFY(!first.page(tapped)->image().isNull());
        }
        Browser b(f, pictures, tapped);
        QCOMPARE(b.view->pageCount(), pictures);
        QCOMPARE(b.view->page(), tapped);
        QCOMPARE(b.view->contentOffset(), double(tapped) * b.view->width());
        QCOMPARE(b.page(tapped)->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(b.page(tapped)->image().isNull(), !inMemory);
        b.show();
        QTRY_VERIFY(!b.page(tapped)->image().isNull());
        QTRY_COMPARE(b.view->opacity(), 1.0);
        QTRY_COMPARE(b.shownInTheMiddle(), Browser::colour(tapped));
        // Paging on and back shows the neighbours' pictures, then this one again.
        if (pictures > tapped + 1) {
            QTest::keyClick(b.view, Qt::Key_Right);
            QTRY_COMPARE(b.view->page(), tapped + 1);
            QTRY_COMPARE(b.shownInTheMiddle(), Browser::colour(tapped + 1));
            QTest::keyClick(b.view, Qt::Key_Left);
            QTRY_COMPARE(b.view->page(), tapped);
            QTRY_COMPARE(b.shownInTheMiddle(), Browser::colour(tapped));
        }
    }

    void fadesInAndLoadsEveryPicture()
    {
        Fixture f;
        Browser b(f, 3, 2);
        QCOMPARE(b.view->pageCount(), 3);
        QCOMPARE(b.view->page(), 2);
        QCOMPARE(b.view->contentOffset(), 2.0 * b.view->width());
        QCOMPARE(b.page(2)->geometry().topLeft(), QPoint(0, 0));
        QCOMPARE(b.page(0)->tag(), 100);
        // Invisible until shown; then it fades in.
        QCOMPARE(b.view->opacity(), 0.0);
        b.show(true);
        QVERIFY(b.view->opacity() < 1.0);
        QTRY_COMPARE(b.view->opacity(), 1.0);
        // Every picture loads at once, decoded off the main thread.
        for (int i = 0; i < 3; ++i)
            QTRY_VERIFY(!b.page(i)->image().isNull());
        QCOMPARE(b.page(2)->image().pixelColor(b.page(2)->image().rect().center()), QColor(Qt::blue));
        QCOMPARE(ImageCache::decodesOnMainThread(), 0);
        for (const QString &url : b.urls)
            QCOMPARE(f.server.count(QUrl(url).path()), 1);
    }

    void pagesByDraggingAndKeys()
    {
        Fixture f;
        Browser b(f, 3, 0);
        b.show();
        const int w = b.view->width();
        b.drag(-w / 2);
        QTRY_COMPARE(b.view->contentOffset(), double(w));
        QCOMPARE(b.view->page(), 1);
        // A short drag springs back.
        b.drag(-w / 10);
        QTRY_COMPARE(b.view->contentOffset(), double(w));
        QCOMPARE(b.view->page(), 1);
        QTest::keyClick(b.view, Qt::Key_Right);
        QTRY_COMPARE(b.view->page(), 2);
        QTest::keyClick(b.view, Qt::Key_Right);
        QTest::qWait(30);
        QCOMPARE(b.view->page(), 2);
        QCOMPARE(b.view->contentOffset(), 2.0 * w);
        QCOMPARE(b.closes, 0);

        Browser single(f, 1, 0);
        single.show();
        single.drag(-w / 2);
        QTRY_COMPARE(single.view->contentOffset(), 0.0);
        QCOMPARE(single.view->page(), 0);
    }

    void zoomsAndComesBack()
    {
        Fixture f;
        Browser b(f, 2, 0);
        b.show();
        YMShowImagePage *page = b.page(0);
        const QPoint at(100, 150);
        b.doubleClick(at);
        QTRY_VERIFY(qFuzzyCompare(page->zoomScale(), YMShowImageView::doubleClickScale));
        QTRY_VERIFY(!page->isZooming());
        // The clicked point comes to the middle as far as the edges allow.
        const QPointF expected(std::clamp(at.x() * 1.9 - page->width() / 2.0, 0.0, page->width() * 0.9),
                               std::clamp(at.y() * 1.9 - page->height() / 2.0, 0.0, page->height() * 0.9));
        QCOMPARE(page->contentOffset(), expected);
        QVERIFY(!b.view->doubleClick());

        b.doubleClick(at);
        QTRY_COMPARE(page->zoomScale(), 1.0);
        QTRY_COMPARE(page->contentOffset(), QPointF(0, 0));
        // A double click never closes, however long one waits.
        QTest::qWait(b.interval() + 100);
        QCOMPARE(b.closes, 0);

        // Pinching (the wheel with Ctrl) stops at 4 and at 1.
        b.wheel(20);
        QCOMPARE(page->zoomScale(), 4.0);
        b.wheel(-30);
        QCOMPARE(page->zoomScale(), 1.0);
    }

    void aPageLeftBehindIsWholeAgain()
    {
        Fixture f;
        Browser b(f, 3, 0);
        b.show();
        b.doubleClick(QPoint(60, 60));
        QTRY_VERIFY(qFuzzyCompare(b.page(0)->zoomScale(), YMShowImageView::doubleClickScale));
        QTRY_VERIFY(!b.page(0)->isZooming());
        // The zoomed picture moves to its edge first, then the pages move.
        const int w = b.view->width();
        b.drag(-2 * w);
        QTRY_COMPARE(b.view->page(), 1);
        QCOMPARE(b.page(0)->zoomScale(), 1.0);

        // The toggle belongs to the browser: the first double click here
        // zooms to the whole picture, the second zooms in.
        b.doubleClick(QPoint(60, 60));
        QTest::qWait(30);
        QCOMPARE(b.page(1)->zoomScale(), 1.0);
        QVERIFY(b.view->doubleClick());
        b.doubleClick(QPoint(60, 60));
        QTRY_VERIFY(qFuzzyCompare(b.page(1)->zoomScale(), YMShowImageView::doubleClickScale));
    }

    void aSingleClickCloses_data()
    {
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("whole picture") << false;
        QTest::newRow("zoomed in") << true;
    }
    void aSingleClickCloses()
    {
        QFETCH(bool, zoomed);
        Fixture f;
        Browser b(f, 2, 1);
        b.show();
        if (zoomed) {
            b.wheel(3);
            QVERIFY(b.page(1)->zoomScale() > 1.0);
        }
        QTest::mouseClick(b.view, Qt::LeftButton, {}, QPoint(50, 50));
        // Not before the double-click interval has passed.
        QCOMPARE(b.closes, 0);
        QTRY_COMPARE(b.closes, 1);
    }
};

QTEST_MAIN(TestShowImageView)
#include "tst_showimageview.moc"
