// The stand-in on-screen keyboard: what screens hear when a field takes or
// loses the focus.
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

class TestKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void focusShowsAndHidesTheKeyboard_data();
    void focusShowsAndHidesTheKeyboard();
    void inputsThatTakeNoTyping();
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
    QVERIFY(shows.wait());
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
    QVERIFY(shows.wait());
    QCOMPARE(shows.count(), 2);
    QCOMPARE(hides.count(), 0);

    button->setFocus();
    QVERIFY(hides.wait());
    QCOMPARE(hides.last().at(0).toRect(), expected);
    QVERIFY(!keyboard.isVisible());
    QCOMPARE(keyboard.frame(), QRect());
    QTRY_VERIFY(!panel->isVisible());

    // Ending editing from the screen hides it as well.
    account->setFocus();
    QVERIFY(shows.wait());
    keyboard.endEditing();
    QVERIFY(hides.wait());
    QCOMPARE(hides.count(), 2);
    QVERIFY(!account->hasFocus());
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
    QVERIFY(shows.wait());
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
