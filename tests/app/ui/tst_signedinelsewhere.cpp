// The signed-in-elsewhere question as the app meets it: refusals of a
// token she has since replaced, and of the token she holds.
#include "HomeScreenFixture.h"

#include <QFutureWatcherBase>
#include <QScopeGuard>

using namespace home_test;

namespace {

const QString kSignIn = QStringLiteral("TeacherLogin.action?iosLogin");
const QString kTeacherInfo = QStringLiteral("TeacherInfo.action?getTeacherInfoV2");

QString question()
{
    return s("您的账号在其他终端登录,您已下线,是否重新登录！");
}

// An accepted sign-in that gives `token`.
Action signedIn(const QString &token)
{
    return Action::json(QJsonObject{{QStringLiteral("resultCode"), 1},
                                    {QStringLiteral("msg"), QStringLiteral("ok")},
                                    {QStringLiteral("tokenId"), token},
                                    {QStringLiteral("userId"), QStringLiteral("100001")},
                                    {QStringLiteral("userName"), QStringLiteral("t01")},
                                    {QStringLiteral("portraitUrl"), QString()},
                                    {QStringLiteral("thumbPortraitUrl"), QString()}});
}

QJsonObject refusal()
{
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("10005")}};
}

} // namespace

class TestSignedInElsewhere : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void teacherInfoRefusedForAToken_data();
    void teacherInfoRefusedForAToken();
};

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
        QTRY_VERIFY(AlertView::findOpen(question()));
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

QTEST_MAIN(TestSignedInElsewhere)
#include "tst_signedinelsewhere.moc"
