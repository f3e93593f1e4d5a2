/*
 * Exercises the photo picker against a temporary library of six PNG files whose modification times
 * put p0.png first and p5.png last. Each test presents a fresh picker over its own host through
 * showPicker, drives it with mouse clicks on grid cells and navigation-bar widgets, then checks
 * what RecordingDelegate recorded and whether the host still presents the picker. The picker is
 * reached only through the QPointer in Shown, so a picker that deletes itself shows up as a null
 * pointer. cleanup closes any alerts left open and resets the static back-button factory, so one
 * test's state does not carry into the next.
 */
#include "platform/AppSettings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/BaseViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Records what the picker tells it; dismisses the picker on cancel, as the
// app's screens do.
class RecordingDelegate : public QObject, public PhotoPickerControllerDelegate
{
public:
    // One entry is appended per hand-over, holding names in the order the picker passed them;
    // tests compare the whole list, so a second hand-over shows up as a second entry.
    QList<QStringList> picks; // file names of each hand-over
    // Counts cancel callbacks; tests expect 0 or 1.
    int cancels = 0;
    void imagePickerControllerDidSelectAssets(PhotoPickerController *, const QList<Asset> &assets,
                                              bool isSource) override
    {
        QStringList names;
        for (const Asset &a : assets)
            names << a.fileName();
        picks << names;
        // Every picker these tests drive is expected to report isSource as false; the names are
        // already recorded before this check runs.
        QVERIFY(!isSource);
    }
    void imagePickerControllerDidCancel(PhotoPickerController *picker) override
    {
        ++cancels;
        // Tests that cancel expect the host's presentedViewController() to become null, and this
        // dismissal is what they rely on.
        picker->dismissViewController(true);
    }
};

class TestPhotoPicker : public QObject
{
    Q_OBJECT

private:
    // Holds the generated pictures for the whole run; initTestCase points AppSettings::photosDir
    // here.
    QTemporaryDir m_tmp;
    // Library order is newest first: p0.png is the newest, p5.png the oldest.
    static constexpr int kPictures = 6;

    // Members are destroyed in reverse order, so the delegate goes first and the host last; Shown
    // never deletes the picker itself, and the QPointer turns null if the picker is destroyed
    // elsewhere.
    struct Shown
    {
        std::unique_ptr<BaseViewController> host;
        QPointer<PhotoPickerController> picker;
        std::unique_ptr<RecordingDelegate> delegate;
    };

    // Every option is set before the picker is presented; tests that change an option afterwards
    // are checking that the live picker follows it.
    Shown showPicker(int minimum, int maximum, bool showsCancel = true, bool multiple = true)
    {
        Shown s;
        s.host = std::make_unique<BaseViewController>();
        s.host->resize(360, 640);
        s.host->show();
        s.delegate = std::make_unique<RecordingDelegate>();
        s.picker = new PhotoPickerController;
        s.picker->setDelegate(s.delegate.get());
        s.picker->setShowsCancelButton(showsCancel);
        s.picker->setAllowsMultipleSelection(multiple);
        s.picker->setMinimumNumberOfSelection(minimum);
        s.picker->setMaximumNumberOfSelection(maximum);
        s.host->presentViewController(s.picker, true);
        return s;
    }
    // Grid indexes follow library order, so index i is the cell of p<i>.png.
    static void tap(PhotoPickerController *picker, int index)
    {
        AssetGridCell *cell = picker->gridViewController()->cellAt(index);
        // A failing QVERIFY in this void helper returns early, so a missing or hidden cell gets no
        // click and the test is marked failed.
        QVERIFY2(cell, qPrintable(u"no cell %1"_s.arg(index)));
        QVERIFY(cell->isVisible());
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    static QPushButton *done(PhotoPickerController *picker)
    {
        // Null if the bar has no right widget or it is not a QPushButton; callers check for null
        // before using it.
        return qobject_cast<QPushButton *>(picker->navigationBar()->rightWidget());
    }
    // Turns indexes into file names, e.g. {4, 1, 5} gives p4.png, p1.png, p5.png.
    static QStringList names(const QList<int> &indexes)
    {
        QStringList out;
        for (int i : indexes)
            out << u"p%1.png"_s.arg(i);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        // Picture i gets base minus i minutes, so p0.png is 08:00 and p5.png 07:55; sorting newest
        // first therefore matches index order.
        const QDateTime base(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < kPictures; ++i) {
            // Each picture has its own width (60 to 110) and hue (0 to 250 in steps of 50).
            QImage image(60 + 10 * i, 40, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 200, 200));
            const QString path = m_tmp.filePath(u"p%1.png"_s.arg(i));
            QVERIFY(image.save(path));
            QFile f(path);
            // QFileDevice::setFileTime needs the file open, which is why the file is reopened
            // after saving.
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(base.addSecs(-60 * i), QFileDevice::FileModificationTime));
        }
        // Set before any picker is built, so every test sees this library.
        AppSettings::instance().photosDir = m_tmp.path();
    }

    void cleanup()
    {
        // Alerts a failed test left open would otherwise still be found by AlertView::findOpen in
        // later tests.
        for (AlertView *alert : AlertView::openAlerts())
            alert->dismiss();
        // The factory installed in cancelButtonCancels captures a local of that test by reference;
        // resetting it keeps later pickers from calling it.
        PhotoPickerController::setBackButtonFactory({});
    }

    void gridShowsTheLibraryNewestFirst()
    {
        Shown s = showPicker(0, 9);
        PhotoGridViewController *grid = s.picker->gridViewController();
        QCOMPARE(grid->assets().size(), kPictures);
        for (int i = 0; i < kPictures; ++i)
            QCOMPARE(grid->cellAt(i)->asset().fileName(), u"p%1.png"_s.arg(i));
        // QTRY_VERIFY polls, allowing the thumbnail to arrive after the grid is shown; only the
        // last cell is waited for.
        QTRY_VERIFY(grid->cellAt(kPictures - 1)->hasThumbnail());
    }

    // Taps tick and untick; the hand-over keeps the order of ticking and
    // never exceeds the maximum.
    void choosesInTheOrderTicked_data()
    {
        QTest::addColumn<int>("maximum");
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QList<int>>("chosen");
        QTest::newRow("order kept") << 9 << QList<int>{4, 1, 5} << QList<int>{4, 1, 5};
        QTest::newRow("untick in the middle") << 9 << QList<int>{4, 1, 5, 1} << QList<int>{4, 5};
        QTest::newRow("untick and tick again") << 9 << QList<int>{2, 3, 2} << QList<int>{3};
        // Maximum 2: p0 and p3 are ticked, then the taps on p5 and p4 are refused because the
        // selection is full.
        QTest::newRow("beyond the maximum refused") << 2 << QList<int>{0, 3, 5, 4} << QList<int>{0, 3};
        // p0 and p3 are ticked, the second tap on p0 unticks it and leaves {3}, so p5 fits and the
        // result is {3, 5}.
        QTest::newRow("room again after an untick") << 2 << QList<int>{0, 3, 0, 5} << QList<int>{3, 5};
        QTest::newRow("at most 5 of 6") << 5 << QList<int>{5, 4, 3, 2, 1, 0} << QList<int>{5, 4, 3, 2, 1};
    }
    void choosesInTheOrderTicked()
    {
        QFETCH(int, maximum);
        QFETCH(QList<int>, taps);
        QFETCH(QList<int>, chosen);
        Shown s = showPicker(0, maximum);
        for (int i : taps)
            tap(s.picker, i);
        // Ticks show the place in the selection; refused cells stay unticked.
        for (int i = 0; i < kPictures; ++i)
            QCOMPARE(s.picker->gridViewController()->cellAt(i)->selectionNumber(), int(chosen.indexOf(i)) + 1);

        QPushButton *doneButton = done(s.picker);
        QVERIFY(doneButton && doneButton->isEnabled());
        QTest::mouseClick(doneButton, Qt::LeftButton);
        // Exactly one hand-over, with names in ticking order.
        QCOMPARE(s.delegate->picks, QList<QStringList>{names(chosen)});
        // The picker closed itself.
        QCOMPARE(s.host->presentedViewController(), nullptr);
        // Polled, because the picker's deletion need not happen within the click.
        QTRY_VERIFY(s.picker.isNull());
    }

    // "完成(n/max)" grows as pictures are ticked and stays whole inside the bar.
    void doneButtonFitsItsCaption()
    {
        Shown s = showPicker(0, 9);
        QWidget *bar = s.picker->navigationBar();
        for (int ticked = 1; ticked <= kPictures; ++ticked) {
            tap(s.picker, ticked - 1);
            QPushButton *doneButton = done(s.picker);
            QVERIFY(doneButton);
            QCOMPARE(doneButton->text(), u"完成(%1/9)"_s.arg(ticked));
            // Polled, because the button can take a layout pass to grow after its text changes.
            QTRY_VERIFY(doneButton->width() >= doneButton->fontMetrics().horizontalAdvance(doneButton->text()));
            // The button's geometry is in bar coordinates, so it has to lie inside the bar's own
            // rect; the message gives the numbers when it does not.
            QVERIFY2(bar->rect().contains(doneButton->geometry()),
                     qPrintable(u"%1,%2 %3x%4 in a bar %5 wide"_s.arg(doneButton->x())
                                    .arg(doneButton->y())
                                    .arg(doneButton->width())
                                    .arg(doneButton->height())
                                    .arg(bar->width())));
        }
    }

    void doneWaitsForTheMinimum()
    {
        Shown s = showPicker(1, 5);
        QPushButton *doneButton = done(s.picker);
        QVERIFY(doneButton);
        QVERIFY(!doneButton->isEnabled());
        s.picker->gridViewController()->doneButton()->click(); // even forced, nothing is handed over
        QVERIFY(s.delegate->picks.isEmpty());
        // The picker is still presented after the refused done.
        QCOMPARE(s.host->presentedViewController(), s.picker.data());

        // With a minimum of 1, one tick enables done and unticking the same cell disables it
        // again.
        tap(s.picker, 2);
        QVERIFY(doneButton->isEnabled());
        tap(s.picker, 2);
        QVERIFY(!doneButton->isEnabled());
        tap(s.picker, 3);
        QTest::mouseClick(doneButton, Qt::LeftButton);
        QCOMPARE(s.delegate->picks, QList<QStringList>{names({3})});
    }

    void doneWithNothingChosenWhenTheMinimumIsZero()
    {
        Shown s = showPicker(0, 9);
        QTest::mouseClick(done(s.picker), Qt::LeftButton);
        // A single hand-over with an empty name list: done with zero pictures still calls the
        // delegate once.
        QCOMPARE(s.delegate->picks, QList<QStringList>{QStringList()});
        QCOMPARE(s.host->presentedViewController(), nullptr);
    }

    // The back-button picture, no text; its tap goes to the delegate's
    // cancel, which dismisses the picker. Nothing is handed over.
    void cancelButtonCancels()
    {
        QPointer<QPushButton> made;
        // The factory is static and applies to pickers created after this call; made keeps the
        // button it built so the test can check it is the bar's left widget.
        PhotoPickerController::setBackButtonFactory([&made] {
            auto *b = new QPushButton;
            b->setFixedSize(20, 20);
            b->setIcon(QIcon(QPixmap(20, 20)));
            made = b;
            return b;
        });
        Shown s = showPicker(1, 5);
        // One picture is ticked first, so the checks below show that cancelling does not hand over
        // what was ticked.
        tap(s.picker, 0);
        QWidget *left = s.picker->navigationBar()->leftWidget();
        QVERIFY(made);
        QCOMPARE(left, made.data());
        QVERIFY(made->text().isEmpty());
        QVERIFY(left->isVisible());
        QTest::mouseClick(left, Qt::LeftButton, {}, left->rect().center());
        QCOMPARE(s.delegate->cancels, 1);
        QVERIFY(s.delegate->picks.isEmpty());
        QCOMPARE(s.host->presentedViewController(), nullptr);
    }

    void withoutTheCancelButtonTheBarHasNoLeftItem()
    {
        Shown s = showPicker(0, 9, true);
        QVERIFY(s.picker->navigationBar()->leftWidget());
        // Switching the option off on the presented picker takes the left item away at once.
        s.picker->setShowsCancelButton(false);
        QCOMPARE(s.picker->navigationBar()->leftWidget(), nullptr);
        QVERIFY(!s.picker->showsCancelButton());
        // A second picker on its own host, with the button off from the start.
        Shown t = showPicker(0, 9, false);
        QCOMPARE(t.picker->navigationBar()->leftWidget(), nullptr);
    }

    // Every tap on the video-capture cell shows the notice again; the
    // picker stays open and nothing is chosen.
    void videoCaptureCellOnlyShowsANotice()
    {
        Shown s = showPicker(0, 9);
        QAbstractButton *capture = s.picker->gridViewController()->videoCaptureCell();
        QVERIFY(capture && capture->isVisible());
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(capture, Qt::LeftButton);
            // The alert is looked up by its message; the two rounds show the notice opens on each
            // tap and is gone after confirming.
            AlertView *alert = AlertView::findOpen(u"教师端暂不支持录像功能"_s);
            QVERIFY(alert);
            QCOMPARE(alert->title(), u"温馨提示"_s);
            QCOMPARE(alert->buttonTitles(), QStringList{u"确定"_s});
            QVERIFY(alert->clickButton(u"确定"_s));
            QVERIFY(!AlertView::findOpen(u"教师端暂不支持录像功能"_s));
        }
        QCOMPARE(s.host->presentedViewController(), s.picker.data());
        QVERIFY(s.delegate->picks.isEmpty());
        QCOMPARE(s.delegate->cancels, 0);
    }

    // A single pick hands the picture over at once and leaves the picker
    // open, so that the caller can push the crop editor onto it. There is no
    // done button, neither in the bar nor anywhere over the grid.
    void singleSelectionHandsOverAtOnce_data()
    {
        QTest::addColumn<bool>("beforeShowing");
        QTest::newRow("single before the picker shows") << true;
        QTest::newRow("single while it shows") << false;
    }

    void singleSelectionHandsOverAtOnce()
    {
        QFETCH(bool, beforeShowing);
        // When beforeShowing is true, multiple selection is off before presenting; otherwise the
        // picker is presented in multiple mode and the next line switches it off while it shows.
        Shown s = showPicker(0, 0, true, !beforeShowing);
        s.picker->setAllowsMultipleSelection(false);
        // Waits until the grid has laid out and shown its first cell before the checks.
        QTRY_VERIFY(s.picker->gridViewController()->cellAt(0)->isVisible());
        QCOMPARE(s.picker->navigationBar()->rightWidget(), nullptr);
        // Searches every descendant push button, not only the bar's right widget, so a done button
        // placed over the grid would also be found.
        const auto doneButtons = [&s] {
            QStringList shown;
            for (QPushButton *b : s.picker->findChildren<QPushButton *>())
                if (b->isVisible() && b->text().startsWith(u"完成"_s))
                    shown << b->text();
            return shown;
        };
        QCOMPARE(doneButtons(), QStringList());
        // Shown anew, as after the crop editor on top of it goes back.
        s.picker->gridViewController()->hide();
        s.picker->gridViewController()->show();
        QCOMPARE(doneButtons(), QStringList());
        tap(s.picker, 3);
        // One tap is enough: the picture is handed over without any done step.
        QCOMPARE(s.delegate->picks, QList<QStringList>{names({3})});
        QCOMPARE(s.host->presentedViewController(), s.picker.data());
    }

    // The delegate went away while the picker was open: nothing is called,
    // and the picker still closes.
    void goneDelegateIsNotCalled()
    {
        Shown s = showPicker(0, 9);
        tap(s.picker, 1);
        // RecordingDelegate is a QObject, and destroying it while the picker is open is what the
        // picker must cope with; with no delegate left to dismiss it, the closing checked below
        // has to come from the picker itself.
        s.delegate.reset();
        QTest::mouseClick(s.picker->navigationBar()->leftWidget(), Qt::LeftButton);
        QCOMPARE(s.host->presentedViewController(), nullptr);
    }
};

// Creates the application object and runs every private slot in order.
QTEST_MAIN(TestPhotoPicker)
#include "tst_photopicker.moc"
