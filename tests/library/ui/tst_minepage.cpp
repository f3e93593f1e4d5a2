// The Mine page and its favourites and downloads lists: the refresh on
// every appearance, the counts, the menu, and how the two lists follow the
// store.
#include "LibraryScreenFixture.h"
#include "core/ui/HtmlViewViewController.h"
#include "library/ui/BBMyViewController.h"
#include "library/ui/MyFavorViewController.h"
#include "library/ui/MyLibDownLoadViewController.h"
#include "library/ui/TeachingResearchViewController.h"
#include "library/ui/TreasuryOfKnowledgeViewController.h"
#include "library/LibDownloadRunner.h"
#include "support/ui/Pointer.h"

#include <QTableWidget>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace library_test;

class TestMinePage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void refreshesOnEveryAppearance();
    void answers_data();
    void answers();
    void menuOpensItsLists_data();
    void menuOpensItsLists();
    void favouritesListUnfavoursAndFollowsTheStore();
    void doubleTapOnAHeartUnfavoursThatItemOnly();
    void downloadsList();
    void downloadedPageOpensFromItsFile();

private:
    BBMyViewController *openMine(const QJsonArray &favourites, const QJsonArray &downloads);
    MyFavorViewController *openFavourites(const QJsonArray &favourites);
    void tapMenu(BBMyViewController *mine, int r);
    // Each test gets its own fixture from init and drops it in cleanup, so routes, the navigation
    // stack and the HUD never carry over from one test to the next.
    std::unique_ptr<Fixture> f;
};

void TestMinePage::init()
{
    f = std::make_unique<Fixture>();
}

void TestMinePage::cleanup()
{
    f.reset();
}

BBMyViewController *TestMinePage::openMine(const QJsonArray &favourites, const QJsonArray &downloads)
{
    // Both list queries are routed before the page is pushed, because the page asks for them as it
    // appears; a later route for the same key, as answers uses, changes what later requests get.
    f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"), listAnswer(favourites));
    f->server.route(QStringLiteral("Common.action?getDownloadedLibraryList"), listAnswer(downloads));
    auto *mine = new BBMyViewController;
    f->nav->pushViewController(mine, false);
    return mine;
}

// The favourites list opened from the Mine page once the store holds its
// answer.
MyFavorViewController *TestMinePage::openFavourites(const QJsonArray &favourites)
{
    BBMyViewController *mine = openMine(favourites, {});
    // QTRY_COMPARE returns from its function on failure, which only compiles in a void function,
    // so it sits in a lambda; on failure the test is marked failed and this helper goes on,
    // possibly returning null, which callers check with QVERIFY.
    [&] { QTRY_COMPARE(SaveTreasuryMode::shareSaveTreasury().Favor().size(), favourites.size()); }();
    // Menu row 0 is the favourites list, as menuOpensItsLists_data lists it.
    tapMenu(mine, 0);
    [&] { QTRY_VERIFY(qobject_cast<MyFavorViewController *>(f->nav->topViewController())); }();
    // Null when the top controller is not a favourites list.
    return qobject_cast<MyFavorViewController *>(f->nav->topViewController());
}

void TestMinePage::tapMenu(BBMyViewController *mine, int r)
{
    // The click lands at the centre of the row's visual rect in viewport coordinates, which is
    // where the table's viewport receives mouse events.
    QTableWidget *table = mine->TBMyTableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(r, 0)).center());
}

void TestMinePage::refreshesOnEveryAppearance()
{
    // One favourite and two downloads, so the counts read 1 and 2 once both answers arrive.
    BBMyViewController *mine = openMine({entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a"))},
                                        {entry(QStringLiteral("2"), QStringLiteral("mp3"), QStringLiteral("b")),
                                         entry(QStringLiteral("3"), QStringLiteral("jpg"), QStringLiteral("c"))});
    // Straight after the push the text still shows the store's count from before any answer, here
    // 0.
    QCOMPARE(mine->detailText(0), QStringLiteral("你收藏了0个资源")); // what the store held
    QTRY_COMPARE(mine->detailText(0), QStringLiteral("你收藏了1个资源"));
    QTRY_COMPARE(mine->detailText(1), QStringLiteral("你缓存了2个资源"));
    // The third menu row carries no detail text.
    QCOMPARE(mine->detailText(2), QString());
    // Exactly one query each on the first appearance, each sent with the fixture's token.
    QCOMPARE(f->queries(QStringLiteral("getFavouredLibraryList")),
             QStringList{QStringLiteral("getFavouredLibraryList&tokenId=tok-lib")});
    QCOMPARE(f->queries(QStringLiteral("getDownloadedLibraryList")),
             QStringList{QStringLiteral("getDownloadedLibraryList&tokenId=tok-lib")});
    QCOMPARE(mine->TBMyTableView()->geometry().top(), 1); // starts under the bar, after the header band
    // The row height is 19% of 360, so qRound(68.4) gives 68.
    QCOMPARE(mine->TBMyTableView()->rowHeight(0), qRound(0.19 * 360));

    tapMenu(mine, 0);
    QTRY_VERIFY(qobject_cast<MyFavorViewController *>(f->nav->topViewController()));
    // Popping the favourites list makes the Mine page appear again, which sends both queries a
    // second time, so each list has been asked twice.
    f->nav->popViewController(false);
    QTRY_COMPARE(f->queries(QStringLiteral("getFavouredLibraryList")).size(), 2);
    QTRY_COMPARE(f->queries(QStringLiteral("getDownloadedLibraryList")).size(), 2);
}

void TestMinePage::answers_data()
{
    // The answer the favourites query gets on the second appearance; the first one always holds a
    // single favourite.
    QTest::addColumn<Action>("second");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("alert");
    const QJsonArray two{entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a")),
                         entry(QStringLiteral("2"), QStringLiteral("mp3"), QStringLiteral("b"))};
    // Code 10001 still replaces the count with the two entries but shows the HUD error; code 10005
    // raises the relogin alert and leaves the count at 1; a non-JSON body empties the count to 0;
    // a 500 status keeps 1 and shows one HUD error of any text.
    QTest::newRow("10001 still replaces")
        << listAnswer(two, QStringLiteral("10001")) << QStringLiteral("2") << QStringLiteral("服务器异常") << false;
    QTest::newRow("10005 keeps the count")
        << listAnswer(two, QStringLiteral("10005")) << QStringLiteral("1") << QString() << true;
    QTest::newRow("not JSON empties") << Action::bytes("<html>", "text/html") << QStringLiteral("0") << QString()
                                      << false;
    QTest::newRow("transport failure keeps")
        << Action::status(500) << QStringLiteral("1") << QStringLiteral("*") << false;
}

void TestMinePage::answers()
{
    QFETCH(Action, second);
    QFETCH(QString, count);
    QFETCH(QString, error);
    QFETCH(bool, alert);
    // The first answer holds one favourite, so every row starts from a count of 1.
    BBMyViewController *mine = openMine({entry(QStringLiteral("9"), QStringLiteral("mp3"), QStringLiteral("z"))}, {});
    QTRY_COMPARE(mine->detailText(0), QStringLiteral("你收藏了1个资源"));
    f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"), second);
    // Calling viewWillAppear directly triggers the refresh without another push or pop.
    mine->viewWillAppear(false);
    // A count of 2 on the server shows the second request reached it before the outcome is
    // checked.
    QTRY_COMPARE(f->server.count(QStringLiteral("getFavouredLibraryList")), 2);
    if (alert) {
        const QString message = QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！");
        QTRY_VERIFY(openAlert(message));
        openAlert(message)->clickButton(QStringLiteral("是"));
        // Answering the alert with 是 posts a single Relogin notification.
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    } else if (!error.isEmpty()) {
        QTRY_COMPARE(f->hud.errors().size(), 1);
        // "*" in the data means any error text will do.
        if (error != QLatin1String("*"))
            QCOMPARE(f->hud.errors().at(0), error);
    }
    QTRY_COMPARE(mine->detailText(0), QStringLiteral("你收藏了%1个资源").arg(count));
}

void TestMinePage::menuOpensItsLists_data()
{
    QTest::addColumn<int>("menuRow");
    QTest::addColumn<QString>("title");
    QTest::newRow("favourites") << 0 << QStringLiteral("我的收藏");
    QTest::newRow("downloads") << 1 << QStringLiteral("我的缓存");
    QTest::newRow("parenting") << 2 << QStringLiteral("育儿经");
    QTest::newRow("teaching research") << 3 << QStringLiteral("Orvina");
}

void TestMinePage::menuOpensItsLists()
{
    QFETCH(int, menuRow);
    QFETCH(QString, title);
    // Lists opened from the menu that ask for this query get an empty answer.
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer({}));
    BBMyViewController *mine = openMine({}, {});
    QCOMPARE(mine->TBMyDataArr().at(menuRow), title);
    tapMenu(mine, menuRow);
    // Three controllers: the one under the Mine page, the Mine page itself, and the list the row
    // opened.
    QTRY_COMPARE(f->nav->viewControllers().size(), 3);
    QCOMPARE(f->nav->topViewController()->navigationItem()->title(), title);
    // Only row 3 is also checked for its controller type.
    if (menuRow == 3)
        QVERIFY(qobject_cast<TeachingResearchViewController *>(f->nav->topViewController()));
}

void TestMinePage::favouritesListUnfavoursAndFollowsTheStore()
{
    QJsonObject favoured = entry(QStringLiteral("4"), QStringLiteral("mp3"), QStringLiteral("a"));
    // One item marks isFavoured as the string "1" and the other as the number 1; both rows show a
    // filled heart, so both forms count as favoured.
    favoured.insert(QStringLiteral("isFavoured"), QStringLiteral("1"));
    QJsonObject other = entry(QStringLiteral("5"), QStringLiteral("mp3"), QStringLiteral("b"));
    other.insert(QStringLiteral("isFavoured"), 1);
    MyFavorViewController *list = openFavourites({favoured, other});
    QVERIFY(list);
    QCOMPARE(list->TBTableView()->numberOfRows(), 2);
    QVERIFY(row(list, 0)->isFavorSelected());

    // The item leaves her favourites; its row stays where it was, with an
    // empty heart, until the list is shown again.
    QTest::mouseClick(row(list, 0)->TLFavor(), Qt::LeftButton);
    QCOMPARE(list->TBTableView()->numberOfRows(), 2);
    QCOMPARE(row(list, 0)->TLTitle()->text(), QStringLiteral("资源4"));
    QVERIFY(!row(list, 0)->isFavorSelected());
    QVERIFY(row(list, 1)->isFavorSelected());
    // The store drops item 4 at once, leaving only 5, while the open list keeps its two rows.
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().Favor().size(), 1);
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().Favor().at(0)->libId.text(), QStringLiteral("5"));
    // Unfavouring sends isDeleted=1 for the one item.
    QTRY_COMPARE(f->queries(QStringLiteral("favourLibrary")),
                 QStringList{QStringLiteral("favourLibrary&tokenId=tok-lib&libId=4&isDeleted=1")});

    auto *again = new MyFavorViewController;
    f->nav->pushViewController(again, false);
    // A list built afresh reads the store, so it holds only item 5.
    QCOMPARE(again->TBTableView()->numberOfRows(), 1);
    QCOMPARE(row(again, 0)->TLTitle()->text(), QStringLiteral("资源5"));

    // A refill that arrives while the list is open shows at once.
    SaveTreasuryMode::shareSaveTreasury().setFavor({});
    // Emptying the store empties both open lists at once, the older one as well as the new one.
    QCOMPARE(list->TBTableView()->numberOfRows(), 0);
    QCOMPARE(again->TBTableView()->numberOfRows(), 0);
}

// Two taps on one heart, a quarter second apart, as a teacher makes them:
// the pointer stays where she aimed, whatever moves under it. Only that item
// leaves her favourites, and the server hears of it once.
void TestMinePage::doubleTapOnAHeartUnfavoursThatItemOnly()
{
    QJsonArray favourites;
    for (const QString &id : {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"), QStringLiteral("14")}) {
        // Each item's name comes from its id, so rows read 资源11 to 资源14.
        QJsonObject item = entry(id, QStringLiteral("mp3"), id);
        item.insert(QStringLiteral("isFavoured"), QStringLiteral("1"));
        favourites.append(item);
    }
    MyFavorViewController *list = openFavourites(favourites);
    QVERIFY(list);
    QWidget *viewport = list->TBTableView()->viewport();
    QPushButton *heart = row(list, 1)->TLFavor();
    // The aim is worked out once, before either tap, in viewport coordinates, so the second tap
    // hits the same point even if the rows underneath have moved.
    const QPoint aim = heart->mapTo(viewport, heart->rect().center());

    screen_test::tapAt(viewport, aim);
    // 250 ms between taps, as in the comment above this test.
    QTest::qWait(250); // her finger lifts and comes down again
    screen_test::tapAt(viewport, aim);

    // Waiting until no request runs makes sure a second favourLibrary request, had there been one,
    // would already show in the queries.
    QTRY_COMPARE(RequestOperation::running(), 0);
    QCOMPARE(f->queries(QStringLiteral("favourLibrary")),
             QStringList{QStringLiteral("favourLibrary&tokenId=tok-lib&libId=12&isDeleted=1")});
    QStringList left;
    for (const auto &item : SaveTreasuryMode::shareSaveTreasury().Favor())
        left << item->libId.text();
    // The remaining favourites keep their order, with 12 gone.
    QCOMPARE(left, (QStringList{QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("14")}));
    QStringList shown, hearts;
    for (int r = 0; r < list->TBTableView()->numberOfRows(); ++r) {
        shown << row(list, r)->TLTitle()->text();
        hearts << (row(list, r)->isFavorSelected() ? QStringLiteral("♥") : QStringLiteral("♡"));
    }
    QCOMPARE(shown, (QStringList{QStringLiteral("资源11"), QStringLiteral("资源12"), QStringLiteral("资源13"),
                                 QStringLiteral("资源14")}));
    // All four rows stay, and only row 1's heart is empty, so the second tap neither favoured 12
    // again nor unfavoured another item.
    QCOMPARE(hearts, (QStringList{QStringLiteral("♥"), QStringLiteral("♡"), QStringLiteral("♥"), QStringLiteral("♥")}));
}

void TestMinePage::downloadsList()
{
    // The file answer is delayed 200 ms so the row can be seen in its Downloading state.
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"), Action::delayed(200, Action::bytes("file")));
    BBMyViewController *mine = openMine(
        {}, {entry(QStringLiteral("6"), QStringLiteral("mp4"), QStringLiteral("d"), QStringLiteral("http://h/d.mp4"))});
    // The menu is tapped only after the store holds the download, so the list opens with its row.
    QTRY_COMPARE(SaveTreasuryMode::shareSaveTreasury().DownLoadArr().size(), 1);
    tapMenu(mine, 1);
    QTRY_VERIFY(qobject_cast<MyLibDownLoadViewController *>(f->nav->topViewController()));
    auto *list = static_cast<MyLibDownLoadViewController *>(f->nav->topViewController());
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::NotDownloaded);

    list->DownLoadLib(0);
    // Both starts reach the server, as the count of 2 below shows.
    list->DownLoadLib(0); // not refused here: each has its own part file
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloading);
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().DownLoadArr().size(), 1); // no row added
    // Waits until no download for id "6" is running before the final state is read.
    QTRY_VERIFY(!list->DownLoadingLibDic()->isRunning(QStringLiteral("6")));
    QCOMPARE(f->server.count(QStringLiteral("downloadLibraryFile")), 2);
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloaded);

    // Favouring here reaches the store's favourites, not these rows.
    QTest::mouseClick(row(list, 0)->TLFavor(), Qt::LeftButton);
    // Favouring from the downloads list adds to the store's favourites, while the downloads list
    // keeps its single row.
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().Favor().size(), 1);
    QCOMPARE(list->TBTableView()->numberOfRows(), 1);
}

void TestMinePage::downloadedPageOpensFromItsFile()
{
    // The page's file is written locally beforehand; the row is expected to open from it rather
    // than from its http address.
    f->writeLocal(QStringLiteral("pg.html"), "<html><head><title>页</title></head><body>x</body></html>");
    BBMyViewController *mine = openMine({}, {entry(QStringLiteral("7"), QStringLiteral("html"), QStringLiteral("pg"),
                                                   QStringLiteral("http://h/pg.html"))});
    QTRY_COMPARE(SaveTreasuryMode::shareSaveTreasury().DownLoadArr().size(), 1);
    tapMenu(mine, 1);
    QTRY_VERIFY(qobject_cast<MyLibDownLoadViewController *>(f->nav->topViewController()));
    auto *list = static_cast<MyLibDownLoadViewController *>(f->nav->topViewController());
    // An html row shows a disclosure indicator.
    QVERIFY(row(list, 0)->hasDisclosureIndicator());
    tapRow(list, 0);
    auto *page = qobject_cast<HtmlViewViewController *>(f->nav->topViewController());
    QVERIFY(page);
    // The page loads the file from the treasury directory, not the entry's remote URL.
    QCOMPARE(page->HtmlUrl(), QUrl::fromLocalFile(f->treasury() + QStringLiteral("/pg.html")));
    QWebEngineSettings *settings = page->HtmlWebView()->settings();
    // The local page may read neither other file URLs nor remote URLs.
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    // The title comes from the file's title element once the web engine has loaded it, which may
    // take up to 15 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(page->navigationItem()->title(), QStringLiteral("页"), 15000);
}

QTEST_MAIN(TestMinePage)
#include "tst_minepage.moc"
