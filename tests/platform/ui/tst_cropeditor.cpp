/*
 * Drives the image editor and its crop view through direct calls, simulated clicks and wheel
 * events, on an 800 × 400 picture that is red on the left and blue on the right, so the colours in
 * a crop show which part of the source it took. makeEditor builds every editor the same way and
 * routes its done callback into a Result, which the tests read after QTRY waits. Each test runs
 * with Dispatch's delay scale at 0.01 and puts back 1.0 afterwards, which keeps those waits short.
 */
#include "platform/Dispatch.h"
#include "platform/ui/CropView.h"
#include "platform/ui/DemoImageEditor.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

class TestCropEditor : public QObject
{
    Q_OBJECT

private:
    // Filled by the done callback. Each test declares its Result before its editor, so the Result
    // outlives the editor that holds a pointer to it.
    struct Result
    {
        int calls = 0;
        QImage image;
        bool cancelled = false;
        bool onMainThread = false;
    };

    // An editor as the portrait page sets it up: source, preview, reset, callback, shown.
    static std::unique_ptr<DemoImageEditor> makeEditor(Result *result, const QImage &source, const QImage &preview)
    {
        auto editor = std::make_unique<DemoImageEditor>();
        editor->resize(360, 640);
        editor->setSourceImage(source);
        editor->setPreviewImage(preview);
        editor->reset(false);
        editor->setDoneCallback([result](const QImage &image, bool cancelled) {
            ++result->calls;
            result->image = image;
            result->cancelled = cancelled;
            // Tests read this flag to check that the result reached them on the application's main
            // thread.
            result->onMainThread = QThread::currentThread() == qApp->thread();
        });
        editor->show();
        return editor;
    }
    // 800 × 400: left half red, right half blue.
    static QImage halves()
    {
        QImage picture(800, 400, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                picture.setPixelColor(x, y, Qt::red);
        return picture;
    }
    // Sends one wheel event straight to the widget's centre, with 120 units of angle per notch.
    // Negative notches zoom out.
    static void wheel(QWidget *w, int notches)
    {
        const QPointF pos = QRectF(w->rect()).center();
        QWheelEvent ev(pos, w->mapToGlobal(pos), {}, {0, 120 * notches}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &ev);
    }
    static void click(DemoImageEditor *editor, const QString &name)
    {
        // Buttons are found by object name; a missing one fails the test and names the button.
        auto *button = editor->findChild<QPushButton *>(name);
        QVERIFY2(button, qPrintable(name));
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void init() { Dispatch::setDelayScale(0.01); }
    void cleanup() { Dispatch::setDelayScale(1.0); }

    void startsSquareWithItsZoomLimits()
    {
        Result r;
        auto editor = makeEditor(&r, halves(), {});
        // A new editor sized 360 × 640 starts with a 320 × 320 frame, zoom 1 and zoom limits of
        // 0.2 and 10.
        QCOMPARE(editor->cropSize(), QSize(320, 320));
        QCOMPARE(editor->minimumScale(), 0.2);
        QCOMPARE(editor->maximumScale(), 10.0);
        QCOMPARE(editor->zoomScale(), 1.0);
    }

    // Zoom by the API and by the wheel stops at 0.2 and at 10.
    void zoomStaysWithinLimits_data()
    {
        QTest::addColumn<double>("setTo");
        QTest::addColumn<int>("notches");
        QTest::addColumn<double>("expected");
        // Each row sets a zoom and then wheels one notch at a time. 40 notches out from 1 must
        // stop at 0.2, 60 notches in must stop at 10, and one notch in from 0.2 must give 0.22.
        QTest::newRow("api below") << 0.05 << 0 << 0.2;
        QTest::newRow("api above") << 25.0 << 0 << 10.0;
        QTest::newRow("api within") << 3.5 << 0 << 3.5;
        QTest::newRow("wheel out far") << 1.0 << -40 << 0.2;
        QTest::newRow("wheel in far") << 1.0 << 60 << 10.0;
        QTest::newRow("wheel from the limit back in") << 0.2 << 1 << 0.22;
    }
    void zoomStaysWithinLimits()
    {
        QFETCH(double, setTo);
        QFETCH(int, notches);
        QFETCH(double, expected);
        Result r;
        auto editor = makeEditor(&r, halves(), {});
        editor->setZoom(setTo);
        for (int i = 0; i < std::abs(notches); ++i)
            wheel(editor->cropView(), notches > 0 ? 1 : -1);
        // Compared with a 1e-9 tolerance, because repeated wheel steps build the value in floating
        // point.
        QVERIFY2(qAbs(editor->zoomScale() - expected) < 1e-9, qPrintable(QString::number(editor->zoomScale())));
    }

    // Each frame shape crops to its own size, from the source, once, on the main thread.
    void saveGivesTheFrameSizedCrop_data()
    {
        QTest::addColumn<QString>("shapeButton");
        QTest::addColumn<QSize>("size");
        QTest::newRow("square") << u"cropSquare"_s << QSize(320, 320);
        QTest::newRow("landscape") << u"cropLandscape"_s << QSize(320, 240);
        QTest::newRow("portrait") << u"cropPortrait"_s << QSize(240, 320);
    }
    void saveGivesTheFrameSizedCrop()
    {
        QFETCH(QString, shapeButton);
        QFETCH(QSize, size);
        Result r;
        // Green appears nowhere in the halves picture, so a red and blue crop proves the crop came
        // from the source.
        QImage preview(80, 40, QImage::Format_RGB32); // the preview only shows; the crop comes from the source
        preview.fill(Qt::green);
        auto editor = makeEditor(&r, halves(), preview);
        // Going to landscape first means even the square row changes shape, instead of staying on
        // the starting frame.
        click(editor.get(), u"cropLandscape"_s); // away from the start, then to the shape under test
        click(editor.get(), shapeButton);
        QCOMPARE(editor->cropSize(), size);

        click(editor.get(), u"cropSave"_s);
        QTRY_COMPARE(r.calls, 1);
        QVERIFY(!r.cancelled);
        QVERIFY(r.onMainThread);
        QCOMPARE(r.image.size(), size);
        // Pixels 5 in from each side, at mid height, must be red on the left and blue on the
        // right.
        QCOMPARE(r.image.pixelColor(5, size.height() / 2), QColor(Qt::red));
        QCOMPARE(r.image.pixelColor(size.width() - 5, size.height() / 2), QColor(Qt::blue));

        // After one result, further save and cancel clicks report nothing. The 20 ms wait gives a
        // late callback time to arrive.
        click(editor.get(), u"cropSave"_s);
        click(editor.get(), u"cropCancel"_s);
        QTest::qWait(20);
        QCOMPARE(r.calls, 1);
    }

    // Dragging moves the picture, never beyond the frame's edge; reset brings it back.
    void dragPansAndResetCentres()
    {
        Result r;
        auto editor = makeEditor(&r, halves(), {});
        CropView *view = editor->cropView();
        const QPoint from = view->rect().center();
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QTest::mouseMove(view, from + QPoint(100, 0));
        QTest::mouseMove(view, from + QPoint(400, 50));
        QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(400, 50));
        // At zoom 1 the 800 × 400 picture shows as 640 × 320 in the 320 frame. That leaves 320 of
        // spare width, 160 each way, and no vertical room, so the 400 drag is held to 160 and the
        // 50 to 0.
        QCOMPARE(view->cropGeometry().offset(), QPointF(160, 0)); // 640 wide over a 320 frame

        click(editor.get(), u"cropSave"_s);
        QTRY_COMPARE(r.calls, 1);
        // With the picture pushed right by 160, the frame shows only the left half, so even pixel
        // 315 is red.
        QCOMPARE(r.image.pixelColor(315, 160), QColor(Qt::red)); // the left half fills the frame

        Result r2;
        auto second = makeEditor(&r2, halves(), {});
        second->setZoom(4);
        QTest::mousePress(second->cropView(), Qt::LeftButton, {}, from);
        QTest::mouseRelease(second->cropView(), Qt::LeftButton, {}, from + QPoint(-50, 30));
        // A press and release with no move in between still pans at zoom 4. reset then brings the
        // zoom back to 1 and the offset to zero.
        QVERIFY(!second->cropView()->cropGeometry().offset().isNull());
        second->reset(false);
        QCOMPARE(second->zoomScale(), 1.0);
        QCOMPARE(second->cropView()->cropGeometry().offset(), QPointF());
    }

    void cancelGivesTheFlagAndNoPicture()
    {
        Result r;
        auto editor = makeEditor(&r, halves(), {});
        click(editor.get(), u"cropCancel"_s);
        QTRY_COMPARE(r.calls, 1);
        // Cancel delivers the flag with a null image, once, on the main thread.
        QVERIFY(r.cancelled);
        QVERIFY(r.image.isNull());
        QVERIFY(r.onMainThread);
        click(editor.get(), u"cropSave"_s);
        click(editor.get(), u"cropCancel"_s);
        QTest::qWait(20);
        QCOMPARE(r.calls, 1);
    }

    // The save button is dark blue while a gesture moves or zooms the picture.
    void saveButtonShowsAGestureUnderWay()
    {
        Result r;
        auto editor = makeEditor(&r, halves(), {});
        auto tint = [&] { return editor->saveButton()->palette().color(QPalette::ButtonText); };
        // The tint is (0, 128, 255) at rest and (0, 49, 98) while a press is held.
        QCOMPARE(tint(), QColor(0, 128, 255));
        CropView *view = editor->cropView();
        QTest::mousePress(view, Qt::LeftButton, {}, view->rect().center());
        QCOMPARE(tint(), QColor(0, 49, 98));
        QTest::mouseRelease(view, Qt::LeftButton, {}, view->rect().center() + QPoint(10, 0));
        QCOMPARE(tint(), QColor(0, 128, 255));

        wheel(view, 1);
        QCOMPARE(tint(), QColor(0, 49, 98));
        // A wheel step counts as a gesture too: the tint darkens at once and returns only after a
        // pause, so QTRY waits for it.
        QTRY_COMPARE(tint(), QColor(0, 128, 255)); // the wheel "pinch" ends after a pause
    }
};

QTEST_MAIN(TestCropEditor)
#include "tst_cropeditor.moc"
