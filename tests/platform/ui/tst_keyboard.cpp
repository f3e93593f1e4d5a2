// The stand-in on-screen keyboard: what screens hear when a field takes or
// loses the focus, what closes it, and how it meets a screen presented
// over the one that edits.
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

Q_DECLARE_METATYPE(KeyboardTapDismiss::Gestures)

namespace {

// A phone window whose screen has a text field above a list of rows.
struct EditingScreen
{
    AppWindow window{QSize(360, 640)};
    BaseViewController *screen = new BaseViewController;
    QLineEdit *field = new QLineEdit(screen);
    QListWidget *list = new QListWidget(screen);

    EditingScreen()
    {
        field->setGeometry(10, 10, 340, 30);
        list->setGeometry(0, 50, 360, 300);
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("第%1行").arg(i));
        window.setRootViewController(new NavigationController(screen));
        window.show();
        window.activateWindow();
    }
    // The keyboard's face where a shown keyboard stands.
    QRect keyboardShown() const
    {
        return QRect(0, window.height() - Keyboard::keyboardHeight(), window.width(), Keyboard::keyboardHeight());
    }
};

// Every queued focus follow-up has run: what the keyboard does now it keeps.
void settle()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void focusShowsAndHidesTheKeyboard_data();
    void focusShowsAndHidesTheKeyboard();
    void inputsThatTakeNoTyping();
    void gesturesOnAListEndEditing_data();
    void gesturesOnAListEndEditing();
    void tapWhileTypingReachesTheRowUnderIt_data();
    void tapWhileTypingReachesTheRowUnderIt();
    void presentedScreenIsNeverUnderTheKeyboard_data();
    void presentedScreenIsNeverUnderTheKeyboard();
};

void TestKeyboard::cleanup()
{
    AppSettings::instance().idiom = AppSettings::Idiom::Phone;
}

void TestKeyboard::focusShowsAndHidesTheKeyboard_data()
{
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("height");
    QTest::newRow("phone") << false << QSize(360, 640) << 216;
    QTest::newRow("pad") << true << QSize(768, 1024) << 264;
}

void TestKeyboard::focusShowsAndHidesTheKeyboard()
{
    QFETCH(bool, pad);
    QFETCH(QSize, windowSize);
    QFETCH(int, height);
    AppSettings::instance().idiom = pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone;
    AppWindow window(windowSize);
    auto *screen = new BaseViewController;
    auto *account = new QLineEdit(screen);
    auto *notes = new QTextEdit(screen);
    auto *button = new QPushButton(QStringLiteral("登录"), screen);
    window.setRootViewController(new NavigationController(screen));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    Keyboard &keyboard = Keyboard::shared();
    QSignalSpy shows(&keyboard, &Keyboard::keyboardWillShow);
    QSignalSpy hides(&keyboard, &Keyboard::keyboardWillHide);
    const QRect expected(0, windowSize.height() - height, windowSize.width(), height);

    account->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QCOMPARE(shows.last().at(0).toRect(), expected);
    QCOMPARE(shows.last().at(1).toInt(), Keyboard::animationDurationMs);
    QVERIFY(keyboard.isVisible());
    QCOMPARE(keyboard.frame(), expected);
    QCOMPARE(keyboard.input(), account);
    // Drawn along the window's bottom edge, from which it rose.
    QWidget *panel = keyboard.panel();
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), &window);
    QVERIFY(panel->isVisible());
    QVERIFY(panel->y() > expected.y() || panel->geometry() == expected);
    QTRY_COMPARE(panel->geometry(), expected);

    // Moving to another field shows again and never hides in between.
    notes->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QCOMPARE(shows.count(), 2);
    QCOMPARE(hides.count(), 0);

    button->setFocus();
    QVERIFY(hides.wait(tc_test::kWaitMs));
    QCOMPARE(hides.last().at(0).toRect(), expected);
    QVERIFY(!keyboard.isVisible());
    QCOMPARE(keyboard.frame(), QRect());
    QTRY_VERIFY(!panel->isVisible());

    // Ending editing from the screen hides it as well.
    account->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    keyboard.endEditing();
    QVERIFY(hides.wait(tc_test::kWaitMs));
    QCOMPARE(hides.count(), 2);
    QVERIFY(!account->hasFocus());

    // Escape, the keyboard's hide key, in a line and in a text box; the
    // key goes no further (the text box keeps its text as it was).
    for (QWidget *field : {static_cast<QWidget *>(account), static_cast<QWidget *>(notes)}) {
        field->setFocus();
        QVERIFY(shows.wait(tc_test::kWaitMs));
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(hides.wait(tc_test::kWaitMs));
        QVERIFY(!field->hasFocus());
        QTRY_VERIFY(!panel->isVisible());
    }
    QVERIFY(notes->toPlainText().isEmpty());
}

void TestKeyboard::inputsThatTakeNoTyping()
{
    AppWindow window(QSize(360, 640));
    auto *screen = new BaseViewController;
    auto *readOnly = new QLineEdit(screen);
    readOnly->setReadOnly(true);
    auto *field = new QLineEdit(screen);
    window.setRootViewController(new NavigationController(screen));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy shows(&Keyboard::shared(), &Keyboard::keyboardWillShow);

    readOnly->setFocus();
    // A field outside the app window (a tool window) brings no keyboard either.
    QLineEdit outside;
    outside.show();
    outside.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&outside));
    outside.setFocus();
    QCoreApplication::processEvents();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCoreApplication::processEvents();
    QCOMPARE(shows.count(), 0);

    field->setFocus(); // the control: a real field does show it
    QVERIFY(shows.wait(tc_test::kWaitMs));
}

void TestKeyboard::gesturesOnAListEndEditing_data()
{
    QTest::addColumn<KeyboardTapDismiss::Gestures>("gestures");
    QTest::addColumn<bool>("wheel"); // else a tap on a row
    QTest::addColumn<bool>("ends");
    using G = KeyboardTapDismiss::Gestures;
    QTest::newRow("tap on a row") << G::TapsAndScrolls << false << true;
    QTest::newRow("scroll with the wheel") << G::TapsAndScrolls << true << true;
    QTest::newRow("wheel where only taps count") << G::Taps << true << false;
}

// A list that ends editing: a tap on a row closes the keyboard and still
// selects the row; scrolling does too where the list asks for it.
void TestKeyboard::gesturesOnAListEndEditing()
{
    QFETCH(KeyboardTapDismiss::Gestures, gestures);
    QFETCH(bool, wheel);
    QFETCH(bool, ends);
    EditingScreen s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    new KeyboardTapDismiss(
        s.list, [] { Keyboard::shared().endEditing(); }, gestures);
    s.field->setFocus();
    QTRY_VERIFY(Keyboard::shared().isVisible());
    QWidget *panel = Keyboard::shared().panel();
    QTRY_COMPARE(panel->geometry(), s.keyboardShown());

    QWidget *rows = s.list->viewport();
    const QPoint at = s.list->visualItemRect(s.list->item(2)).center();
    if (wheel) {
        QWheelEvent turn(at, rows->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(rows, &turn);
        QVERIFY(s.list->verticalScrollBar()->value() > 0); // it did scroll
    } else {
        QTest::mouseClick(rows, Qt::LeftButton, {}, at);
        QCOMPARE(s.list->currentRow(), 2);
    }
    QCOMPARE(s.field->hasFocus(), !ends);
    if (ends) {
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QTRY_VERIFY(!panel->isVisible());
    } else {
        settle();
        QVERIFY(Keyboard::shared().isVisible());
        QCOMPARE(panel->geometry(), s.keyboardShown());
    }
}

void TestKeyboard::tapWhileTypingReachesTheRowUnderIt_data()
{
    QTest::addColumn<KeyboardTapDismiss::Gestures>("gestures");
    QTest::addColumn<int>("dragBy"); // upwards; 0 for a tap
    QTest::addColumn<bool>("ends");
    using G = KeyboardTapDismiss::Gestures;
    QTest::newRow("tap") << G::TapsAndScrolls << 0 << true;
    QTest::newRow("tap where only taps count") << G::Taps << 0 << true;
    QTest::newRow("drag") << G::TapsAndScrolls << 40 << true;
    QTest::newRow("drag where only taps count") << G::Taps << 40 << false;
}

// The screen lays its rows out anew when the keyboard goes, as a chat does
// (it shows the latest). One tap while typing both closes the keyboard and
// reaches the row under the pointer: the row has its tap before anything
// moves. A drag is no tap: it closes the keyboard where starting to scroll
// does, and taps no row.
void TestKeyboard::tapWhileTypingReachesTheRowUnderIt()
{
    QFETCH(KeyboardTapDismiss::Gestures, gestures);
    QFETCH(int, dragBy);
    QFETCH(bool, ends);
    EditingScreen s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    s.list->setFocusPolicy(Qt::NoFocus); // as the app's lists: a tap takes no focus
    new KeyboardTapDismiss(
        s.list, [] { Keyboard::shared().endEditing(); }, gestures);
    connect(&Keyboard::shared(), &Keyboard::keyboardWillHide, s.list, [&s] { s.list->scrollToBottom(); });
    QSignalSpy tapped(s.list, &QAbstractItemView::clicked);
    s.field->setFocus();
    QTRY_VERIFY(Keyboard::shared().isVisible());

    QWidget *rows = s.list->viewport();
    const QPoint at = s.list->visualItemRect(s.list->item(2)).center();
    if (dragBy == 0)
        screen_test::tapAt(rows, at);
    else
        screen_test::dragAcross(rows, at, at - QPoint(0, dragBy));
    if (ends) {
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        QVERIFY(!s.field->hasFocus());
    } else {
        settle();
        QVERIFY(Keyboard::shared().isVisible());
        QVERIFY(s.field->hasFocus());
    }
    QCOMPARE(tapped.count(), dragBy == 0 ? 1 : 0);
    if (dragBy == 0)
        QCOMPARE(tapped.first().first().value<QModelIndex>().row(), 2);
}

void TestKeyboard::presentedScreenIsNeverUnderTheKeyboard_data()
{
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("cancel"); // else pictures are chosen
    QTest::newRow("typing, pictures chosen") << true << false;
    QTest::newRow("typing, cancelled") << true << true;
    QTest::newRow("typing ended, pictures chosen") << false << false;
    QTest::newRow("typing ended, cancelled") << false << true;
}

// The photo picker over a screen that edits: the keyboard goes down while
// the picker is up, and once it has gone the keyboard is as it was before:
// up over the same field, or down with no field taking the focus.
void TestKeyboard::presentedScreenIsNeverUnderTheKeyboard()
{
    QFETCH(bool, editing);
    QFETCH(bool, cancel);
    QTemporaryDir photos;
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QVERIFY(photo.save(photos.filePath(QStringLiteral("p.png"))));
    AppSettings::instance().photosDir = photos.path();

    EditingScreen s;
    QVERIFY(QTest::qWaitForWindowActive(&s.window));
    Keyboard &keyboard = Keyboard::shared();
    s.field->setFocus();
    QTRY_VERIFY(keyboard.isVisible());
    QWidget *panel = keyboard.panel();
    QTRY_COMPARE(panel->geometry(), s.keyboardShown());
    if (!editing) {
        keyboard.endEditing();
        QTRY_VERIFY(!panel->isVisible());
    }

    struct Cancels : PhotoPickerControllerDelegate
    {
        void imagePickerControllerDidCancel(PhotoPickerController *picker) override
        {
            picker->dismissViewController(true);
        }
    } delegate;
    QPointer<PhotoPickerController> picker = new PhotoPickerController;
    picker->setShowsCancelButton(true);
    picker->setDelegate(&delegate);
    s.screen->presentViewController(picker, true);
    QVERIFY(picker->isVisible());
    QVERIFY(!s.field->hasFocus());
    QTRY_VERIFY(!keyboard.isVisible());
    QTRY_VERIFY(!panel->isVisible());
    QTRY_VERIFY(picker->gridViewController()->cellAt(0));
    AssetGridCell *cell = picker->gridViewController()->cellAt(0);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    QCOMPARE(picker->selectedAssets().size(), 1);

    QWidget *leave = cancel ? picker->gridViewController()->navigationItem()->leftBarButton()
                            : picker->navigationBar()->rightWidget();
    QTest::mouseClick(leave, Qt::LeftButton);
    QTRY_VERIFY(!picker || !picker->isVisible());
    QCOMPARE(s.field->hasFocus(), editing);
    settle();
    QCOMPARE(keyboard.isVisible(), editing);
    if (editing)
        QTRY_COMPARE(panel->geometry(), s.keyboardShown());
    else
        QTRY_VERIFY(!panel->isVisible());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
