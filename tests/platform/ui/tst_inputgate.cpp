// The second tap of a double tap, or a tap made while something still comes
// in, reaches nothing she has not seen: not the screen, pop-up, alert or
// sheet that the first tap brought, and not what lies beneath. A tap after a
// moment reaches it as always, and the keys are never held.
#include "platform/Dispatch.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"
#include "support/ui/Pointer.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

const QRect kControl(60, 200, 240, 60); // in the screen's view

// A screen that hears what its questions are answered.
class Screen : public BaseViewController, public ActionSheetDelegate, public AlertViewDelegate
{
public:
    void actionSheetClickedButtonAtIndex(ActionSheet *, int index) override { answers << index; }
    void alertViewClickedButtonAtIndex(AlertView *, int index) override { answers << index; }
    QList<int> answers;
};

QPushButton *buttonIn(QWidget *parent, const QString &title, const QRect &at = kControl)
{
    auto *button = new QPushButton(title, parent);
    button->setGeometry(at);
    button->show();
    return button;
}

// A press on a widget that counts double clicks, as a picture zooms.
class DoubleClickCounter : public QWidget
{
public:
    using QWidget::QWidget;
    int doubleClicks = 0;

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
};

int interval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

bool stillComing(QWidget *window)
{
    return InputGate::isComingIn(window);
}

} // namespace

class TestInputGate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void tapOnWhatCameInReachesItOnlyOnceSeen_data();
    void tapOnWhatCameInReachesItOnlyOnceSeen();
    void tapWhileTheSheetRisesGoesNowhere();
    void whatComesByItselfWaitsFromWhenItCame_data();
    void whatComesByItselfWaitsFromWhenItCame();
    void steadyTapsGetThrough_data();
    void steadyTapsGetThrough();
    void keptOffPressGivesNoFocusAndKeysAreNotHeld();
    void doubleClickOnAShownScreenStaysADoubleClick();
    void rowsThatMovedHoldPressesOnTheirListAlone_data();
    void rowsThatMovedHoldPressesOnTheirListAlone();
    void rowsKeepStillUnderHerFinger();
    void rowsChangeAtOnceWhereNoFingerIs_data();
    void rowsChangeAtOnceWhereNoFingerIs();

private:
    QPoint inWindow(QWidget *widget, QPoint at) const { return widget->mapTo(m_window.get(), at); }
    QPoint centreOf(QWidget *widget) const { return inWindow(widget, widget->rect().center()); }

    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
    Screen *m_root = nullptr;
};

void TestInputGate::init()
{
    m_window = std::make_unique<AppWindow>(QSize(360, 640));
    m_root = new Screen;
    m_nav = new NavigationController(m_root);
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestInputGate::cleanup()
{
    for (ActionSheet *sheet : ActionSheet::openSheets())
        sheet->dismiss();
    for (AlertView *alert : AlertView::openAlerts())
        alert->dismiss();
    Dispatch::setDelayScale(1.0);
    m_window.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestInputGate::tapOnWhatCameInReachesItOnlyOnceSeen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("gap");     // from the first tap's release to the second's press; -1: after the interval
    QTest::addColumn<int>("between"); // taps in between, each the gap after the one before
    QTest::addColumn<bool>("reaches");

    const QStringList kinds{QStringLiteral("push"),           QStringLiteral("pop"),          QStringLiteral("present"),
                            QStringLiteral("pop-up"),         QStringLiteral("alert"),        QStringLiteral("sheet"),
                            QStringLiteral("alert answered"), QStringLiteral("pop-up closed")};
    for (const QString &kind : kinds) {
        for (int gap : {60, 250})
            QTest::addRow("%s, %d ms", qPrintable(kind), gap) << kind << gap << 0 << false;
        QTest::addRow("%s, after the interval", qPrintable(kind)) << kind << -1 << 0 << true;
    }
    // A triple tap within the interval counts as one.
    QTest::newRow("push, three taps 60 ms apart") << "push" << 60 << 1 << false;
}

// The first tap brings something in (or takes it away, showing what lies
// beneath); the second, at the control that came, reaches it only after the
// double-click interval. Nothing else hears it either.
void TestInputGate::tapOnWhatCameInReachesItOnlyOnceSeen()
{
    QFETCH(QString, kind);
    QFETCH(int, gap);
    QFETCH(int, between);
    QFETCH(bool, reaches);

    QPushButton *open = buttonIn(m_root, QStringLiteral("打开"));
    QSignalSpy opened(open, &QPushButton::clicked);
    QPoint first = centreOf(open);
    bool firstOpens = true;
    // The control the second tap is aimed at, or the question it answers.
    QPointer<QPushButton> target;
    QString question;

    if (kind == QLatin1String("push")) {
        auto *screen = new Screen;
        target = buttonIn(screen, QStringLiteral("确定"));
        connect(open, &QPushButton::clicked, this, [this, screen] { m_nav->pushViewController(screen); });
    } else if (kind == QLatin1String("present")) {
        auto *screen = new Screen;
        // At the same place of the window: the presented screen covers the
        // content area below the status strip.
        const QPoint at = centreOf(open) - QPoint(0, AppWindow::statusBarHeight());
        target = buttonIn(screen, QStringLiteral("确定"), QRect(at - QPoint(50, 20), QSize(100, 40)));
        connect(open, &QPushButton::clicked, this, [this, screen] { m_root->presentViewController(screen); });
    } else if (kind == QLatin1String("pop")) {
        // Back on the root, its own control lies where she tapped.
        auto *screen = new Screen;
        QPushButton *close = buttonIn(screen, QStringLiteral("关闭"));
        connect(close, &QPushButton::clicked, this, [this] { m_nav->popViewController(); });
        m_nav->pushViewController(screen, false);
        first = centreOf(close);
        firstOpens = false;
        target = open;
    } else if (kind.startsWith(QLatin1String("pop-up"))) {
        auto *popup = new QWidget(m_root);
        popup->setGeometry(m_root->rect());
        QPushButton *row = buttonIn(popup, QStringLiteral("大班"));
        InputGate::followShowing(popup); // as a pop-up does, once it is built
        if (kind == QLatin1String("pop-up")) {
            popup->hide();
            connect(open, &QPushButton::clicked, popup, &QWidget::show);
            target = row;
        } else {
            // A row chosen closes it; the root's control lies beneath.
            popup->show();
            popup->raise();
            connect(row, &QPushButton::clicked, popup, &QWidget::hide);
            first = centreOf(row);
            firstOpens = false;
            target = open;
        }
    } else if (kind == QLatin1String("alert")) {
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定删除该任务？"), m_root,
                                    QStringLiteral("否"), {QStringLiteral("是")});
        connect(open, &QPushButton::clicked, alert, &AlertView::show);
        question = QStringLiteral("是");
    } else if (kind == QLatin1String("alert answered")) {
        // She answers 否; a control of the screen lies under it.
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定删除该任务？"), m_root,
                                    QStringLiteral("否"), {QStringLiteral("是")});
        alert->show();
        QPushButton *no = nullptr;
        for (QPushButton *b : alert->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("否"))
                no = b;
        QVERIFY(no);
        first = centreOf(no);
        open->setGeometry(QRect(m_root->mapFrom(m_window.get(), first) - QPoint(20, 10), QSize(40, 20)));
        firstOpens = false;
        target = open;
    } else if (kind == QLatin1String("sheet")) {
        auto *sheet =
            new ActionSheet(QStringLiteral("删除主题?"), m_root, QStringLiteral("取消"), QStringLiteral("确定"));
        connect(open, &QPushButton::clicked, sheet, [sheet, this] { sheet->showInView(m_root); });
        question = QStringLiteral("确定");
    }
    std::unique_ptr<QSignalSpy> pressed;
    if (target)
        pressed = std::make_unique<QSignalSpy>(target.data(), &QPushButton::pressed);

    int release = screen_test::stampedTap(m_window.get(), first, QTest::lastMouseTimestamp + 1);
    QCOMPARE(opened.count(), firstOpens ? 1 : 0);
    // Where the second tap goes: the control that came, where it comes to
    // rest.
    QPoint second;
    if (!question.isEmpty()) {
        QWidget *button = nullptr;
        if (ActionSheet *sheet = ActionSheet::findOpen(QStringLiteral("删除主题?"))) {
            button = sheet->buttonAtIndex(0);
            const QPoint resting(8, sheet->height() - sheet->panel()->height());
            second = sheet->mapTo(m_window.get(), resting + button->geometry().center());
        } else if (AlertView *alert = AlertView::findOpen(QStringLiteral("确定删除该任务？"))) {
            for (QPushButton *b : alert->findChildren<QPushButton *>())
                if (b->text() == question)
                    button = b;
            QVERIFY(button);
            second = centreOf(button);
        }
        QVERIFY(button);
    } else {
        QVERIFY(target && target->isVisible());
        second = centreOf(target);
    }
    if (gap < 0) {
        // She waits until it stands still, and a moment more: past the
        // interval since it came, as the app announced it.
        QTRY_VERIFY(!stillComing(m_window.get()));
        gap = std::max(interval() + 50, QTest::lastMouseTimestamp + 1 - release);
    }
    for (int i = 0; i < between; ++i)
        release = screen_test::stampedTap(m_window.get(), second, release + gap);
    screen_test::stampedTap(m_window.get(), second, release + gap);

    if (question.isEmpty())
        QCOMPARE(pressed->count(), reaches ? 1 : 0);
    else
        QCOMPARE(m_root->answers, reaches ? QList<int>{question == QStringLiteral("是") ? 1 : 0} : QList<int>{});
    // Nothing beneath heard it either.
    if (target != open)
        QCOMPARE(opened.count(), firstOpens ? 1 : 0);
}

// A sheet's buttons take no tap while it rises, however long after the tap
// that opened it; once it stands still they do.
void TestInputGate::tapWhileTheSheetRisesGoesNowhere()
{
    QPushButton *open = buttonIn(m_root, QStringLiteral("删除"));
    auto *sheet = new ActionSheet(QStringLiteral("删除主题?"), m_root, QStringLiteral("取消"), QStringLiteral("确定"));
    connect(open, &QPushButton::clicked, sheet, [sheet, this] { sheet->showInView(m_root); });
    // A rise slow enough to be under way whatever the machine does.
    Dispatch::setDelayScale(10000);
    int release = screen_test::stampedTap(m_window.get(), centreOf(open), QTest::lastMouseTimestamp + 1);
    Dispatch::setDelayScale(1.0);
    QVERIFY(sheet->isOpen());
    QVERIFY(stillComing(m_window.get()));
    QWidget *button = sheet->buttonAtIndex(0);
    const QPoint resting(8, sheet->height() - sheet->panel()->height());
    const QPoint yes = sheet->mapTo(m_window.get(), resting + button->geometry().center());

    release = screen_test::stampedTap(m_window.get(), yes, release + interval() + 200);
    QVERIFY(m_root->answers.isEmpty());
    QVERIFY(sheet->isOpen());

    auto *rise = sheet->findChild<QAbstractAnimation *>();
    QVERIFY(rise);
    rise->setCurrentTime(rise->totalDuration());
    QVERIFY(!stillComing(m_window.get()));
    screen_test::stampedTap(m_window.get(), yes, release + interval() + 50);
    QCOMPARE(m_root->answers, QList<int>{0});
}

void TestInputGate::whatComesByItselfWaitsFromWhenItCame_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"push", "pop", "present", "dismiss", "pop-up", "pop-up closed", "alert"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Something comes in long after her last tap (an answer, a timer, the chat
// service brings it): a tap a quarter of a second after it came reaches
// nothing, however long ago the last release was; a tap once she has seen
// it reaches it.
void TestInputGate::whatComesByItselfWaitsFromWhenItCame()
{
    QFETCH(QString, kind);
    constexpr int kLater = 600; // from her last release to what comes

    // What comes, the control of it (or beneath it) she taps, and how it is
    // brought.
    QPointer<QPushButton> target = buttonIn(m_root, QStringLiteral("确定"));
    std::function<void()> bring;
    if (kind == QLatin1String("push")) {
        auto *screen = new Screen;
        target = buttonIn(screen, QStringLiteral("确定"));
        bring = [this, screen] { m_nav->pushViewController(screen); };
    } else if (kind == QLatin1String("pop")) {
        auto *screen = new Screen;
        buttonIn(screen, QStringLiteral("关闭"));
        m_nav->pushViewController(screen, false);
        bring = [this] { m_nav->popViewController(); };
    } else if (kind == QLatin1String("present") || kind == QLatin1String("dismiss")) {
        auto *screen = new Screen;
        // At the same place of the window as the root's control.
        const QPoint at = centreOf(target) - QPoint(0, AppWindow::statusBarHeight());
        QPushButton *own = buttonIn(screen, QStringLiteral("好"), QRect(at - QPoint(50, 20), QSize(100, 40)));
        if (kind == QLatin1String("present")) {
            target = own;
            bring = [this, screen] { m_root->presentViewController(screen); };
        } else {
            m_root->presentViewController(screen, false);
            bring = [screen] { screen->dismissViewController(); };
        }
    } else if (kind.startsWith(QLatin1String("pop-up"))) {
        auto *popup = new QWidget(m_root);
        popup->setGeometry(m_root->rect());
        QPushButton *row = buttonIn(popup, QStringLiteral("大班"));
        InputGate::followShowing(popup);
        if (kind == QLatin1String("pop-up")) {
            popup->hide();
            target = row;
            bring = [popup] { popup->show(); };
        } else {
            popup->show();
            popup->raise();
            bring = [popup] { popup->hide(); };
        }
    } else if (kind == QLatin1String("alert")) {
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("您已下线,是否重新登录？"), m_root,
                                    QStringLiteral("否"), {QStringLiteral("是")});
        target = nullptr;
        bring = [alert] { alert->show(); };
    }
    QVERIFY(bring);

    // Her last tap, on nothing.
    const int release = screen_test::stampedTap(m_window.get(), QPoint(20, 600), QTest::lastMouseTimestamp + 1);
    bool came = false;
    QTimer::singleShot(kLater, this, [&] {
        bring();
        came = true;
    });
    QTRY_VERIFY(came);

    QPoint at;
    if (target) {
        QVERIFY(target->isVisible());
        at = centreOf(target);
    } else {
        AlertView *alert = AlertView::findOpen(QStringLiteral("您已下线,是否重新登录？"));
        QVERIFY(alert);
        for (QPushButton *b : alert->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("是"))
                target = b;
        QVERIFY(target);
        at = centreOf(target);
    }
    QSignalSpy pressed(target.data(), &QPushButton::pressed);
    // It came at least kLater after her release: a tap 250 ms after that.
    screen_test::stampedTap(m_window.get(), at, release + kLater + 250);
    QCOMPARE(pressed.count(), 0);
    QVERIFY(m_root->answers.isEmpty());

    // Once she has seen it.
    screen_test::stampedTap(m_window.get(), at, QTest::lastMouseTimestamp + 1);
    QCOMPARE(pressed.count(), 1);
}

void TestInputGate::steadyTapsGetThrough_data()
{
    QTest::addColumn<int>("gap"); // from each release to the next press
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("through"); // the first of them taken, counted from 1; 0: none

    QTest::newRow("two more, 60 ms apart") << 60 << 2 << 0;
    QTest::newRow("two more, 120 ms apart") << 120 << 2 << 0;
    QTest::newRow("four more, 300 ms apart") << 300 << 4 << 2;
    QTest::newRow("two more, 650 ms apart") << 650 << 2 << 1;
}

// A tap brings a pop-up in, and she taps its row again and again at a
// steady pace because nothing seems to happen: a tap kept off holds the
// next one only while that one still falls within the interval since the
// pop-up came, so the second or third gets through, and every one after it.
void TestInputGate::steadyTapsGetThrough()
{
    QFETCH(int, gap);
    QFETCH(int, taps);
    QFETCH(int, through);

    QPushButton *open = buttonIn(m_root, QStringLiteral("考勤"));
    auto *popup = new QWidget(m_root);
    popup->setGeometry(m_root->rect());
    QPushButton *row = buttonIn(popup, QStringLiteral("到园"));
    InputGate::followShowing(popup);
    popup->hide();
    connect(open, &QPushButton::clicked, popup, &QWidget::show);
    // A tap that follows a kept-off one closely is also a double click to
    // the window system: it is still one tap on the row.
    QSignalSpy chosen(row, &QPushButton::clicked);

    int release = screen_test::stampedTap(m_window.get(), centreOf(open), QTest::lastMouseTimestamp + 1);
    QVERIFY(popup->isVisible());
    QList<int> presses;
    for (int i = 0; i < taps; ++i) {
        release = screen_test::stampedTap(m_window.get(), centreOf(row), release + gap);
        presses << int(chosen.count());
    }
    QList<int> expected;
    for (int i = 1; i <= taps; ++i)
        expected << (through == 0 || i < through ? 0 : i - through + 1);
    QCOMPARE(presses, expected);
}

// A kept-off press on a field of the screen that came gives it no focus (a
// field that empties itself as it begins editing keeps its text); a letter
// typed at once reaches the field that has the focus.
void TestInputGate::keptOffPressGivesNoFocusAndKeysAreNotHeld()
{
    QPushButton *open = buttonIn(m_root, QStringLiteral("是"));
    auto *screen = new Screen;
    auto *account = new QLineEdit(QStringLiteral("t001"), screen);
    account->setGeometry(kControl);
    auto *password = new QLineEdit(screen);
    password->setGeometry(60, 320, 240, 40);
    connect(open, &QPushButton::clicked, this, [this, screen, password] {
        m_nav->pushViewController(screen);
        password->setFocus();
    });

    // The account field comes where she tapped.
    screen_test::quickTaps(m_window.get(), {centreOf(open), centreOf(open)}, 60);
    QCOMPARE(m_nav->topViewController(), screen);
    QVERIFY(!account->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QCOMPARE(password->text(), QStringLiteral("x"));
    QCOMPARE(account->text(), QStringLiteral("t001"));
}

// Nothing came in between: a double click on a screen already shown stays a
// double click (a picture that zooms on it, say).
void TestInputGate::doubleClickOnAShownScreenStaysADoubleClick()
{
    auto *screen = new Screen;
    auto *picture = new DoubleClickCounter(screen);
    picture->setGeometry(kControl);
    m_nav->pushViewController(screen, false);
    screen_test::quickTaps(m_window.get(), {centreOf(picture), centreOf(picture)}, 60);
    QCOMPARE(picture->doubleClicks, 1);
}

void TestInputGate::rowsThatMovedHoldPressesOnTheirListAlone_data()
{
    QTest::addColumn<bool>("onTheList"); // the press lands on the list, else beside it
    QTest::addColumn<int>("gap");        // from the move to the press
    QTest::addColumn<bool>("reaches");
    QTest::newRow("on the list, 150 ms") << true << 150 << false;
    QTest::newRow("on the list, 350 ms") << true << 350 << false;
    QTest::newRow("on the list, after the interval") << true << -1 << true;
    QTest::newRow("beside it, 150 ms") << false << 150 << true;
}

// Another item now lies where one was in a list: a press on the list waits
// the interval, as for something come in; the rest of the window takes its
// taps as before.
void TestInputGate::rowsThatMovedHoldPressesOnTheirListAlone()
{
    QFETCH(bool, onTheList);
    QFETCH(int, gap);
    QFETCH(bool, reaches);
    auto *list = new QWidget(m_root);
    list->setObjectName(QStringLiteral("rows"));
    list->setGeometry(0, 0, 360, 300);
    list->show();
    QPushButton *row = buttonIn(list, QStringLiteral("王小明"), QRect(0, 100, 360, 44));
    QPushButton *beside = buttonIn(m_root, QStringLiteral("上传"), QRect(60, 400, 240, 44));
    QPushButton *target = onTheList ? row : beside;
    QSignalSpy pressed(target, &QPushButton::pressed);

    screen_test::stampedTap(m_window.get(), QPoint(20, 600), QTest::lastMouseTimestamp + 1);
    InputGate::rowsMoved(list);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.contains(QStringLiteral("\"rows\"")), qPrintable(moved.what));
    QCOMPARE(moved.until - moved.from, quint64(interval()));
    if (gap < 0)
        gap = interval() + 50;
    screen_test::stampedTap(m_window.get(), centreOf(target), int(moved.from) + gap);
    QCOMPARE(pressed.count(), reaches ? 1 : 0);
}

// Rows that change by themselves wait while her finger is on the list and
// for the interval after she lifts it, then change in the order they came;
// the list stays as she saw it for the tap she makes meanwhile.
void TestInputGate::rowsKeepStillUnderHerFinger()
{
    auto *list = new QWidget(m_root);
    list->setGeometry(0, 0, 360, 300);
    list->show();
    QPushButton *row = buttonIn(list, QStringLiteral("王小明"), QRect(0, 100, 360, 44));
    QStringList changes;
    QObject context; // what waits goes with it
    int taps = 0;
    connect(row, &QPushButton::clicked, &context, [&] {
        QVERIFY(changes.isEmpty()); // on the rows she pressed
        ++taps;
    });
    bool changed = false;
    screen_test::holdUntil(m_window.get(), centreOf(row), QTest::lastMouseTimestamp + 1, [&] {
        if (!changed) {
            changed = true;
            InputGate::whenStill(list, &context, [&] { changes << QStringLiteral("first"); });
            InputGate::whenStill(list, &context, [&] { changes << QStringLiteral("second"); });
        }
        return InputGate::isHeldStill(list) && InputGate::hasWaitingChanges(list);
    });
    QCOMPARE(taps, 1);
    // Lifted: still the interval.
    QVERIFY(changes.isEmpty());
    QVERIFY(InputGate::isHeldStill(list));
    QTRY_COMPARE(changes, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    QVERIFY(!InputGate::isHeldStill(list));
}

void TestInputGate::rowsChangeAtOnceWhereNoFingerIs_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("her tap changes them") << "tap";
    QTest::newRow("her finger is beside the list") << "beside";
    QTest::newRow("the list is not on screen") << "hidden";
    QTest::newRow("its screen has gone") << "gone";
}

// Nothing keeps rows still that she is not touching or that she changed
// herself: her tap's own change, a press beside the list, a list she does
// not see. A change of a screen that has gone is dropped.
void TestInputGate::rowsChangeAtOnceWhereNoFingerIs()
{
    QFETCH(QString, where);
    auto *list = new QWidget(m_root);
    list->setGeometry(0, 0, 360, 300);
    list->show();
    QPushButton *row = buttonIn(list, QStringLiteral("王小明"), QRect(0, 100, 360, 44));
    QPushButton *beside = buttonIn(m_root, QStringLiteral("上传"), QRect(60, 400, 240, 44));
    int changes = 0;
    auto context = std::make_unique<QObject>(); // what waits goes with it
    const auto change = [&] { InputGate::whenStill(list, context.get(), [&] { ++changes; }); };
    if (where == QLatin1String("tap")) {
        connect(row, &QPushButton::clicked, this, change);
        screen_test::stampedTap(m_window.get(), centreOf(row), QTest::lastMouseTimestamp + 1);
        QCOMPARE(changes, 1);
        return;
    }
    if (where == QLatin1String("beside")) {
        screen_test::holdUntil(m_window.get(), centreOf(beside), QTest::lastMouseTimestamp + 1, [&] {
            change(); // once: the press is released when this says so
            return true;
        });
        QCOMPARE(changes, 1);
        return;
    }
    if (where == QLatin1String("hidden")) {
        list->hide();
        screen_test::holdUntil(m_window.get(), centreOf(row), QTest::lastMouseTimestamp + 1, [&] {
            change();
            return true;
        });
        QCOMPARE(changes, 1);
        return;
    }
    // Waiting under her finger when its screen goes.
    bool changed = false;
    screen_test::holdUntil(m_window.get(), centreOf(row), QTest::lastMouseTimestamp + 1, [&] {
        if (!changed) {
            changed = true;
            change();
        }
        return InputGate::hasWaitingChanges(list);
    });
    context.reset();
    QTRY_VERIFY(!InputGate::hasWaitingChanges(list));
    QCOMPARE(changes, 0);
}

QTEST_MAIN(TestInputGate)
#include "tst_inputgate.moc"
