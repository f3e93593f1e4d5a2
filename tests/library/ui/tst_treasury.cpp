// The library's entry: the tab bar screen it pushes at once, its bar's
// buttons, the age choice handed to the category tabs, and the Mine tab
// asking again on every appearance.
#include "LibraryScreenFixture.h"
#include "library/ui/BBMyViewController.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/SearchViewController.h"
#include "library/ui/StudyViewController.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBarController.h"

#include <QTableWidget>

using namespace library_test;

// Each slot runs against a fresh Fixture made in init and dropped in cleanup. The tests drive a
// TreasuryViewController through the fixture's navigation controller and its routed server,
// reading results back through the controller's accessors and the navigation bar.
class TestTreasury : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Answers for the Mine tab's two list queries are routed before any screen opens. The favoured
    // list holds one entry, which the Mine tab's first detail line counts later, and the
    // downloaded list is empty.
    void init();
    // Resetting the fixture here means no screen, route or request count carries over into the
    // next test.
    void cleanup();

    void opensOnTheTabs();
    void ageChoiceGoesToTheCategoryTabs();
    void tapOutsideKeepsTheAge();
    void mineTabAsksOnEveryAppearance();
    void backReturnsHomeFromAnyTab_data();
    void backReturnsHomeFromAnyTab();
    void searchPushesAboveTheTabs();

private:
    // The controller is kept in m_root so that tapTab can reach its tab bar, so open must run
    // before tapTab.
    TreasuryViewController *open();
    // A failed QVERIFY returns only from this helper, so a missing button marks the test failed
    // while the caller goes on.
    void tapTab(int index);
    // Only the left-hand widgets are searched, by objectName. The result is null when no widget
    // has the name or when the match is not a QPushButton.
    QPushButton *barButton(const char *name) const;
    std::unique_ptr<Fixture> f;
    // QPointer becomes null once the controller is destroyed, which is how the back test sees the
    // screen go.
    QPointer<TreasuryViewController> m_root;
};

void TestTreasury::init()
{
    f = std::make_unique<Fixture>();
    f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"),
                    listAnswer({entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a"))}));
    f->server.route(QStringLiteral("Common.action?getDownloadedLibraryList"), listAnswer({}));
}

void TestTreasury::cleanup()
{
    f.reset();
}

TreasuryViewController *TestTreasury::open()
{
    m_root = new TreasuryViewController;
    f->nav->pushViewController(m_root, false);
    return m_root;
}

void TestTreasury::tapTab(int index)
{
    QWidget *button = m_root->TTabBar()->tabBar()->buttonAt(index);
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

QPushButton *TestTreasury::barButton(const char *name) const
{
    for (QWidget *w : f->nav->navigationBar()->leftWidgets())
        if (w->objectName() == QLatin1String(name))
            return qobject_cast<QPushButton *>(w);
    return nullptr;
}

void TestTreasury::opensOnTheTabs()
{
    TreasuryViewController *root = open();
    // The stack has three screens. The fixture's first screen is at the bottom, the treasury
    // controller is at index 1, and the tab bar screen it pushes at once sits on top.
    QCOMPARE(f->nav->viewControllers().size(), 3);
    QCOMPARE(f->nav->viewControllers().at(1), root);
    TabBarController *tabs = root->TTabBar();
    QCOMPARE(f->nav->topViewController(), tabs);
    QCOMPARE(f->nav->navigationBar()->titleText(), QStringLiteral("宝库"));

    QStringList titles;
    // Each of the four tab items must carry both a normal and a selected image, besides its title.
    for (TabBarItem *item : tabs->tabBar()->items()) {
        titles << item->title();
        QVERIFY(!item->image().isNull());
        QVERIFY(!item->selectedImage().isNull());
    }
    QCOMPARE(titles, (QStringList{QStringLiteral("宝贝听"), QStringLiteral("宝贝看"), QStringLiteral("宝贝学"),
                                  QStringLiteral("我的")}));
    // The listen tab is the one selected at start.
    QCOMPARE(tabs->selectedViewController(), root->TBListenVC());
    QCOMPARE(tabs->tabBar()->titleColor(), QColor(Qt::white));
    QCOMPARE(tabs->tabBar()->selectedTitleColor(), QColor(255, 240, 151));

    QStringList lefts;
    for (QWidget *w : f->nav->navigationBar()->leftWidgets())
        lefts << w->objectName();
    QCOMPARE(lefts, (QStringList{QStringLiteral("backButton"), QStringLiteral("spacerButton"),
                                 QStringLiteral("searchButton")}));
    // The age button sits on the right of the bar and shows the default age range before any
    // choice.
    QCOMPARE(f->nav->navigationBar()->rightWidget(), root->AgeBtn());
    QCOMPARE(ChoseAgeView::ageButtonText(root->AgeBtn()), QStringLiteral("0-3岁"));
    // Only the listen tab's categories are asked for; nothing of Mine until
    // its tab shows.
    QTRY_COMPARE(f->server.count(QStringLiteral("getCagetInfo")), 1);
    QTest::qWait(20);
    QCOMPARE(f->server.count(QStringLiteral("getFavouredLibraryList")), 0);
    QCOMPARE(f->server.count(QStringLiteral("getDownloadedLibraryList")), 0);
}

void TestTreasury::ageChoiceGoesToTheCategoryTabs()
{
    TreasuryViewController *root = open();
    // The pop-up can become visible after the click returns, so QTRY is used to wait for it.
    QTest::mouseClick(root->AgeBtn(), Qt::LeftButton);
    QTRY_VERIFY(root->PopChoseAgeView()->isVisible());
    QTableWidget *table = root->PopChoseAgeView()->CATableView();
    // The click goes to the table's viewport, which is where a QTableWidget receives mouse events.
    // It lands at the centre of row 4's cell.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(4, 0)).center());

    // Choosing a row hides the pop-up and unchecks the button at once, with no waiting.
    QVERIFY(!root->PopChoseAgeView()->isVisible());
    QVERIFY(!root->AgeBtn()->isChecked());
    QCOMPARE(ChoseAgeView::ageButtonText(root->AgeBtn()), QStringLiteral("全部"));
    // Only the three category tabs take the new label; the Mine tab has no age label to check.
    QCOMPARE(root->TBListenVC()->ageLabel(), QStringLiteral("全部"));
    QCOMPARE(root->TBLookVC()->ageLabel(), QStringLiteral("全部"));
    QCOMPARE(root->TBStudyVC()->ageLabel(), QStringLiteral("全部"));

    // Reopened, the pop-up marks the last choice.
    QTest::mouseClick(root->AgeBtn(), Qt::LeftButton);
    QTRY_VERIFY(root->PopChoseAgeView()->isVisible());
    // Row 4 is flagged selected in the pop-up's data source, the value the pop-up marks when it is
    // reopened.
    QVERIFY(root->PopChoseAgeView()->CADataSource().at(4).selected);
    // A second tap on the button hides it again.
    QTest::mouseClick(root->AgeBtn(), Qt::LeftButton);
    QVERIFY(!root->PopChoseAgeView()->isVisible());
}

void TestTreasury::tapOutsideKeepsTheAge()
{
    TreasuryViewController *root = open();
    QTest::mouseClick(root->AgeBtn(), Qt::LeftButton);
    QTRY_VERIFY(root->PopChoseAgeView()->isVisible());
    // The click hits the dimming layer near its corner rather than a table row, so no age is
    // chosen.
    QTest::mouseClick(root->PopChoseAgeView()->dimmingControl(), Qt::LeftButton, {}, QPoint(3, 3));
    QTRY_VERIFY(!root->PopChoseAgeView()->isVisible());
    QVERIFY(!root->AgeBtn()->isChecked());
    QCOMPARE(ChoseAgeView::ageButtonText(root->AgeBtn()), QStringLiteral("0-3岁"));
    QCOMPARE(root->TBLookVC()->ageLabel(), QStringLiteral("0-3岁"));
}

void TestTreasury::mineTabAsksOnEveryAppearance()
{
    TreasuryViewController *root = open();
    // Tab 3 is the Mine tab. Selecting it is the first time the Mine page shows, and so its first
    // request.
    tapTab(3);
    QCOMPARE(root->TTabBar()->selectedViewController(), root->TBMyVC());
    // Exactly one favoured-list request is expected. It carries the fixture's token as tokenId.
    const QStringList once{QStringLiteral("getFavouredLibraryList&tokenId=tok-lib")};
    QTRY_COMPARE(f->queries(QStringLiteral("getFavouredLibraryList")), once);
    // The detail text reports one resource because the route set up in init answers with one
    // entry.
    QTRY_COMPARE(root->TBMyVC()->detailText(0), QStringLiteral("你收藏了1个资源"));
    QCOMPARE(f->queries(QStringLiteral("getDownloadedLibraryList")),
             QStringList{QStringLiteral("getDownloadedLibraryList&tokenId=tok-lib")});
    // The Mine page's views start right under the bar.
    QCOMPARE(root->TBMyVC()->mapTo(root->TTabBar(), QPoint(0, 0)).y(), 0);

    // Away to another tab and back.
    tapTab(0);
    tapTab(3);
    // Showing the tab again sends a second request rather than reusing the first answer.
    QTRY_COMPARE(f->queries(QStringLiteral("getFavouredLibraryList")).size(), 2);

    // A screen pushed above the tabs and popped again.
    f->nav->pushViewController(new PlainScreen(QStringLiteral("above")), false);
    f->nav->popViewController(false);
    // Uncovering the tabs by popping the screen above counts as a new appearance. Both list
    // queries reach three requests.
    QTRY_COMPARE(f->queries(QStringLiteral("getFavouredLibraryList")).size(), 3);
    QTRY_COMPARE(f->queries(QStringLiteral("getDownloadedLibraryList")).size(), 3);
}

void TestTreasury::backReturnsHomeFromAnyTab_data()
{
    // The rows cover the first tab and the Mine tab, which is the one that sends requests when it
    // shows.
    QTest::addColumn<int>("tab");
    QTest::newRow("listen") << 0;
    QTest::newRow("mine") << 3;
}

void TestTreasury::backReturnsHomeFromAnyTab()
{
    QFETCH(int, tab);
    open();
    tapTab(tab);
    QPushButton *back = barButton("backButton");
    QVERIFY(back);
    // One back tap pops both the tab bar screen and the treasury controller, leaving only the
    // fixture's home screen.
    QTest::mouseClick(back, Qt::LeftButton);
    QTRY_COMPARE(f->nav->viewControllers().size(), 1);
    QCOMPARE(f->nav->navigationBar()->titleText(), QStringLiteral("home"));
    // The controller can be destroyed later than the pop, so the null QPointer is awaited.
    QTRY_VERIFY(!m_root);
}

void TestTreasury::searchPushesAboveTheTabs()
{
    TreasuryViewController *root = open();
    QPushButton *search = barButton("searchButton");
    QVERIFY(search);
    QTest::mouseClick(search, Qt::LeftButton);
    // Search is pushed on top of the three screens, giving four.
    QCOMPARE(f->nav->viewControllers().size(), 4);
    QVERIFY(qobject_cast<SearchViewController *>(f->nav->topViewController()));
    f->nav->popViewController(false);
    // Popping the search screen returns to the tab bar screen, not to the treasury controller
    // below it.
    QCOMPARE(f->nav->topViewController(), root->TTabBar());
}

// QTEST_MAIN creates a QApplication, which the widgets under test need.
QTEST_MAIN(TestTreasury)
#include "tst_treasury.moc"
