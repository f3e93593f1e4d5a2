// The settings page: its rows, what each row opens, and clearing the cache.
#include "support/TestServer.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/PlistFile.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "core/ui/ReplyHandlerUi.h"
#include "marking/DownStuAnswerMode.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"
#include "session/ui/ChangePasswordViewController.h"
#include "session/ui/PersonalInfoViewController.h"
#include "session/ui/SettingViewController.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QLabel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

namespace {

// Shorthand for building a QString from a UTF-8 literal, used for the Chinese UI texts.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Creates the parent folders and writes a one-byte file, so the removal of each cache folder can
// be observed.
void writeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Lists table names, sorted, through a separate read-only SQLite connection. It returns an empty
// list if the file cannot be opened or the query fails. The handle is closed on every path;
// sqlite3_close accepts null.
QStringList tables(const QString &dbPath)
{
    DataBase::sharedDataBase().waitForBatches(); // rows are written on the database's worker
    QStringList names;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &st,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
    }
    sqlite3_close(db);
    return names;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rows();
    void clearCacheAsksFirst();
    void clearCacheTwiceOnAnEmptyDevice();
    void rowsOpenTheirPages_data();
    void rowsOpenTheirPages();
    void logOutIsAnnounced();
    void backReturnsHome();

private:
    void tapRow(int row);
    // The per-user database path for "t01", matching the userName set in init.
    QString sqlitePath() const { return StringHelper::getSqlitePath(QStringLiteral("t01")); }

    // The server and the temporary home are remade by each init. Window, navigation and page are
    // QPointers, so they read as null once deleting the window has destroyed them.
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    QPointer<AppWindow> m_window;
    QPointer<NavigationController> m_nav;
    QPointer<SettingViewController> m_page;
};

void TestSettings::initTestCase()
{
    // Dispatch delays are scaled by 0.01 for the whole run, and the reply handler is installed
    // once.
    Dispatch::setDelayScale(0.01);
    ReplyHandlerUi::install();
}

void TestSettings::init()
{
    m_server = std::make_unique<TestServer>();
    m_home = std::make_unique<QTemporaryDir>();
    // Points the app at this test's server and temporary home before user defaults are reloaded.
    // The HTTP cache and the notification counts are then reset, so every count starts at zero.
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home->path();
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    NotificationCenter::defaultCenter().resetCounts();

    Helper &session = Helper::shareHelper();
    // Replaces the shared session with a fresh one. clearCacheAsksFirst expects its userName,
    // userId and token in the rebuilt UserInfo row and in the session.
    session = Helper();
    session.tokenId = QStringLiteral("tok1");
    session.userName = QStringLiteral("t01");
    session.userId = QStringLiteral("100001");
    session.account = QStringLiteral("t01");
    session.portraitUrl = QString();
    session.thumbPortraitUrl = QString();
    DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));

    // A 360×640 window whose stack is a screen titled "home" with the settings page pushed above
    // it without animation.
    m_window = new AppWindow(QSize(360, 640));
    auto *home = new BaseViewController;
    home->navigationItem()->setTitle(QStringLiteral("home"));
    m_nav = new NavigationController(home);
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_page = new SettingViewController;
    m_nav->pushViewController(m_page, false);
}

void TestSettings::cleanup()
{
    // Dismisses leftover alerts, then waits until nothing holds any stacked controller before
    // deleting the window.
    for (AlertView *a : AlertView::openAlerts())
        a->dismiss();
    if (m_nav)
        for (BaseViewController *c : m_nav->viewControllers())
            QTRY_COMPARE(Lifetime::holds(c), 0);
    delete m_window;
    // Runs deferred deletions now, so the deleted objects are gone before the HUD is dismissed and
    // the next init runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProgressHUD::dismiss();
    m_server.reset();
}

void TestSettings::tapRow(int row)
{
    QTableWidget *table = m_page->STableView();
    // The click goes to the viewport at the centre of the row's visual rect, since item rectangles
    // are in viewport coordinates.
    const QRect r = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
}

void TestSettings::rows()
{
    QCOMPARE(m_page->navigationItem()->title(), s("个人中心"));
    QTableWidget *table = m_page->STableView();
    QCOMPARE(table->rowCount(), 4);
    const QStringList titles{s("个人信息"), s("修改密码"), s("清空缓存"), s("退出登录")};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(table->item(row, 0)->text(), titles.at(row));
        QCOMPARE(table->rowHeight(row), 50);
        QCOMPARE(table->item(row, 0)->font().pixelSize(), 18);
        QCOMPARE(table->cellWidget(row, 0) != nullptr, row <= 1); // disclosure indicator
    }
    // The table fills the whole page.
    QCOMPARE(table->geometry(), m_page->rect());
}

// Clearing also throws away marking not yet uploaded: only "确定" clears.
void TestSettings::clearCacheAsksFirst()
{
    DataBase &db = DataBase::sharedDataBase();
    // Two tables: cancelling must keep both, and confirming must leave only a rebuilt UserInfo.
    db.createTableWithObject(Helper::shareHelper(), QStringLiteral("UserInfo"));
    db.createTableWithObject(Helper::shareHelper(), QStringLiteral("assignmentList"));
    const QString user = StringHelper::getUserPath();
    const QString info = StringHelper::getUserInfoPath(QStringLiteral("t01"));
    QVERIFY(QDir().mkpath(user));
    QVERIFY(PlistFile::write(info, QVariantMap{{QStringLiteral("schoolId"), QStringLiteral("1")}}));
    // The four cache folders lie under the user path, and each one gets a file.
    const QStringList folders{StringHelper::getAssignmentDictrity(), StringHelper::GetTreasuryPath(),
                              StringHelper::GetClassCirclePath(), StringHelper::GetClassNotiNews()};
    QCOMPARE(folders, (QStringList{user + QStringLiteral("/assignment"), user + QStringLiteral("/Treasury"),
                                   user + QStringLiteral("/CCMessage"), user + QStringLiteral("/NotiNews")}));
    for (const QString &folder : folders)
        writeFile(folder + QStringLiteral("/1/item.zip"));
    // The HTTP cache lies under the main path, not the user path, and is cleared as well.
    const QString httpCache = StringHelper::getMainPath() + QStringLiteral("/http");
    writeFile(httpCache + QStringLiteral("/data8/1/picture.d"));

    tapRow(2);
    QCOMPARE(AlertView::openAlerts().size(), 1);
    AlertView *ask = AlertView::openAlerts().first();
    QCOMPARE(ask->title(), s("清除缓存"));
    QCOMPARE(ask->message(), s("未上传的批改也会被删除，确定清除吗？"));
    QCOMPARE(ask->buttonTitles(), (QStringList{s("取消"), s("确定")}));
    // Cancelling keeps every file, both tables, and shows no success HUD.
    QVERIFY(ask->clickButton(s("取消")));
    for (const QString &folder : folders)
        QVERIFY(QFile::exists(folder + QStringLiteral("/1/item.zip")));
    QVERIFY(QFile::exists(httpCache + QStringLiteral("/data8/1/picture.d")));
    QCOMPARE(tables(sqlitePath()), (QStringList{QStringLiteral("UserInfo"), QStringLiteral("assignmentList")}));
    QVERIFY(ProgressHUD::shared().lastSuccess().isEmpty());

    // One pending answer model, which confirming must drop.
    auto filed = QSharedPointer<DownStuAnswerMode>::create();
    filed->assignmentId = QStringLiteral("1");
    filed->studentId = QStringLiteral("7");
    ModifyMode::shareModify().DataAnswerDic = {filed};
    tapRow(2);
    QVERIFY(AlertView::openAlerts().first()->clickButton(s("确定")));
    for (const QString &folder : folders)
        QVERIFY(!QDir(folder).exists());
    QVERIFY(!QDir(httpCache).exists()); // the HTTP cache goes too
    // Every child's answers must be fetched again.
    QVERIFY(ModifyMode::shareModify().DataAnswerDic.isEmpty());
    QCOMPARE(ProgressHUD::shared().lastSuccess(), s("已清空数据"));
    // A new database holding only the session row, without its token.
    QCOMPARE(tables(sqlitePath()), QStringList{QStringLiteral("UserInfo")});
    const QList<DataBase::Row> rows = db.selectAllItemInTable(QStringLiteral("UserInfo"), Helper());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("userName")), QStringLiteral("t01"));
    QCOMPARE(rows.first().value(QStringLiteral("userId")), QStringLiteral("100001"));
    QCOMPARE(rows.first().value(QStringLiteral("tokenId")), QString());
    // What stays: the per-user folder, the teacher information, the session.
    QVERIFY(QFile::exists(info));
    QCOMPARE(Helper::shareHelper().tokenId.text(), QStringLiteral("tok1"));
}

void TestSettings::clearCacheTwiceOnAnEmptyDevice()
{
    // Clears twice with nothing cached. The second round must succeed too, and must leave exactly
    // one UserInfo row, not two.
    for (int i = 0; i < 2; ++i) {
        // Dismissed first, so that kind and text come from this round only.
        ProgressHUD::dismiss();
        tapRow(2);
        QVERIFY(AlertView::openAlerts().first()->clickButton(s("确定")));
        QCOMPARE(ProgressHUD::shared().kind(), ProgressHUD::Kind::Success);
        QCOMPARE(ProgressHUD::shared().text(), s("已清空数据"));
        QCOMPARE(tables(sqlitePath()), QStringList{QStringLiteral("UserInfo")});
        QCOMPARE(DataBase::sharedDataBase().selectAllItemInTable(QStringLiteral("UserInfo"), Helper()).size(), 1);
    }
}

void TestSettings::rowsOpenTheirPages_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("title");
    QTest::newRow("personal information") << 0 << s("个人信息");
    QTest::newRow("password") << 1 << s("修改密码");
}

void TestSettings::rowsOpenTheirPages()
{
    QFETCH(int, row);
    QFETCH(QString, title);
    tapRow(row);
    // The stack is home, settings and the new page.
    QCOMPARE(m_nav->viewControllers().size(), 3);
    BaseViewController *top = m_nav->topViewController();
    QVERIFY(row == 0 ? qobject_cast<PersonalInfoViewController *>(top) != nullptr
                     : qobject_cast<ChangePasswordViewController *>(top) != nullptr);
    QCOMPARE(top->navigationItem()->title(), title);
    // The tapped row is not left selected after its page opens.
    QVERIFY(m_page->STableView()->selectedItems().isEmpty());
}

void TestSettings::logOutIsAnnounced()
{
    tapRow(3);
    // Logging out posts its notification once, without asking first.
    QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("__logout_not")), 1);
    QVERIFY(AlertView::openAlerts().isEmpty());
}

void TestSettings::backReturnsHome()
{
    // The left widget of the bar is the back button, and it pops settings back to "home".
    auto *back = qobject_cast<QAbstractButton *>(m_nav->navigationBar()->leftWidget());
    QVERIFY(back);
    QCOMPARE(back->objectName(), QStringLiteral("backButton"));
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(m_nav->viewControllers().size(), 1);
    QCOMPARE(m_nav->topViewController()->navigationItem()->title(), QStringLiteral("home"));
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
