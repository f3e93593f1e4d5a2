/*
 * Checks the shared recording overlay and the segmented progress bar inside a 360 x 640
 * application window whose settings home is a temporary folder. The overlay cases all fetch the
 * same view from RecoderShowView::shareRecoderView(). QtTest runs them in declaration order, so
 * each overlay case starts from whatever state the one before it left. Two cases drive the view
 * through a Recoder rather than calling it directly. Each progress-bar case builds its own
 * ProgressBar, so no bar state carries from one case to the next.
 */
#include "marking/Recoder.h"
#include "marking/ui/ProgressBar.h"
#include "marking/ui/RecoderShowView.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AppWindow.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The recording overlay and the segmented progress bar.
class TestRecordingViews : public QObject
{
    Q_OBJECT

private:
    // The temporary home is set before any defaults are read, so stored values from earlier runs
    // cannot leak in.
    QTemporaryDir m_home;
    std::unique_ptr<AppWindow> m_window;

    // Horizontal centre in parent coordinates, with integer division, so a 60-point view at x 130
    // gives 160.
    static int centreX(const QWidget *w) { return w->x() + w->width() / 2; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The home has to be set before reload(), because reload() reads the defaults from the new
        // home.
        AppSettings::instance().home = m_home.path();
        UserDefaults::standard().reload();
        m_window = std::make_unique<AppWindow>(QSize(360, 640));
        m_window->show();
        // Geometry checks need a shown, exposed window, so every later case depends on this wait.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase() { m_window.reset(); }

    // One overlay in the content area, down to 64 points above the window's
    // bottom, with its pictures.
    void overlayLivesInTheWindow()
    {
        RecoderShowView *view = RecoderShowView::shareRecoderView();
        // A second call must give back the same pointer, which is what makes the view shared
        // across cases.
        QCOMPARE(RecoderShowView::shareRecoderView(), view);
        QCOMPARE(view->parentWidget(), m_window->contentArea());
        // The height is 640 - 20 - 64 = 556. With the bottom mapped to 576 on the next line, the
        // content area must begin 20 points below the window's top.
        QCOMPARE(view->geometry(), QRect(0, 0, 360, 640 - 20 - 64));
        QCOMPARE(view->mapTo(m_window.get(), QPoint(0, view->height())).y(), 640 - 64);
        QCOMPARE(view->titleLabel()->text(), u"松开发送"_s);
        QCOMPARE(view->voiceImageName(), u"v.png"_s);
        QCOMPARE(view->volumeImageName(), u"voice1.png"_s);
        QVERIFY(!view->voiceImageView()->pixmap().isNull());
        QCOMPARE(view->voiceImageView()->size(), QSize(60, 100));
        // The voice picture sits 20 points left of the 180 centre line, and the volume picture
        // sits 30 points right of it.
        QCOMPARE(centreX(view->voiceImageView()), 180 - 20);
        QCOMPARE(centreX(view->volumeImageView()), 180 + 30);
    }

    void levelPictures_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("picture");
        QTest::newRow("1") << 1 << u"voice1.png"_s;
        // Level 10 checks that the file name is built from the plain number, giving "voice10"
        // rather than a padded "voice010".
        QTest::newRow("10, no leading zero") << 10 << u"voice10.png"_s;
    }
    void levelPictures()
    {
        QFETCH(int, level);
        QFETCH(QString, picture);
        RecoderShowView *view = RecoderShowView::shareRecoderView();
        view->setProgress(level);
        QCOMPARE(view->volumeImageName(), picture);
        QVERIFY(!view->volumeImageView()->pixmap().isNull());
    }

    // The cancel picture, then back to recording with the next level.
    void cancelPictureAndBack()
    {
        RecoderShowView *view = RecoderShowView::shareRecoderView();
        // The cancel picture is 80 wide and centred at 180. The volume picture name is cleared
        // while it shows.
        view->setBackimage();
        QCOMPARE(view->voiceImageName(), u"voice_back.png"_s);
        QCOMPARE(view->voiceImageView()->width(), 80);
        QCOMPARE(centreX(view->voiceImageView()), 180);
        QCOMPARE(view->volumeImageName(), QString());
        // Any setProgress call returns to the 60-wide voice picture at centre 160 and picks the
        // volume picture for the new level.
        view->setProgress(4);
        QCOMPARE(view->voiceImageName(), u"v.png"_s);
        QCOMPARE(view->voiceImageView()->width(), 60);
        QCOMPARE(centreX(view->voiceImageView()), 160);
        QCOMPARE(view->volumeImageName(), u"voice4.png"_s);
    }

    // 57 s into a 60 s limit, driven by the recorder: "3" and no pictures.
    void countDownFromTheRecorder()
    {
        // Without the stored key the recorder falls back to its 60-second limit, which the next
        // comparison relies on.
        UserDefaults::standard().remove(u"__audioTimeKey"_s);
        RecoderShowView *view = RecoderShowView::shareRecoderView();
        Recoder recoder(view);
        QCOMPARE(recoder.limit(), 60);
        // Each detectionVoice call moves the elapsed seconds forward. The loop stops at 57,
        // leaving 60 - 57 = 3 seconds shown in the time label.
        while (recoder.seconds() < 57)
            recoder.detectionVoice();
        QVERIFY(view->timeLabel()->isVisibleTo(view));
        QCOMPARE(view->timeLabel()->text(), u"3"_s);
        QVERIFY(!view->voiceImageView()->isVisibleTo(view));
        QVERIFY(!view->volumeImageView()->isVisibleTo(view));
        // Hiding the remaining time must bring both pictures back.
        view->hiddenRemainTime();
        QVERIFY(!view->timeLabel()->isVisibleTo(view));
        QVERIFY(view->voiceImageView()->isVisibleTo(view));
        QVERIFY(view->volumeImageView()->isVisibleTo(view));
    }

    void promptsAndFading()
    {
        RecoderShowView *view = RecoderShowView::shareRecoderView();
        Recoder recoder(view);
        recoder.startRecord(); // no recorder set: the overlay and ticks only
        QVERIFY(view->isVisible());
        // Opacity after a start is 0.8, and a later show() must restore the same value.
        QCOMPARE(view->alpha(), 0.8);
        QCOMPARE(view->titleLabel()->text(), u"手指上滑,取消发送"_s);
        QCOMPARE(view->titleBackground(), QColor(Qt::transparent));
        // Cancelling switches the title text, gives the title a brown background and shows the
        // cancel picture.
        recoder.cancleRecord();
        QCOMPARE(view->titleLabel()->text(), u"松开手指,取消发送"_s);
        QCOMPARE(view->titleBackground(), QColor::fromRgbF(0.53f, 0.27f, 0.09f));
        QCOMPARE(view->voiceImageName(), u"voice_back.png"_s);
        recoder.touchOut();
        QVERIFY(view->isVisible()); // fading out
        // The overlay fades before hiding, so the check retries until the fade has run out.
        QTRY_VERIFY(!view->isVisible());
        // Hiding a hidden overlay leaves it hidden.
        view->hide();
        // The wait gives a late hide from the fade time to take effect; the overlay must stay
        // hidden.
        QTest::qWait(600);
        QVERIFY(!view->isVisible());
        view->show();
        QVERIFY(view->isVisible());
        QCOMPARE(view->alpha(), 0.8);
        view->hide();
        // A show() during a fade must cancel the pending hide, so the overlay is still visible
        // after the wait.
        view->show(); // a show during the fade wins
        QTest::qWait(600);
        QVERIFY(view->isVisible());
    }

    // Three pieces, each widened before the next: 1-point gaps, every earlier
    // piece 1 point narrower than the width last given to it.
    void piecesWithGaps()
    {
        ProgressBar bar(QRect(0, 0, 360, 22));
        QCOMPARE(bar.palette().color(QPalette::Window), QColor(11, 11, 11));
        // The bar's inner view is inset 2 points at the top and bottom, so its height is 22 - 4 =
        // 18. The pieces below use the inner view's coordinates.
        QCOMPARE(bar.barView()->geometry(), QRect(0, 2, 360, 18));
        QCOMPARE(bar.barView()->palette().color(QPalette::Window), QColor(38, 38, 38));
        QCOMPARE(bar.progressIndicator()->size(), QSize(10, 22));
        const QList<int> widths{50, 30, 20};
        for (int w : widths) {
            bar.addProgressView();
            // Adding a new piece trims the previous one by 1 point. So widths 50, 30 and 20 end as
            // 49 at x 0, 29 at x 50, and 20 at x 80.
            bar.setLastProgressToWidth(w);
        }
        const QList<QWidget *> pieces = bar.progressViewArray();
        QCOMPARE(pieces.size(), 3);
        QCOMPARE(pieces[0]->geometry(), QRect(0, 0, 49, 18));
        QCOMPARE(pieces[1]->geometry(), QRect(50, 0, 29, 18));
        QCOMPARE(pieces[2]->geometry(), QRect(80, 0, 20, 18));
        for (QWidget *p : pieces)
            QCOMPARE(p->palette().color(QPalette::Window), QColor(68, 214, 254));
        // The marker is 10 wide at x 95, so QRect::center() gives (95 + 104) / 2 = 99. Adding 1
        // gives 100, where the last piece ends (80 + 20).
        QCOMPARE(bar.progressIndicator()->geometry().center().x() + 1, 100); // centre at the end of the last piece
        QCOMPARE(bar.progressIndicator()->y(), 0);
    }

    void markerStaysOnTheBar()
    {
        ProgressBar bar(QRect(0, 0, 360, 22));
        // With no piece, widening does nothing. The marker stays at x -5, centred on 0.
        bar.setLastProgressToWidth(100); // no piece: nothing
        QCOMPARE(bar.progressIndicator()->x(), -5);
        bar.addProgressView();
        // A width past the bar's 360 points is clamped, so the marker settles with x + 5 = 357
        // instead of following 400.
        bar.setLastProgressToWidth(400);
        QCOMPARE(bar.progressIndicator()->x() + 5, 360 - 5 + 2);
    }

    void stylesAndDeleting()
    {
        ProgressBar bar(QRect(0, 0, 360, 22));
        bar.addProgressView();
        bar.setLastProgressToWidth(40);
        bar.addProgressView();
        bar.setLastProgressToWidth(70);
        QWidget *last = bar.progressViewArray().last();
        // Style 2 and style 0 both give the normal colour with the marker shown. Style 1 gives red
        // and hides the marker.
        bar.setLastProgressToStyle(2);
        QCOMPARE(last->palette().color(QPalette::Window), ProgressBar::normalColor());
        QVERIFY(bar.progressIndicator()->isVisibleTo(&bar));
        bar.setLastProgressToStyle(1);
        QCOMPARE(last->palette().color(QPalette::Window), QColor(224, 66, 39));
        QVERIFY(!bar.progressIndicator()->isVisibleTo(&bar));
        bar.setLastProgressToStyle(0);
        QCOMPARE(last->palette().color(QPalette::Window), ProgressBar::normalColor());
        QVERIFY(bar.progressIndicator()->isVisibleTo(&bar));
        bar.setLastProgressToStyle(1);
        // Deleting a red last piece must make the marker visible again.
        bar.deleteLastProgress();
        QVERIFY(bar.progressIndicator()->isVisibleTo(&bar));
        QCOMPARE(bar.progressViewArray().size(), 1);
        // The first piece was set to 40 but was trimmed to 39 when the second was added. Deleting
        // the second does not restore that point.
        QCOMPARE(bar.progressIndicator()->x() + 5, 39); // the first piece kept its narrowing
        bar.deleteLastProgress();
        QVERIFY(bar.progressViewArray().isEmpty());
        QCOMPARE(bar.progressIndicator()->x() + 5, 0);
        bar.deleteLastProgress(); // nothing left: nothing happens
        QCOMPARE(bar.progressIndicator()->x() + 5, 0);
    }

    void markerBlinks()
    {
        ProgressBar bar(QRect(0, 0, 360, 22));
        // Starting creates a one-second repeating timer.
        bar.startShining();
        QVERIFY(bar.shiningTimer() && bar.shiningTimer()->isActive());
        QCOMPARE(bar.shiningTimer()->interval(), 1000);
        bar.stopShining();
        // One blink: out over half a second, back over the next.
        bar.onTimer();
        QTRY_VERIFY(bar.indicatorAlpha() < 0.2);
        QTRY_COMPARE(bar.indicatorAlpha(), 1.0);
        bar.onTimer();
        QTRY_VERIFY(bar.indicatorAlpha() < 0.5);
        // Stopping mid-blink must drop the timer and snap the marker's alpha back to 1.0 at once.
        bar.stopShining(); // also ends a blink under way
        QVERIFY(!bar.shiningTimer());
        QCOMPARE(bar.indicatorAlpha(), 1.0);
    }
};

QTEST_MAIN(TestRecordingViews)
#include "tst_recordingviews.moc"
