// The signed-in-elsewhere question as the app meets it: refusals of her
// token that come in a bunch, refusals of a token she has since replaced,
// and the sign-in that follows 是.
#include "HomeScreenFixture.h"
#include "session/ui/PersonalInfoViewController.h"
#include "support/ui/Pointer.h"

#include <QFutureWatcherBase>
#include <QScopeGuard>

using namespace home_test;

namespace {

const QString kSignIn = QStringLiteral("TeacherLogin.action?iosLogin");
const QString kTeacherInfo = QStringLiteral("TeacherInfo.action?getTeacherInfoV2");
const QString kLookup = QStringLiteral("TeacherInfo.action?getCellPhone");

} // namespace

class TestSignedInElsewhere : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void refusalsTogetherAskOnce_data();
    void refusalsTogetherAskOnce();
    void teacherInfoRefusedForAToken_data();
    void teacherInfoRefusedForAToken();
    void questionOfASlowAnswerWaitsToBeSeen();

private:
    // Types into whatever has the keys, as a keyboard does.
    void typeIntoWindow(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window->windowHandle(), c.toLatin1());
    }
};

void TestSignedInElsewhere::refusalsTogetherAskOnce_data()
{
    QTest::addColumn<bool>("remembered");     // her password, for the sign-in after 是
    QTest::addColumn<bool>("secondAfterYes"); // the second refusal comes once she has said 是
    QTest::newRow("both at once, password remembered") << true << false;
    QTest::newRow("both at once, nothing remembered") << false << false;
    QTest::newRow("the second after 是, nothing remembered") << false << true;
}

// 个人信息 looks the phone up twice as it opens, and both lookups are
// refused: she is asked once, and 是 signs her in once. Nothing is left
// over the home screen, nor over the sign-in screen, whose fields take what
// she types.
void TestSignedInElsewhere::refusalsTogetherAskOnce()
{
    QFETCH(bool, remembered);
    QFETCH(bool, secondAfterYes);
    const QString second = secondAfterYes ? QStringLiteral("second") : QStringLiteral("first");
    m_server->routeSequence(kLookup, {Action::heldUntil(QStringLiteral("first"), Action::json(refusal())),
                                      Action::heldUntil(second, Action::json(refusal()))});
    const auto answerAtLast = qScopeGuard([this] {
        m_server->release(QStringLiteral("first"));
        m_server->release(QStringLiteral("second"));
    });
    m_server->routeSequence(kSignIn, {signedIn(QStringLiteral("tok1")), signedIn(QStringLiteral("tok2"))});
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    if (!remembered) {
        store->clearPassword();
        QTRY_COMPARE(store->storedPassword(), QString());
    }

    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    tapRow(settings->STableView(), s("个人信息"));
    QPointer<PersonalInfoViewController> page = qobject_cast<PersonalInfoViewController *>(m_nav->topViewController());
    QVERIFY(page);
    QTRY_COMPARE(m_server->count(kLookup), 2);
    m_server->release(QStringLiteral("first"));
    QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
    if (!secondAfterYes)
        QTRY_COMPARE(Lifetime::holds(page), 0); // both refusals have been read
    QCOMPARE(AlertView::openAlerts().size(), 1);
    const int signIns = m_server->count(kSignIn);

    tapButton(AlertView::findOpen(signedInElsewhereQuestion()), s("是"));
    if (QTest::currentTestFailed())
        return;
    if (secondAfterYes) {
        QTRY_VERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
        m_server->release(QStringLiteral("second"));
        QTRY_COMPARE(Lifetime::holds(page), 0);
    }
    if (remembered) {
        QTRY_COMPARE(m_server->count(kSignIn), signIns + 1);
        QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    } else {
        auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
        QVERIFY(login);
        QVERIFY(AlertView::openAlerts().isEmpty());
        QCOMPARE(login->TF_account->text(), QStringLiteral("t01"));
        screen_test::tapAt(login->TF_password, login->TF_password->rect().center());
        typeIntoWindow(QStringLiteral("secret"));
        QCOMPARE(login->TF_password->text(), QStringLiteral("secret"));
        screen_test::tapAt(login->Btn_login, login->Btn_login->rect().center());
        QTRY_COMPARE(m_nav->viewControllers().size(), 1);
        QCOMPARE(m_server->count(kSignIn), signIns + 1);
    }
    QCOMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
    QVERIFY(AlertView::openAlerts().isEmpty());
    // The home screen is hers once her teacher information is in.
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    QVERIFY(qobject_cast<SettingViewController *>(m_nav->topViewController()));
    QCOMPARE(m_server->count(kSignIn), signIns + 1);
}

void TestSignedInElsewhere::teacherInfoRefusedForAToken_data()
{
    QTest::addColumn<QString>("token");      // what her sign-in gives
    QTest::addColumn<bool>("signedInAgain"); // before the refusal comes
    QTest::addColumn<bool>("asks");
    QTest::newRow("a token she has replaced since") << QStringLiteral("tok1") << true << false;
    QTest::newRow("her token, holding %41") << QStringLiteral("tok%41") << false << true;
}

// The teacher information refused with "10005" speaks for the session it
// was asked with: a refusal of the token she has since replaced asks
// nothing and leaves her new session as it is; a refusal of the token she
// holds asks, whatever characters that token holds.
void TestSignedInElsewhere::teacherInfoRefusedForAToken()
{
    QFETCH(QString, token);
    QFETCH(bool, signedInAgain);
    QFETCH(bool, asks);
    m_server->routeSequence(kTeacherInfo, {Action::heldUntil(QStringLiteral("info"), Action::gzipJson(refusal())),
                                           Action::gzipJson(teacherInfo())});
    const auto answerAtLast = qScopeGuard([this] { m_server->release(QStringLiteral("info")); });
    m_server->routeSequence(kSignIn, {signedIn(token), signedIn(QStringLiteral("tok2"))});
    startApp();
    auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
    QVERIFY(login);
    QTest::keyClicks(login->TF_account, QStringLiteral("t01"));
    QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
    QTest::mouseClick(login->Btn_login, Qt::LeftButton);
    QTRY_COMPARE(m_server->count(kTeacherInfo), 1);
    QCOMPARE(Helper::shareHelper().tokenId.text(), token);
    if (signedInAgain) {
        // "Relogin" brings the sign-in screen, and the remembered password
        // signs her in again at once.
        NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
        QTRY_COMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
        QTRY_COMPARE(m_server->count(kTeacherInfo), 2);
        QTRY_VERIFY(m_vc->classSelectView()); // her classes, from the second answer
    }

    m_server->release(QStringLiteral("info"));
    // Read once its call has ended and the worker that unpacks it is done.
    QTRY_COMPARE(RequestOperation::running(), 0);
    QTRY_VERIFY(m_vc->findChildren<QFutureWatcherBase *>().isEmpty());
    if (asks) {
        QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
        QCOMPARE(AlertView::openAlerts().size(), 1);
        QCOMPARE(Helper::shareHelper().tokenId.text(), token);
        return;
    }
    QVERIFY(AlertView::openAlerts().isEmpty());
    QCOMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    QCOMPARE(m_nav->viewControllers().size(), 1);
    QVERIFY(m_vc->isUserInteractionEnabled());
}

// 个人信息 opened, and its lookup refused 1.5 s later: the question comes
// long after her last tap, and a tap where 是 stands 0.1 s after it came
// answers nothing and signs nobody in; a tap once she has seen it does.
void TestSignedInElsewhere::questionOfASlowAnswerWaitsToBeSeen()
{
    constexpr int kLate = 1500;
    m_server->route(kLookup, Action::delayed(kLate, Action::json(refusal())));
    m_server->routeSequence(kSignIn, {signedIn(QStringLiteral("tok1")), signedIn(QStringLiteral("tok2"))});
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startApp();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    screen_test::tapAt(m_vc->PersonalCenterBtn(), m_vc->PersonalCenterBtn()->rect().center());
    auto *settings = qobject_cast<SettingViewController *>(m_nav->topViewController());
    QVERIFY(settings);
    QTableWidget *rows = settings->STableView();
    QPoint info;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QWidget *cell = rows->cellWidget(row, 0);
        const auto *text = cell ? cell->findChild<QLabel *>(QStringLiteral("textLabel")) : nullptr;
        const QTableWidgetItem *item = rows->item(row, 0);
        if ((text && text->text() == s("个人信息")) || (item && item->text() == s("个人信息")))
            info = rows->viewport()->mapTo(m_window, rows->visualRect(rows->model()->index(row, 0)).center());
    }
    QVERIFY(!info.isNull());
    const int release = screen_test::stampedTap(m_window, info, QTest::lastMouseTimestamp + 1);
    QVERIFY(qobject_cast<PersonalInfoViewController *>(m_nav->topViewController()));

    QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
    const int signIns = m_server->count(kSignIn);
    const int relogins = NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin"));
    QPushButton *yes = nullptr;
    for (QPushButton *button : AlertView::findOpen(signedInElsewhereQuestion())->findChildren<QPushButton *>())
        if (button->text() == s("是"))
            yes = button;
    QVERIFY(yes);
    const QPoint at = yes->mapTo(m_window, yes->rect().center());
    // It came no sooner than kLate after her release.
    screen_test::stampedTap(m_window, at, release + kLate + 100);
    QVERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), relogins);

    screen_test::stampedTap(m_window, at, QTest::lastMouseTimestamp + 1);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), relogins + 1);
    QTRY_COMPARE(m_server->count(kSignIn), signIns + 1);
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
}

QTEST_MAIN(TestSignedInElsewhere)
#include "tst_signedinelsewhere.moc"
