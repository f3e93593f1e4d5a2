// The pop-ups of 考勤 and 编辑学生 closed by her tap: as each shrinks away
// it lets taps through to the screen it uncovers, but not the rest of that
// tap nor its double click, which she aimed at the pop-up.
#include "AdministrationFixture.h"
#include "administration/ui/ATCalendarView.h"
#include "administration/ui/ATChoseStuView.h"
#include "administration/ui/ATStatusView.h"
#include "administration/ui/AttendanceViewController.h"
#include "administration/ui/DatePickerView.h"
#include "administration/ui/EditStuDetailViewController.h"
#include "administration/ui/StuInTableViewCell.h"
#include "administration/ui/TileGridView.h"
#include "core/ui/PopupShrink.h"
#include "support/ui/HeldAnimations.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleHints>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

const QString kDay = u"TeacherCommon.action?getAttendClsRecords"_s;
const QString kSingle = u"TeacherCommon.action?setSingleStatus"_s;
const QString kBatch = u"TeacherCommon.action?setBatchStatus"_s;
const QString kLoad = u"TeacherCommon.action?editClsUser"_s;
const QString kReset = u"TeacherCommon.action?reSetPassword"_s;

// A day of five children 501…, none marked.
Action day()
{
    QJsonArray list;
    for (int i = 0; i < 5; ++i)
        list.append(QJsonObject{{u"userId"_s, QString::number(501 + i)},
                                {u"userName"_s, u"孩子%1"_s.arg(i + 1)},
                                {u"thumbPortraitUrl"_s, QString()},
                                {u"status"_s, u"0"_s}});
    return reply(u"0"_s,
                 {{u"attendedCount"_s, 0}, {u"sum"_s, 5}, {u"askOffCount"_s, 0}, {u"attendClsRecordList"_s, list}});
}

int interval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

// A stamp for her tap once she has seen what came last.
int onceSeen()
{
    return std::max<int>(QTest::lastMouseTimestamp, int(screen_test::lastHold().from) + interval()) + 1;
}

// A place on `target` (in the window's coordinates) where a tap lands on
// `top`: she aims at `top`, and `target` lies beneath it.
QPoint placeOn(QWidget *window, const QWidget *target, const QWidget *top)
{
    QRect found;
    for (int y = 1; y < target->height() - 1; y += 2) {
        for (int x = 1; x < target->width() - 1; x += 2) {
            const QPoint p = target->mapTo(window, QPoint(x, y));
            if (screen_test::landsOn(window, p, top))
                found |= QRect(p, QSize(1, 1));
        }
    }
    return found.isNull() ? QPoint() : found.center();
}

// What she closes with a tap at `at` (in the window), and what lies under
// that place once it goes.
struct Scene
{
    QPoint at;
    QPointer<QWidget> popup;
    QPointer<QWidget> beneath;
    // How many times a tap has reached what lies beneath.
    std::function<int()> reached;
};

} // namespace

class TestPopupsGoAway : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.route(kDay, day());
        f->server.route(kSingle, reply(u"0"_s));
        f->server.route(kBatch, reply(u"0"_s));
        f->server.route(kLoad, reply(u"0"_s, {{u"userId"_s, u"501"_s}, {u"birthDay"_s, u"2019-05-01"_s}}));
        f->server.route(kReset, reply(u"0"_s, {{u"newPass"_s, u"246810"_s}}));
    }
    void cleanup()
    {
        QTRY_COMPARE(RequestOperation::running(), 0);
        f.reset();
    }

    // She closes a pop-up with a tap on its dimmed area, and her finger
    // comes down again at the same place, the second tap of a double tap,
    // while it shrinks away: it lands on what the pop-up uncovers (the date
    // bar, 批量, 重置密码) and reaches nothing: no pop-up opens, nothing is
    // sent. Her tap once the interval is over reaches it. (Under the
    // pop-ups' rows and buttons lie the children's tiles, which take no
    // second tap of a double tap anyway.)
    void closingTapGoesNowhereBeneath_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<int>("gap");
        for (const QString &popup : {u"tile pop-up"_s, u"calendar"_s, u"batch chooser"_s, u"date picker"_s}) {
            for (const int gap : {60, 250})
                QTest::addRow("%s, %d ms apart", qPrintable(popup), gap) << popup << gap;
        }
    }
    void closingTapGoesNowhereBeneath()
    {
        QFETCH(QString, popup);
        QFETCH(int, gap);
        const Scene scene = open(popup);
        QVERIFY(scene.popup);
        QVERIFY(!scene.at.isNull());
        QVERIFY(screen_test::landsOn(f->window.get(), scene.at, scene.popup));
        QCOMPARE(scene.reached(), 0);

        QWidget *window = f->window.get();
        {
            screen_test::HeldAnimations held;
            int release = screen_test::stampedTap(window, scene.at, onceSeen());
            // When it started to go, on her clock: a busy app starts late.
            const int went = std::max<int>(release, int(screen_test::lastHold().from));
            QVERIFY(PopupShrink::isClosing(scene.popup));
            QVERIFY(screen_test::landsOn(window, scene.at, scene.beneath));
            release = screen_test::stampedTap(window, scene.at, release + gap);
            QCOMPARE(scene.reached(), 0);
            screen_test::stampedTap(window, scene.at, std::max(release, went) + interval() + 1);
            QCOMPARE(scene.reached(), 1);
        }
        QTRY_VERIFY(!scene.popup);

        QCOMPARE(f->server.count(kSingle) + f->server.count(kBatch), 0);
        if (popup == u"date picker"_s) {
            QTRY_COMPARE(f->server.count(kReset), 1);
            QCOMPARE(f->server.count(kDay), 0);
        } else {
            QCOMPARE(f->server.count(kDay), 1);
        }
    }

private:
    Scene open(const QString &popup)
    {
        if (popup.startsWith(u"date picker"_s))
            return openDatePicker();
        auto *screen = new AttendanceViewController;
        f->nav->pushViewController(screen, false);
        TileGridView *grid = screen->CollectionView();
        [&] { QTRY_COMPARE(grid->count(), 5); }();
        Scene scene;
        QPushButton *dimmed = nullptr;
        if (popup.startsWith(u"tile pop-up"_s)) {
            f->tapAt(grid->widget(), grid->frameAt(1).center().toPoint());
            auto *view = screen->findChild<ATStatusView *>();
            scene.popup = view;
            dimmed = view ? view->dimmingControl() : nullptr;
            scene.beneath = screen->batchButton();
        } else if (popup.startsWith(u"calendar"_s)) {
            f->tap(screen->TimeBtn());
            auto *view = screen->findChild<ATCalendarView *>();
            scene.popup = view;
            dimmed = view ? view->dimmingControl() : nullptr;
            scene.beneath = screen->TimeBtn();
        } else {
            f->tap(screen->batchButton());
            auto *view = screen->findChild<ATChoseStuView *>();
            scene.popup = view;
            if (view)
                f->tapRow(view->ATStuTableView(), 0); // ticked, then left without a status
            dimmed = view ? view->dimmingControl() : nullptr;
            scene.beneath = screen->TimeBtn();
        }
        if (dimmed)
            scene.at = placeOn(f->window.get(), scene.beneath, dimmed);
        // The pop-ups a tap on the date or on 批量 opened.
        const QWidget *closed = scene.popup.data(); // compared, never followed
        scene.reached = [screen, closed] {
            int opened = 0;
            for (const QWidget *view : screen->findChildren<QWidget *>()) {
                const bool popup = qobject_cast<const ATStatusView *>(view) ||
                                   qobject_cast<const ATCalendarView *>(view) ||
                                   qobject_cast<const ATChoseStuView *>(view);
                opened += popup && view != closed && !PopupShrink::isClosing(view) ? 1 : 0;
            }
            return opened;
        };
        return scene;
    }

    Scene openDatePicker()
    {
        auto *screen = new EditStuDetailViewController;
        auto stu = QSharedPointer<StuMode>::create();
        stu->studentId = u"501"_s;
        stu->studentName = u"王小明"_s;
        screen->InitMode(stu);
        f->nav->pushViewController(screen, false);
        [&] { QTRY_COMPARE(screen->cellAt(0)->ItemText()->text(), u"2019-05-01"_s); }();
        f->tap(screen->cellAt(0)->ItemText());
        Scene scene;
        auto *picker = screen->findChild<DatePickerView *>();
        scene.popup = picker;
        QPushButton *reset = screen->ReSetPassWord();
        scene.beneath = reset;
        if (picker)
            scene.at = placeOn(f->window.get(), reset, picker->dimmingControl());
        auto resets = std::make_shared<QSignalSpy>(reset, &QPushButton::clicked);
        scene.reached = [resets] { return int(resets->count()); };
        return scene;
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestPopupsGoAway)
#include "tst_popupsgoaway.moc"
