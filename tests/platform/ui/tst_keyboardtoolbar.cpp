// The "完成" strip above the keyboard: where it stands, what the keyboard
// announces while its field edits, and how "完成" ends the editing.
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

class TestKeyboardToolbar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void stripStandsAboveTheKeyboard_data();
    void stripStandsAboveTheKeyboard();
    void doneEndsEditing();
    void stripGoesWithItsField();
};

void TestKeyboardToolbar::cleanup()
{
    AppSettings::instance().idiom = AppSettings::Idiom::Phone;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestKeyboardToolbar::stripStandsAboveTheKeyboard_data()
{
    QTest::addColumn<bool>("pad");
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("keyboard");
    QTest::newRow("phone") << false << QSize(320, 568) << 216;
    QTest::newRow("pad") << true << QSize(768, 1024) << 264;
}

void TestKeyboardToolbar::stripStandsAboveTheKeyboard()
{
    QFETCH(bool, pad);
    QFETCH(QSize, windowSize);
    QFETCH(int, keyboard);
    AppSettings::instance().idiom = pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone;
    AppWindow window(windowSize);
    auto *screen = new BaseViewController;
    // A field near the bottom, with the strip, and one without.
    auto *remark = new QLineEdit(screen);
    auto *strip = new KeyboardToolbar(remark);
    auto *plain = new QTextEdit(screen);
    window.setRootViewController(screen);
    remark->setGeometry(10, screen->height() - 40, 200, 30);
    plain->setGeometry(10, 10, 200, 60);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The screen lifts by the overlap of its field and the announced frame,
    // as the screens do.
    connect(&Keyboard::shared(), &Keyboard::keyboardWillShow, screen, [screen, remark](const QRect &frame) {
        const int bottom = remark->mapTo(screen->window(), QPoint(0, remark->height())).y();
        if (bottom > frame.top())
            screen->move(screen->x(), screen->y() - (bottom - frame.top()));
    });
    QSignalSpy shows(&Keyboard::shared(), &Keyboard::keyboardWillShow);
    QVERIFY(!strip->isVisible());

    remark->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    const int total = keyboard + KeyboardToolbar::barHeight;
    const QRect frame(0, windowSize.height() - total, windowSize.width(), total);
    QCOMPARE(shows.last().at(0).toRect(), frame);
    QCOMPARE(Keyboard::shared().frame(), frame);
    // The strip: the top of that frame, over the window, "完成" at its right end.
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->parentWidget(), &window);
    QCOMPARE(strip->geometry(), QRect(0, frame.top(), windowSize.width(), KeyboardToolbar::barHeight));
    QCOMPARE(strip->doneButton()->text(), QStringLiteral("完成"));
    QVERIFY(strip->doneButton()->geometry().right() >= strip->width() - 20);
    QVERIFY(strip->doneButton()->geometry().left() > strip->width() / 2);
    // The lifted field stands right above the strip, both in view.
    const QRect field(remark->mapTo(&window, QPoint(0, 0)), remark->size());
    QCOMPARE(field.bottom(), strip->geometry().top() - 1);
    QVERIFY(field.top() >= AppWindow::statusBarHeight());

    // Another field without a strip: the strip goes and the frame is the keyboard's alone.
    screen->move(0, 0);
    plain->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QCOMPARE(shows.last().at(0).toRect(), QRect(0, windowSize.height() - keyboard, windowSize.width(), keyboard));
    QVERIFY(!strip->isVisible());
}

void TestKeyboardToolbar::doneEndsEditing()
{
    AppWindow window(QSize(320, 568));
    auto *screen = new BaseViewController;
    auto *field = new QLineEdit(screen);
    field->setGeometry(10, 100, 200, 30);
    auto *strip = new KeyboardToolbar(field);
    window.setRootViewController(new NavigationController(screen));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy shows(&Keyboard::shared(), &Keyboard::keyboardWillShow);
    QSignalSpy hides(&Keyboard::shared(), &Keyboard::keyboardWillHide);
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    QSignalSpy done(strip, &KeyboardToolbar::doneClicked);

    field->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QTest::keyClicks(field, QStringLiteral("13900000000"));
    QTest::mouseClick(strip->doneButton(), Qt::LeftButton);
    QCOMPARE(done.count(), 1);
    QVERIFY(!field->hasFocus());
    QCOMPARE(finished.count(), 1); // the typed text is handed over
    QCOMPARE(field->text(), QStringLiteral("13900000000"));
    QVERIFY(hides.wait(tc_test::kWaitMs));
    QVERIFY(!strip->isVisible());
    QVERIFY(!Keyboard::shared().isVisible());

    // Editing again brings it back.
    field->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QVERIFY(strip->isVisible());
}

void TestKeyboardToolbar::stripGoesWithItsField()
{
    AppWindow window(QSize(320, 568));
    auto *screen = new BaseViewController;
    auto *field = new QLineEdit(screen);
    QPointer<KeyboardToolbar> strip = new KeyboardToolbar(field);
    QCOMPARE(Keyboard::inputAccessoryView(field), strip.data());
    window.setRootViewController(screen);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy shows(&Keyboard::shared(), &Keyboard::keyboardWillShow);
    field->setFocus();
    QVERIFY(shows.wait(tc_test::kWaitMs));
    QCOMPARE(strip->parentWidget(), &window); // shown over the window, not in the field
    delete field;
    QTRY_VERIFY(!strip);
}

QTEST_MAIN(TestKeyboardToolbar)
#include "tst_keyboardtoolbar.moc"
