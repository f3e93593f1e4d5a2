// Where a key lands after the teacher moves between screens, or while an
// alert or a sheet is up: only ever on what she sees. Screens are pushed,
// popped, switched by tab, presented and dismissed while she types, or
// while a list of the screen holds the focus (a tap on a row gives it the
// focus); then a key is typed as the computer's keyboard sends it.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardTapDismiss.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// A screen with a text field and a list, both named after the screen.
class FieldScreen : public BaseViewController
{
public:
    explicit FieldScreen(const QString &name)
    {
        navigationItem()->setTitle(name);
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setGeometry(10, 10, 340, 30);
        list = new QListWidget(this);
        list->setObjectName(name + QStringLiteral(".list"));
        list->setGeometry(0, 50, 360, 200);
        list->addItem(QStringLiteral("第一行"));
    }
    QLineEdit *field;
    QListWidget *list;
};

// A phone window whose navigation stack starts with screen "a"; every
// screen made through it is kept, so that a key can be looked for in
// every field, those of screens that have left the window included.
struct Screens
{
    AppWindow window{QSize(360, 640)};
    QList<QPointer<FieldScreen>> made;
    FieldScreen *a = make(QStringLiteral("a"));
    NavigationController *nav = new NavigationController(a);

    Screens()
    {
        window.setRootViewController(nav);
        window.show();
        window.activateWindow();
    }
    // The window is active, with nothing focused (it gives its first field
    // the focus as it becomes active).
    bool start()
    {
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        return true;
    }
    ~Screens()
    {
        for (AlertView *alert : AlertView::openAlerts())
            alert->dismiss();
        for (ActionSheet *sheet : ActionSheet::openSheets())
            sheet->dismiss();
    }
    FieldScreen *make(const QString &name)
    {
        auto *screen = new FieldScreen(name);
        made.append(screen);
        return screen;
    }
    // Types "q" as the keyboard does (to whatever has the focus) and names
    // the fields it went into; "" when it went into none.
    QString whereKeyLands()
    {
        QList<QPair<QPointer<QLineEdit>, QString>> before;
        for (const QPointer<FieldScreen> &s : std::as_const(made))
            if (s)
                before.append({s->field, s->field->text()});
        QTest::keyClick(window.windowHandle(), 'q');
        QStringList changed;
        for (const auto &[field, text] : std::as_const(before))
            if (field && field->text() != text)
                changed << field->objectName();
        return changed.join(QLatin1Char(','));
    }
    // Gives the focus as a tap does: into a field, she types "abc".
    static void focus(QWidget *target)
    {
        screen_test::tapAt(target, QPoint(20, 10));
        QVERIFY(target->hasFocus());
        if (auto *field = qobject_cast<QLineEdit *>(target))
            QTest::keyClicks(field, QStringLiteral("abc"));
    }
};

// What the focus changes set off has run: the keyboard is where it stays.
void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QWidget *buttonOf(QWidget *overlay, const QString &title)
{
    for (QPushButton *button : overlay->findChildren<QPushButton *>())
        if (button->text() == title)
            return button;
    return nullptr;
}

} // namespace

class TestInputFocus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keyAfterAMove_data();
    void keyAfterAMove();
    void keyUnderAnAlertOrSheet_data();
    void keyUnderAnAlertOrSheet();
};

void TestInputFocus::keyAfterAMove_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("holder"); // what has the focus before: a field, or a list
    QTest::addColumn<QString>("lands");
    QTest::newRow("push while typing") << "push"
                                       << "a"
                                       << "";
    QTest::newRow("push from a list") << "push"
                                      << "a.list"
                                      << "";
    QTest::newRow("pop while typing") << "pop"
                                      << "b"
                                      << "";
    QTest::newRow("pop from a list") << "pop"
                                     << "b.list"
                                     << "";
    QTest::newRow("pop to the root while typing") << "popToRoot"
                                                  << "c"
                                                  << "";
    QTest::newRow("new stack while typing") << "replace"
                                            << "b"
                                            << "";
    QTest::newRow("other tab while typing") << "tab"
                                            << "t1"
                                            << "";
    QTest::newRow("other tab from a list") << "tab"
                                           << "t1.list"
                                           << "";
    QTest::newRow("present while typing") << "present"
                                          << "a"
                                          << "";
    QTest::newRow("dismiss while typing above") << "dismiss"
                                                << "p"
                                                << "";
    QTest::newRow("dismiss, typing below before") << "dismissTyped"
                                                  << "p"
                                                  << "a";
}

// After each move a key goes nowhere, or (back from a presented screen) to
// the field that was typing when it came; never into a screen that went,
// nor into a field of the screen that came, which took no focus by itself.
// The field left keeps its text, and the keyboard is down unless a field
// edits.
void TestInputFocus::keyAfterAMove()
{
    QFETCH(QString, move);
    QFETCH(QString, holder);
    QFETCH(QString, lands);
    Screens s;
    QVERIFY(s.start());
    FieldScreen *b = s.make(QStringLiteral("b"));
    TabBarController *tabs = nullptr;
    if (move == u"pop" || move == u"replace") {
        s.nav->pushViewController(b, false);
    } else if (move == u"popToRoot") {
        s.nav->pushViewController(b, false);
        s.nav->pushViewController(s.make(QStringLiteral("c")), false);
    } else if (move == u"tab") {
        tabs = new TabBarController;
        tabs->setViewControllers({s.make(QStringLiteral("t1")), s.make(QStringLiteral("t2"))});
        s.nav->pushViewController(tabs, false);
    }
    FieldScreen *p = nullptr;
    if (move.startsWith(u"dismiss")) {
        if (move == u"dismissTyped")
            Screens::focus(s.a->field);
        p = s.make(QStringLiteral("p"));
        s.a->presentViewController(p, false);
    }
    QWidget *first = s.window.findChild<QWidget *>(holder);
    QVERIFY(first && first->isVisible());
    Screens::focus(first);
    QTRY_COMPARE(Keyboard::shared().isVisible(), qobject_cast<QLineEdit *>(first) != nullptr);

    if (move == u"push" || move == u"present") {
        if (move == u"push")
            s.nav->pushViewController(b, true);
        else
            s.a->presentViewController(b, true);
        QVERIFY(b->isVisible());
    } else if (move == u"pop") {
        s.nav->popViewController(true);
    } else if (move == u"popToRoot") {
        s.nav->popToRootViewController(true);
    } else if (move == u"replace") {
        s.nav->setViewControllers({s.a, s.make(QStringLiteral("d"))}, true);
    } else if (move == u"tab") {
        QWidget *tab = tabs->tabBar()->buttonAt(1);
        screen_test::tapAt(tab, tab->rect().center());
        QCOMPARE(tabs->selectedIndex(), 1);
    } else {
        p->dismissViewController(true);
        QVERIFY(!p->isVisible());
    }
    settle();
    // Nothing hidden holds it.
    const QWidget *focus = QApplication::focusWidget();
    QVERIFY2(!focus || focus->isVisible(), focus ? qPrintable(focus->objectName()) : "");
    QCOMPARE(s.whereKeyLands(), lands);
    QCOMPARE(Keyboard::shared().isVisible(), !lands.isEmpty());
    for (const QPointer<FieldScreen> &screen : std::as_const(s.made)) {
        if (!screen)
            continue;
        const bool typed = screen->field == first || (move == u"dismissTyped" && screen == s.a);
        QString text = typed ? QStringLiteral("abc") : QString();
        if (screen->field->objectName() == lands)
            text += u'q';
        QCOMPARE(screen->field->text(), text);
    }
}

void TestInputFocus::keyUnderAnAlertOrSheet_data()
{
    QTest::addColumn<bool>("sheet");      // else an alert
    QTest::addColumn<QString>("opening"); // how it comes while she types
    QTest::addColumn<QString>("landsAfter");
    for (bool sheet : {false, true}) {
        const char *kind = sheet ? "sheet" : "alert";
        QTest::addRow("%s over a typing field", kind) << sheet << "shown"
                                                      << "a";
        QTest::addRow("%s opened by a tap that ends the typing", kind) << sheet << "tap"
                                                                       << "";
        QTest::addRow("%s, the screen moving the focus under it", kind) << sheet << "focusUnder"
                                                                        << "a";
    }
    QTest::newRow("alert over an alert, the first one closed first") << false << "second"
                                                                     << "a";
}

// While the alert or sheet is up a key goes nowhere (Tab included) and the
// keyboard is down. Once she has tapped its button, the field she typed in
// edits again, with its text; a tap that ended the typing as it opened the
// alert ended it for good.
void TestInputFocus::keyUnderAnAlertOrSheet()
{
    QFETCH(bool, sheet);
    QFETCH(QString, opening);
    QFETCH(QString, landsAfter);
    Screens s;
    QVERIFY(s.start());
    QPointer<QWidget> cover;
    QPointer<AlertView> first;
    const auto open = [&] {
        if (sheet) {
            auto *sheetView = new ActionSheet(QStringLiteral("选择"), nullptr, QStringLiteral("取消"), QString(),
                                              {QStringLiteral("拍照")});
            sheetView->showInView(s.a);
            cover = sheetView;
        } else {
            cover = AlertView::showMessage(QString(), QStringLiteral("内容不能为空"), QStringLiteral("OK"));
        }
    };
    if (opening == u"tap") {
        // As a composer's control: a tap on the list (which takes no focus)
        // ends the typing, and the row she tapped opens the alert.
        s.a->list->setFocusPolicy(Qt::NoFocus);
        new KeyboardTapDismiss(s.a->list, [] { Keyboard::shared().endEditing(); });
        connect(s.a->list, &QListWidget::itemClicked, s.a, open);
    }
    Screens::focus(s.a->field);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    if (opening == u"tap") {
        QListWidget *list = s.a->list;
        screen_test::tapAt(list->viewport(), list->visualItemRect(list->item(0)).center());
    } else if (opening == u"second") {
        first = AlertView::showMessage(QString(), QStringLiteral("请填写标题"), QStringLiteral("OK"));
        open();
    } else {
        open();
    }
    QVERIFY(cover && cover->isVisible());
    if (opening == u"focusUnder")
        s.a->field->setFocus(Qt::OtherFocusReason);
    settle();
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    QCOMPARE(s.whereKeyLands(), QString());
    QTest::keyClick(s.window.windowHandle(), Qt::Key_Tab);
    QCOMPARE(s.whereKeyLands(), QString());
    if (first) {
        first->dismiss();
        settle();
        QCOMPARE(s.whereKeyLands(), QString());
    }

    if (auto *sheetView = qobject_cast<ActionSheet *>(cover.data()))
        QTRY_VERIFY(!InputGate::isComingIn(sheetView)); // risen, and standing still
    QWidget *button = buttonOf(cover, sheet ? QStringLiteral("取消") : QStringLiteral("OK"));
    QVERIFY(button);
    screen_test::tapAt(button, button->rect().center());
    QTRY_VERIFY(!cover || !cover->isVisible());
    settle();
    QCOMPARE(s.whereKeyLands(), landsAfter);
    QCOMPARE(s.a->field->text(), QStringLiteral("abc") + (landsAfter.isEmpty() ? QString() : QStringLiteral("q")));
    QCOMPARE(Keyboard::shared().isVisible(), !landsAfter.isEmpty());
}

QTEST_MAIN(TestInputFocus)
#include "tst_inputfocus.moc"
