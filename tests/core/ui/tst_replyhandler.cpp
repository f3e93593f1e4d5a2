// What the teacher sees for server codes and transport failures.
#include "support/TestServer.h"
#include "core/ApiUrl.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ProgressHUD.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;

class TestReplyHandler : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void signedInElsewhereShowsOneAlertPerReply_data();
    void signedInElsewhereShowsOneAlertPerReply();
    void refusalsInABunchAskOnce();
    void oneQuestionWithTheChatService_data();
    void oneQuestionWithTheChatService();
    void refusalOfAnOldTokenLeavesTheSession_data();
    void refusalOfAnOldTokenLeavesTheSession();
    void serverErrorShowsItsText();
    void otherCodesAndNonJsonShowNothing();
    void transportFailureShowsTheErrorText();
    void failureAlert();

private:
    std::optional<QJsonValue> fetch(const QString &action);
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_home;
};

void TestReplyHandler::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home.path();
    AppSettings::instance().shortTimeoutMs = 300;
    Dispatch::setDelayScale(0.01);
    ReplyHandlerUi::install();
}

void TestReplyHandler::cleanup()
{
    for (AlertView *a : AlertView::openAlerts())
        a->dismiss();
    ProgressHUD::dismiss();
    NotificationCenter::defaultCenter().resetCounts();
}

std::optional<QJsonValue> TestReplyHandler::fetch(const QString &action)
{
    const QStringList parts = action.split(QStringLiteral(".action?"));
    std::optional<QJsonValue> reply;
    bool done = false;
    RequestOperation::get(ApiUrl::action(parts[0], parts[1]).url())
        ->onSuccess([&](RequestOperation *op, const QByteArray &body) {
            reply = Reply::textJson(body, op->contentType());
            done = true;
        })
        ->start();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(done, 5000); }();
    return reply;
}

void TestReplyHandler::signedInElsewhereShowsOneAlertPerReply_data()
{
    QTest::addColumn<int>("wording");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("relogins");
    QTest::addColumn<QString>("message");
    const QString login = QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！");
    const QString landing = QStringLiteral("您的账号在其他终端登陆,您已下线,是否重新登陆！");
    QTest::newRow("yes posts Relogin") << int(ReplyHandler::Wording::Login) << "是" << 1 << login;
    QTest::newRow("no does nothing") << int(ReplyHandler::Wording::Login) << "否" << 0 << login;
    QTest::newRow("the other wording") << int(ReplyHandler::Wording::Landing) << "是" << 1 << landing;
}

void TestReplyHandler::signedInElsewhereShowsOneAlertPerReply()
{
    QFETCH(int, wording);
    QFETCH(QString, button);
    QFETCH(int, relogins);
    QFETCH(QString, message);
    // A session of its own: once she has said 是, her session asks no more.
    Helper::shareHelper().tokenId = QStringLiteral("tok-") + QString::fromUtf8(QTest::currentDataTag());
    m_server->route(QStringLiteral("Common.action?getCameraList"),
                    Action::json(QByteArrayLiteral(R"({"errorCode":"10005"})")));
    const auto reply = fetch(QStringLiteral("Common.action?getCameraList"));
    QCOMPARE(ReplyHandler::check(reply, ReplyHandler::Wording(wording)), ReplyHandler::Outcome::SignedInElsewhere);
    QCOMPARE(AlertView::openAlerts().size(), 1);
    AlertView *alert = AlertView::openAlerts().first();
    QCOMPARE(alert->title(), QStringLiteral("提示"));
    QCOMPARE(alert->message(), message);
    QCOMPARE(alert->buttonTitles(), (QStringList{QStringLiteral("否"), QStringLiteral("是")}));
    QCOMPARE(alert->tag(), 1);
    QVERIFY(alert->clickButton(button));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), relogins);
    QTRY_COMPARE(AlertView::openAlerts().size(), 0);
}

// Refusals come in a bunch (every call under way meets one): one question
// at a time; none more once she has said 是 to leave the session; a
// sign-in closes a question still up for the session it replaced, and the
// new session may be asked. 否 leaves her session as it is: a later
// refusal asks again.
void TestReplyHandler::refusalsInABunchAskOnce()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto signIn = [&center](const QString &token) {
        Helper::shareHelper().tokenId = token;
        center.post(QStringLiteral("__loginSuccess_not"));
    };
    const auto refused = [] {
        ReplyHandler::showSignedInElsewhere();
        return AlertView::openAlerts().size();
    };
    signIn(QStringLiteral("tok-a"));
    QCOMPARE(refused(), 1);
    QCOMPARE(refused(), 1);
    QVERIFY(AlertView::openAlerts().first()->clickButton(QStringLiteral("是")));
    QCOMPARE(center.postCount(QStringLiteral("Relogin")), 1);
    QCOMPARE(refused(), 0);

    signIn(QStringLiteral("tok-b"));
    QCOMPARE(refused(), 1);
    signIn(QStringLiteral("tok-c"));
    QCOMPARE(AlertView::openAlerts().size(), 0);
    QCOMPARE(center.postCount(QStringLiteral("Relogin")), 1);

    QCOMPARE(refused(), 1);
    QVERIFY(AlertView::openAlerts().first()->clickButton(QStringLiteral("否")));
    QCOMPARE(refused(), 1);
    QCOMPARE(center.postCount(QStringLiteral("Relogin")), 1);
}

void TestReplyHandler::oneQuestionWithTheChatService_data()
{
    QTest::addColumn<bool>("chatFirst");
    QTest::addColumn<QString>("when");   // the second asker: "asked", "after yes" (是), "signed in again"
    QTest::addColumn<QString>("button"); // her answer to the question up
    QTest::addColumn<int>("alerts");     // open when the second has asked
    QTest::addColumn<int>("relogins");
    QTest::addColumn<int>("chatLogouts");
    QTest::newRow("a call, the chat, 是") << false << "asked"
                                          << "是" << 1 << 1 << 1;
    QTest::newRow("the chat, a call, 是") << true << "asked"
                                          << "是" << 1 << 1 << 1;
    QTest::newRow("a call, the chat, 否") << false << "asked"
                                          << "否" << 1 << 0 << 0;
    QTest::newRow("the chat, a call, 否") << true << "asked"
                                          << "否" << 1 << 0 << 0;
    QTest::newRow("a call, 是, the chat") << false << "after yes"
                                          << "是" << 0 << 1 << 1;
    QTest::newRow("the chat, 是, a call") << true << "after yes"
                                          << "是" << 0 << 1 << 1;
    QTest::newRow("the chat, signed in again, a call") << true << "signed in again"
                                                       << "否" << 1 << 0 << 0;
}

// The chat service says what a refused call says (its 是 also logs the chat
// client out): one question between them, whoever asks first, and 是 does
// each asker's part once; after 是, a later asker asks nothing but has its
// part done. A question of a session she has replaced closes unanswered,
// and the new session is asked.
void TestReplyHandler::oneQuestionWithTheChatService()
{
    QFETCH(bool, chatFirst);
    QFETCH(QString, when);
    QFETCH(QString, button);
    QFETCH(int, alerts);
    QFETCH(int, relogins);
    QFETCH(int, chatLogouts);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    Helper::shareHelper().tokenId = QStringLiteral("tok-") + tag;
    center.post(QStringLiteral("__loginSuccess_not"));
    int logouts = 0;
    const auto chat = [&logouts] {
        ReplyHandler::showSignedInElsewhere(ReplyHandler::Wording::Login, [&logouts] { ++logouts; });
    };
    const auto call = [] { ReplyHandler::showSignedInElsewhere(); };
    const auto first = chatFirst ? std::function<void()>(chat) : std::function<void()>(call);
    const auto second = chatFirst ? std::function<void()>(call) : std::function<void()>(chat);

    first();
    QCOMPARE(AlertView::openAlerts().size(), 1);
    if (when == QLatin1String("after yes")) {
        QVERIFY(AlertView::openAlerts().first()->clickButton(button));
        QTRY_COMPARE(AlertView::openAlerts().size(), 0);
    }
    if (when == QLatin1String("signed in again")) {
        Helper::shareHelper().tokenId = QStringLiteral("tok-new-") + tag;
        center.post(QStringLiteral("__loginSuccess_not"));
        QTRY_COMPARE(AlertView::openAlerts().size(), 0);
    }
    second();
    QCOMPARE(AlertView::openAlerts().size(), alerts);
    if (alerts == 1)
        QVERIFY(AlertView::openAlerts().first()->clickButton(button));
    QTRY_COMPARE(AlertView::openAlerts().size(), 0);
    QCOMPARE(center.postCount(QStringLiteral("Relogin")), relogins);
    QCOMPARE(logouts, chatLogouts);
}

void TestReplyHandler::refusalOfAnOldTokenLeavesTheSession_data()
{
    QTest::addColumn<bool>("form");          // the token goes in a form, else in the address
    QTest::addColumn<bool>("signedInAgain"); // between the call and its answer
    QTest::addColumn<int>("alerts");
    QTest::newRow("the session's token") << false << false << 1;
    QTest::newRow("the session's token, in a form") << true << false << 1;
    QTest::newRow("sent before she signed in again") << false << true << 0;
    QTest::newRow("sent in a form before she signed in again") << true << true << 0;
}

// "10005" to a call whose token is no longer the session's (it went out
// before she signed in again) is no news of her present session: no alert,
// the session stands, and nothing of the reply is used.
void TestReplyHandler::refusalOfAnOldTokenLeavesTheSession()
{
    QFETCH(bool, form);
    QFETCH(bool, signedInAgain);
    QFETCH(int, alerts);
    const QString gate = QString::fromUtf8(QTest::currentDataTag());
    const QByteArray refused = R"({"errorCode":"10005"})";
    m_server->route(QStringLiteral("Common.action?getCameraList"), Action::heldUntil(gate, Action::json(refused)));
    m_server->route(QStringLiteral("TeacherAssignment.action?deleteAssignment"),
                    Action::heldUntil(gate, Action::json(refused)));
    m_server->clearRequests();
    Helper::shareHelper().tokenId = QStringLiteral("tok1");
    // The answer is held at the server until the test has signed her in
    // again; the form post's short time-out (300 ms here) must not end the
    // call first, however long a busy machine takes to get there.
    AppSettings &settings = AppSettings::instance();
    const auto restoreTimeout =
        qScopeGuard([&settings, shortMs = settings.shortTimeoutMs] { settings.shortTimeoutMs = shortMs; });
    settings.shortTimeoutMs = settings.defaultTimeoutMs;

    std::optional<ReplyHandler::Outcome> outcome;
    std::optional<QString> failure; // the call ended without an answer
    RequestOperation *op =
        form ? RequestOperation::postForm(
                   QUrl(ApiUrl::page(QStringLiteral("mobile/TeacherAssignment.action?deleteAssignment"))),
                   {{QStringLiteral("tokenId"), Helper::shareHelper().tokenId},
                    {QStringLiteral("asmId"), QStringLiteral("5002")}})
             : RequestOperation::get(ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getCameraList")).url());
    op->onSuccess([&](RequestOperation *op, const QByteArray &body) {
          outcome = ReplyHandler::check(Reply::textJson(body, op->contentType()));
      })
        ->onFailure([&](RequestOperation *, const RequestError &error) { failure = error.localizedDescription; })
        ->start();
    QVERIFY(m_server->waitForRequests(1));
    if (signedInAgain)
        Helper::shareHelper().tokenId = QStringLiteral("tok2");
    m_server->release(gate);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value() || failure.has_value(), 5000);
    QVERIFY2(!failure, qPrintable(failure.value_or(QString())));

    QCOMPARE(*outcome, ReplyHandler::Outcome::SignedInElsewhere);
    QCOMPARE(AlertView::openAlerts().size(), alerts);
    QCOMPARE(Helper::shareHelper().tokenId.text(), signedInAgain ? QStringLiteral("tok2") : QStringLiteral("tok1"));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 0);
}

void TestReplyHandler::serverErrorShowsItsText()
{
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    Action::json(QByteArrayLiteral(R"({"errorCode":10001})")));
    const auto reply = fetch(QStringLiteral("Common.action?getChatToken"));
    QCOMPARE(ReplyHandler::check(reply), ReplyHandler::Outcome::ServerError);
    QCOMPARE(ProgressHUD::shared().lastError(), QStringLiteral("服务器异常"));
    QVERIFY(AlertView::openAlerts().isEmpty());
}

void TestReplyHandler::otherCodesAndNonJsonShowNothing()
{
    QCOMPARE(ReplyHandler::check(Reply::bodyJson(R"({"errorCode":"10009"})")), ReplyHandler::Outcome::OtherCode);
    QCOMPARE(ReplyHandler::check(Reply::bodyJson("not json")), ReplyHandler::Outcome::NotJson);
    QCOMPARE(ReplyHandler::checkText0(Reply::bodyJson(R"({"count":1})")), ReplyHandler::Outcome::OtherCode);
    QCOMPARE(ReplyHandler::checkText0(Reply::bodyJson(R"({"errorCode":"0"})")), ReplyHandler::Outcome::Success);
    QVERIFY(AlertView::openAlerts().isEmpty());
    QVERIFY(!ProgressHUD::shared().isVisible());
}

void TestReplyHandler::transportFailureShowsTheErrorText()
{
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::silence());
    bool failed = false;
    RequestOperation::postForm(ApiUrl::action(QStringLiteral("TeacherLogin"), QStringLiteral("iosLogin"), {}).url(),
                               {{QStringLiteral("account"), QStringLiteral("t01")}})
        ->onFailure([&](RequestOperation *, const RequestError &e) {
            ReplyHandler::showTransportFailure(e);
            failed = true;
        })
        ->start();
    QTRY_VERIFY_WITH_TIMEOUT(failed, 5000);
    // The overlay hides itself soon after (waits are shortened here).
    QCOMPARE(ProgressHUD::shared().lastError(), QStringLiteral("请求超时。"));
}

void TestReplyHandler::failureAlert()
{
    ReplyHandler::showFailureAlert(QStringLiteral("未读通知"));
    QCOMPARE(AlertView::openAlerts().size(), 1);
    QCOMPARE(AlertView::openAlerts().first()->title(), QStringLiteral("未读通知"));
    QCOMPARE(AlertView::openAlerts().first()->message(), QStringLiteral("请求失败了"));
    QCOMPARE(AlertView::openAlerts().first()->buttonTitles(), QStringList{QStringLiteral("OK")});
}

QTEST_MAIN(TestReplyHandler)
#include "tst_replyhandler.moc"
