// The chat service saying that she signed in elsewhere, beside a refused
// call: one question between them, whichever comes first. Its 是 logs the
// chat client out and signs her in again once; nothing is left over the
// sign-in screen or the home screen.
#include "HomeScreenFixture.h"
#include "app/ui/AppDelegate.h"
#include "assignments/ui/AssignmentListViewController.h"
#include "support/ui/Pointer.h"

#include <QScopeGuard>
#include <QSignalSpy>

using namespace home_test;

namespace {

const QString kSignIn = QStringLiteral("TeacherLogin.action?iosLogin");
const QString kAssignments = QStringLiteral("TeacherAssignment.action?iosgetTeaAsmList");

} // namespace

class TestChatSignedOut : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup()
    {
        tearDown();
        m_delegate.reset();
    }

    void oneQuestionWhoeverAsks_data();
    void oneQuestionWhoeverAsks();
    void aQuestionOfAnEarlierSessionCloses();

private:
    // The app as it starts: the application delegate hears the kit's status.
    void startWithDelegate()
    {
        startApp();
        m_delegate = std::make_unique<AppDelegate>();
        ImKit::shared().setConnectionStatusDelegate(m_delegate.get());
    }
    // The chat service ends her connection: she signed in elsewhere.
    static void chatServiceSignsHerOut()
    {
        QSignalSpy reported(&ImKit::shared(), &ImKit::connectionStatusChanged);
        ImKit::shared().reportConnectionStatus(ImConnectionStatus::KickedOffByOtherClient);
        // The kit hands the status to the main thread, where the delegate
        // hears it right after the signal.
        QTRY_COMPARE(reported.size(), 1);
    }
    // 作业 on the home screen: its list is asked for, and held at the server.
    void openAssignments()
    {
        screen_test::tapAt(m_vc->BSCAssignment(), m_vc->BSCAssignment()->rect().center());
        QTRY_VERIFY(qobject_cast<AssignmentListViewController *>(m_nav->topViewController()));
        QTRY_COMPARE(m_server->count(kAssignments), 1);
    }
    // The list's refusal comes, and is read.
    void callRefused()
    {
        m_server->release(QStringLiteral("list"));
        QTRY_COMPARE(RequestOperation::running(), 0);
    }

    std::unique_ptr<AppDelegate> m_delegate;
};

void TestChatSignedOut::oneQuestionWhoeverAsks_data()
{
    QTest::addColumn<bool>("chatFirst");
    QTest::addColumn<bool>("secondAfterYes"); // the second word comes once she has said 是
    QTest::addColumn<bool>("remembered");     // her password, for the sign-in after 是
    QTest::newRow("a refused call, then the chat service") << false << false << true;
    QTest::newRow("the chat service, then a refused call") << true << false << true;
    QTest::newRow("a refused call, then the chat service, nothing remembered") << false << false << false;
    QTest::newRow("the chat service, then a refused call, nothing remembered") << true << false << false;
    QTest::newRow("the chat service after 是 to a refused call") << false << true << false;
    QTest::newRow("a refused call after 是 to the chat service") << true << true << false;
}

// One question, whoever asks first; 是 logs the chat client out once and
// signs her in again once (at once with her remembered password), and
// leaves nothing over the sign-in screen or the home screen.
void TestChatSignedOut::oneQuestionWhoeverAsks()
{
    QFETCH(bool, chatFirst);
    QFETCH(bool, secondAfterYes);
    QFETCH(bool, remembered);
    m_server->route(kAssignments, Action::heldUntil(QStringLiteral("list"), Action::gzipJson(refusal())));
    const auto answerAtLast = qScopeGuard([this] { m_server->release(QStringLiteral("list")); });
    m_server->routeSequence(kSignIn, {signedIn(QStringLiteral("tok1")), signedIn(QStringLiteral("tok2"))});
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startWithDelegate();
    signIn();
    auto *store = static_cast<MemoryCredentialStore *>(&CredentialStore::shared());
    QTRY_COMPARE(store->storedPassword(), QStringLiteral("secret"));
    if (!remembered) {
        store->clearPassword();
        QTRY_COMPARE(store->storedPassword(), QString());
    }
    QSignalSpy chatLoggedOut(&ImKit::shared(), &ImKit::loggedOut);
    const int signIns = m_server->count(kSignIn);
    // The call goes out first; its refusal comes before or after the chat
    // service's word.
    openAssignments();
    const auto first = [&] { chatFirst ? chatServiceSignsHerOut() : callRefused(); };
    const auto second = [&] { chatFirst ? callRefused() : chatServiceSignsHerOut(); };

    first();
    QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
    if (!secondAfterYes) {
        second();
        QCOMPARE(AlertView::openAlerts().size(), 1);
    }
    tapButton(AlertView::findOpen(signedInElsewhereQuestion()), s("是"));
    if (QTest::currentTestFailed())
        return;
    if (remembered) {
        QTRY_COMPARE(m_server->count(kSignIn), signIns + 1);
        QTRY_COMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
        QTRY_COMPARE(m_nav->viewControllers().size(), 1);
        QTRY_VERIFY(m_vc->isUserInteractionEnabled());
    } else {
        QTRY_VERIFY(qobject_cast<LoginPageViewController *>(m_nav->topViewController()));
        if (secondAfterYes)
            second();
    }
    QVERIFY(AlertView::openAlerts().isEmpty());
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    QCOMPARE(chatLoggedOut.size(), 1);
    QCOMPARE(m_server->count(kSignIn), signIns + (remembered ? 1 : 0));
    if (!remembered) {
        // The sign-in screen is hers: her account is there, and her sign-in
        // leads home with nothing over it.
        auto *login = qobject_cast<LoginPageViewController *>(m_nav->topViewController());
        QVERIFY(login);
        QCOMPARE(login->TF_account->text(), QStringLiteral("t01"));
        QTest::keyClicks(login->TF_password, QStringLiteral("secret"));
        screen_test::tapAt(login->Btn_login, login->Btn_login->rect().center());
        QTRY_COMPARE(m_nav->viewControllers().size(), 1);
        QCOMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
        QTRY_VERIFY(m_vc->isUserInteractionEnabled());
        QVERIFY(AlertView::openAlerts().isEmpty());
    }
    // Her new session connects the chat again.
    QTRY_COMPARE(ImKit::shared().connectionStatus(), int(ImConnectionStatus::Connected));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
}

// The chat service's question still up when she signs in again (the
// refused call's own sign-in screen, say) closes unanswered: her new
// session stands, and its own refusal asks again.
void TestChatSignedOut::aQuestionOfAnEarlierSessionCloses()
{
    m_server->route(kAssignments, Action::heldUntil(QStringLiteral("list"), Action::gzipJson(refusal())));
    const auto answerAtLast = qScopeGuard([this] { m_server->release(QStringLiteral("list")); });
    m_server->routeSequence(kSignIn, {signedIn(QStringLiteral("tok1")), signedIn(QStringLiteral("tok2"))});
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    startWithDelegate();
    signIn();
    QSignalSpy chatLoggedOut(&ImKit::shared(), &ImKit::loggedOut);
    chatServiceSignsHerOut();
    QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));

    // Signed in again under the question (her remembered password).
    NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
    QTRY_COMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok2"));
    QTRY_COMPARE(m_nav->viewControllers().size(), 1);
    QTRY_VERIFY(AlertView::openAlerts().isEmpty());
    QCOMPARE(chatLoggedOut.size(), 0);
    QTRY_VERIFY(m_vc->isUserInteractionEnabled());

    // Her new session is asked when it is refused.
    openAssignments();
    callRefused();
    QTRY_VERIFY(AlertView::findOpen(signedInElsewhereQuestion()));
    QCOMPARE(AlertView::openAlerts().size(), 1);
    tapButton(AlertView::findOpen(signedInElsewhereQuestion()), s("否"));
    QTRY_VERIFY(AlertView::openAlerts().isEmpty());
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    QCOMPARE(chatLoggedOut.size(), 0);
}

QTEST_MAIN(TestChatSignedOut)
#include "tst_chatsignedout.moc"
