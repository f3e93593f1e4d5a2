// The phone change and binding pages: their client checks, the check-code
// countdown, the answers' texts and the way back to the personal
// information page.
#include "AccountScreenFixture.h"

#include "platform/ui/NavigationBar.h"
#include "session/ui/BandPhoneViewController.h"
#include "session/ui/ChangePhoneViewController.h"
#include "session/ui/PersonalInfoCell.h"
#include "session/ui/PersonalInfoViewController.h"
#include "platform/ui/Keyboard.h"
#include "support/ui/Pointer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

// Registering TestServer::Action as a metatype lets it serve as a column type in
// refusedCodeRequestStartsNoCountdown_data, so each row can carry either a JSON answer or an HTTP
// status.
Q_DECLARE_METATYPE(TestServer::Action)

using namespace account_test;
using namespace Qt::StringLiterals;

namespace {

// Each route key is an action path plus a query that starts with a method name. The queryKeys
// checks below expect that name to be the first key of the sent query, followed by tokenId and the
// fields.
const QString kLookup = u"TeacherInfo.action?getCellPhone"_s;
const QString kSendUnbind = u"Common.action?sendUnbindCellPhoneCheckCode"_s;
const QString kCheckUnbind = u"Common.action?checkUnbindCellPhoneCheckCode"_s;
const QString kSendBind = u"Common.action?sendBindCellPhoneCheckCode"_s;
const QString kBind = u"Common.action?bindCellPhoneCheckCode"_s;
// kGetCode is the code button's resting label. Comparing getcodeText with it tells that no
// countdown is on show.
const QString kGetCode = u"获取验证码"_s;

// Builds a reply that carries only errorCode. The tests use "0" where the page is expected to
// proceed, and other codes for the refusals the pages turn into texts.
TestServer::Action code(const QString &errorCode)
{
    return TestServer::Action::json(QJsonObject{{u"errorCode"_s, errorCode}});
}

} // namespace

// Each test gets a fresh Fixture from init, so server routes, HUD entries and the navigation stack
// never carry over from one test to the next.
class TestChangePhone : public QObject
{
    Q_OBJECT

private:
    // Recreated in init and released in cleanup. Pages pushed onto f->nav go with it, so a page
    // pointer kept by a test is only good until that test ends.
    std::unique_ptr<Fixture> f;

    // The push is not waited for; type's focus check after its click is what shows the page is
    // ready for input.
    BandPhoneViewController *openBindPage()
    {
        auto *page = new BandPhoneViewController;
        f->nav->pushViewController(page, true);
        return page;
    }
    ChangePhoneViewController *openChangePage(const QString &phone)
    {
        auto *page = new ChangePhoneViewController;
        // OldPhone is given before the push. changePageChecksTheOldNumber shows that this number
        // then appears as the disabled field's placeholder and goes with the code request and the
        // check.
        page->OldPhone(phone);
        f->nav->pushViewController(page, true);
        return page;
    }
    // Unlike the password test's helper, this one types even an empty string. A failing QVERIFY
    // only returns from this helper, so the calling test goes on after marking the failure.
    static void type(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QVERIFY(field->hasFocus());
        typeText(field, text);
    }
    static void tap(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Counts requests over every route, so a zero proves that nothing at all was sent, not just
    // nothing on the route under test.
    int requestCount() const { return int(f->server.requests().size()); }

private Q_SLOTS:
    void initTestCase() { ReplyHandlerUi::install(); }
    // The window must be active before mouse clicks can give a field focus, which type verifies.
    void init()
    {
        f = std::make_unique<Fixture>();
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
    }
    void cleanup() { f.reset(); }

    // Numbers the binding page refuses before asking the server, and ones
    // it sends; both buttons check the number.
    void bindPageChecksTheNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << u""_s << u"手机号码不能为空"_s;
        // These prefixes make eleven-digit numbers the page still refuses, e.g. "12" + "012345678"
        // gives "12012345678". The row is named after the prefix.
        for (const char *prefix : {"12", "14", "16", "19"})
            QTest::newRow(prefix) << QString::fromLatin1(prefix) + u"012345678"_s << u"请输入正确的手机号"_s;
        QTest::newRow("ten digits") << u"1381234567"_s << u"请输入正确的手机号"_s;
        QTest::newRow("twelve digits") << u"138123456789"_s << u"请输入正确的手机号"_s;
        QTest::newRow("blank") << u"138 12345678"_s << u"请输入正确的手机号"_s;
        QTest::newRow("hyphen") << u"138-12345678"_s << u"请输入正确的手机号"_s;
        QTest::newRow("country code") << u"+8613812345678"_s << u"请输入正确的手机号"_s;
        // These prefixes give numbers such as "13912345678" that pass the client check. An empty
        // refusal marks the row as one that must reach the server.
        for (const char *prefix : {"13", "15", "17", "18"})
            QTest::newRow(prefix) << QString::fromLatin1(prefix) + u"912345678"_s << QString();
    }
    void bindPageChecksTheNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, refusal);
        // Both routes answer "0", so an accepted number gets exactly one request on each route,
        // while a refused one must get none.
        f->server.route(kSendBind, code(u"0"_s));
        f->server.route(kBind, code(u"0"_s));
        BandPhoneViewController *page = openBindPage();
        // For the "empty" row the number field is never touched. The code field is always filled,
        // so only the number can cause a refusal.
        if (!number.isEmpty())
            type(page->TF_newPhone(), number);
        type(page->TF_VerifyCode(), u"4821"_s);

        // Both buttons are tapped in turn. For a refused number each tap raises its own alert,
        // which is dismissed before the next tap so that openAlert finds the current one.
        for (QPushButton *button : {page->getcode(), page->Btn_OK()}) {
            tap(button);
            if (refusal.isEmpty())
                continue;
            AlertView *alert = openAlert(refusal);
            QVERIFY(alert);
            // The refusal text sits in the title; the message is empty and there is a single "确定"
            // button, unlike the password page's two-button alert.
            QCOMPARE(alert->message(), QString());
            QCOMPARE(alert->buttonTitles(), QStringList{u"确定"_s});
            alert->clickButton(u"确定"_s);
        }
        if (refusal.isEmpty()) {
            // QTRY waits because requests leave asynchronously. Exactly one request per route
            // shows that each button sent once.
            QTRY_COMPARE(f->server.count(kSendBind), 1);
            QTRY_COMPARE(f->server.count(kBind), 1);
            QCOMPARE(f->server.last(kSendBind)->queryValue(u"phone"_s), number);
            QCOMPARE(f->server.last(kSendBind)->queryValue(u"tokenId"_s), kToken);
            QCOMPARE(f->server.last(kBind)->queryValue(u"phone"_s), number);
            QCOMPARE(f->server.last(kBind)->queryValue(u"checkCode"_s), u"4821"_s);
            QCOMPARE(queryKeys(*f->server.last(kSendBind)),
                     (QStringList{u"sendBindCellPhoneCheckCode"_s, u"tokenId"_s, u"phone"_s}));
            QCOMPARE(queryKeys(*f->server.last(kBind)),
                     (QStringList{u"bindCellPhoneCheckCode"_s, u"tokenId"_s, u"phone"_s, u"checkCode"_s}));
        } else {
            // The short wait gives a stray request time to arrive before asserting that none did.
            QTest::qWait(30);
            QCOMPARE(requestCount(), 0);
        }
    }

    // "确定" while she types: while the page's alert is up a key goes
    // nowhere and the keyboard is down; once she has tapped 确定 the field
    // she typed in edits again, its text kept, and the key goes into it.
    void alertTakesTheKeys_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code"); // typed after the number, when given
        QTest::addColumn<QString>("refusal");
        QTest::newRow("code empty, typing the number") << u"13912345678"_s << QString() << u"验证码不能为空"_s;
        QTest::newRow("short number, typing the code") << u"139"_s << u"4821"_s << u"请输入正确的手机号"_s;
    }
    void alertTakesTheKeys()
    {
        QFETCH(QString, number);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        BandPhoneViewController *page = openBindPage();
        QLineEdit *numberField = page->TF_newPhone();
        QLineEdit *codeField = page->TF_VerifyCode();
        type(numberField, number);
        if (!code.isEmpty())
            type(codeField, code);
        // typing is the field edited last: the number field when no code is given, otherwise the
        // code field. That field is expected to edit again once the alert is gone.
        QLineEdit *typing = code.isEmpty() ? numberField : codeField;
        QTRY_VERIFY(Keyboard::shared().isVisible());
        screen_test::tapAt(page->Btn_OK(), page->Btn_OK()->rect().center());
        QPointer<AlertView> alert = openAlert(refusal);
        QVERIFY(alert);
        QTRY_VERIFY(!Keyboard::shared().isVisible());
        // The key goes to the window rather than to a widget, so it lands wherever focus lies. The
        // unchanged texts below show that it went into neither field.
        QTest::keyClick(f->window->windowHandle(), 'k');
        QCOMPARE(numberField->text(), number);
        QCOMPARE(codeField->text(), code);

        // The alert's button is found by its object name. The QPointer becomes null once the alert
        // is destroyed, which QTRY_VERIFY(!alert) then waits for.
        auto *ok = alert->findChild<QPushButton *>(u"alertButton"_s);
        QVERIFY(ok);
        screen_test::tapAt(ok, ok->rect().center());
        QTRY_VERIFY(!alert);
        QTRY_VERIFY(Keyboard::shared().isVisible());
        QTest::keyClick(f->window->windowHandle(), 'k');
        // E.g. in the first row, with no code typed, the number field ends as "13912345678k". In
        // the second row the code field ends as "4821k".
        QCOMPARE(typing->text(), (typing == numberField ? number : code) + u"k"_s);
        QCOMPARE(requestCount(), 0);
    }

    // The countdown starts only on the server's confirmation: 59s at once,
    // the button refusing taps, and "获取验证码" again after 59 ticks.
    void countdownRunsAfterTheCodeIsSent()
    {
        f->server.route(kSendBind, code(u"0"_s));
        BandPhoneViewController *page = openBindPage();
        // Before any request the button shows its resting label.
        QCOMPARE(page->getcodeText()->text(), kGetCode);
        type(page->TF_newPhone(), u"13912345678"_s);
        type(page->TF_VerifyCode(), u"1234"_s);
        // The confirmation shows in the overlay, and the countdown starts
        // in the same step.
        // What the page shows right after the handler that showed the
        // confirmation (taken before any later tick can change it).
        struct Snapshot
        {
            // These defaults (enabled true, the rest false) make every check below fail if no
            // snapshot was ever taken.
            bool taken = false, counting = false, enabled = true, phoneFocus = false;
            QString text, phone;
        } seen;
        QElapsedTimer clock;
        // Runs on each HUD change but acts only on the first Success. It queues the capture, so
        // the capture runs after the handler that showed the confirmation has returned, yet before
        // a later tick can change the label. That is how "59s at once" is checked.
        auto connection = connect(&ProgressHUD::shared(), &ProgressHUD::changed, page, [&] {
            if (seen.taken || ProgressHUD::shared().kind() != ProgressHUD::Kind::Success)
                return;
            QMetaObject::invokeMethod(
                page,
                [&] {
                    seen = {true,
                            page->isCountingDown(),
                            page->getcode()->isEnabled(),
                            page->TF_newPhone()->hasFocus(),
                            page->getcodeText()->text(),
                            page->TF_newPhone()->text()};
                    // The clock starts at the snapshot, so the time until the label resets can be
                    // measured from the start of the countdown.
                    clock.start();
                },
                Qt::QueuedConnection);
        });
        tap(page->getcode());
        QTRY_VERIFY(seen.taken);
        // Disconnecting keeps the later HUD changes, such as the second send at the end, from
        // touching the captured state.
        disconnect(connection);
        QVERIFY(seen.counting);
        QCOMPARE(seen.text, u"59s"_s);
        QCOMPARE(seen.phone, u"13912345678"_s); // the focus check keeps the number
        QVERIFY(seen.phoneFocus);
        QVERIFY(!seen.enabled);
        QVERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"验证码已发送"_s));

        tap(page->getcode()); // ignored while counting
        QTRY_COMPARE(page->getcodeText()->text(), kGetCode);
        // Going from "59s" back to the resting label takes the ticks after the first one. The
        // bound allows 58 tick lengths less 20 percent: at 50 ms a tick that is 50 * 58 * 8 / 10 =
        // 2320 ms.
        QVERIFY(clock.elapsed() >= Dispatch::scaled(1000) * 58 * 8 / 10);
        QVERIFY(page->getcode()->isEnabled());
        QVERIFY(!page->isCountingDown());
        // waittime at 0, together with the enabled button, shows that the countdown has fully
        // ended. A count still at 1 proves that the tap made while counting sent nothing.
        QCOMPARE(page->waittime(), 0);
        QCOMPARE(f->server.count(kSendBind), 1);

        tap(page->getcode()); // usable again
        QTRY_COMPARE(f->server.count(kSendBind), 2);
        // Its answer (a new countdown) is taken here, not in the next test.
        QTRY_VERIFY(page->isCountingDown());
    }

    // Two confirmations in a row (two taps before the first answer)
    // restart the countdown at 60, still with one tick a second.
    void secondConfirmationRestartsTheCountdown()
    {
        Dispatch::setDelayScale(0.05); // ticks of 50 ms: timer latency stays small beside them
        // One tick is Dispatch::scaled(1000), the same expression countdownRunsAfterTheCodeIsSent
        // uses for its time bound.
        const int tick = Dispatch::scaled(1000);
        f->server.route(kSendBind, code(u"0"_s));
        BandPhoneViewController *page = openBindPage();
        type(page->TF_newPhone(), u"13912345678"_s);
        QSignalSpy shown(&ProgressHUD::shared(), &ProgressHUD::changed);
        // The slot is called directly twice, so both requests are in flight before the first
        // confirmation can start a countdown.
        page->getVerifyCode();
        page->getVerifyCode();
        const auto confirmations = [this] {
            return std::count(f->hud.entries.cbegin(), f->hud.entries.cend(),
                              qMakePair(ProgressHUD::Kind::Success, u"验证码已发送"_s));
        };
        // Waits on HUD signals until two Success entries with the confirmation text are counted.
        // Each wait is bounded by tc_test::kWaitMs, and a timeout fails the test.
        while (confirmations() < 2)
            QVERIFY(shown.wait(tc_test::kWaitMs));
        QElapsedTimer clock;
        clock.start();
        // Right after the second confirmation the count stands at 59 again, the same as after a
        // single one.
        QCOMPARE(page->waittime(), 59);
        QCOMPARE(f->server.count(kSendBind), 2);

        // It ticks on, never faster than the time that went by allows.
        QTRY_VERIFY(59 - page->waittime() >= 3);
        const int ticks = 59 - page->waittime();
        // Allows two ticks beyond the elapsed time: 200 ms at 50 ms a tick permits up to 4 + 2 = 6
        // ticks. Two timers left running would tick twice as fast and give about 8.
        QVERIFY2(ticks <= clock.elapsed() / tick + 2,
                 qPrintable(u"%1 ticks in %2 ms"_s.arg(ticks).arg(clock.elapsed())));
    }

    // Refusals and failures show their texts and leave the button usable.
    void refusedCodeRequestStartsNoCountdown_data()
    {
        QTest::addColumn<bool>("changePage");
        QTest::addColumn<TestServer::Action>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("bind: bad number") << false << code(u"10002"_s) << u"手机号格式校验失败"_s;
        QTest::newRow("bind: bound already") << false << code(u"10009"_s) << u"该手机已经被绑定"_s;
        QTest::newRow("bind: server error") << false << code(u"10001"_s) << u"服务器异常"_s;
        // An empty error means that no HUD entry at all may appear; the later check on hud.entries
        // enforces this.
        QTest::newRow("bind: other code") << false << code(u"10077"_s) << QString();
        // "*" stands for any wording. For an HTTP 500 only the Error kind is checked.
        QTest::newRow("bind: http 500") << false << TestServer::Action::status(500) << u"*"_s;
        QTest::newRow("change: bad number") << true << code(u"10002"_s) << u"手机号格式校验失败"_s;
        // On the change page 10009 must show nothing, while the binding page shows a text for it.
        QTest::newRow("change: 10009 unknown here") << true << code(u"10009"_s) << QString();
    }
    void refusedCodeRequestStartsNoCountdown()
    {
        QFETCH(bool, changePage);
        QFETCH(TestServer::Action, answer);
        QFETCH(QString, error);
        // Both page types are held through this common type, which supplies getcode, getcodeText
        // and isCountingDown for the checks below.
        PhoneCheckViewController *page = nullptr;
        if (changePage) {
            f->server.route(kSendUnbind, answer);
            page = openChangePage(u"13800138000"_s);
        } else {
            f->server.route(kSendBind, answer);
            auto *bind = openBindPage();
            type(bind->TF_newPhone(), u"13912345678"_s);
            page = bind;
        }
        tap(page->getcode());
        // One request in total confirms that the single send went out before the outcome is
        // checked.
        QTRY_COMPARE(requestCount(), 1);
        if (error == u"*"_s)
            QTRY_VERIFY(f->hud.hasKind(ProgressHUD::Kind::Error));
        else if (!error.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
        // Waiting gives a late HUD entry or a countdown time to appear before asserting that there
        // was none.
        QTest::qWait(50);
        if (error.isEmpty())
            QVERIFY(f->hud.entries.isEmpty());
        QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Success));
        QVERIFY(!page->isCountingDown());
        QVERIFY(page->getcode()->isEnabled());
        QCOMPARE(page->getcodeText()->text(), kGetCode);
    }

    // The change page: the bound number cannot be edited, goes with the
    // code request, an empty code is refused, a checked code opens a fresh
    // binding page.
    void changePageChecksTheOldNumber()
    {
        f->server.route(kSendUnbind, code(u"0"_s));
        f->server.route(kCheckUnbind, code(u"0"_s));
        ChangePhoneViewController *page = openChangePage(u"13800138000"_s);
        QCOMPARE(page->navigationItem()->title(), u"更换手机"_s);
        // The bound number cannot be edited; it shows only as a placeholder, so the field's own
        // text stays empty.
        QVERIFY(!page->TF_Phone()->isEnabled());
        QCOMPARE(page->TF_Phone()->placeholderText(), u"13800138000"_s);

        // Next with an empty code is refused on the client, and the count of zero below shows
        // nothing was sent.
        tap(page->Btn_Next());
        QVERIFY(openAlert(u"验证码不能为空"_s));
        openAlert(u"验证码不能为空"_s)->clickButton(u"确定"_s);
        QTest::qWait(30);
        QCOMPARE(requestCount(), 0);

        tap(page->getcode());
        QTRY_VERIFY(page->isCountingDown());
        // The code request carries the number handed to OldPhone, not anything typed.
        QCOMPARE(f->server.last(kSendUnbind)->queryValue(u"phone"_s), u"13800138000"_s);
        QCOMPARE(f->server.last(kSendUnbind)->queryValue(u"tokenId"_s), kToken);
        QCOMPARE(queryKeys(*f->server.last(kSendUnbind)),
                 (QStringList{u"sendUnbindCellPhoneCheckCode"_s, u"tokenId"_s, u"phone"_s}));

        type(page->TF_Code(), u"4821"_s);
        tap(page->Btn_Next());
        QTRY_COMPARE(f->server.count(kCheckUnbind), 1);
        const auto check = *f->server.last(kCheckUnbind);
        QCOMPARE(check.queryValue(u"phone"_s), u"13800138000"_s);
        QCOMPARE(check.queryValue(u"checkCode"_s), u"4821"_s);
        QCOMPARE(check.queryValue(u"tokenId"_s), kToken);
        QCOMPARE(queryKeys(check),
                 (QStringList{u"checkUnbindCellPhoneCheckCode"_s, u"tokenId"_s, u"phone"_s, u"checkCode"_s}));
        // A checked code pushes a new binding page over the change page.
        QTRY_VERIFY(qobject_cast<BandPhoneViewController *>(f->nav->topViewController()));
        QVERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"验证通过"_s));

        auto *bind = qobject_cast<BandPhoneViewController *>(f->nav->topViewController());
        QVERIFY(bind->TF_newPhone()->text().isEmpty());
        QVERIFY(bind->TF_VerifyCode()->text().isEmpty());
        QCOMPARE(bind->getcodeText()->text(), kGetCode);
        QVERIFY(bind->getcode()->isEnabled());
        // The change page stays beneath the binding page and keeps counting down.
        QVERIFY(page->isCountingDown()); // the change page's own countdown goes on beneath
    }

    // After "绑定成功", and by the back button, the binding page returns to
    // the personal-information page, skipping the change page; the phone
    // row shows the new number after the next lookup.
    void bindingReturnsToPersonalInformation_data()
    {
        QTest::addColumn<bool>("throughChangePage");
        QTest::addColumn<bool>("byBackButton");
        QTest::newRow("direct, bound") << false << false;
        QTest::newRow("through change page, bound") << true << false;
        QTest::newRow("through change page, back button") << true << true;
    }
    void bindingReturnsToPersonalInformation()
    {
        QFETCH(bool, throughChangePage);
        QFETCH(bool, byBackButton);
        const QString oldNumber = throughChangePage ? u"13800138000"_s : QString();
        // In the direct case the lookup reports an empty number, which the phone row shows as
        // "未绑定".
        f->server.route(kLookup, phoneReply(oldNumber));
        f->server.route(kCheckUnbind, code(u"0"_s));
        f->server.route(kBind, code(u"0"_s));
        auto *info = new PersonalInfoViewController;
        f->nav->pushViewController(info, true);
        // The tap on the phone row waits until the lookup has answered. The page then opens the
        // change page when a number is bound, and the binding page when none is.
        QTRY_COMPARE(info->BandPhone(), std::optional<QString>(oldNumber));
        QTest::mouseClick(info->cellForRow(2), Qt::LeftButton);

        if (throughChangePage) {
            auto *change = qobject_cast<ChangePhoneViewController *>(f->nav->topViewController());
            QVERIFY(change);
            type(change->TF_Code(), u"1111"_s);
            tap(change->Btn_Next());
            // Five controllers here means home, settings, personal information, the change page
            // and the binding page.
            QTRY_COMPARE(f->nav->viewControllers().size(), 5);
        }
        // The page goes away once the binding is answered.
        QPointer<BandPhoneViewController> bind = qobject_cast<BandPhoneViewController *>(f->nav->topViewController());
        QVERIFY(bind);
        QCOMPARE(bind->navigationItem()->title(), u"绑定新手机"_s);

        const QString newNumber = u"15912345678"_s;
        // The route is replaced before leaving, so the lookup made on return reports the number
        // the row should then show.
        f->server.route(kLookup, phoneReply(byBackButton ? oldNumber : newNumber));
        if (byBackButton) {
            // The back button on the binding page is expected to skip the change page as well.
            QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        } else {
            type(bind->TF_newPhone(), newNumber);
            type(bind->TF_VerifyCode(), u"2222"_s);
            tap(bind->Btn_OK());
            QVERIFY(!bind->isCountingDown()); // binding starts no countdown
            QTRY_COMPARE(f->server.count(kBind), 1);
        }
        // A stack that ends at the personal-information page proves that the change page was
        // removed too.
        QTRY_COMPARE(f->stackTitles(), (QStringList{u"home"_s, u"settings"_s, u"个人信息"_s}));
        QCOMPARE(f->nav->topViewController(), info);
        if (!byBackButton)
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Success, u"绑定成功"_s));
        const QString expected = byBackButton ? oldNumber : newNumber;
        // An empty expected number shows as "未绑定"; otherwise the row shows the number itself.
        QTRY_COMPARE(info->cellForRow(2)->detailTextLabel()->text(), expected.isEmpty() ? u"未绑定"_s : expected);
    }

    // A number edited after the code was sent is the one the binding
    // carries, though its field is still being edited.
    void bindingCarriesTheNumberInTheField()
    {
        f->server.route(kSendBind, code(u"0"_s));
        // The binding is refused, so the page stays and shows an error. The request still shows
        // which number was sent.
        f->server.route(kBind, code(u"10002"_s));
        BandPhoneViewController *page = openBindPage();
        type(page->TF_newPhone(), u"13912345678"_s);
        tap(page->getcode());
        QTRY_VERIFY(page->isCountingDown());
        type(page->TF_VerifyCode(), u"3333"_s);
        // The number is retyped after the code was sent, and its field is still focused when OK is
        // tapped.
        type(page->TF_newPhone(), u"18812345678"_s);
        QVERIFY(page->TF_newPhone()->hasFocus());
        tap(page->Btn_OK());
        QTRY_COMPARE(f->server.count(kBind), 1);
        QCOMPARE(f->server.last(kBind)->queryValue(u"phone"_s), u"18812345678"_s);
        QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, u"手机号格式校验失败"_s));
        QCOMPARE(f->nav->topViewController(), page);
    }

    // Check codes never reach the log, neither alone nor inside an address.
    void checkCodesAreNeverLogged()
    {
        // Debug output is switched on for every category so that even debug lines are captured and
        // searched.
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        f->server.route(kCheckUnbind, code(u"0"_s));
        f->server.route(kBind, code(u"0"_s));
        {
            LogCapture log;
            ChangePhoneViewController *page = openChangePage(u"13800138000"_s);
            type(page->TF_Code(), u"908172"_s);
            tap(page->Btn_Next());
            QTRY_COMPARE(f->server.count(kCheckUnbind), 1);
            QTRY_VERIFY(qobject_cast<BandPhoneViewController *>(f->nav->topViewController()));
            auto *bind = qobject_cast<BandPhoneViewController *>(f->nav->topViewController());
            type(bind->TF_newPhone(), u"15912345678"_s);
            type(bind->TF_VerifyCode(), u"665544"_s);
            tap(bind->Btn_OK());
            QTRY_COMPARE(f->server.count(kBind), 1);
            const QString lines = log.all();
            // Besides both codes, the query key name is searched too, so no address carrying a
            // check code may be logged.
            for (const char *secret : {"908172", "665544", "checkCode"})
                QVERIFY2(!lines.contains(QLatin1String(secret)), secret);
        }
        // The rule is reset so that the next test starts with the default filtering.
        QLoggingCategory::setFilterRules(QString());
    }
};

QTEST_MAIN(TestChangePhone)
#include "tst_changephone.moc"
