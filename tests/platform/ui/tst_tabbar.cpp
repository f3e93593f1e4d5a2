// The tab bar screen inside the navigation controller: which tab hears it
// appear and disappear, and the bar's several left items.
#include "platform/Lifetime.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarButton.h"
#include "platform/ui/TabBarController.h"

#include <QPushButton>
#include <QtTest>

namespace {

// A screen that writes its lifecycle into a shared log: "A+" will appear,
// "A!" did appear, "A-" will disappear, "A_" did disappear.
class Probe : public BaseViewController
{
public:
    Probe(const QString &name, QStringList *log) : m_name(name), m_log(log) { navigationItem()->setTitle(name); }
    void viewWillAppear(bool) override { *m_log << m_name + QStringLiteral("+"); }
    void viewDidAppear(bool) override { *m_log << m_name + QStringLiteral("!"); }
    void viewWillDisappear(bool) override { *m_log << m_name + QStringLiteral("-"); }
    void viewDidDisappear(bool) override { *m_log << m_name + QStringLiteral("_"); }

private:
    QString m_name;
    QStringList *m_log;
};

QStringList take(QStringList &log)
{
    QStringList taken = log;
    log.clear();
    return taken;
}

} // namespace

class TestTabBar : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void selectedTabAppearsWithTheScreen();
    void tabSwitchMovesAppearance();
    void screenAboveATabComesAndGoes();
    void tabItemsShowTitlesPicturesAndColours();
    void barShowsSeveralLeftItemsInOrder();

private:
    QStringList m_log;
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
    TabBarController *m_tabs = nullptr;
    QList<Probe *> m_probes;
};

void TestTabBar::init()
{
    m_log.clear();
    m_window = std::make_unique<AppWindow>(QSize(320, 568));
    m_nav = new NavigationController(new Probe(QStringLiteral("Home"), &m_log));
    m_window->setRootViewController(m_nav);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_tabs = new TabBarController;
    m_probes.clear();
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")})
        m_probes << new Probe(name, &m_log);
    m_tabs->setViewControllers({m_probes.begin(), m_probes.end()});
    m_tabs->navigationItem()->setTitle(QStringLiteral("宝库"));
    m_log.clear();
    m_nav->pushViewController(m_tabs, false);
}

void TestTabBar::cleanup()
{
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestTabBar::selectedTabAppearsWithTheScreen()
{
    QCOMPARE(take(m_log), (QStringList{QStringLiteral("Home-"), QStringLiteral("A+"), QStringLiteral("Home_"),
                                       QStringLiteral("A!")}));
    QCOMPARE(m_tabs->selectedIndex(), 0);
    QVERIFY(m_probes[0]->isVisible());
    QVERIFY(!m_probes[1]->isViewLoaded()); // a tab loads when first chosen
    // The tab fills the screen above the tab bar; the bar shows the tab screen's item.
    QCOMPARE(m_probes[0]->mapTo(m_tabs, QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(m_probes[0]->height(), m_tabs->height() - TabBar::barHeight());
    QCOMPARE(m_tabs->tabBar()->geometry().bottom(), m_tabs->height() - 1);
    QCOMPARE(m_nav->navigationBar()->titleText(), QStringLiteral("宝库"));

    // Popping the tab screen takes the tab away with it.
    m_nav->popViewController(false);
    QCOMPARE(take(m_log), (QStringList{QStringLiteral("A-"), QStringLiteral("Home+"), QStringLiteral("A_"),
                                       QStringLiteral("Home!")}));
}

void TestTabBar::tabSwitchMovesAppearance()
{
    m_log.clear();
    QTest::mouseClick(m_tabs->tabBar()->buttonAt(2), Qt::LeftButton);
    QCOMPARE(m_tabs->selectedIndex(), 2);
    QCOMPARE(m_tabs->selectedViewController(), m_probes[2]);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("A-"), QStringLiteral("C+"), QStringLiteral("A_"), QStringLiteral("C!")}));
    QVERIFY(m_probes[2]->isVisible());
    QVERIFY(!m_probes[0]->isVisible());

    // The chosen tab again: nothing happens.
    QTest::mouseClick(m_tabs->tabBar()->buttonAt(2), Qt::LeftButton);
    QVERIFY(m_log.isEmpty());

    // A switch while the tab screen is covered calls nobody; its return shows the new tab.
    auto *above = new Probe(QStringLiteral("S"), &m_log);
    m_nav->pushViewController(above, false);
    m_log.clear();
    m_tabs->setSelectedIndex(3);
    QVERIFY(m_log.isEmpty());
    m_nav->popViewController(false);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("S-"), QStringLiteral("D+"), QStringLiteral("S_"), QStringLiteral("D!")}));
}

void TestTabBar::screenAboveATabComesAndGoes()
{
    m_tabs->setSelectedIndex(3);
    Probe *mine = m_probes[3];
    // A tab pushes onto the navigation controller of the tab screen.
    QCOMPARE(mine->navigationController(), m_nav);
    m_log.clear();
    auto *list = new Probe(QStringLiteral("L"), &m_log);
    mine->navigationController()->pushViewController(list, false);
    QCOMPARE(m_nav->topViewController(), list);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("D-"), QStringLiteral("L+"), QStringLiteral("D_"), QStringLiteral("L!")}));
    m_nav->popViewController(false);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("L-"), QStringLiteral("D+"), QStringLiteral("L_"), QStringLiteral("D!")}));

    // A presentation from a tab covers the whole window and returns to the tab.
    auto *player = new Probe(QStringLiteral("P"), &m_log);
    mine->presentViewController(player, false);
    QCOMPARE(player->parentWidget(), m_window->contentArea());
    QCOMPARE(mine->presentedViewController(), player);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("D-"), QStringLiteral("P+"), QStringLiteral("P!"), QStringLiteral("D_")}));
    mine->dismissViewController(false);
    QCOMPARE(take(m_log),
             (QStringList{QStringLiteral("P-"), QStringLiteral("D+"), QStringLiteral("D!"), QStringLiteral("P_")}));

    // Once the tab screen leaves the stack its tabs belong to no navigation
    // controller; a tab still waiting for a reply outlives it.
    QPointer<TabBarController> tabs(m_tabs);
    QPointer<Probe> waiting(mine), idle(m_probes[0]);
    Lifetime::hold(mine);
    m_nav->popViewController(false);
    QCOMPARE(mine->navigationController(), nullptr);
    QTRY_VERIFY(!tabs);
    QVERIFY(!idle);
    QVERIFY(waiting);
    Lifetime::release(mine);
    QTRY_VERIFY(!waiting);
}

void TestTabBar::tabItemsShowTitlesPicturesAndColours()
{
    const QColor white(Qt::white), chosen(255, 240, 151);
    TabBar::setAppearanceTitleColors(white, chosen);
    QImage normal(30, 30, QImage::Format_ARGB32), selected(30, 30, QImage::Format_ARGB32);
    normal.fill(Qt::gray);
    selected.fill(Qt::red);
    const QStringList titles{QStringLiteral("宝贝听"), QStringLiteral("宝贝看"), QStringLiteral("宝贝学"),
                             QStringLiteral("我的")};
    for (int i = 0; i < 4; ++i) {
        m_tabs->tabBarItem(i)->setTitle(titles[i]);
        m_tabs->tabBarItem(i)->setImage(normal);
        m_tabs->tabBarItem(i)->setSelectedImage(selected);
    }
    QCOMPARE(m_tabs->tabBarItem(m_probes[3])->title(), QStringLiteral("我的"));
    auto button = [this](int i) { return static_cast<TabBarButton *>(m_tabs->tabBar()->buttonAt(i)); };
    QCOMPARE(button(0)->text(), QStringLiteral("宝贝听"));
    QCOMPARE(button(0)->currentTitleColor(), chosen);
    QCOMPARE(button(1)->currentTitleColor(), white);
    // Four tabs share the width.
    QCOMPARE(button(3)->geometry().right(), m_tabs->width() - 1);
    QCOMPARE(button(1)->width(), m_tabs->width() / 4);

    // Pictures in their own colours: the selected picture on the chosen tab.
    auto centreOfPicture = [&](int i) {
        const QImage shot = button(i)->grab().toImage();
        return shot.pixelColor(shot.width() / 2, 12);
    };
    QCOMPARE(centreOfPicture(0), QColor(Qt::red));
    QCOMPARE(centreOfPicture(1), QColor(Qt::gray));
    QTest::mouseClick(button(1), Qt::LeftButton);
    QCOMPARE(centreOfPicture(0), QColor(Qt::gray));
    QCOMPARE(centreOfPicture(1), QColor(Qt::red));

    // A strip laid beneath the tabs shows instead of the bar's own background.
    auto *strip = new QWidget(m_tabs->tabBar());
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(1.0f, 0.45f, 0.45f));
    strip->setPalette(pal);
    strip->setGeometry(0, 0, m_tabs->width(), 50);
    strip->lower();
    strip->show();
    const QImage bar = m_tabs->tabBar()->grab().toImage();
    QCOMPARE(bar.pixel(2, 45), QColor::fromRgbF(1.0f, 0.45f, 0.45f).rgb());
    QVERIFY(button(0)->isVisible());
    TabBar::setAppearanceTitleColors(QColor(146, 146, 146), QColor(0, 122, 255));
}

void TestTabBar::barShowsSeveralLeftItemsInOrder()
{
    auto *back = new QPushButton;
    back->setFixedSize(20, 20);
    auto *spacer = new QPushButton;
    spacer->setFixedSize(10, 20);
    spacer->setFlat(true);
    auto *search = new QPushButton;
    search->setFixedSize(20, 20);
    auto *age = new QPushButton(QStringLiteral("0-3岁"));
    NavigationItem *item = m_tabs->navigationItem();
    item->setLeftBarButtons({back, spacer, search});
    item->setRightBarButton(age);

    NavigationBar *bar = m_nav->navigationBar();
    QCOMPARE(bar->leftWidgets(), (QList<QWidget *>{back, spacer, search}));
    QCOMPARE(bar->leftWidget(), back);
    QCOMPARE(item->leftBarButton(), back);
    QCOMPARE(bar->backButton(), nullptr); // own left items hide the default back button
    for (QWidget *w : {back, spacer, search}) {
        QCOMPARE(w->parentWidget(), bar);
        QVERIFY(w->isVisible());
        QCOMPARE(w->geometry().top(), (bar->height() - w->height()) / 2);
    }
    QVERIFY(back->geometry().right() < spacer->geometry().left());
    QVERIFY(spacer->geometry().right() < search->geometry().left());
    QCOMPARE(back->width(), 20);
    QCOMPARE(spacer->width(), 10);
    QVERIFY(search->geometry().right() < bar->titleWidget()->geometry().left());

    bool searched = false;
    connect(search, &QPushButton::clicked, this, [&searched] { searched = true; });
    QTest::mouseClick(search, Qt::LeftButton);
    QVERIFY(searched);

    // Back to one item, then none: the others go back to their screen, and
    // the default back button returns.
    item->setLeftBarButton(back);
    QCOMPARE(bar->leftWidgets(), (QList<QWidget *>{back}));
    QCOMPARE(spacer->parentWidget(), m_tabs);
    QVERIFY(!spacer->isVisible());
    item->setLeftBarButtons({});
    QVERIFY(bar->backButton());
    QCOMPARE(bar->leftWidgets(), (QList<QWidget *>{bar->backButton()}));
}

QTEST_MAIN(TestTabBar)
#include "tst_tabbar.moc"
