// What the class circle and the notice composer show over themselves, closed
// by her tap: the picture browser as it fades, the type chooser and the
// class chooser as they shrink, let taps through to the screen they
// uncover, but not a tap she aimed at them.
#include "ClassCircleFixture.h"

#include "communication/ui/AddNotiViewController.h"
#include "communication/ui/ChoseNotiClassView.h"
#include "communication/ui/ComposerTextView.h"
#include "communication/ui/MessageTypeView.h"
#include "communication/ui/WFPopView.h"
#include "communication/ui/YMButton.h"
#include "communication/ui/YMShowImageView.h"
#include "core/ui/TitleButtonView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/Keyboard.h"
#include "support/ui/HeldAnimations.h"
#include "support/ui/Pointer.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleHints>
#include <QTableWidget>

using namespace circle_test;
using namespace Qt::StringLiterals;

namespace {

const QString kDeletePost = u"Common.action?deleteClsMsg"_s;
const QString kSend = u"TeacherCommon.action?sendNotification"_s;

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

QVariantMap classDic(const QString &id, const QString &name)
{
    return {{u"classId"_s, id}, {u"className"_s, name}, {u"studentList"_s, QVariantList{}}};
}

// What she closes with a tap at `at` (in the window), and what lies under
// that place once it goes.
struct Scene
{
    QPoint at;
    QPointer<QWidget> overlay;
    QPointer<QWidget> beneath;
    // Whether it has started to go, and how long after her release it
    // starts at the earliest.
    std::function<bool()> going;
    int decides = 0;
    // How many times a tap has reached what lies beneath.
    std::function<int()> reached;
};

} // namespace

class TestOverlaysGoAway : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.route(kDeletePost, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        f->server.route(kSend, Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
    }
    void cleanup()
    {
        for (ActionSheet *sheet : ActionSheet::openSheets())
            sheet->dismiss();
        f.reset();
        ModifyMode::shareModify().classListDic.clear();
    }

    // She closes what lies over the screen with a tap, and her finger comes
    // down again at the same place while it goes: it lands on what it
    // uncovers (删除 under her post, a post's comment button, the notice's
    // body) and reaches nothing: no sheet, no pop-over, no keyboard, nothing
    // sent. Her tap once the interval is over reaches it. The browser tells
    // a single tap from a double one (which zooms) only once the interval
    // has passed; it starts to fade then, and her next tap comes 60 or
    // 250 ms after that.
    void closingTapGoesNowhereBeneath_data()
    {
        QTest::addColumn<QString>("overlay");
        QTest::addColumn<int>("gap");
        for (const QString &overlay :
             {u"picture browser, a tap"_s, u"type chooser, dimmed area"_s, u"class chooser, 完成"_s}) {
            for (const int gap : {60, 250})
                QTest::addRow("%s, %d ms apart", qPrintable(overlay), gap) << overlay << gap;
        }
    }
    void closingTapGoesNowhereBeneath()
    {
        QFETCH(QString, overlay);
        QFETCH(int, gap);
        const Scene scene = open(overlay);
        QVERIFY(scene.overlay);
        QVERIFY(!scene.at.isNull());
        QWidget *window = f->window.get();
        QVERIFY(screen_test::landsOn(window, scene.at, scene.overlay));
        QCOMPARE(scene.reached(), 0);

        {
            screen_test::HeldAnimations held;
            int release = screen_test::stampedTap(window, scene.at, onceSeen());
            QTRY_VERIFY(scene.going());
            QVERIFY(screen_test::landsOn(window, scene.at, scene.beneath));
            // When it started to go, on her clock: a busy app starts late.
            const int went = std::max<int>(release + scene.decides, int(screen_test::lastHold().from));
            release = screen_test::stampedTap(window, scene.at, release + scene.decides + gap);
            QCOMPARE(scene.reached(), 0);
            screen_test::stampedTap(window, scene.at, std::max(release, went) + interval() + 1);
            QCOMPARE(scene.reached(), 1);
        }
        QTRY_VERIFY(!scene.overlay);
        for (ActionSheet *sheet : ActionSheet::openSheets())
            QVERIFY(sheet->clickButton(u"取消"_s));
        QCOMPARE(f->server.count(kDeletePost), 0);
        QCOMPARE(f->server.count(kSend), 0);
    }

private:
    Scene open(const QString &overlay)
    {
        if (overlay.startsWith(u"class chooser"_s))
            return openClassChooser();
        // Her post with a picture, under another one.
        Post other{u"1"_s, u"今天的手工课"_s};
        Post hers{u"2"_s, u"春游的照片"_s, kTeacher};
        hers.pictures = 1;
        f->server.route(kFeed, f->page({other, hers}));
        f->open(2);
        Scene scene;
        if (overlay.startsWith(u"picture"_s)) {
            // Beneath the picture: 删除 under her post.
            QPushButton *remove = f->cell(1)->userDeleteBtn();
            scene.beneath = remove;
            scene.reached = [] { return int(ActionSheet::openSheets().size()); };
            QLabel *picture = f->cell(1)->imageArray().at(0);
            screen_test::tapAt(picture, picture->rect().center());
            QPointer<YMShowImageView> browser = f->screen->imageView();
            scene.overlay = browser;
            [&] { QTRY_VERIFY(browser && !InputGate::isComingIn(browser)); }();
            scene.going = [browser] { return !browser || browser->property("closing").toBool(); };
            scene.decides = interval();
            scene.at = placeOn(f->window.get(), remove, browser);
        } else {
            // Beside the chooser: the first post's comment button, which
            // opens 评论 and 赞.
            QPushButton *comment = f->cell(0)->replyBtn();
            scene.beneath = comment;
            QPointer<WXViewController> screen = f->screen;
            scene.reached = [screen] { return screen && screen->operationView()->shouldShowed() ? 1 : 0; };
            TitleButtonView *title = f->screen->titleView();
            screen_test::tapAt(title->tapArea(), title->tapArea()->rect().center());
            QPointer<MessageTypeView> chooser = f->screen->typeChooser();
            scene.overlay = chooser;
            scene.going = [chooser] { return !chooser || chooser->isClosing(); };
            if (chooser)
                scene.at = placeOn(f->window.get(), comment, chooser->dimmingControl());
        }
        return scene;
    }

    Scene openClassChooser()
    {
        ModifyMode::shareModify().classListDic = {{u"201"_s, classDic(u"201"_s, u"大一班"_s)},
                                                  {u"202"_s, classDic(u"202"_s, u"大二班"_s)}};
        ModifyMode::shareModify().selectedClassId = u"201"_s;
        auto *screen = new AddNotiViewController;
        f->nav->pushViewController(screen, false);
        Scene scene;
        [&] { QTRY_VERIFY(screen->isVisible()); }();
        QTableWidget *classes = screen->ClassTableview();
        screen_test::tapAt(classes->viewport(), classes->visualItemRect(classes->item(0, 0)).center());
        QPointer<ChoseNotiClassView> chooser = screen->chooser();
        scene.overlay = chooser;
        if (!chooser)
            return scene;
        auto *rows = chooser->findChild<QTableWidget *>(u"CNClassTableView"_s);
        screen_test::tapAt(rows->viewport(), rows->visualRect(rows->model()->index(1, 0)).center());
        QPushButton *done = chooser->button(2);
        scene.at = done->mapTo(f->window.get(), done->rect().center());
        scene.going = [chooser] { return !chooser || chooser->isClosing(); };
        // Beneath 完成: the notice's body, whose keyboard a tap brings up.
        QPointer<QWidget> body = screen->NAdBody();
        scene.beneath = body;
        scene.reached = [body] {
            const Keyboard &keyboard = Keyboard::shared();
            return body && keyboard.isVisible() && keyboard.input() == body ? 1 : 0;
        };
        return scene;
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestOverlaysGoAway)
#include "tst_overlaysgoaway.moc"
