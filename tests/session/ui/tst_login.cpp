// The sign-in screen driven as a teacher does, against a scripted server:
// remembered credentials, the sign-in request and what an accepted,
// rejected or failed sign-in leaves behind.
#include "support/TestServer.h"
#include "app/ui/ViewController.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/KeychainCredentialStore.h"
#include "platform/Lifetime.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ui/LoginPageViewController.h"
#include "support/FullDisk.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;
// Registering Action as a metatype is what lets transportFailure_data use it as a QTest column and
// transportFailure fetch it with QFETCH.
Q_DECLARE_METATYPE(TestServer::Action)

namespace {

// Guards g_log. The test reads the log under this lock as well, since Qt may call a message
// handler from any thread.
QMutex g_logMutex;
// Each captured message, prefixed with its category and a space. init clears it and
// passwordIsNowhereOnDiskOrInTheLog scans it.
QStringList g_log;
// The handler that was installed before captureMessage. captureMessage forwards to it, and
// cleanupTestCase puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Records each message and then passes it on, so output still appears as it would without the
// capture.
void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock's inner scope ends before the previous handler runs, so that handler is never
        // called with g_logMutex held.
        QMutexLocker lock(&g_logMutex);
        // A null category becomes an empty string, so such a line starts with a bare space
        // followed by the message.
        g_log << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + message;
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

QJsonObject accepted(const QString &userId = QStringLiteral("100001"), const QString &name = QStringLiteral("李晓梅"))
{
    return {
        {QStringLiteral("resultCode"), 1},
        {QStringLiteral("msg"), QStringLiteral("登录成功")},
        {QStringLiteral("tokenId"), QStringLiteral("tok-") + userId},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("userName"), name},
        {QStringLiteral("portraitUrl"), QStringLiteral("http://127.0.0.1/p/") + userId + QStringLiteral(".png")},
        {QStringLiteral("thumbPortraitUrl"), QStringLiteral("http://127.0.0.1/p/t") + userId + QStringLiteral(".png")},
    };
}

// A store whose reads answer only when the test says so.
class SlowStore : public CredentialStore
{
public:
    // Every read that answer() releases receives this password, or the one most recently written.
    explicit SlowStore(const QString &password) : m_password(password) {}
    // Releases every read queued so far. std::exchange empties m_pending before the callbacks run,
    // so a callback that starts a new read queues it for a later answer() instead of changing the
    // list being walked.
    void answer()
    {
        const auto pending = std::exchange(m_pending, {});
        for (const ReadCallback &done : pending)
            done(m_password);
    }

protected:
    // Only queues the callback. Until answer() is called the screen gets no remembered password,
    // which lets a test type and click first.
    void readStored(ReadCallback done) override { m_pending << done; }
    // Stores the new password and reports success at once, on the caller's stack.
    void writeStored(const QString &password, StoredCallback done) override
    {
        m_password = password;
        done(true);
    }

private:
    QString m_password;
    QList<ReadCallback> m_pending;
};

// Records where a widget is moved to, so that a test can see it shake.
class MoveLog : public QObject
{
public:
    // The base position is taken here, so the log must be built once the widget is in place. The
    // QPointer lets isBack return false rather than touch a deleted widget.
    explicit MoveLog(QWidget *widget) : m_widget(widget), m_base(widget->pos()) { widget->installEventFilter(this); }
    // The leftmost and rightmost shift from where the widget stood.
    int minShift() const { return m_min; }
    int maxShift() const { return m_max; }
    // True only while the widget still exists and stands exactly where it stood at construction.
    bool isBack() const { return m_widget && m_widget->pos() == m_base; }

protected:
    // Only moves with no vertical component are recorded, so a vertical shift such as the view
    // lifting for the keyboard never counts as a shake. Both extremes start at 0, so a shake to +8
    // and -8 reads back as 8 and -8. Returning false lets the move reach the widget as usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Move) {
            // QMoveEvent::pos is in parent coordinates, the same space as the widget->pos() stored
            // in m_base.
            const QPoint shift = static_cast<QMoveEvent *>(event)->pos() - m_base;
            if (shift.y() == 0) {
                m_min = std::min(m_min, shift.x());
                m_max = std::max(m_max, shift.x());
            }
        }
        return false;
    }

private:
    // Held weakly because the screen, and with it the field, can go away before the log does.
    QPointer<QWidget> m_widget;
    QPoint m_base;
    int m_min = 0;
    int m_max = 0;
};

// Labels the navigation stack from the root upward: any LoginPageViewController is "sign-in" and
// every other controller is "home". Right after launch, {"home", "sign-in"} means the sign-in
// screen sits over the home screen, and {"home"} means it was popped.
QStringList stackTitles(NavigationController *nav)
{
    QStringList out;
    for (BaseViewController *vc : nav->viewControllers())
        out << (qobject_cast<LoginPageViewController *>(vc) ? QStringLiteral("sign-in") : QStringLiteral("home"));
    return out;
}

} // namespace

// Each test slot runs between init and cleanup. Those give it a fresh scripted server, a temporary
// home directory, a memory credential store, an empty session and cleared notification counts.
class TestLogin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    // Each _data slot fills the table that QFETCH reads in the slot of the same name without the
    // suffix.
    void rememberedCredentials_data();
    void rememberedCredentials();
    void typingBeforeTheStoreAnswersWins();
    void accountShowsBeforeTheStoreAnswers();
    void fullDiskNeverPairsAccountAndPasswordWrongly();
    void signInAsT01_data();
    void signInAsT01();
    void laterSignInKeepsTheUserInfoRow();
    void buttonChecksTheFields_data();
    void buttonChecksTheFields();
    void rejectedSignIn_data();
    void rejectedSignIn();
    void transportFailure_data();
    void transportFailure();
    void returnKeyMovesThroughTheFields();
    void keyboardLiftsTheFields_data();
    void keyboardLiftsTheFields();
    void passwordIsNowhereOnDiskOrInTheLog();
    void keychainStoreKeepsThePassword();

private:
    void startApp(QSize size = QSize());
    LoginPageViewController *login() const;
    void typeCredentials(const QString &account, const QString &password);
    void clickLogin();
    QList<DataBase::Row> userInfoRows() const;
    QStringList filesContaining(const QByteArray &needle) const;

    // Created anew in each init and destroyed in cleanup after the window, so that late requests
    // from the window still have a server to reach.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<AppWindow> m_window;
    QPointer<NavigationController> m_nav;
    // Points into the store owned through CredentialStore::setShared. Tests that install another
    // store set it to nullptr, because it then no longer refers to the shared store.
    MemoryCredentialStore *m_store = nullptr;
    // Filled by the ProgressHUD connection made in init. Its count shows how often an error text
    // appeared, not only which one.
    QStringList m_errors; // every error text the overlay showed
};

// Runs once for the whole run. The 2000 ms short time-out set here is also the value
// transportFailure's guard puts back.
void TestLogin::initTestCase()
{
    // Installed before any test starts, so every message of the run lands in g_log.
    g_previousHandler = qInstallMessageHandler(captureMessage);
    ReplyHandlerUi::install();
    Dispatch::setDelayScale(0.01);
    AppSettings::instance().shortTimeoutMs = 2000;
}

void TestLogin::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

// The server exists before its baseUrl is written into the settings, and the home path is switched
// before the user defaults reload.
void TestLogin::init()
{
    m_server = std::make_unique<TestServer>();
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home->path();
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    auto store = std::make_unique<MemoryCredentialStore>();
    m_store = store.get();
    CredentialStore::setShared(std::move(store));
    // Assigning a default-constructed Helper empties the shared session, so tests can check, for
    // example, that tokenId stays empty.
    Helper::shareHelper() = Helper();
    NotificationCenter::defaultCenter().resetCounts();
    ProgressHUD::dismiss();
    m_errors.clear();
    // Collects the text of each Error-kind HUD change. init connects again for every test, so
    // cleanup's disconnect is what keeps the lambdas from piling up and recording each error
    // several times.
    connect(&ProgressHUD::shared(), &ProgressHUD::changed, this, [this] {
        if (ProgressHUD::shared().kind() == ProgressHUD::Kind::Error)
            m_errors << ProgressHUD::shared().text();
    });
    // Cleared under the lock because the message handler may append from another thread.
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
}

void TestLogin::cleanup()
{
    // The home screen's requests end before the window and the server go, so
    // none of them fails into the next test.
    if (m_nav && !m_nav->viewControllers().isEmpty()) {
        // Held in a QPointer because the home screen may be deleted while the test waits. The wait
        // ends when it is gone or when Lifetime::holds reports zero for it.
        QPointer<BaseViewController> home = m_nav->viewControllers().first();
        QTRY_VERIFY(!home || Lifetime::holds(home) == 0);
    }
    // Calls of no screen too: a late failure would show its message over the
    // next test's screens.
    QTRY_COMPARE(RequestOperation::running(), 0);
    // This comes before the window is destroyed, so the HUD changes of teardown are not recorded
    // into m_errors.
    disconnect(&ProgressHUD::shared(), nullptr, this, nullptr);
    m_window.reset();
    // Objects handed to deleteLater by the window are deleted here, while the server and the
    // credential store they may still use exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    m_server.reset();
    // Dropping the shared store leaves m_store dangling, so it is cleared on the next line.
    CredentialStore::setShared(nullptr);
    m_store = nullptr;
    ProgressHUD::dismiss();
    // The temporary home goes last, after everything that could still write into it.
    m_home.reset();
}

// The app as it stands after launch: the home screen at the root and the
// sign-in screen pushed over it.
void TestLogin::startApp(QSize size)
{
    // An empty QSize is passed on as is. keyboardLiftsTheFields is the only caller that chooses a
    // size.
    m_window = std::make_unique<AppWindow>(size);
    m_nav = new NavigationController(new ViewController);
    m_window->setRootViewController(m_nav);
    m_window->show();
    m_window->activateWindow();
    // Waiting until the window is active means the clicks and key presses that follow reach the
    // fields.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The home screen pushes the sign-in screen when it loads.
    QTRY_VERIFY(login());
    // Exactly two controllers: the home screen as root and the sign-in screen above it.
    QCOMPARE(m_nav->viewControllers().size(), 2);
}

LoginPageViewController *TestLogin::login() const
{
    // Null while there is no navigation controller or while the top screen is not the sign-in
    // screen. startApp polls this until the screen appears.
    return m_nav ? qobject_cast<LoginPageViewController *>(m_nav->topViewController()) : nullptr;
}

void TestLogin::typeCredentials(const QString &account, const QString &password)
{
    // Each field is clicked before typing so that keyClicks goes to the focused field.
    QTest::mouseClick(login()->TF_account, Qt::LeftButton);
    QTest::keyClicks(login()->TF_account, account);
    QTest::mouseClick(login()->TF_password, Qt::LeftButton);
    QTest::keyClicks(login()->TF_password, password);
}

void TestLogin::clickLogin()
{
    QTest::mouseClick(login()->Btn_login, Qt::LeftButton);
}

QList<DataBase::Row> TestLogin::userInfoRows() const
{
    DataBase::sharedDataBase().waitForBatches(); // the row is written on the database's worker
    // The columns asked for are Helper::staticFieldNames, so a row compares field by field with
    // the session's fields.
    return DataBase::sharedDataBase().selectAllItemInTable(QStringLiteral("UserInfo"), Helper::staticFieldNames());
}

// Walks every file under the temporary home, including hidden and system files in subdirectories.
// A file that cannot be opened is skipped, not reported.
QStringList TestLogin::filesContaining(const QByteArray &needle) const
{
    QStringList hits;
    QDirIterator it(m_home->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            hits << path;
    }
    return hits;
}

// hasAccount says whether an "account" key is written to the user defaults at all. The password is
// written to the store in every row, even when it is empty. signsIn is true only in the row with
// both a non-empty account and a non-empty password.
void TestLogin::rememberedCredentials_data()
{
    QTest::addColumn<bool>("hasAccount");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shownAccount");
    QTest::addColumn<QString>("shownPassword");
    QTest::addColumn<bool>("signsIn");

    // Nothing remembered: both fields stay empty and no request leaves.
    QTest::newRow("first launch") << false << ""
                                  << ""
                                  << ""
                                  << "" << false;
    // A stored password without an account shows nothing, not even the password.
    QTest::newRow("no account, a password left over") << false << ""
                                                      << "pw1"
                                                      << ""
                                                      << "" << false;
    QTest::newRow("account and password") << true << "t01"
                                          << "pw1"
                                          << "t01"
                                          << "pw1" << true;
    // An "account" key that exists but is empty behaves like no account, so the stored password
    // stays hidden as well.
    QTest::newRow("empty account, a password") << true << ""
                                               << "pw1"
                                               << ""
                                               << "" << false;
    // The account alone is shown and no sign-in happens without a password.
    QTest::newRow("account without password") << true << "t01"
                                              << ""
                                              << "t01"
                                              << "" << false;
}

void TestLogin::rememberedCredentials()
{
    QFETCH(bool, hasAccount);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(QString, shownAccount);
    QFETCH(QString, shownPassword);
    QFETCH(bool, signsIn);

    // Only rows with hasAccount write the key, which is what separates "first launch" from "empty
    // account, a password".
    if (hasAccount)
        UserDefaults::standard().setValue(QStringLiteral("account"), account);
    m_store->writePassword(password);
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));

    startApp();
    QCOMPARE(stackTitles(m_nav), QStringList({QStringLiteral("home"), QStringLiteral("sign-in")}));
    LoginPageViewController *screen = login();
    // The remember toggle starts selected in every row, whatever was stored.
    QVERIFY(screen->Bth_RemPassword->property("selected").toBool());

    if (signsIn) {
        // Without a touch: the request leaves and the app returns home.
        QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
        const auto sent = m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"));
        QCOMPARE(sent->form.value(QStringLiteral("account")), account);
        QCOMPARE(sent->form.value(QStringLiteral("pwd")), password);
        QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
        // Exactly one success notification, so the automatic sign-in ran once.
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 1);
        return;
    }
    // The remembered values arrive from the store shortly after loading.
    QTRY_COMPARE(screen->TF_account->text(), shownAccount);
    QCOMPARE(screen->TF_password->text(), shownPassword);
    // After a short wait the shown account must still be unchanged and no request may have left; a
    // late automatic sign-in would fail here.
    QTest::qWait(50);
    QCOMPARE(screen->TF_account->text(), shownAccount);
    QCOMPARE(m_server->requests().size(), 0);
    QCOMPARE(stackTitles(m_nav), QStringList({QStringLiteral("home"), QStringLiteral("sign-in")}));
}

void TestLogin::typingBeforeTheStoreAnswersWins()
{
    UserDefaults::standard().setValue(QStringLiteral("account"), QStringLiteral("t01"));
    // The slow store replaces the memory store. m_store is cleared because it no longer points at
    // the shared store.
    auto store = std::make_unique<SlowStore>(QStringLiteral("pw1"));
    SlowStore *slow = store.get();
    CredentialStore::setShared(std::move(store));
    m_store = nullptr;
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));

    startApp();
    typeCredentials(QStringLiteral("t02"), QStringLiteral("typed"));
    clickLogin();
    // The answer comes after the click, so the typed t02 request has already been started when the
    // remembered values arrive.
    slow->answer(); // the remembered t01 / pw1 arrive late
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
    // This gives a second, automatic sign-in set off by the late answer time to be counted by the
    // checks below.
    QTest::qWait(50);

    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
    QCOMPARE(m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"))->form.value(QStringLiteral("account")),
             QStringLiteral("t02"));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 1);
}

// A keychain that takes its time (or does not answer at all): the
// remembered account is there at once; the password and the automatic
// sign-in follow the store's answer.
void TestLogin::accountShowsBeforeTheStoreAnswers()
{
    UserDefaults::standard().setValue(QStringLiteral("account"), QStringLiteral("t01"));
    m_store->writePassword(QStringLiteral("pw1"));
    // With reads held back, the next checks see only what the screen shows before the store
    // answers.
    m_store->setPaused(true);
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));

    startApp();
    // The account comes from the user defaults and shows as soon as startApp returns, while the
    // password field is still empty.
    QCOMPARE(login()->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(login()->TF_password->text(), QString());
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 0);

    // Resuming releases the held read, and the remembered pw1 then drives one automatic sign-in.
    m_store->setPaused(false);
    QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
    QCOMPARE(m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"))->form.value(QStringLiteral("pwd")),
             QStringLiteral("pw1"));
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
}

// t01's password is remembered; t02 signs in while the disk is full, so
// that neither her account nor the mark that keeps the remembered password
// from counting reaches the user defaults. What a start would then find
// (the defaults as they lie on disk, the store) never pairs an account with
// another's password.
void TestLogin::fullDiskNeverPairsAccountAndPasswordWrongly()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("account"), QStringLiteral("t01"));
    m_store->writePassword(QStringLiteral("pw1"));
    m_store->setPaused(true); // no automatic sign-in before she types
    // The accepted reply carries userId 100002 for t02.
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted(QStringLiteral("100002"))));
    startApp();
    typeCredentials(QStringLiteral("t02"), QStringLiteral("pw2"));

    QString onDisk;
    {
        // Everything in this block, including reading the defaults file back, happens while full
        // is alive.
        FullDisk full;
        clickLogin();
        QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
        m_store->setPaused(false);
        // Answered after every call made before it: the sign-in's write too.
        std::optional<QString> read;
        m_store->readPassword([&read](const QString &password) { read = password; });
        QTRY_VERIFY(read.has_value());
        QFile file(defaults.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's text is kept, not the in-memory defaults, because a later start would read
        // the file.
        onDisk = QString::fromUtf8(file.readAll());
    }
    // Takes the first "account=" followed by word characters, so "account=t02" gives "t02". With
    // no match the account is empty, and any non-empty stored password then fails the check, since
    // own has no entry for "".
    const QString account = QRegularExpression(QStringLiteral("account=(\\w+)")).match(onDisk).captured(1);
    const QString password = m_store->storedPassword();
    // Maps each teacher's account to her own password. own.key in the failure message names whose
    // password the store holds.
    const QMap<QString, QString> own{{QStringLiteral("t01"), QStringLiteral("pw1")},
                                     {QStringLiteral("t02"), QStringLiteral("pw2")}};
    // Nothing counts with the mark, nor when the store is empty.
    if (onDisk.contains(CredentialStore::voidKey() + QStringLiteral("=true")) || password.isEmpty())
        return;
    // For example, t01 on disk while the store holds pw2 fails with "t01 with t02's password".
    QVERIFY2(password == own.value(account),
             qPrintable(QStringLiteral("%1 with %2's password").arg(account, own.key(password))));
}

// "older" is stored beforehand. After sign-in the store must hold the typed password when
// remembering is on, and be empty when it was switched off, so the old value never survives.
void TestLogin::signInAsT01_data()
{
    QTest::addColumn<bool>("toggleOff");
    QTest::addColumn<QString>("storedPassword");
    QTest::newRow("remember on") << false << "s3cret";
    QTest::newRow("remember off") << true << "";
}

void TestLogin::signInAsT01()
{
    QFETCH(bool, toggleOff);
    QFETCH(QString, storedPassword);

    // No account is remembered, so the stored "older" does not start an automatic sign-in.
    m_store->writePassword(QStringLiteral("older"));
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));
    startApp();
    typeCredentials(QStringLiteral("t01"), QStringLiteral("s3cret"));
    if (toggleOff) {
        // One click on the toggle clears its "selected" property.
        QTest::mouseClick(login()->Bth_RemPassword, Qt::LeftButton);
        QVERIFY(!login()->Bth_RemPassword->property("selected").toBool());
    }
    clickLogin();

    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});

    // The form post, with the empty verb and token in its address.
    QCOMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
    // A copy of the last recorded request, so the checks below do not depend on the server's later
    // state.
    const auto sent = *m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"));
    QCOMPARE(sent.method, QByteArray("POST"));
    QCOMPARE(sent.path, QStringLiteral("/velmora/mobile/TeacherLogin.action"));
    QCOMPARE(sent.rawQuery, QStringLiteral("iosLogin=&tokenId="));
    QVERIFY(sent.headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    QCOMPARE(sent.form.value(QStringLiteral("account")), QStringLiteral("t01"));
    QCOMPARE(sent.form.value(QStringLiteral("pwd")), QStringLiteral("s3cret"));

    // The session.
    const Helper &session = Helper::shareHelper();
    QCOMPARE(QString(session.tokenId), QStringLiteral("tok-100001"));
    QCOMPARE(QString(session.userId), QStringLiteral("100001"));
    QCOMPARE(QString(session.userName), QStringLiteral("李晓梅"));
    QCOMPARE(QString(session.account), QStringLiteral("t01"));
    QCOMPARE(QString(session.thumbPortraitUrl), QStringLiteral("http://127.0.0.1/p/t100001.png"));

    // The per-user database, named by the typed account, with its one row.
    const QString dbPath = m_home->path() + QStringLiteral("/Library/Caches/") + AppSettings::instance().bundleName +
                           QStringLiteral("_t01.db");
    QVERIFY(QFile::exists(dbPath));
    QCOMPARE(DataBase::sharedDataBase().databasePath().value_or(QString()), dbPath);
    const auto rows = userInfoRows();
    QCOMPARE(rows.size(), 1);
    // The "<null>" default separates a missing column from an empty one. The row must contain
    // tokenId, and it must be empty even though the session holds "tok-100001".
    QCOMPARE(rows[0].value(QStringLiteral("tokenId"), QStringLiteral("<null>")), QString());
    QCOMPARE(rows[0].value(QStringLiteral("userName")), QStringLiteral("李晓梅"));
    QCOMPARE(rows[0].value(QStringLiteral("account")), QStringLiteral("t01"));

    // The remembered values.
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("account")), QStringLiteral("t01"));
    QCOMPARE(m_store->storedPassword(), storedPassword);
    // The password is never kept under "pwd" in the user defaults, whether or not it is
    // remembered.
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("pwd")));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 1);
    // Zero failure notifications, so the sign-in did not also report a failure.
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginFailed_not")), 0);
}

void TestLogin::laterSignInKeepsTheUserInfoRow()
{
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));
    startApp();
    typeCredentials(QStringLiteral("t01"), QStringLiteral("pw"));
    clickLogin();
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
    const auto before = userInfoRows();
    QCOMPARE(before.size(), 1);

    // Another teacher signs in with the same typed account (same file).
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"),
                    Action::json(accepted(QStringLiteral("100002"), QStringLiteral("王老师"))));
    // A new sign-in screen picks up the remembered t01 and pw and signs in by itself, this time
    // answered with userId 100002.
    m_nav->pushViewController(new LoginPageViewController, false);
    QTRY_COMPARE(login()->TF_password->text(), QStringLiteral("pw")); // remembered: signs in by itself
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});

    QCOMPARE(QString(Helper::shareHelper().userName), QStringLiteral("王老师"));
    // Same account, same database file: the second sign-in neither adds nor changes the UserInfo
    // row, although the session now carries the new name.
    QCOMPARE(userInfoRows(), before);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 2);
}

// A field counts as filled when its text is not empty. One character each is enough, and a single
// space is sent as it is.
void TestLogin::buttonChecksTheFields_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("sent");
    QTest::newRow("both empty") << ""
                                << "" << false;
    QTest::newRow("no password") << "t01"
                                 << "" << false;
    QTest::newRow("no account") << ""
                                << "pw" << false;
    QTest::newRow("one character each") << "a"
                                        << "b" << true;
    QTest::newRow("blank account is text") << " "
                                           << "pw" << true;
}

void TestLogin::buttonChecksTheFields()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, sent);

    // The reply rejects the sign-in, so rows that send stay on the sign-in screen.
    m_server->route(
        QStringLiteral("TeacherLogin.action?iosLogin"),
        Action::json(QJsonObject{{QStringLiteral("resultCode"), 0}, {QStringLiteral("msg"), QStringLiteral("no")}}));
    startApp();
    typeCredentials(account, password);
    clickLogin();

    if (sent) {
        QTRY_COMPARE(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1);
        const auto request = m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"));
        QCOMPARE(request->form.value(QStringLiteral("account")), account); // not trimmed
        QCOMPARE(request->form.value(QStringLiteral("pwd")), password);
        return;
    }
    // Exactly one error text appears and the screen still takes input.
    QCOMPARE(m_errors, QStringList{QStringLiteral("账号和密码不能为空")});
    QVERIFY(login()->isUserInteractionEnabled());
    // The wait lets a request that leaves late still be seen.
    QTest::qWait(50);
    QCOMPARE(m_server->requests().size(), 0);
}

// A resultCode of number 0, of text "0", or no resultCode at all is a rejection, even when a
// tokenId is present. The reply's msg is shown unchanged.
void TestLogin::rejectedSignIn_data()
{
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("resultCode 0") << QJsonObject{{QStringLiteral("resultCode"), 0},
                                                 {QStringLiteral("msg"), QStringLiteral("账号或密码错误")}}
                                  << "账号或密码错误";
    QTest::newRow("resultCode text 0") << QJsonObject{{QStringLiteral("resultCode"), QStringLiteral("0")},
                                                      {QStringLiteral("msg"), QStringLiteral("停用")}}
                                       << "停用";
    QTest::newRow("no resultCode") << QJsonObject{{QStringLiteral("msg"), QStringLiteral("维护中")},
                                                  {QStringLiteral("tokenId"), QStringLiteral("x")}}
                                   << "维护中";
}

void TestLogin::rejectedSignIn()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QString, shown);

    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(reply));
    startApp();
    typeCredentials(QStringLiteral("t01"), QStringLiteral("wrong"));
    // Both logs are built after typing and before the click, so the base is where the fields rest.
    MoveLog accountMoves(login()->TF_account);
    MoveLog passwordMoves(login()->TF_password);
    clickLogin();

    QTRY_COMPARE(m_errors, QStringList{shown});
    LoginPageViewController *screen = login();
    QVERIFY(screen);
    QVERIFY(screen->isUserInteractionEnabled());
    QCOMPARE(screen->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(screen->TF_password->text(), QStringLiteral("wrong"));
    // Both fields shake 8 points each way and come back to their place.
    for (const MoveLog *moves : {&accountMoves, &passwordMoves}) {
        // Each field must reach +8 and -8 horizontally and then return to its base.
        QTRY_COMPARE(moves->maxShift(), 8);
        QCOMPARE(moves->minShift(), -8);
        QTRY_VERIFY(moves->isBack());
    }

    // Nothing is stored.
    QCOMPARE(stackTitles(m_nav), QStringList({QStringLiteral("home"), QStringLiteral("sign-in")}));
    // Nothing of the attempt remains: no account key, no store writes, no token and no per-user
    // database file.
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("account")));
    QCOMPARE(m_store->writeCount(), 0);
    QVERIFY(Helper::shareHelper().tokenId.text().isEmpty());
    QVERIFY(!QFile::exists(m_home->path() + QStringLiteral("/Library/Caches/") + AppSettings::instance().bundleName +
                           QStringLiteral("_t01.db")));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 0);
    // A rejection posts neither notification, whereas a transport failure posts
    // "__loginFailed_not" once.
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginFailed_not")), 0);
}

void TestLogin::transportFailure_data()
{
    QTest::addColumn<Action>("answer");
    QTest::newRow("HTTP 500 with a JSON body")
        << Action::status(500, R"({"resultCode":1,"tokenId":"x"})", "application/json");
    QTest::newRow("a reply that is not JSON") << Action::bytes("<html>busy</html>", "text/html");
    QTest::newRow("no answer within the time-out") << Action::silence();
    // One byte now and then never trips the idle time-out; the whole call
    // still has its deadline, and then the screen takes input again.
    QTest::newRow("a trickle past the deadline")
        << Action::trickle(100, R"({"resultCode":1,"msg":"ok","tokenId":"t","userId":"1","userName":"t01"})");
}

void TestLogin::transportFailure()
{
    QFETCH(Action, answer);

    // The idle time-out drops to 300 ms and the whole-call deadline to 1500 ms so the silent and
    // trickling rows fail quickly. The guard restores the 2000 ms from initTestCase and the
    // deadline a default AppSettings carries.
    AppSettings::instance().shortTimeoutMs = 300;
    AppSettings::instance().shortDeadlineMs = 1500;
    auto restore = qScopeGuard([] {
        AppSettings::instance().shortTimeoutMs = 2000;
        AppSettings::instance().shortDeadlineMs = AppSettings().shortDeadlineMs;
    });
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), answer);
    startApp();
    typeCredentials(QStringLiteral("t01"), QStringLiteral("pw"));
    MoveLog accountMoves(login()->TF_account);
    MoveLog passwordMoves(login()->TF_password);
    clickLogin();
    // Input is switched off as soon as the request starts.
    QVERIFY(!login()->isUserInteractionEnabled());

    // Waits up to 5000 ms, well beyond the 1500 ms deadline, for exactly one failure notification.
    QTRY_COMPARE_WITH_TIMEOUT(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginFailed_not")), 1,
                              5000);
    // The error's own description, once.
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(!m_errors[0].isEmpty());
    // Only the trickle row has a fixed text, which comes from the deadline. The other rows need
    // only a non-empty description.
    if (answer.trickleMs > 0)
        QCOMPARE(m_errors[0], QStringLiteral("请求超时。"));
    LoginPageViewController *screen = login();
    QVERIFY(screen->isUserInteractionEnabled());
    QCOMPARE(screen->TF_account->text(), QStringLiteral("t01"));
    QCOMPARE(screen->TF_password->text(), QStringLiteral("pw"));
    for (const MoveLog *moves : {&accountMoves, &passwordMoves}) {
        QTRY_COMPARE(moves->maxShift(), 8);
        QCOMPARE(moves->minShift(), -8);
        QTRY_VERIFY(moves->isBack());
    }
    QVERIFY(Helper::shareHelper().tokenId.text().isEmpty());
    QVERIFY(!UserDefaults::standard().contains(QStringLiteral("account")));
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__loginSuccess_not")), 0);
}

void TestLogin::returnKeyMovesThroughTheFields()
{
    startApp();
    LoginPageViewController *screen = login();
    QTest::mouseClick(screen->TF_account, Qt::LeftButton);
    QTest::keyClicks(screen->TF_account, QStringLiteral("t01"));
    // Return in the account field moves focus to the password field and keeps the typed account.
    QTest::keyClick(screen->TF_account, Qt::Key_Return);
    QTRY_VERIFY(screen->TF_password->hasFocus());
    QCOMPARE(screen->TF_account->text(), QStringLiteral("t01"));
    QTest::keyClicks(screen->TF_password, QStringLiteral("pw"));
    // Return in the password field ends editing and hides the keyboard.
    QTest::keyClick(screen->TF_password, Qt::Key_Return);
    QTRY_VERIFY(!screen->TF_password->hasFocus());
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    // Return sends nothing by itself.
    QTest::qWait(20);
    // After a short wait no request has left, so Return never starts a sign-in.
    QCOMPARE(m_server->requests().size(), 0);
}

void TestLogin::keyboardLiftsTheFields_data()
{
    QTest::addColumn<QSize>("screenSize");
    QTest::addColumn<bool>("lifts");
    // 640 points of height leaves the password field above the keyboard; 480 does not.
    QTest::newRow("tall phone: the keyboard stays below") << QSize(360, 640) << false;
    QTest::newRow("short phone: the view moves up") << QSize(360, 480) << true;
}

void TestLogin::keyboardLiftsTheFields()
{
    QFETCH(QSize, screenSize);
    QFETCH(bool, lifts);

    startApp(screenSize);
    LoginPageViewController *screen = login();
    // The screen starts unshifted, which the overlap measured below depends on.
    QCOMPARE(screen->y(), 0);
    // The field's bottom and the keyboard's top, in window coordinates.
    auto fieldBottom = [&] {
        return screen->TF_password->mapTo(m_window.get(), QPoint(0, screen->TF_password->height())).y();
    };
    // overlap is how far the password field's bottom reaches below the keyboard's top. For
    // example, a field bottom at 330 with the keyboard top at 280 gives 50, so the screen must
    // move to y -50 and the bottom then sits at 280.
    const int keyboardTop = m_window->height() - Keyboard::keyboardHeight();
    const int overlap = fieldBottom() - keyboardTop;

    QTest::mouseClick(screen->TF_password, Qt::LeftButton);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    QCOMPARE(Keyboard::shared().frame().top(), keyboardTop);
    if (lifts) {
        QVERIFY(overlap > 0);
        QTRY_COMPARE(screen->y(), -overlap);
        QCOMPARE(fieldBottom(), keyboardTop); // the field now sits on the keyboard
    } else {
        // The tall case needs a strictly negative overlap. An overlap of exactly 0 would fail both
        // branches.
        QVERIFY(overlap < 0);
        QTest::qWait(20);
        QCOMPARE(screen->y(), 0);
    }

    // A tap beside the fields ends editing; the view goes back.
    QTest::mouseClick(screen, Qt::LeftButton, {}, QPoint(5, screen->height() - 5));
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    QTRY_COMPARE(screen->y(), 0);
}

void TestLogin::passwordIsNowhereOnDiskOrInTheLog()
{
    // Debug output of every category is turned on so that it is captured and scanned too. The
    // rules are cleared again once the app is gone.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    const QString password = QStringLiteral("Zq7-secret#pw");
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));
    startApp();
    typeCredentials(QStringLiteral("t01"), password);
    clickLogin();
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});
    QCOMPARE(m_store->storedPassword(), password); // remembered, but only in the store
    // Defaults are synchronized and the window is destroyed before the scan, so whatever would be
    // written has reached the disk.
    UserDefaults::standard().synchronize();
    m_window.reset();
    QCoreApplication::processEvents();
    QLoggingCategory::setFilterRules(QString());

    // Three forms are searched: the raw UTF-8, the percent-encoded form with "#" as %23, and the
    // prefix that both share.
    for (const QByteArray &form : {password.toUtf8(), QByteArray("Zq7-secret%23pw"), QByteArray("Zq7-secret")})
        QCOMPARE(filesContaining(form), QStringList());
    QMutexLocker lock(&g_logMutex);
    // A non-empty log shows that the scan below actually checked something.
    QVERIFY(!g_log.isEmpty());
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(QStringLiteral("Zq7-secret")), qPrintable(line));
}

void TestLogin::keychainStoreKeepsThePassword()
{
    // Without a session bus variable, the test is skipped before the keychain store is installed.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no session bus, so no Secret Service");
    CredentialStore::setShared(std::make_unique<KeychainCredentialStore>(QStringLiteral("tc-test-login")));
    m_store = nullptr;
    CredentialStore &store = CredentialStore::shared();

    // Probe: a store that cannot write means there is no usable keychain.
    std::optional<bool> probe;
    // Clearing the password is a write, so an outcome other than Stored means the keychain cannot
    // be used and the test is skipped.
    store.clearPassword(
        [&probe](CredentialStore::Outcome outcome) { probe = outcome == CredentialStore::Outcome::Stored; });
    QTRY_VERIFY_WITH_TIMEOUT(probe.has_value(), 10000);
    if (!*probe)
        QSKIP("the Secret Service is not reachable");

    const QString password = QStringLiteral("Kc-9x!pass");
    m_server->route(QStringLiteral("TeacherLogin.action?iosLogin"), Action::json(accepted()));
    startApp();
    typeCredentials(QStringLiteral("t01"), password);
    clickLogin();
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});

    std::optional<QString> read;
    // The password read back through the keychain store must equal the typed one, and it must not
    // appear in any file under the home.
    store.readPassword([&read](const QString &value) { read = value; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
    QCOMPARE(*read, password);
    QCOMPARE(filesContaining(password.toUtf8()), QStringList());

    // The next launch signs in by itself with what the keychain holds.
    m_server->clearRequests();
    m_nav->pushViewController(new LoginPageViewController, false);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->count(QStringLiteral("TeacherLogin.action?iosLogin")), 1, 10000);
    QCOMPARE(m_server->last(QStringLiteral("TeacherLogin.action?iosLogin"))->form.value(QStringLiteral("pwd")),
             password);
    QTRY_COMPARE(stackTitles(m_nav), QStringList{QStringLiteral("home")});

    // Emptied, a read gives "".
    std::optional<bool> cleared;
    // Clearing must succeed this time, and a read afterward yields an empty string.
    store.clearPassword(
        [&cleared](CredentialStore::Outcome outcome) { cleared = outcome == CredentialStore::Outcome::Stored; });
    QTRY_VERIFY_WITH_TIMEOUT(cleared.has_value(), 10000);
    QVERIFY(*cleared);
    read.reset();
    store.readPassword([&read](const QString &value) { read = value; });
    QTRY_VERIFY_WITH_TIMEOUT(read.has_value(), 10000);
    QCOMPARE(*read, QString());
}

// The Q_OBJECT class is defined in this source file, so the moc output for it is included here.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
