// The password page: its checks, the request it sends, the three verdicts
// of the server, and the remembered sign-in password after a change.
#include "AccountScreenFixture.h"

#include "platform/MemoryCredentialStore.h"
#include "platform/ui/NavigationBar.h"
#include "session/ui/ChangePasswordViewController.h"

#include <QLineEdit>
#include <QPushButton>

Q_DECLARE_METATYPE(ProgressHUD::Kind)

using namespace account_test;
using namespace Qt::StringLiterals;

namespace {

const QString kChange = u"Common.action?changePwd"_s;

// A negative result stands for a reply without "changePwdResult".
TestServer::Action verdict(int result)
{
    QJsonObject reply{{u"errorCode"_s, u"0"_s}};
    if (result >= 0)
        reply.insert(u"changePwdResult"_s, result);
    return TestServer::Action::json(reply);
}

} // namespace

class TestChangePassword : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Fixture> f;
    MemoryCredentialStore *store = nullptr;
    ChangePasswordViewController *page = nullptr;

    // Taps into the field and types, as the teacher does; the last field
    // typed stays in editing.
    static void type(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QVERIFY(field->hasFocus());
        if (!text.isEmpty())
            typeText(field, text);
    }
    void fill(const QString &current, const QString &fresh, const QString &confirmation)
    {
        type(page->TF_curPassword(), current);
        type(page->TF_newPassword(), fresh);
        type(page->TF_confPassword(), confirmation);
    }
    void submit() { QTest::mouseClick(page->Btn_Ok(), Qt::LeftButton); }

private Q_SLOTS:
    void initTestCase() { ReplyHandlerUi::install(); }
    void init()
    {
        f = std::make_unique<Fixture>();
        auto memory = std::make_unique<MemoryCredentialStore>();
        store = memory.get();
        CredentialStore::setShared(std::move(memory));
        page = new ChangePasswordViewController;
        f->nav->pushViewController(page, true);
        QVERIFY(QTest::qWaitForWindowActive(f->window.get()));
        QCOMPARE(page->navigationItem()->title(), u"修改密码"_s);
    }
    void cleanup()
    {
        f.reset();
        CredentialStore::setShared(nullptr);
        store = nullptr;
    }

    // Each refusal shows its alert ("提示", "否"/"是") and sends nothing.
    void refusesIncompleteOrMismatchingInput_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        QTest::newRow("all empty") << u""_s << u""_s << u""_s << u"当前密码不能为空"_s;
        QTest::newRow("confirmation empty") << u"old1"_s << u"new1"_s << u""_s << u"密码不能为空"_s;
        QTest::newRow("new empty") << u"old1"_s << u""_s << u"new1"_s << u"密码不能为空"_s;
        QTest::newRow("differ in case") << u"old1"_s << u"Secret9"_s << u"secret9"_s << u"密码与设定密码不一致"_s;
    }
    void refusesIncompleteOrMismatchingInput()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        f->server.route(kChange, verdict(0));
        fill(current, fresh, confirmation);
        submit();
        const QList<AlertView *> alerts = AlertView::openAlerts();
        QCOMPARE(alerts.size(), 1);
        QCOMPARE(alerts.first()->title(), u"提示"_s);
        QCOMPARE(alerts.first()->message(), message);
        QCOMPARE(alerts.first()->buttonTitles(), (QStringList{u"否"_s, u"是"_s}));
        QVERIFY(alerts.first()->clickButton(u"是"_s));
        QTest::qWait(30);
        QCOMPARE(f->server.count(kChange), 0);
        QCOMPARE(f->nav->topViewController(), page);
    }

    // Tapping into a field that holds text clears it; leaving it without
    // typing leaves its copy empty.
    void tappingIntoAFieldClearsIt()
    {
        type(page->TF_curPassword(), u"old1"_s);
        type(page->TF_newPassword(), u"new1"_s);
        QCOMPARE(page->curPasswordtext(), std::optional<QString>(u"old1"_s));
        type(page->TF_curPassword(), QString());
        QVERIFY(page->TF_curPassword()->text().isEmpty());
        type(page->TF_confPassword(), u"new1"_s);
        QCOMPARE(page->curPasswordtext(), std::optional<QString>(u""_s));
        submit();
        QVERIFY(openAlert(u"当前密码不能为空"_s));
        QCOMPARE(f->server.count(kChange), 0);
    }

    // The three verdicts; the text typed last is used although its field
    // was still being edited. Passwords with query characters arrive whole.
    void showsTheServersVerdict_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<ProgressHUD::Kind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("popped");
        QTest::newRow("changed") << 0 << ProgressHUD::Kind::Success << u"修改成功"_s << true;
        QTest::newRow("wrong current") << 1 << ProgressHUD::Kind::Error << u"原密码错误"_s << false;
        QTest::newRow("new ones differ") << 2 << ProgressHUD::Kind::Error << u"新密码不一致"_s << false;
        QTest::newRow("unknown") << 7 << ProgressHUD::Kind::Hidden << QString() << false;
        QTest::newRow("no verdict") << -1 << ProgressHUD::Kind::Hidden << QString() << false;
    }
    void showsTheServersVerdict()
    {
        QFETCH(int, result);
        QFETCH(ProgressHUD::Kind, kind);
        QFETCH(QString, text);
        QFETCH(bool, popped);
        f->server.route(kChange, verdict(result));
        const QString current = u"a&b=c+d#e?"_s, fresh = u"新 pw%20&x"_s;
        fill(current, fresh, fresh);
        submit();
        QTRY_COMPARE(f->server.count(kChange), 1);
        const auto request = *f->server.last(kChange);
        QCOMPARE(request.queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request.queryValue(u"oldPwd"_s), current);
        QCOMPARE(request.queryValue(u"newPwd1"_s), fresh);
        QCOMPARE(request.queryValue(u"newPwd2"_s), fresh);
        QCOMPARE(queryKeys(request),
                 (QStringList{u"changePwd"_s, u"tokenId"_s, u"oldPwd"_s, u"newPwd1"_s, u"newPwd2"_s}));

        if (popped) {
            QTRY_COMPARE(f->stackTitles(), (QStringList{u"home"_s, u"settings"_s}));
        } else {
            QTest::qWait(50);
            QCOMPARE(f->nav->topViewController(), page);
            QCOMPARE(page->TF_curPassword()->text(), current);
        }
        if (kind == ProgressHUD::Kind::Hidden)
            QVERIFY(f->hud.entries.isEmpty());
        else
            QTRY_VERIFY(f->hud.contains(kind, text));
    }

    // Signed in elsewhere: the alert in its "登陆" wording; "是" posts "Relogin".
    void signedInElsewhereUsesTheLandingWording()
    {
        f->server.route(kChange, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"10005"_s}}));
        fill(u"old1"_s, u"new1"_s, u"new1"_s);
        submit();
        QTRY_VERIFY(openAlert(u"您的账号在其他终端登陆,您已下线,是否重新登陆！"_s));
        QVERIFY(openAlert(u"您的账号在其他终端登陆,您已下线,是否重新登陆！"_s)->clickButton(u"是"_s));
        QCOMPARE(NotificationCenter::defaultCenter().postCount(u"Relogin"_s), 1);
        QCOMPARE(f->nav->topViewController(), page);
    }

    // A remembered sign-in password follows a successful change, so that the
    // next automatic sign-in does not send the old one; none stays none, and
    // a refused change leaves it alone.
    void rememberedPasswordFollowsTheChange_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remembered, changed") << u"old1"_s << 0 << u"new1"_s;
        QTest::newRow("none remembered") << u""_s << 0 << u""_s;
        QTest::newRow("remembered, refused") << u"old1"_s << 1 << u"old1"_s;
    }
    void rememberedPasswordFollowsTheChange()
    {
        QFETCH(QString, remembered);
        QFETCH(int, result);
        QFETCH(QString, expected);
        store->writePassword(remembered);
        const int writes = store->writeCount();
        f->server.route(kChange, verdict(result));
        fill(u"old1"_s, u"new1"_s, u"new1"_s);
        submit();
        QTRY_COMPARE(f->server.count(kChange), 1);
        QTRY_VERIFY(!f->hud.entries.isEmpty());
        QTest::qWait(30);
        QCOMPARE(store->storedPassword(), expected);
        if (expected == remembered)
            QCOMPARE(store->writeCount(), writes);
    }

    // A change the server accepted while the keychain does not answer (its
    // daemon stopped), and the app ends there: the next start finds the
    // keychain still holding the old password, which no longer counts, and
    // sends no sign-in the server would refuse.
    void changeCutShortLeavesNoOldPasswordCounting()
    {
        store->writePassword(u"old1"_s);
        QTRY_COMPARE(store->storedPassword(), u"old1"_s);
        store->setPaused(true);
        f->server.route(kChange, verdict(0));
        fill(u"old1"_s, u"new1"_s, u"new1"_s);
        submit();
        QTRY_COMPARE(f->stackTitles(), (QStringList{u"home"_s, u"settings"_s}));

        UserDefaults::standard().reload(); // the next start
        MemoryCredentialStore kept(u"old1"_s);
        std::optional<QString> read;
        kept.readPassword([&read](const QString &password) { read = password; });
        QTRY_VERIFY(read.has_value());
        QCOMPARE(*read, QString());
    }

    // No password reaches the log, neither by itself nor inside an address.
    void passwordsAreNeverLogged()
    {
        QLoggingCategory::setFilterRules(u"*.debug=true"_s);
        f->server.route(kChange, verdict(0));
        store->writePassword(u"Remembered-7731"_s);
        {
            LogCapture log;
            fill(u"Old-Secret-4411"_s, u"New-Secret-9922"_s, u"New-Secret-9922"_s);
            submit();
            QTRY_COMPARE(f->server.count(kChange), 1);
            QTRY_COMPARE(store->storedPassword(), u"New-Secret-9922"_s);
            const QString lines = log.all();
            for (const char *secret : {"Old-Secret", "New-Secret", "Remembered-7731", "oldPwd", "newPwd"})
                QVERIFY2(!lines.contains(QLatin1String(secret)), secret);
        }
        QLoggingCategory::setFilterRules(QString());
    }
};

QTEST_MAIN(TestChangePassword)
#include "tst_changepassword.moc"
