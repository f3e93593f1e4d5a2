// The home screen's chat side: the chat token and connection after each
// sign-in, the kept chat list, the unread-chat badge and the records the
// instant-messaging kit learns from the home screen.
#include "HomeScreenFixture.h"

using namespace home_test;

class TestHomeChat : public HomeScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void unreadChatBadge_data();
    void unreadChatBadge();
    void chatConnectsAndContactsKeepOneList();
    void chatTokenReplies_data();
    void chatTokenReplies();
    void kitLearnsTeacherAndPartners();
    void secondStartShowsPartnersNames();
};

void TestHomeChat::unreadChatBadge_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("twelve") << 12;
}

void TestHomeChat::unreadChatBadge()
{
    QFETCH(int, count);
    startApp();
    QVERIFY(!m_vc->ContactNum());
    signIn();
    // The chat connection announces itself with "ChatNum".
    QTRY_VERIFY(m_vc->ContactNum());
    QCOMPARE(m_vc->ContactNum()->text(), QStringLiteral("0"));
    QVERIFY(!m_vc->ContactNum()->isVisible());
    QCOMPARE(m_vc->ContactNum()->parentWidget(), m_vc->NumView());

    // The service delivers messages: the badge counts what is unread.
    auto message = [](int i) {
        ImMessage m;
        m.messageUId = QString::number(i);
        m.targetId = m.senderUserId = QStringLiteral("501");
        m.content = QStringLiteral("m%1").arg(i);
        return m;
    };
    QList<ImMessage> batch;
    for (int i = 0; i < count; ++i)
        batch << message(i);
    ImKit::shared().receiveMessages(batch, 0);
    QTRY_COMPARE(m_vc->ContactNum()->text(), QString::number(count));
    QCOMPARE(m_vc->ContactNum()->isVisible(), count > 0);

    // A received message counts again; the old badge gives way.
    QPointer<QLabel> old = m_vc->ContactNum();
    ImKit::shared().receiveMessages({message(count)}, 0);
    QTRY_COMPARE(m_vc->ContactNum()->text(), QString::number(count + 1));
    QVERIFY(m_vc->ContactNum()->isVisible());
    QTRY_VERIFY(!old);
    QCOMPARE(m_vc->NumView()->findChildren<QLabel *>().size(), 1);
}

void TestHomeChat::chatConnectsAndContactsKeepOneList()
{
    startApp();
    signIn();
    QTRY_COMPARE(m_im->tokens, QStringList{QStringLiteral("chat+token/1")});
    QCOMPARE(m_server->last(QStringLiteral("Common.action?getChatToken"))->queryValue(QStringLiteral("tokenId")),
             QStringLiteral("tok1"));
    QTRY_VERIFY(m_vc->chatListViewController());
    QPointer<ChatListViewController> list = m_vc->chatListViewController();
    ImUserInfo me;
    QVERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("100001"), &me));
    QCOMPARE(me.name, QStringLiteral("t01"));

    // The contacts entry pushes the kept list, also after it was popped.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
        QCOMPARE(m_nav->topViewController(), list.data());
        m_nav->popViewController(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list);
    }

    // A later sign-in connects again and keeps the new list; the old one goes.
    NotificationCenter::defaultCenter().post(QStringLiteral("Relogin"));
    QTRY_COMPARE(m_im->tokens.size(), 2);
    QTRY_VERIFY(m_vc->chatListViewController() != list.data());
    QTRY_VERIFY(!list);
    QVERIFY(m_vc->chatListViewController());
}

void TestHomeChat::chatTokenReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // "" for a transport failure
    QTest::addColumn<bool>("connects");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("asksToSignInAgain");
    QTest::newRow("no code") << QByteArray(R"({"token":"t-9"})") << true << QString() << false;
    QTest::newRow("code 0 as a number") << QByteArray(R"({"errorCode":0,"token":"t-9"})") << true << QString() << false;
    QTest::newRow("server error still connects")
        << QByteArray(R"({"errorCode":"10001","token":"t-9"})") << true << s("服务器异常") << false;
    QTest::newRow("other code still connects")
        << QByteArray(R"({"errorCode":"3","token":"t-9"})") << true << QString() << false;
    QTest::newRow("signed in elsewhere") << QByteArray(R"({"errorCode":"10005","token":"t-9"})") << false << QString()
                                         << true;
    QTest::newRow("no token") << QByteArray(R"({"errorCode":"0"})") << false << QString() << false;
    QTest::newRow("not JSON") << QByteArray("token=t-9") << false << QString() << false;
    QTest::newRow("transport failure") << QByteArray() << false << s("请求失败：服务器返回 500") << false;
}

void TestHomeChat::chatTokenReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, connects);
    QFETCH(QString, error);
    QFETCH(bool, asksToSignInAgain);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    m_server->route(QStringLiteral("Common.action?getChatToken"),
                    reply.isEmpty() ? Action::status(500) : Action::json(reply));
    startApp();
    signIn();
    QTRY_COMPARE(m_server->count(QStringLiteral("Common.action?getChatToken")), 1);
    if (connects) {
        QTRY_COMPARE(m_im->tokens, QStringList{QStringLiteral("t-9")});
        QTRY_VERIFY(m_vc->chatListViewController());
        QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("ChatNum")), 1);
    } else {
        QTest::qWait(100);
        QVERIFY(m_im->tokens.isEmpty());
        QVERIFY(!m_vc->chatListViewController());
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("ChatNum")), 0);
    }
    if (!error.isEmpty())
        QTRY_VERIFY(m_errors.contains(error));
    const QList<AlertView *> alerts = AlertView::openAlerts();
    QCOMPARE(alerts.size(), asksToSignInAgain ? 1 : 0);
    if (asksToSignInAgain) {
        QCOMPARE(alerts.first()->message(), s("您的账号在其他终端登录,您已下线,是否重新登录！"));
        // "是" brings the sign-in screen, which signs the teacher in again.
        QVERIFY(alerts.first()->clickButton(s("是")));
        QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 2);
    }
}

// The kit asks the home screen for names and portraits: the teacher's own
// record at once, a child's once the class's partner list has arrived, and
// nothing for anyone else. "refreshpic" and "refreshother" renew its cache.
void TestHomeChat::kitLearnsTeacherAndPartners()
{
    startApp();
    signIn();
    QTRY_VERIFY(m_vc->chatListViewController());
    QCOMPARE(ImKit::shared().userInfoDataSource(), static_cast<ImUserInfoDataSource *>(m_vc.data()));

    QStringList answers;
    auto ask = [&](const QString &id) {
        m_vc->getUserInfoWithUserId(id, [&answers](const ImUserInfo &info) {
            answers << info.userId + QLatin1Char('/') + info.name + QLatin1Char('/') + info.portraitUri;
        });
    };
    ask(QStringLiteral("100001"));
    ask(QStringLiteral("501"));
    QCOMPARE(answers, QStringList{QStringLiteral("100001/t01/")});
    QVERIFY(!ImKit::shared().cachedUserInfo(QStringLiteral("501"), nullptr));

    // Choosing the class fetches its partners; "refreshother" hands them on.
    QVERIFY(m_vc->classSelectView());
    tapRow(m_vc->classSelectView()->ClassSelectTableView(), s("大一班"));
    QTRY_COMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("refreshother")), 1);
    ImUserInfo child;
    QTRY_VERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("501"), &child));
    QCOMPARE(child.name, s("王小明"));
    answers.clear();
    ask(QStringLiteral("501"));
    ask(QStringLiteral("502"));
    ask(QStringLiteral("50"));
    QCOMPARE(answers, QStringList{s("501/王小明/")});

    // A new portrait reaches the kit with "refreshpic".
    Helper::shareHelper().portraitUrl = QStringLiteral("http://127.0.0.1:1/p/new.jpg");
    NotificationCenter::defaultCenter().post(QStringLiteral("refreshpic"));
    ImUserInfo me;
    QVERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("100001"), &me));
    QCOMPARE(me.portraitUri, QStringLiteral("http://127.0.0.1:1/p/new.jpg"));
}

// The partner list comes only with a class change; a second start with the
// class remembered shows the names the kit was handed before, at once.
void TestHomeChat::secondStartShowsPartnersNames()
{
    const QString partners = QStringLiteral("TeacherInfo.action?getUsersStudentList");
    startApp();
    signIn();
    QVERIFY(m_vc->classSelectView());
    tapRow(m_vc->classSelectView()->ClassSelectTableView(), s("大一班"));
    QTRY_VERIFY(ImKit::shared().cachedUserInfo(QStringLiteral("501"), nullptr));
    ImMessage fromParent;
    fromParent.messageUId = QStringLiteral("m1");
    fromParent.targetId = fromParent.senderUserId = QStringLiteral("501");
    fromParent.content = QStringLiteral("hello");
    QVERIFY(ImKit::shared().receiveMessages({fromParent}, 0));

    restartApp();
    signIn(); // the remembered account signs in by itself, the class is remembered
    QTRY_VERIFY(m_vc->chatListViewController());
    QTest::mouseClick(m_vc->BSCContact(), Qt::LeftButton);
    auto *list = m_vc->chatListViewController()->findChild<QAbstractItemView *>();
    QVERIFY(list);
    QTRY_COMPARE(list->model()->rowCount(), 1);
    QCOMPARE(list->model()->index(0, 0).data().toString(), s("王小明"));
    QCOMPARE(m_server->count(partners), 1);
}

QTEST_MAIN(TestHomeChat)
#include "tst_homechat.moc"
