// The navigation stack, its bar, presentation and the touch lock, driven as
// screens and the teacher drive them.
#include "platform/Lifetime.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// A screen that writes its lifecycle calls into a shared log.
class Probe : public BaseViewController
{
public:
    Probe(const QString &name, QStringList *log) : m_name(name), m_log(log) { navigationItem()->setTitle(name); }
    void viewDidLoad() override { *m_log << m_name + QStringLiteral(":load"); }
    void viewWillAppear(bool animated) override { note(QStringLiteral("willAppear"), animated); }
    void viewDidAppear(bool animated) override { note(QStringLiteral("didAppear"), animated); }
    void viewWillDisappear(bool animated) override { note(QStringLiteral("willDisappear"), animated); }
    void viewDidDisappear(bool animated) override { note(QStringLiteral("didDisappear"), animated); }

    QList<bool> animatedFlags;

private:
    void note(const QString &what, bool animated)
    {
        *m_log << m_name + QLatin1Char(':') + what;
        animatedFlags << animated;
    }
    QString m_name;
    QStringList *m_log;
};

// A screen that asks questions and writes down every answer it hears.
class Asker : public Probe, public ActionSheetDelegate, public AlertViewDelegate
{
public:
    using Probe::Probe;
    void actionSheetClickedButtonAtIndex(ActionSheet *, int buttonIndex) override { answers << buttonIndex; }
    void alertViewClickedButtonAtIndex(AlertView *, int buttonIndex) override { answers << buttonIndex; }

    // Asks "删除主题?" the way the screens do: a sheet shown in its view, or
    // an alert with itself as the delegate.
    QWidget *ask(const QString &kind)
    {
        if (kind == QLatin1String("sheet")) {
            auto *sheet =
                new ActionSheet(QStringLiteral("删除主题?"), this, QStringLiteral("取消"), QStringLiteral("确定"));
            sheet->showInView(this);
            return sheet;
        }
        auto *alert =
            new AlertView(QString(), QStringLiteral("删除主题?"), this, QStringLiteral("否"), {QStringLiteral("是")});
        alert->show();
        return alert;
    }

    QList<int> answers;
};

QList<QWidget *> openQuestions()
{
    QList<QWidget *> open;
    for (ActionSheet *sheet : ActionSheet::openSheets())
        open << sheet;
    for (AlertView *alert : AlertView::openAlerts())
        open << alert;
    return open;
}

// A screen that notes, as it is destroyed, whether it still finds a
// navigation controller (as a screen that tidies up after itself asks).
class Leaving : public BaseViewController
{
public:
    explicit Leaving(QStringList *found) : m_found(found) {}
    ~Leaving() override
    {
        if (NavigationController *nav = navigationController())
            *m_found << nav->objectName();
    }

private:
    QStringList *m_found;
};

QStringList sl(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

QStringList names(const QList<BaseViewController *> &list)
{
    QStringList out;
    for (BaseViewController *vc : list)
        out << vc->navigationItem()->title();
    return out;
}

void flushDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A field and a button on the root screen, for what she does there next.
struct RootInputs
{
    explicit RootInputs(QWidget *screen)
        : field(new QLineEdit(screen)), button(new QPushButton(QStringLiteral("看宝宝"), screen)),
          tapped(button, &QPushButton::clicked)
    {
        field->setGeometry(20, 80, 200, 30);
        button->setGeometry(20, 140, 100, 40);
        field->show();
        button->show();
    }
    // A real tap reaches the button, and a letter typed after a tap on the
    // field lands in it.
    bool takeATapAndAKey() const
    {
        const qsizetype before = tapped.count();
        const QString typed = field->text() + QLatin1Char('x');
        screen_test::tapAt(button, button->rect().center());
        screen_test::tapAt(field, field->rect().center());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
        return tapped.count() == before + 1 && field->text() == typed;
    }
    QLineEdit *field;
    QPushButton *button;
    QSignalSpy tapped;
};

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void pushAndPopCallTheLifecycleInOrder();
    void popBackToAScreen_data();
    void popBackToAScreen();
    void setViewControllersReplacesTheStack();
    void barShowsBackButtonOnlyWhenItMay_data();
    void barShowsBackButtonOnlyWhenItMay();
    void backButtonPops();
    void poppedScreenLivesWhileHeld();
    void heldScreenOutlivesItsNavigationController();
    void screensGoingWithTheirStackFindItGone();
    void presentationCoversTheWindowAndDrivesThePresenter();
    void presentedGoesWithItsScreen_data();
    void presentedGoesWithItsScreen();
    void questionsGoWithTheirScreen_data();
    void questionsGoWithTheirScreen();
    void questionOfAHeldScreenGoesWithItsStack_data();
    void questionOfAHeldScreenGoesWithItsStack();
    void touchLockBlocksContentButNotTheBar();

    void barFollowsTheTopScreen_data();
    void barFollowsTheTopScreen();

private:
    Probe *probe(const QString &name) { return new Probe(name, &m_log); }
    // What happens to B, pushed over the root A: "pop", "setStack" (A
    // alone), "setStackWithB", "push" (another screen over B), or a sign-in
    // screen pushed and then "signInToB" or back to the root.
    void moveOn(const QString &then, BaseViewController *a, BaseViewController *b);
    QStringList m_log;
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
};

void TestNavigation::init()
{
    m_log.clear();
    m_window = std::make_unique<AppWindow>(QSize(360, 640));
    m_nav = new NavigationController(probe(QStringLiteral("A")));
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestNavigation::cleanup()
{
    m_window.reset();
    flushDeletes();
}

void TestNavigation::pushAndPopCallTheLifecycleInOrder()
{
    QCOMPARE(m_log, (sl({"A:load", "A:willAppear", "A:didAppear"})));
    QCOMPARE(NavigationController::root(), m_nav);
    QSignalSpy changed(m_nav, &NavigationController::stackChanged);
    m_log.clear();

    auto *b = probe(QStringLiteral("B"));
    m_nav->pushViewController(b, true);
    QCOMPARE(m_log, (sl({"B:load", "A:willDisappear", "B:willAppear", "A:didDisappear", "B:didAppear"})));
    QCOMPARE(b->animatedFlags, (QList<bool>{true, true}));
    QCOMPARE(m_nav->topViewController(), b);
    QCOMPARE(b->navigationController(), m_nav);
    QVERIFY(b->isVisible());
    // The screen fills the room under the bar.
    QCOMPARE(b->mapTo(m_window.get(), QPoint()), QPoint(0, AppWindow::statusBarHeight() + NavigationBar::barHeight()));
    QCOMPARE(b->size(), QSize(360, 640 - AppWindow::statusBarHeight() - NavigationBar::barHeight()));
    QCOMPARE(m_nav->navigationBar()->titleText(), QStringLiteral("B"));
    m_log.clear();

    BaseViewController *popped = m_nav->popViewController(false);
    QCOMPARE(popped, b);
    QCOMPARE(m_log, (sl({"B:willDisappear", "A:willAppear", "B:didDisappear", "A:didAppear"})));
    QCOMPARE(b->animatedFlags.mid(2), (QList<bool>{false, false}));
    QCOMPARE(names(m_nav->viewControllers()), sl({"A"}));
    QCOMPARE(b->navigationController(), nullptr);
    QCOMPARE(changed.count(), 2);

    // The root stays: popping it does nothing.
    m_log.clear();
    QCOMPARE(m_nav->popViewController(), nullptr);
    QVERIFY(m_log.isEmpty());
    QCOMPARE(changed.count(), 2);
}

void TestNavigation::popBackToAScreen_data()
{
    QTest::addColumn<int>("target"); // index in A B C D; -1 pops to root; 9 a screen not on the stack
    QTest::addColumn<QStringList>("popped");
    QTest::addColumn<QStringList>("log");
    QTest::addColumn<QStringList>("stack");
    QTest::newRow("to a middle screen") << 1 << sl({"C", "D"})
                                        << sl({"D:willDisappear", "B:willAppear", "D:didDisappear", "B:didAppear"})
                                        << sl({"A", "B"});
    QTest::newRow("to the root") << -1 << sl({"B", "C", "D"})
                                 << sl({"D:willDisappear", "A:willAppear", "D:didDisappear", "A:didAppear"})
                                 << sl({"A"});
    QTest::newRow("to the top itself") << 3 << sl({}) << sl({}) << sl({"A", "B", "C", "D"});
    QTest::newRow("to a stranger") << 9 << sl({}) << sl({}) << sl({"A", "B", "C", "D"});
}

void TestNavigation::popBackToAScreen()
{
    QFETCH(int, target);
    for (const char *name : {"B", "C", "D"})
        m_nav->pushViewController(probe(QLatin1String(name)), false);
    const QList<BaseViewController *> stack = m_nav->viewControllers();
    std::unique_ptr<Probe> stranger(probe(QStringLiteral("X")));
    m_log.clear();

    QList<BaseViewController *> popped;
    if (target < 0)
        popped = m_nav->popToRootViewController(false);
    else
        popped = m_nav->popToViewController(target < stack.size() ? stack.at(target) : stranger.get(), false);

    QTEST(names(popped), "popped");
    QTEST(m_log, "log"); // screens in between get no calls, and nothing loads twice
    QTEST(names(m_nav->viewControllers()), "stack");
    QList<QPointer<BaseViewController>> gone(popped.cbegin(), popped.cend());
    QTRY_VERIFY(std::all_of(gone.cbegin(), gone.cend(), [](const auto &p) { return p.isNull(); }));
}

void TestNavigation::setViewControllersReplacesTheStack()
{
    auto *b = probe(QStringLiteral("B"));
    m_nav->pushViewController(b, false);
    QPointer<BaseViewController> oldB(b);
    BaseViewController *a = m_nav->viewControllers().first();
    auto *c = probe(QStringLiteral("C"));
    m_log.clear();

    m_nav->setViewControllers({a, c});
    QCOMPARE(names(m_nav->viewControllers()), (sl({"A", "C"})));
    QCOMPARE(m_log, (sl({"C:load", "B:willDisappear", "C:willAppear", "B:didDisappear", "C:didAppear"})));
    QTRY_VERIFY(oldB.isNull());
    QVERIFY(m_nav->navigationBar()->backButton());
}

void TestNavigation::barShowsBackButtonOnlyWhenItMay_data()
{
    QTest::addColumn<bool>("pushed");
    QTest::addColumn<bool>("hidesBack");
    QTest::addColumn<bool>("ownLeft");
    QTest::addColumn<bool>("backShown");
    QTest::newRow("root") << false << false << false << false;
    QTest::newRow("second screen") << true << false << false << true;
    QTest::newRow("second screen hiding it") << true << true << false << false;
    QTest::newRow("second screen with its own button") << true << false << true << false;
}

void TestNavigation::barShowsBackButtonOnlyWhenItMay()
{
    QFETCH(bool, pushed);
    QFETCH(bool, hidesBack);
    QFETCH(bool, ownLeft);
    BaseViewController *top = m_nav->topViewController();
    if (pushed) {
        top = probe(QStringLiteral("B"));
        m_nav->pushViewController(top, false);
    }
    auto *own = new QPushButton(QStringLiteral("返回"));
    auto *right = new QPushButton(QStringLiteral("下一个"));
    top->navigationItem()->setHidesBackButton(hidesBack);
    if (ownLeft)
        top->navigationItem()->setLeftBarButton(own);
    else
        delete own;
    top->navigationItem()->setRightBarButton(right);

    NavigationBar *bar = m_nav->navigationBar();
    QTEST(bar->backButton() != nullptr, "backShown");
    QCOMPARE(bar->leftWidget() == own, ownLeft);
    QCOMPARE(bar->rightWidget(), right);
    QVERIFY(right->isVisible());
    QVERIFY(bar->geometry().contains(right->geometry().translated(bar->pos()).center()));
    QCOMPARE(bar->height(), 44);
    if (ownLeft)
        QCOMPARE(own->parentWidget(), bar);
}

void TestNavigation::backButtonPops()
{
    auto *b = probe(QStringLiteral("B"));
    auto *right = new QPushButton(QStringLiteral("下一个"));
    b->navigationItem()->setRightBarButton(right);
    m_nav->pushViewController(b, false);
    QPushButton *back = m_nav->navigationBar()->backButton();
    QVERIFY(back);
    QVERIFY(back->text().contains(QStringLiteral("A"))); // the screen it returns to
    QPointer<QPushButton> rightAlive(right);

    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(names(m_nav->viewControllers()), sl({"A"}));
    QVERIFY(!m_nav->navigationBar()->backButton());
    QCOMPARE(m_nav->navigationBar()->rightWidget(), nullptr);
    // The popped screen's bar button went back to it and goes with it.
    QTRY_VERIFY(rightAlive.isNull());
}

void TestNavigation::poppedScreenLivesWhileHeld()
{
    auto *b = probe(QStringLiteral("B"));
    auto *c = probe(QStringLiteral("C"));
    m_nav->pushViewController(b, false);
    m_nav->pushViewController(c, false);
    QPointer<BaseViewController> held(b), free(c);
    Lifetime::hold(b); // a request of B is still running

    m_nav->popToRootViewController(false);
    QTRY_VERIFY(free.isNull());
    flushDeletes();
    QVERIFY(held);
    QVERIFY(!held->isVisible());
    QCOMPARE(held->navigationController(), nullptr);

    Lifetime::release(b); // the reply has been handled
    QTRY_VERIFY(held.isNull());
}

void TestNavigation::heldScreenOutlivesItsNavigationController()
{
    auto *presented = new NavigationController(probe(QStringLiteral("P")));
    m_nav->presentViewController(presented, false);
    auto *q = probe(QStringLiteral("Q"));
    presented->pushViewController(q, false);
    QPointer<BaseViewController> held(q);
    QPointer<NavigationController> nav(presented);
    Lifetime::hold(q);

    q->dismissViewController(false);
    QTRY_VERIFY(nav.isNull());
    QVERIFY(held);
    QCOMPARE(held->parent(), nullptr);
    Lifetime::release(q);
    QTRY_VERIFY(held.isNull());
}

// The window closes with a stack of screens: each screen destroyed with it,
// the top one and one below it, finds no navigation controller any more
// (not the one half destroyed around it).
void TestNavigation::screensGoingWithTheirStackFindItGone()
{
    QStringList found;
    m_nav->setObjectName(QStringLiteral("stack"));
    m_nav->pushViewController(new Leaving(&found), false);
    m_nav->pushViewController(new Leaving(&found), false);
    QCOMPARE(m_nav->viewControllers().size(), 3);
    m_window.reset();
    QCOMPARE(found, QStringList());
}

void TestNavigation::presentationCoversTheWindowAndDrivesThePresenter()
{
    auto *b = probe(QStringLiteral("B"));
    m_nav->pushViewController(b, false);
    auto *q = probe(QStringLiteral("Q"));
    auto *presented = new NavigationController(q);
    QPointer<NavigationController> presentedAlive(presented);
    m_log.clear();

    b->presentViewController(presented, true);
    QCOMPARE(m_log, (sl({"B:willDisappear", "Q:willAppear", "Q:didAppear", "B:didDisappear"})));
    QCOMPARE(presented->parentWidget(), m_window->contentArea());
    QCOMPARE(presented->geometry(), m_window->contentArea()->rect());
    QVERIFY(presented->isVisible());
    QCOMPARE(b->presentedViewController(), presented);
    QCOMPARE(presented->presentingViewController(), m_nav);
    QCOMPARE(q->navigationController(), presented);
    QCOMPARE(m_nav->visibleViewController(), q);
    // A click where B's content lies reaches the presented screen.
    const QPoint middle = m_window->contentArea()->geometry().center();
    QCOMPARE(m_window->childAt(middle)->window(), m_window.get());
    QVERIFY(q->isAncestorOf(m_window->childAt(middle)) || m_window->childAt(middle) == q);

    // Pushing inside the presented stack leaves the presenter alone.
    m_log.clear();
    presented->pushViewController(probe(QStringLiteral("R")), false);
    QCOMPARE(m_log, (sl({"R:load", "Q:willDisappear", "R:willAppear", "Q:didDisappear", "R:didAppear"})));

    m_log.clear();
    q->dismissViewController(true);
    QCOMPARE(m_log, (sl({"R:willDisappear", "B:willAppear", "B:didAppear", "R:didDisappear"})));
    QCOMPARE(b->presentedViewController(), nullptr);
    QCOMPARE(m_nav->visibleViewController(), b);
    QTRY_VERIFY(presentedAlive.isNull());
}

void TestNavigation::moveOn(const QString &then, BaseViewController *a, BaseViewController *b)
{
    if (then == QLatin1String("pop")) {
        m_nav->popViewController(false);
    } else if (then == QLatin1String("setStack")) {
        m_nav->setViewControllers({a}, false);
    } else if (then == QLatin1String("setStackWithB")) {
        m_nav->setViewControllers({a, b}, false);
    } else if (then == QLatin1String("push")) {
        m_nav->pushViewController(probe(QStringLiteral("C")), false);
    } else {
        m_nav->pushViewController(probe(QStringLiteral("S")), false);
        if (then == QLatin1String("signInToB"))
            m_nav->popToViewController(b, false);
        else
            m_nav->popToRootViewController(false);
    }
}

void TestNavigation::presentedGoesWithItsScreen_data()
{
    QTest::addColumn<QString>("presenter"); // B: the pushed screen; nav: the stack itself while B is on top
    QTest::addColumn<bool>("nested");       // a second screen presented over the first
    QTest::addColumn<QString>("then");      // what takes B away, or not
    QTest::addColumn<bool>("stays");

    QTest::newRow("pop") << "B" << false << "pop" << false;
    // The return after a sign-in: the sign-in screen, pushed under what B
    // presented, goes back to the root.
    QTest::newRow("sign-in pushed, back to the root") << "B" << false << "signInToRoot" << false;
    QTest::newRow("stack set anew") << "B" << false << "setStack" << false;
    QTest::newRow("presented over what it presented") << "B" << true << "signInToRoot" << false;
    QTest::newRow("presented by the stack over B") << "nav" << false << "signInToRoot" << false;
    QTest::newRow("B stays: back to B") << "B" << false << "signInToB" << true;
    QTest::newRow("B stays: stack set anew with B") << "B" << false << "setStackWithB" << true;
}

// What a screen presented is dismissed when that screen leaves the stack for
// good: nothing is left up that only the screen would have closed, and the
// screen below takes the teacher's taps and keys.
void TestNavigation::presentedGoesWithItsScreen()
{
    QFETCH(QString, presenter);
    QFETCH(bool, nested);
    QFETCH(QString, then);
    QFETCH(bool, stays);

    BaseViewController *a = m_nav->topViewController();
    const RootInputs root(a);

    auto *b = probe(QStringLiteral("B"));
    m_nav->pushViewController(b, true);
    QPointer<BaseViewController> presented = probe(QStringLiteral("P"));
    if (presenter == QLatin1String("B"))
        b->presentViewController(presented, true);
    else
        m_nav->presentViewController(presented, true);
    QPointer<BaseViewController> over = nested ? probe(QStringLiteral("Q")) : nullptr;
    if (over)
        b->presentViewController(over, true);
    QCOMPARE(m_nav->presentedViewController(), presented.data());
    QCOMPARE(presented->presentedViewController(), over.data());

    moveOn(then, a, b);

    if (stays) {
        QCOMPARE(m_nav->presentedViewController(), presented.data());
        QVERIFY(presented->isVisible());
        QCOMPARE(m_nav->topViewController(), b);
        presented->dismissViewController(false);
        QVERIFY(b->isOnScreen());
        return;
    }
    QCOMPARE(m_nav->presentedViewController(), nullptr);
    QCOMPARE(m_nav->topViewController(), a);
    QVERIFY(a->isOnScreen());
    QVERIFY(!b->isOnScreen());
    QTRY_VERIFY(presented.isNull());
    QTRY_VERIFY(over.isNull());
    QVERIFY(root.takeATapAndAKey());
}

void TestNavigation::questionsGoWithTheirScreen_data()
{
    QTest::addColumn<QString>("kind"); // sheet: shown in B's view; alert: B is its delegate
    QTest::addColumn<bool>("held");    // a request of B is still running
    QTest::addColumn<QString>("then"); // what takes B away, or not
    QTest::addColumn<bool>("stays");

    QTest::newRow("sheet, held, stack set anew") << "sheet" << true << "setStack" << false;
    QTest::newRow("alert, held, stack set anew") << "alert" << true << "setStack" << false;
    // The return after a sign-in: the sign-in screen, pushed over B, goes
    // back to the root.
    QTest::newRow("sheet, held, sign-in pushed, back to the root") << "sheet" << true << "signInToRoot" << false;
    QTest::newRow("alert, popped") << "alert" << false << "pop" << false;
    QTest::newRow("B stays: stack set anew with B") << "sheet" << true << "setStackWithB" << true;
    QTest::newRow("B stays: covered by a push") << "alert" << false << "push" << true;
}

// A question (an alert or a sheet) that a screen asked closes, unanswered,
// when that screen leaves its stack for good; the screen below takes the
// teacher's taps and keys; a screen that has left its stack, alive while its
// request runs, asks nothing more.
void TestNavigation::questionsGoWithTheirScreen()
{
    QFETCH(QString, kind);
    QFETCH(bool, held);
    QFETCH(QString, then);
    QFETCH(bool, stays);

    BaseViewController *a = m_nav->topViewController();
    const RootInputs root(a);

    auto *b = new Asker(QStringLiteral("B"), &m_log);
    m_nav->pushViewController(b, true);
    QPointer<Asker> alive(b);
    if (held)
        Lifetime::hold(b);
    QPointer<QWidget> question = b->ask(kind);
    QCOMPARE(openQuestions(), QList<QWidget *>{question.data()});

    moveOn(then, a, b);

    if (stays) {
        // Still hers to answer, and the answer reaches B.
        QCOMPARE(openQuestions(), QList<QWidget *>{question.data()});
        QPushButton *yes = nullptr;
        for (QPushButton *p : question->findChildren<QPushButton *>())
            if (p->text() == QStringLiteral("确定") || p->text() == QStringLiteral("是"))
                yes = p;
        QVERIFY(yes);
        // A sheet rises into place first: the tap comes once it stands
        // still, as her finger does once she sees the button.
        QTRY_VERIFY(std::ranges::none_of(question->findChildren<QAbstractAnimation *>(), [](auto *animation) {
            return animation->state() == QAbstractAnimation::Running;
        }));
        QVERIFY(question->rect().contains(yes->mapTo(question, yes->rect().bottomRight())));
        screen_test::tapAt(yes, yes->rect().center());
        QCOMPARE(b->answers, QList<int>{kind == QLatin1String("sheet") ? 0 : 1});
        QTRY_VERIFY(question.isNull());
        if (held)
            Lifetime::release(b);
        return;
    }
    QVERIFY(openQuestions().isEmpty());
    QTRY_VERIFY(question.isNull());
    QCOMPARE(m_nav->topViewController(), a);
    QVERIFY(root.takeATapAndAKey());
    QVERIFY(!alive || alive->answers.isEmpty());
    if (!held) {
        QTRY_VERIFY(alive.isNull());
        return;
    }

    // Alive while its request runs, B asks nothing more: an answer of that
    // request that asks is neither shown nor heard.
    QVERIFY(alive);
    QPointer<QWidget> late = b->ask(kind);
    QVERIFY(openQuestions().isEmpty());
    QTRY_VERIFY(late.isNull());
    QVERIFY(b->answers.isEmpty());
    Lifetime::release(b);
    QTRY_VERIFY(alive.isNull());
}

void TestNavigation::questionOfAHeldScreenGoesWithItsStack_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("sheet") << "sheet";
    QTest::newRow("alert") << "alert";
}

// A stack presented over the root goes, with a screen on it that a running
// request holds: the question that screen asked goes with it, and the root
// takes her taps and keys.
void TestNavigation::questionOfAHeldScreenGoesWithItsStack()
{
    QFETCH(QString, kind);
    const RootInputs root(m_nav->topViewController());
    auto *presented = new NavigationController(probe(QStringLiteral("P")));
    m_nav->presentViewController(presented, false);
    auto *q = new Asker(QStringLiteral("Q"), &m_log);
    presented->pushViewController(q, false);
    QPointer<Asker> held(q);
    QPointer<NavigationController> nav(presented);
    Lifetime::hold(q);
    QPointer<QWidget> question = q->ask(kind);
    QCOMPARE(openQuestions(), QList<QWidget *>{question.data()});

    presented->dismissViewController(false);
    QTRY_VERIFY(nav.isNull());
    QVERIFY(held);
    QVERIFY(held->hasLeftStack());
    QVERIFY(openQuestions().isEmpty());
    QTRY_VERIFY(question.isNull());
    QVERIFY(root.takeATapAndAKey());
    QVERIFY(held->answers.isEmpty());
    Lifetime::release(q);
    QTRY_VERIFY(held.isNull());
}

void TestNavigation::touchLockBlocksContentButNotTheBar()
{
    auto *b = probe(QStringLiteral("B"));
    auto *button = new QPushButton(QStringLiteral("提交"), b);
    button->setGeometry(20, 20, 100, 40);
    auto *field = new QLineEdit(b);
    field->setGeometry(20, 80, 200, 30);
    auto *right = new QPushButton(QStringLiteral("下一个"));
    b->navigationItem()->setRightBarButton(right);
    m_nav->pushViewController(b, false);
    QSignalSpy contentClicks(button, &QPushButton::clicked);
    QSignalSpy barClicks(right, &QPushButton::clicked);

    b->setUserInteractionEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("abc"));
    QCOMPARE(contentClicks.count(), 0);
    QCOMPARE(field->text(), QString());
    QVERIFY(button->isEnabled()); // not greyed out
    QTest::mouseClick(right, Qt::LeftButton);
    QCOMPARE(barClicks.count(), 1);

    b->setUserInteractionEnabled(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("abc"));
    QCOMPARE(contentClicks.count(), 1);
    QCOMPARE(field->text(), QStringLiteral("abc"));
}

void TestNavigation::barFollowsTheTopScreen_data()
{
    // Steps on the stack A (the root): "hide" is the top screen asking for
    // no bar, "push X", "pop", "popTo X", "root", "set A X Y" set the stack.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("top");
    QTest::addColumn<bool>("barHidden");
    QTest::newRow("pushed over a screen without it") << sl({"hide", "push B"}) << "B" << false;
    QTest::newRow("popped from a screen without it") << sl({"push B", "hide", "pop"}) << "A" << false;
    QTest::newRow("back to a screen without it") << sl({"hide", "push B", "pop"}) << "A" << true;
    QTest::newRow("back to the root past screens without it")
        << sl({"push B", "hide", "push C", "hide", "root"}) << "A" << false;
    QTest::newRow("back to a middle screen without it") << sl({"push B", "hide", "push C", "popTo B"}) << "B" << true;
    QTest::newRow("stack set anew over one without it") << sl({"push B", "hide", "set A B C"}) << "C" << false;
    QTest::newRow("stack set anew down to one without it")
        << sl({"push B", "hide", "push C", "set A B"}) << "B" << true;
}

// Whether the bar shows is the wish of the screen that asked: every push,
// pop and stack set anew shows or hides it for the screen then on top, and
// that screen fills the room the bar leaves. With its bar the top screen
// goes back by the bar's back button.
void TestNavigation::barFollowsTheTopScreen()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, top);
    QFETCH(bool, barHidden);
    QMap<QString, BaseViewController *> screens{{QStringLiteral("A"), m_nav->topViewController()}};
    const auto screen = [&](const QString &name) {
        if (!screens.contains(name))
            screens.insert(name, probe(name));
        return screens.value(name);
    };
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        const QString &verb = words.first();
        if (verb == QLatin1String("hide")) {
            m_nav->setNavigationBarHidden(true);
        } else if (verb == QLatin1String("push")) {
            m_nav->pushViewController(screen(words.at(1)), false);
        } else if (verb == QLatin1String("pop")) {
            m_nav->popViewController(false);
        } else if (verb == QLatin1String("popTo")) {
            m_nav->popToViewController(screen(words.at(1)), false);
        } else if (verb == QLatin1String("root")) {
            m_nav->popToRootViewController(false);
        } else {
            QList<BaseViewController *> stack;
            for (const QString &name : words.mid(1))
                stack << screen(name);
            m_nav->setViewControllers(stack, false);
        }
    }

    BaseViewController *shown = m_nav->topViewController();
    QCOMPARE(shown->navigationItem()->title(), top);
    NavigationBar *bar = m_nav->navigationBar();
    QCOMPARE(bar->isVisible(), !barHidden);
    const int barBottom = AppWindow::statusBarHeight() + (barHidden ? 0 : NavigationBar::barHeight());
    QCOMPARE(shown->mapTo(m_window.get(), QPoint()), QPoint(0, barBottom));
    QCOMPARE(shown->height(), 640 - barBottom);
    if (barHidden || m_nav->viewControllers().size() < 2)
        return;

    // The back button is where the teacher sees it and takes her back.
    const QStringList below = names(m_nav->viewControllers()).mid(0, m_nav->viewControllers().size() - 1);
    QPushButton *back = bar->backButton();
    QVERIFY(back);
    screen_test::tapAt(back, back->rect().center());
    QCOMPARE(names(m_nav->viewControllers()), below);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
