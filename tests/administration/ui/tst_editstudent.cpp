// The edit-student screen and its form pieces, driven as the teacher does
// against the scripted server.
#include "AdministrationFixture.h"
#include "administration/ui/DatePickerView.h"
#include "administration/ui/EditStuDetailViewController.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/StuInTableViewCell.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "support/ui/Pointer.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

const QString kLoad = u"TeacherCommon.action?editClsUser"_s;
const QString kSave = u"TeacherCommon.action?saveUserInfo"_s;
const QString kReset = u"TeacherCommon.action?reSetPassword"_s;
// The save's key of each row, in row order.
const QStringList kKeys{u"birthDay"_s,     u"fatherPhone"_s,  u"motherPhone"_s,  u"fFatherPhone"_s,
                        u"fMotherPhone"_s, u"mFatherPhone"_s, u"mMotherPhone"_s, u"other"_s};

// The record of child 501: no father's number, numbers and null where texts
// are expected.
Action record501()
{
    return Action::json(QByteArray(R"({"errorCode":0,"userId":"501","userName":"王小明","mainPhone":"13900000000",
        "birthDay":"2019-05-01","motherPhone":"13900000002","fFatherPhone":13900000003,"other":null})"));
}

} // namespace

class TestEditStudent : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.route(kLoad, record501());
        f->server.route(kSave, reply(u"0"_s));
    }
    void cleanup() { f.reset(); }

    void loadShowsTheRecord()
    {
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 0), u"2019-05-01"_s);
        const auto request = f->server.last(kLoad);
        QCOMPARE(queryKeys(*request), (QStringList{u"editClsUser"_s, u"tokenId"_s, u"userId"_s}));
        QCOMPARE(request->queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request->queryValue(u"userId"_s), u"501"_s);
        const QStringList shown{u"2019-05-01"_s, QString(), u"13900000002"_s, u"13900000003"_s,
                                QString(),       QString(), QString(),        QString()};
        for (int row = 0; row < 8; ++row)
            QCOMPARE(screen->cellAt(row)->ItemText()->text(), shown.at(row));
        QCOMPARE(screen->cellAt(1)->ItemLabel()->text(), u"爸爸:"_s);
        QVERIFY(!ProgressHUD::shared().isVisible());

        // Layout: rows W × 40 / 360 high, the reset button 40 below the form,
        // the placeholder head picture 50 high.
        QCOMPARE(screen->cellAt(1)->geometry(), QRect(0, 40, 360, 40));
        QCOMPARE(screen->cellAt(1)->ItemText()->geometry(), QRect(85, 5, 270, 30));
        QCOMPARE(screen->ReSetPassWord()->geometry(),
                 QRect(5, screen->StuInfTableView()->geometry().bottom() + 1 + 40, 350, 30));
        QCOMPARE(screen->ASHeadPic()->geometry().topLeft(), QPoint(10, 7));
        QCOMPARE(screen->ASHeadPic()->height(), 50);
        // "确定" is drawn light yellow on the red bar, not black.
        const QImage makeSure = screen_test::drawnRightButton(f->nav);
        QVERIFY(screen_test::pixelsNear(makeSure, QColor(255, 240, 151)) >= 15);
        QCOMPARE(screen_test::pixelsNear(makeSure, Qt::black, 90), 0);
    }

    // Typed text counts once "确定" is pressed, even while the row is still
    // being edited; free text reaches the server whole; unchanged rows are
    // not sent.
    void saveSendsTheChangedRows()
    {
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 2), u"13900000002"_s);
        QLineEdit *father = screen->cellAt(1)->ItemText();
        f->tap(father);
        QVERIFY(father->hasFocus());
        typeText(father, u"+86 139&x=1#2"_s);
        f->tap(screen->makeSureButton());
        QTRY_COMPARE(f->server.count(kSave), 1);
        const auto request = f->server.last(kSave);
        QCOMPARE(queryKeys(*request), (QStringList{u"saveUserInfo"_s, u"tokenId"_s, u"userId"_s, u"fatherPhone"_s}));
        QCOMPARE(request->queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request->queryValue(u"userId"_s), u"501"_s);
        QCOMPARE(request->queryValue(u"fatherPhone"_s), u"+86 139&x=1#2"_s);
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"添加成功"_s));
        QTRY_COMPARE(f->stackTitles(), QStringList{u"home"_s});
    }

    // 学生详情's pencil tapped twice: the second tap lands on the 确定 of the
    // edit screen that the first one brought. 编辑学生 is shown and nothing
    // is saved; 确定 tapped once she has seen it saves.
    void doubleTapOnThePencilOnlyOpensTheEditor_data()
    {
        QTest::addColumn<int>("gap");
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("250 ms apart") << 250;
    }
    void doubleTapOnThePencilOnlyOpensTheEditor()
    {
        QFETCH(int, gap);
        auto *detail = new StuDetailInForViewController;
        detail->SetMode(student(), u"5"_s);
        f->nav->pushViewController(detail, false);
        QWidget *window = f->window.get();
        QWidget *pencil = detail->navigationItem()->rightBarButton();
        const QPoint point = pencil->mapTo(window, pencil->rect().center());
        screen_test::quickTaps(window, {point, point}, gap);

        auto *editor = qobject_cast<EditStuDetailViewController *>(f->nav->topViewController());
        QVERIFY(editor);
        QCOMPARE(f->stackTitles(), (QStringList{u"home"_s, u"学生详情"_s, u"编辑学生"_s}));
        // Where the second tap landed: 确定.
        QVERIFY(screen_test::landsOn(window, point, editor->makeSureButton()));
        QTRY_COMPARE(content(editor, 0), u"2019-05-01"_s);
        // Whatever the taps started has been answered.
        QTRY_COMPARE(RequestOperation::running(), 0);
        QCOMPARE(f->server.count(kSave), 0);
        QVERIFY(!f->hud.contains(ProgressHUD::Kind::Success, u"添加成功"_s));
        QCOMPARE(f->nav->topViewController(), editor);

        screen_test::stampedTap(window, point, QTest::lastMouseTimestamp + 50);
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"添加成功"_s));
        QCOMPARE(f->server.count(kSave), 1);
        QCOMPARE(f->server.last(kSave)->queryValue(u"userId"_s), u"501"_s);
        QTRY_COMPARE(f->nav->topViewController(), detail);
    }

    // A cleared row goes with its key empty, a picked birthday as
    // "yyyy-MM-dd"; a refused save keeps what the teacher typed.
    void clearedRowAndPickedBirthday()
    {
        f->server.route(kSave, reply(u"10002"_s));
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 2), u"13900000002"_s);
        QLineEdit *mother = screen->cellAt(2)->ItemText();
        f->tap(mother);
        mother->selectAll();
        QTest::keyClick(mother, Qt::Key_Backspace);
        QTest::keyClick(mother, Qt::Key_Return);
        QVERIFY(!mother->hasFocus());

        // The birthday row opens the picker instead of a keyboard.
        QLineEdit *birthday = screen->cellAt(0)->ItemText();
        f->tap(birthday);
        QVERIFY(!birthday->hasFocus());
        DatePickerView *picker = screen->findChild<DatePickerView *>();
        QVERIFY(picker);
        QVERIFY(picker->isVisible());
        // Turning the calendar back a day, as the teacher does with the keys.
        auto *days = picker->ASdatePicker()->findChild<QTableView *>();
        QVERIFY(days);
        days->setFocus();
        QTest::keyClick(days, Qt::Key_Left);
        const QString picked = QDate::currentDate().addDays(-1).toString(u"yyyy-MM-dd"_s);
        QCOMPARE(picker->PickedData(), picked);
        f->tap(picker->finishButton());
        QCOMPARE(content(screen, 0), picked);
        QTRY_VERIFY(!screen->findChild<DatePickerView *>());

        f->tap(screen->makeSureButton());
        QTRY_COMPARE(f->server.count(kSave), 1);
        const auto request = f->server.last(kSave);
        QCOMPARE(queryKeys(*request),
                 (QStringList{u"saveUserInfo"_s, u"tokenId"_s, u"userId"_s, u"birthDay"_s, u"motherPhone"_s}));
        QCOMPARE(request->queryValue(u"birthDay"_s), picked);
        QCOMPARE(request->queryValue(u"motherPhone"_s), QString());
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, u"添加失败"_s));
        QCOMPARE(f->nav->topViewController(), screen);
        QCOMPARE(screen->cellAt(0)->ItemText()->text(), picked);
        QCOMPARE(screen->cellAt(2)->ItemText()->text(), QString());
    }

    // The picker reports nothing unless the teacher picked a day.
    void pickerClosedWithoutAPick_data()
    {
        QTest::addColumn<bool>("viaFinish");
        QTest::newRow("完成 without a pick") << true;
        QTest::newRow("a pick, then the dimmed area") << false;
    }
    void pickerClosedWithoutAPick()
    {
        QFETCH(bool, viaFinish);
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 0), u"2019-05-01"_s);
        f->tap(screen->cellAt(0)->ItemText());
        DatePickerView *picker = screen->findChild<DatePickerView *>();
        QVERIFY(picker);
        if (viaFinish) {
            f->tap(picker->finishButton());
        } else {
            auto *days = picker->ASdatePicker()->findChild<QTableView *>();
            days->setFocus();
            QTest::keyClick(days, Qt::Key_Left);
            QVERIFY(!picker->PickedData().isEmpty());
            f->tapAt(picker->dimmingControl(), QPoint(5, 5));
        }
        QTRY_VERIFY(!screen->findChild<DatePickerView *>());
        QCOMPARE(content(screen, 0), u"2019-05-01"_s);
        f->tap(screen->makeSureButton());
        QTRY_COMPARE(f->server.count(kSave), 1);
        QCOMPARE(queryKeys(*f->server.last(kSave)), (QStringList{u"saveUserInfo"_s, u"tokenId"_s, u"userId"_s}));
    }

    // A record that arrives after the teacher changed a row, or while she is
    // still typing in it, leaves the row as she has it; the other rows take
    // the record, and what she finishes is saved.
    void lateRecordKeepsTypedRows_data()
    {
        QTest::addColumn<bool>("stillTyping");
        QTest::newRow("row ended before the record") << false;
        QTest::newRow("still typing when the record comes") << true;
    }
    void lateRecordKeepsTypedRows()
    {
        QFETCH(bool, stillTyping);
        // The record comes once she has typed.
        f->server.route(kLoad, Action::heldUntil(u"record"_s, record501()));
        EditStuDetailViewController *screen = open();
        QLineEdit *mother = screen->cellAt(2)->ItemText();
        f->tap(mother);
        typeText(mother, u"139"_s);
        if (!stillTyping)
            QTest::keyClick(mother, Qt::Key_Return);
        f->server.release(u"record"_s);
        QTRY_COMPARE(content(screen, 0), u"2019-05-01"_s);
        QCOMPARE(screen->cellAt(0)->ItemText()->text(), u"2019-05-01"_s);
        QCOMPARE(screen->cellAt(3)->ItemText()->text(), u"13900000003"_s);
        QCOMPARE(mother->hasFocus(), stillTyping);
        QCOMPARE(mother->text(), u"139"_s);
        if (stillTyping) {
            typeText(mother, u"22"_s);
            QTest::keyClick(mother, Qt::Key_Return);
        }
        const QString typed = stillTyping ? u"13922"_s : u"139"_s;
        QCOMPARE(content(screen, 2), typed);
        QCOMPARE(mother->text(), typed);
        f->tap(screen->makeSureButton());
        QTRY_COMPARE(f->server.count(kSave), 1);
        QCOMPARE(queryKeys(*f->server.last(kSave)),
                 (QStringList{u"saveUserInfo"_s, u"tokenId"_s, u"userId"_s, u"motherPhone"_s}));
        QCOMPARE(f->server.last(kSave)->queryValue(u"motherPhone"_s), typed);
    }

    // "完成" over the keyboard ends a row's editing: the value is kept and
    // the form goes back into place.
    void doneBarEndsEditing()
    {
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 2), u"13900000002"_s);
        const int rest = screen->y();
        QLineEdit *father = screen->cellAt(1)->ItemText();
        f->tap(father);
        typeText(father, u"138"_s);
        auto *bar = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(father));
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->doneButton()->text(), u"完成"_s);
        QCOMPARE(screen->y(), -6);
        QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
        QVERIFY(!father->hasFocus());
        QCOMPARE(content(screen, 1), u"138"_s);
        QCOMPARE(screen->y(), rest);
        QTRY_VERIFY(!Keyboard::shared().isVisible());
    }

    // The form follows the window's size: rows W × 40 / 360 high over the
    // whole width, the reset button 40 below the form; typed text stays.
    void followsAWindowResize()
    {
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 2), u"13900000002"_s);
        f->window->setFixedSize(480, 800);
        QTRY_COMPARE(screen->width(), 480);
        QCOMPARE(screen->StuInfTableView()->geometry(), QRect(0, 57, 480, screen->height() - 142));
        QCOMPARE(screen->cellAt(1)->geometry(), QRect(0, 53, 480, 53));
        const QRect field = screen->cellAt(1)->ItemText()->geometry();
        QVERIFY(qAbs(field.left() - 112) <= 1 && qAbs(field.right() + 1 - 475) <= 1);
        QCOMPARE(field.height(), 40);
        QCOMPARE(screen->ReSetPassWord()->geometry(),
                 QRect(5, screen->StuInfTableView()->geometry().bottom() + 1 + 40, 470, 30));
        QCOMPARE(screen->cellAt(2)->ItemText()->text(), u"13900000002"_s);
    }

    // A refused load says "请求失败", "10005" included (no sign-in alert).
    void loadRefused_data()
    {
        QTest::addColumn<Action>("answer");
        QTest::newRow("signed in elsewhere") << reply(u"10005"_s);
        QTest::newRow("not JSON") << Action::json(QByteArray("oops"));
        QTest::newRow("transport") << Action::status(404);
    }
    void loadRefused()
    {
        QFETCH(Action, answer);
        f->server.route(kLoad, answer);
        EditStuDetailViewController *screen = open();
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, u"请求失败"_s));
        QVERIFY(AlertView::openAlerts().isEmpty());
        QCOMPARE(content(screen, 0), QString());
    }

    // The form moves up (or down) for the keyboard as the phone lays it out.
    void formMovesForTheKeyboard_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("y");
        QTest::newRow("爸爸") << 1 << -6;
        QTest::newRow("其他") << 7 << -186;
    }
    void formMovesForTheKeyboard()
    {
        QFETCH(int, row);
        QFETCH(int, y);
        EditStuDetailViewController *screen = open();
        const int rest = screen->y();
        QLineEdit *field = screen->cellAt(row)->ItemText();
        f->tap(field);
        QCOMPARE(screen->y(), y);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(screen->y(), rest);
    }

    // A double tap on a row, then a key and 确定: the first tap moves the
    // form for the keyboard, so the second lands where another row (or the
    // birthday) now lies; it goes nowhere, and the key reaches the row she
    // tapped. Only that row is sent. Phone and pad lay the form out alike at
    // their own widths, and so move it by other amounts.
    void doubleTapOnARowTypesIntoThatRow_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("gap");
        const QSize phone(360, 640), pad(768, 1024);
        QTest::newRow("phone, 爸爸 (moves 6, stays under the finger)") << phone << 1 << 60;
        QTest::newRow("phone, 妈妈, 60 ms") << phone << 2 << 60;
        QTest::newRow("phone, 爷爷, 250 ms") << phone << 3 << 250;
        QTest::newRow("phone, 奶奶, 60 ms") << phone << 4 << 60;
        QTest::newRow("phone, 外公, 250 ms") << phone << 5 << 250;
        QTest::newRow("phone, 其他, 60 ms") << phone << 7 << 60;
        QTest::newRow("pad, 妈妈, 60 ms") << pad << 2 << 60;
        QTest::newRow("pad, 奶奶, 250 ms") << pad << 4 << 250;
        QTest::newRow("pad, 爸爸, 250 ms") << pad << 1 << 250;
    }
    void doubleTapOnARowTypesIntoThatRow()
    {
        QFETCH(QSize, window);
        QFETCH(int, row);
        QFETCH(int, gap);
        reopenWindow(window);
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 2), u"13900000002"_s);
        const QString before = content(screen, row);
        QLineEdit *field = screen->cellAt(row)->ItemText();
        const QPoint point = field->mapTo(f->window.get(), field->rect().center());
        screen_test::quickTaps(f->window.get(), {point, point}, gap);

        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(screen->findChildren<DatePickerView *>().isEmpty());
        QTest::keyClicks(field, u"1"_s);
        screen_test::stampedTap(f->window.get(), screen->makeSureButton()->mapTo(f->window.get(), QPoint(30, 10)),
                                QTest::lastMouseTimestamp + 1);
        QTRY_COMPARE(f->server.count(kSave), 1);
        const auto request = f->server.last(kSave);
        QCOMPARE(queryKeys(*request), (QStringList{u"saveUserInfo"_s, u"tokenId"_s, u"userId"_s, kKeys.at(row)}));
        QCOMPARE(request->queryValue(kKeys.at(row)), before + u"1"_s);
        QCOMPARE(f->server.count(kReset), 0);
    }

    // A double click on the row being edited, which does not move, selects
    // its number: the next key replaces it.
    void doubleClickOnTheRowBeingEditedSelectsItsNumber()
    {
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 3), u"13900000003"_s);
        QLineEdit *field = screen->cellAt(3)->ItemText();
        const QPoint point = field->mapTo(f->window.get(), field->rect().center());
        screen_test::stampedTap(f->window.get(), point, QTest::lastMouseTimestamp + 1);
        QCOMPARE(QApplication::focusWidget(), field);
        const int moved = screen->y();
        QVERIFY(moved < -8);

        const QPoint now = field->mapTo(f->window.get(), field->rect().center());
        screen_test::quickTaps(f->window.get(), {now, now}, 60);
        QCOMPARE(screen->y(), moved);
        QCOMPARE(field->selectedText(), u"13900000003"_s);
        QTest::keyClicks(field, u"1"_s);
        QCOMPARE(field->text(), u"1"_s);
    }

    // "重置密码" sends at once, asking nothing and showing no overlay; it is
    // off while its request runs (a second tap sends nothing), and the
    // answer shows the new password or its message.
    void passwordReset_data()
    {
        QTest::addColumn<Action>("answer");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("error");
        QTest::newRow("new password") << reply(u"0"_s, {{u"newPass"_s, u"845201"_s}}) << u"新密码:845201"_s
                                      << QString();
        QTest::newRow("1001") << reply(u"1001"_s) << QString() << u"失败"_s;
        QTest::newRow("another code") << reply(u"7"_s) << QString() << u"失败"_s;
        QTest::newRow("server error") << reply(u"10001"_s) << QString() << u"服务器异常"_s;
        QTest::newRow("signed in elsewhere")
            << reply(u"10005"_s) << u"您的账号在其他终端登录,您已下线,是否重新登录！"_s << QString();
    }
    void passwordReset()
    {
        QFETCH(Action, answer);
        QFETCH(QString, alert);
        QFETCH(QString, error);
        account_test::LogCapture log;
        f->server.route(kReset, Action::heldUntil(u"answer"_s, answer));
        EditStuDetailViewController *screen = open();
        QTRY_COMPARE(content(screen, 0), u"2019-05-01"_s);
        QPushButton *reset = screen->ReSetPassWord();

        f->tap(reset);
        QVERIFY(AlertView::openAlerts().isEmpty());
        QVERIFY(!reset->isEnabled());
        f->tap(reset);
        f->server.release(u"answer"_s);
        QTRY_COMPARE(f->server.count(kReset), 1);
        QCOMPARE(f->server.last(kReset)->queryValue(u"userId"_s), u"501"_s);
        QCOMPARE(f->server.last(kReset)->queryValue(u"tokenId"_s), kToken);
        QTRY_VERIFY(reset->isEnabled());
        // No overlay at any time, only the answer's message.
        QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Status) && !f->hud.hasKind(ProgressHUD::Kind::Progress));
        QCOMPARE(f->server.count(kReset), 1);
        if (!alert.isEmpty())
            QTRY_VERIFY(openAlert(alert));
        if (!error.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
        if (error == u"服务器异常"_s)
            QVERIFY(!f->hud.contains(ProgressHUD::Kind::Error, u"失败"_s));
        QVERIFY(!log.all().contains(u"845201"_s));
    }

private:
    static QSharedPointer<StuMode> student()
    {
        auto stu = QSharedPointer<StuMode>::create();
        stu->studentId = u"501"_s;
        stu->studentName = u"王小明"_s;
        stu->portraitUrl = QString();
        return stu;
    }
    // The app window at another size, with the routes of init(); a window
    // wider than the phone's is a pad's.
    void reopenWindow(QSize size)
    {
        if (f->window->size() == size)
            return;
        f.reset();
        f = std::make_unique<Fixture>(size);
        if (size.width() > 360)
            AppSettings::instance().idiom = AppSettings::Idiom::Pad;
        f->server.route(kLoad, record501());
        f->server.route(kSave, reply(u"0"_s));
    }
    EditStuDetailViewController *open()
    {
        auto *screen = new EditStuDetailViewController;
        screen->InitMode(student());
        f->nav->pushViewController(screen, false);
        return screen;
    }
    static QString content(EditStuDetailViewController *screen, int row)
    {
        return screen->DataSource().at(row).Content;
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestEditStudent)
#include "tst_editstudent.moc"
