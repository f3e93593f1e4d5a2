// The listen, look and learn tabs: what they ask for and when, the category
// bar, the album grid in each of its cases, their geometry on a small
// phone, the age group from the root, and answers overtaken by a later
// request.
#include "LibraryScreenFixture.h"
#include "core/RequestOperation.h"
#include "library/ui/CategoryBarView.h"
#include "library/ui/CategoryTileGrid.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/SearchViewController.h"
#include "library/ui/StudyViewController.h"
#include "library/ui/TLibTableViewCell.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/ui/TabBarController.h"
#include "support/ui/Pointer.h"

#include <QTableWidget>

using namespace library_test;

namespace {

QJsonArray albums(int n, int firstId)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(QJsonObject{{QStringLiteral("cate3Id"), QString::number(firstId + i)},
                                {QStringLiteral("cate3Name"), QStringLiteral("专辑%1").arg(firstId + i)}});
    return list;
}

QJsonObject cate2(const QString &id, const QString &name, const QJsonArray &cate3s)
{
    return QJsonObject{
        {QStringLiteral("cate2Id"), id}, {QStringLiteral("cate2Name"), name}, {QStringLiteral("cate3List"), cate3s}};
}

// Five categories, so the bar scrolls: nine albums, exactly eight, none, a
// text id with markup in its name, and two albums.
// With `englishFirst`, the same with the last category moved to the front;
// with `renamed`, every name ends in "·新".
Action tree(bool englishFirst = false, bool renamed = false)
{
    const QString mark = renamed ? QStringLiteral("·新") : QString();
    QJsonArray cate2s{cate2(QStringLiteral("11"), QStringLiteral("儿歌") + mark, albums(9, 301)),
                      cate2(QStringLiteral("012"), QStringLiteral("故事") + mark, albums(8, 401)),
                      cate2(QStringLiteral("13"), QStringLiteral("国学") + mark, QJsonArray()),
                      cate2(QStringLiteral("music"), QStringLiteral("<img src=x>") + mark, albums(1, 501))};
    const QJsonObject english = cate2(QStringLiteral("15"), QStringLiteral("英语") + mark, albums(2, 601));
    if (englishFirst)
        cate2s.prepend(english);
    else
        cate2s.append(english);
    return Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("cate2List"), cate2s}});
}

QJsonArray items(const QString &prefix, int n)
{
    QJsonArray list;
    for (int i = 0; i < n; ++i)
        list.append(entry(prefix + QString::number(i), QStringLiteral("mp3"), prefix + QStringLiteral("md5")));
    return list;
}

} // namespace

class TestCategoryBrowsers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void listenOpensOnItsFirstCategory();
    void gridCases_data();
    void gridCases();
    void moreShowsEveryAlbum();
    void idsGoBackAsSent();
    void smallPhoneGeometry();
    void barMarksTheSelectedCategory();
    void barFollowsTheMouse_data();
    void barFollowsTheMouse();
    void longNamesFit();
    void ageGroupFromTheRoot();
    void comingBackFromSearch();
    void overtakenAnswersAreDropped();
    void emptyTreeAsksForNoItems();
    void itemsAskedOnlyOnceTheTreeHasCome_data();
    void itemsAskedOnlyOnceTheTreeHasCome();

private:
    TreasuryViewController *open();
    void tapTab(int index);
    ListeningViewController *openOnSmallPhone(const QJsonArray &cate2s);
    void waitForRows(CategoryBrowserViewController *browser, int n);
    QPushButton *cate2Button(CategoryBrowserViewController *browser, int i);
    void tapTile(CategoryBrowserViewController *browser, int i);
    QStringList queries(const QString &verb) const { return f->queries(verb); }

    std::unique_ptr<Fixture> f;
    QPointer<TreasuryViewController> m_root;
};

void TestCategoryBrowsers::init()
{
    f = std::make_unique<Fixture>();
    f->server.route(QStringLiteral("Common.action?getCagetInfo"), tree());
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer(items(QStringLiteral("c2-"), 3)));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"), listAnswer(items(QStringLiteral("c3-"), 2)));
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"),
                    Action::json(QByteArray(R"({"errorCode":"0","topicList":[]})")));
    f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"), listAnswer({}));
    f->server.route(QStringLiteral("Common.action?getDownloadedLibraryList"), listAnswer({}));
}

void TestCategoryBrowsers::cleanup()
{
    f.reset();
}

TreasuryViewController *TestCategoryBrowsers::open()
{
    m_root = new TreasuryViewController;
    f->nav->pushViewController(m_root, false);
    return m_root;
}

// The library on a 320 × 568 phone whose listen tab has these categories;
// the listen browser once its first items are listed (null if they are not).
ListeningViewController *TestCategoryBrowsers::openOnSmallPhone(const QJsonArray &cate2s)
{
    f->server.route(QStringLiteral("Common.action?getCagetInfo"),
                    Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                             {QStringLiteral("cate2List"), cate2s}}));
    f->window = std::make_unique<AppWindow>(QSize(320, 568));
    f->nav = new NavigationController(new PlainScreen(QStringLiteral("home")));
    f->window->setRootViewController(f->nav);
    f->window->show();
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    if (!QTest::qWaitFor([listen] { return listen->BLShowLibArr().size() == 3; }, tc_test::kWaitMs) ||
        listen->width() != 320)
        return nullptr;
    return listen;
}

void TestCategoryBrowsers::tapTab(int index)
{
    QTest::mouseClick(m_root->TTabBar()->tabBar()->buttonAt(index), Qt::LeftButton);
}

void TestCategoryBrowsers::waitForRows(CategoryBrowserViewController *browser, int n)
{
    QTRY_COMPARE(browser->BLShowLibArr().size(), n);
}

QPushButton *TestCategoryBrowsers::cate2Button(CategoryBrowserViewController *browser, int i)
{
    const QList<QPushButton *> buttons = browser->BtnCate2BtnView()->buttons();
    return i < buttons.size() ? buttons.at(i) : nullptr;
}

void TestCategoryBrowsers::tapTile(CategoryBrowserViewController *browser, int i)
{
    QWidget *tile = browser->BtnCate3BtnView()->tiles().value(i);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
}

void TestCategoryBrowsers::listenOpensOnItsFirstCategory()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 1);
    QCOMPARE(queries(QStringLiteral("getCagetInfo")),
             QStringList{QStringLiteral("getCagetInfo&tokenId=tok-lib&cate1Id=1")});
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).first(),
             QStringLiteral("getLibraryByCate2&tokenId=tok-lib&ageCate=1&cate1Id=1&cate2Id=11&libraryType=1"));
    waitForRows(listen, 3);
    QVERIFY(listen->cellAt(0));
    // The row's number is drawn red, the album and the play count grey.
    const TLibTableViewCell *row = listen->cellAt(0);
    QWidget *list = listen->TBTableView()->viewport();
    const QList<QPair<const QLabel *, QColor>> colours{{row->TLNum(), QColor(254, 116, 114)},
                                                       {row->TLCateName(), QColor(128, 128, 128)},
                                                       {row->TLOpenTimes(), QColor(128, 128, 128)}};
    for (const auto &[label, colour] : colours) {
        const QImage drawn = screen_test::drawnAt(list, label);
        QVERIFY2(screen_test::pixelsNear(drawn, colour) >= 5, qPrintable(label->objectName()));
        QCOMPARE(screen_test::pixelsNear(drawn, Qt::black, 90), 0);
    }
    // The bar holds all five categories, the first one marked.
    QCOMPARE(listen->BtnCate2BtnView()->buttons().size(), 5);
    QVERIFY(cate2Button(listen, 0)->isChecked());
    QVERIFY(!cate2Button(listen, 1)->isChecked());
    QVERIFY(listen->BtnCate2BtnView()->widget()->width() > listen->BtnCate2BtnView()->viewport()->width());
    // Names from the server show as they are.
    auto *label = cate2Button(listen, 3)->findChild<QLabel *>();
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), QStringLiteral("<img src=x>"));
    // Nothing of look or learn is asked for until their tabs show.
    QTest::qWait(30);
    QCOMPARE(queries(QStringLiteral("getCagetInfo")).size(), 1);
}

void TestCategoryBrowsers::gridCases_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("white");
    const auto names = [](int first, int n) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << QStringLiteral("专辑%1").arg(first + i);
        return out;
    };
    QTest::newRow("nine albums") << 0 << (names(301, 7) << QStringLiteral("更多>>")) << 2 << false;
    QTest::newRow("exactly eight") << 1 << names(401, 8) << 2 << false;
    QTest::newRow("none") << 2 << QStringList() << 2 << true; // keeps the height it had
    QTest::newRow("two") << 4 << names(601, 2) << 1 << false;
}

void TestCategoryBrowsers::gridCases()
{
    QFETCH(int, category);
    QFETCH(QStringList, tiles);
    QFETCH(int, rows);
    QFETCH(bool, white);
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    if (category != 0) {
        QTest::mouseClick(cate2Button(listen, category), Qt::LeftButton);
        QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 2);
    }
    CategoryTileGrid *grid = listen->BtnCate3BtnView();
    QStringList shown;
    for (int i = 0; i < grid->tiles().size(); ++i) {
        QCOMPARE(grid->tileLabel(i)->textFormat(), Qt::PlainText);
        shown << grid->tileLabel(i)->text();
    }
    QCOMPARE(shown, tiles);
    QCOMPARE(grid->isBlank(), white);
    QCOMPARE(grid->height(), qRound(listen->layout().gridHeight(rows)));
    // The items are listed in every case, under the grid.
    waitForRows(listen, 3);
    QTRY_COMPARE(listen->TBTableView()->geometry().top(), grid->geometry().bottom() + 1);
    if (tiles.isEmpty())
        return;

    // A tile lists its album and is highlighted when they arrive.
    f->server.clearRequests();
    tapTile(listen, 1);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate3")).size(), 1);
    const QString cate2Id = listen->ReqInfArr().value(QStringLiteral("cate2Id"));
    QCOMPARE(queries(QStringLiteral("getLibraryByCate3")).first(),
             QStringLiteral("getLibraryByCate3&tokenId=tok-lib&ageCate=1&cate1Id=1&cate2Id=%1&cate3Id=%2&libraryType=1")
                 .arg(cate2Id, listen->TBCate3BtnArr().at(1)->TCateId.text()));
    waitForRows(listen, 2);
    QTRY_VERIFY(grid->tileLabel(1) && grid->tileLabel(1)->property("selected").toBool());
    QVERIFY(!grid->tileLabel(0)->property("selected").toBool());
}

void TestCategoryBrowsers::moreShowsEveryAlbum()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    CategoryTileGrid *grid = listen->BtnCate3BtnView();
    QCOMPARE(grid->tiles().size(), 8);
    tapTile(listen, 7);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate3")).size(), 1);
    QVERIFY(queries(QStringLiteral("getLibraryByCate3")).first().contains(QStringLiteral("&cate3Id=308&")));
    waitForRows(listen, 2);
    QTRY_COMPARE(grid->tiles().size(), 9);
    QCOMPARE(grid->tileLabel(8)->text(), QStringLiteral("专辑309"));
    QCOMPARE(grid->height(), qRound(listen->layout().gridHeight(3)));
    QVERIFY(grid->tileLabel(7)->property("selected").toBool());
    // Every tile lies inside the grid, and the table below it.
    for (QWidget *tile : grid->tiles())
        QVERIFY(grid->rect().contains(tile->geometry()));
    QCOMPARE(listen->TBTableView()->geometry().top(), grid->geometry().bottom() + 1);
}

void TestCategoryBrowsers::idsGoBackAsSent()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    QTest::mouseClick(cate2Button(listen, 1), Qt::LeftButton);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 2);
    QVERIFY(queries(QStringLiteral("getLibraryByCate2")).last().contains(QStringLiteral("&cate2Id=012&")));
    QVERIFY(cate2Button(listen, 1)->isChecked());
    QVERIFY(!cate2Button(listen, 0)->isChecked());

    // A text id selects its own category only.
    QTest::mouseClick(cate2Button(listen, 3), Qt::LeftButton);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 3);
    QVERIFY(queries(QStringLiteral("getLibraryByCate2")).last().contains(QStringLiteral("&cate2Id=music&")));
    QList<bool> checked;
    for (QPushButton *button : listen->BtnCate2BtnView()->buttons())
        checked << button->isChecked();
    QCOMPARE(checked, (QList<bool>{false, false, false, true, false}));
    QCOMPARE(listen->BtnCate3BtnView()->tileLabel(0)->text(), QStringLiteral("专辑501"));
}

void TestCategoryBrowsers::smallPhoneGeometry()
{
    ListeningViewController *listen =
        openOnSmallPhone({cate2(QStringLiteral("21"), QStringLiteral("动画"), albums(2, 700)),
                          cate2(QStringLiteral("22"), QStringLiteral("绘本"), albums(6, 710))});
    QVERIFY(listen);
    CategoryBarView *bar = listen->BtnCate2BtnView();
    QCOMPARE(bar->geometry(), QRect(0, 0, 320, 40));
    QCOMPARE(cate2Button(listen, 1)->geometry(), QRect(80, 0, 80, 40));
    // The red strip under the selected label: 2.016 high.
    QCOMPARE(cate2Button(listen, 0)->findChild<QLabel *>()->height(), 38);
    CategoryTileGrid *grid = listen->BtnCate3BtnView();
    QCOMPARE(grid->geometry(), QRect(0, 40, 320, 38));    // 37.952
    QCOMPARE(grid->tiles().at(0)->size(), QSize(75, 30)); // 74.88 × 29.952
    QCOMPARE(grid->tiles().at(1)->x(), 4 + 75 + 4);
    QCOMPARE(grid->tileLabel(0)->geometry(), QRect(1, 0, 73, 30)); // inset 0.889
    // The table 77.952 below the bar, down to the tab bar; rows 0.11 of the
    // phone's height.
    QCOMPARE(listen->TBTableView()->geometry(), QRect(0, 78, 320, listen->height() - 78));
    QCOMPARE(listen->TBTableView()->rectForRow(0).height(), 62); // 62.48
    // Six albums: two rows, 71.904.
    QTest::mouseClick(cate2Button(listen, 1), Qt::LeftButton);
    QTRY_COMPARE(grid->geometry(), QRect(0, 40, 320, 72));
}

// Five categories make the bar scroll; its indicator lies over the buttons
// and takes no room, so the strip at each button's foot shows: red under
// the selected category only, white under the others, and the names are
// black on white.
void TestCategoryBrowsers::barMarksTheSelectedCategory()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    QTest::mouseClick(cate2Button(listen, 1), Qt::LeftButton);
    QTRY_VERIFY(cate2Button(listen, 1)->isChecked());
    CategoryBarView *bar = listen->BtnCate2BtnView();
    QVERIFY(bar->widget()->width() > bar->width());

    const QImage drawn = bar->grab().toImage();
    const QColor red(254, 116, 114), white(Qt::white);
    for (int i = 0; i < 4; ++i) { // the buttons in view
        QPushButton *button = cate2Button(listen, i);
        const QLabel *label = button->findChild<QLabel *>();
        const QRect frame(button->mapTo(bar, QPoint(0, 0)), button->size());
        QVERIFY(label->height() < button->height());
        for (int y = frame.top() + label->height(); y <= frame.bottom(); ++y)
            QCOMPARE(drawn.pixelColor(frame.center().x(), y), i == 1 ? red : white);
        const QImage face = drawn.copy(QRect(frame.topLeft(), label->size()));
        QCOMPARE(face.pixelColor(1, 1), white);
        QVERIFY(screen_test::pixelsNear(face, Qt::black, 60) >= 10);
    }
}

void TestCategoryBrowsers::barFollowsTheMouse_data()
{
    QTest::addColumn<int>("tab");         // 0 listen, 2 learn (whose bar pages)
    QTest::addColumn<QString>("gesture"); // "wheel", "drag" or "" (none)
    QTest::addColumn<int>("dragBy");      // to the left
    QTest::addColumn<QString>("asked");   // the category the fourth slot then asks for
    QTest::newRow("a plain tap") << 0 << QString() << 0 << QStringLiteral("music");
    QTest::newRow("wheel") << 0 << QStringLiteral("wheel") << 0 << QStringLiteral("15");
    QTest::newRow("drag") << 0 << QStringLiteral("drag") << 100 << QStringLiteral("15");
    QTest::newRow("paging, wheel") << 2 << QStringLiteral("wheel") << 0 << QStringLiteral("15");
    QTest::newRow("paging, short drag") << 2 << QStringLiteral("drag") << 30 << QStringLiteral("15");
    QTest::newRow("paging, a plain tap") << 2 << QString() << 0 << QStringLiteral("music");
}

// Five categories and four slots: the mouse brings the fifth into reach. A
// wheel turn or a drag over the bar moves it, and a tap on the fourth slot
// then asks for the fifth category; a drag itself taps nothing. A bar that
// pages comes to rest on the next page (here its end).
void TestCategoryBrowsers::barFollowsTheMouse()
{
    QFETCH(int, tab);
    QFETCH(QString, gesture);
    QFETCH(int, dragBy);
    QFETCH(QString, asked);
    open();
    waitForRows(m_root->TBListenVC(), 3);
    CategoryBrowserViewController *browser = m_root->TBListenVC();
    if (tab == 2) {
        tapTab(2);
        browser = m_root->TBStudyVC();
        waitForRows(browser, 3);
    }
    CategoryBarView *bar = browser->BtnCate2BtnView();
    QCOMPARE(bar->isPaging(), tab == 2);
    QCOMPARE(bar->buttons().size(), 5);
    QWidget *strip = bar->viewport();
    const int slot = strip->width() / 4;
    const auto slotCentre = [&](int i) { return QPoint(i * slot + slot / 2, strip->height() / 2); };
    const int before = int(queries(QStringLiteral("getLibraryByCate2")).size());

    if (gesture == QStringLiteral("wheel"))
        screen_test::wheelAt(strip, slotCentre(1), QPoint(0, -120));
    else if (gesture == QStringLiteral("drag"))
        screen_test::dragAcross(strip, slotCentre(1), slotCentre(1) - QPoint(dragBy, 0));
    if (!gesture.isEmpty()) {
        QVERIFY(bar->contentOffset() > 0);
        if (bar->isPaging()) // at rest on a page boundary, or at the end
            QTRY_COMPARE(bar->contentOffset(), bar->horizontalScrollBar()->maximum());
    }
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), before); // nothing tapped yet
    QVERIFY(cate2Button(browser, 0)->isChecked());

    screen_test::tapAt(strip, slotCentre(3));
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), before + 1);
    QVERIFY2(queries(QStringLiteral("getLibraryByCate2")).last().contains(QStringLiteral("&cate2Id=%1&").arg(asked)),
             qPrintable(queries(QStringLiteral("getLibraryByCate2")).last()));
    QTRY_VERIFY(!cate2Button(browser, 0)->isChecked());
}

// The names the sandbox's listen tab shows fit their buttons and tiles on a
// 320-point phone: the font comes down where a name needs it.
void TestCategoryBrowsers::longNamesFit()
{
    const QStringList names{QStringLiteral("小兔子乖乖"), QStringLiteral("两只老虎"), QStringLiteral("拔萝卜"),
                            QStringLiteral("数鸭子"),     QStringLiteral("小星星"),   QStringLiteral("找朋友呀")};
    QJsonArray cate3s;
    for (int i = 0; i < names.size(); ++i)
        cate3s.append(QJsonObject{{QStringLiteral("cate3Id"), QString::number(800 + i)},
                                  {QStringLiteral("cate3Name"), names.at(i)}});
    ListeningViewController *listen =
        openOnSmallPhone({cate2(QStringLiteral("11"), QStringLiteral("英语儿歌"), cate3s),
                          cate2(QStringLiteral("12"), QStringLiteral("睡前音乐"), albums(1, 900))});
    QVERIFY(listen);
    auto fits = [](const QLabel *label) {
        const QFontMetrics metrics(label->font());
        return metrics.horizontalAdvance(label->text()) <= label->contentsRect().width() &&
               metrics.height() <= label->contentsRect().height();
    };
    for (int i = 0; i < 2; ++i) {
        QLabel *label = cate2Button(listen, i)->findChild<QLabel *>();
        QVERIFY2(fits(label), qPrintable(label->text()));
        QVERIFY(label->font().pixelSize() <= 18);
    }
    QCOMPARE(cate2Button(listen, 0)->findChild<QLabel *>()->text(), QStringLiteral("英语儿歌"));
    CategoryTileGrid *grid = listen->BtnCate3BtnView();
    QCOMPARE(grid->tiles().size(), int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(grid->tileLabel(i)->text(), names.at(i));
        QVERIFY2(fits(grid->tileLabel(i)), qPrintable(names.at(i)));
        QVERIFY(grid->tileLabel(i)->font().pixelSize() <= 15);
    }
}

void TestCategoryBrowsers::ageGroupFromTheRoot()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    QTest::mouseClick(cate2Button(listen, 4), Qt::LeftButton);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 2);

    QTest::mouseClick(m_root->AgeBtn(), Qt::LeftButton);
    QTRY_VERIFY(m_root->PopChoseAgeView()->isVisible());
    QTableWidget *table = m_root->PopChoseAgeView()->CATableView();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(4, 0)).center());
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 3);
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).last(),
             QStringLiteral("getLibraryByCate2&tokenId=tok-lib&ageCate=5&cate1Id=1&cate2Id=15&libraryType=1"));
    // Only the loaded tab asked.
    QTest::qWait(30);
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 3);

    // Look, first opened now, asks with the same age group.
    tapTab(1);
    QTRY_COMPARE(queries(QStringLiteral("getCagetInfo")).size(), 2);
    QCOMPARE(queries(QStringLiteral("getCagetInfo")).last(), QStringLiteral("getCagetInfo&tokenId=tok-lib&cate1Id=2"));
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 4);
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).last(),
             QStringLiteral("getLibraryByCate2&tokenId=tok-lib&ageCate=5&cate1Id=2&cate2Id=11&libraryType=1"));
}

void TestCategoryBrowsers::comingBackFromSearch()
{
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    waitForRows(listen, 3);
    QTest::mouseClick(cate2Button(listen, 1), Qt::LeftButton);
    tapTab(1);
    LookViewController *look = m_root->TBLookVC();
    QTRY_COMPARE(look->BtnCate2BtnView()->buttons().size(), 5);
    waitForRows(look, 3);
    QTest::mouseClick(cate2Button(look, 4), Qt::LeftButton);
    QTRY_VERIFY(cate2Button(look, 4)->isChecked());

    // Look is back at its first category after a return from search.
    m_root->SearchFile();
    auto *search = qobject_cast<SearchViewController *>(f->nav->topViewController());
    QVERIFY(search);
    f->server.clearRequests();
    search->BackToPre();
    QTRY_COMPARE(f->nav->topViewController(), m_root->TTabBar());
    QTRY_COMPARE(queries(QStringLiteral("getCagetInfo")),
                 QStringList{QStringLiteral("getCagetInfo&tokenId=tok-lib&cate1Id=2")});
    QTRY_VERIFY(cate2Button(look, 0) && cate2Button(look, 0)->isChecked());
    QCOMPARE(look->ReqInfArr().value(QStringLiteral("cate2Id")), QStringLiteral("11"));

    // Listening keeps its category.
    tapTab(0);
    QTest::qWait(30);
    QCOMPARE(queries(QStringLiteral("getCagetInfo")).size(), 1);
    QVERIFY(cate2Button(listen, 1)->isChecked());
    QCOMPARE(listen->ReqInfArr().value(QStringLiteral("cate2Id")), QStringLiteral("012"));
}

void TestCategoryBrowsers::overtakenAnswersAreDropped()
{
    // The first category's items come late; a tile tapped meanwhile wins.
    f->server.routeSequence(QStringLiteral("Common.action?getLibraryByCate2"),
                            {Action::delayed(400, listAnswer(items(QStringLiteral("late-"), 5))),
                             listAnswer(items(QStringLiteral("c2-"), 3))});
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    QTRY_COMPARE(listen->BtnCate3BtnView()->tiles().size(), 8);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 1);
    tapTile(listen, 2);
    waitForRows(listen, 2);
    QTRY_VERIFY(listen->BtnCate3BtnView()->tileLabel(2)->property("selected").toBool());
    // The late answer has come and gone.
    QTRY_COMPARE(RequestOperation::running(), 0);
    QCOMPARE(listen->BLShowLibArr().size(), 2);
    QCOMPARE(listen->BLShowLibArr().first()->libId.text(), QStringLiteral("c3-0"));
    QVERIFY(listen->BtnCate3BtnView()->tileLabel(2)->property("selected").toBool());

    // A tile's late answer loses to an age change that came after it.
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"),
                    Action::delayed(400, listAnswer(items(QStringLiteral("late3-"), 4))));
    tapTile(listen, 3);
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate3")).size(), 2);
    listen->SetAge(QStringLiteral("3-4岁"));
    QTRY_COMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 2);
    waitForRows(listen, 3);
    QTRY_COMPARE(RequestOperation::running(), 0);
    QCOMPARE(listen->BLShowLibArr().size(), 3);
    for (int i = 0; i < listen->BtnCate3BtnView()->tiles().size(); ++i)
        QVERIFY(!listen->BtnCate3BtnView()->tileLabel(i)->property("selected").toBool());
}

void TestCategoryBrowsers::emptyTreeAsksForNoItems()
{
    f->server.route(QStringLiteral("Common.action?getCagetInfo"),
                    Action::json(QByteArray(R"({"errorCode":"0","cate2List":[]})")));
    open();
    ListeningViewController *listen = m_root->TBListenVC();
    QTRY_COMPARE(queries(QStringLiteral("getCagetInfo")).size(), 1);
    QTest::qWait(100);
    QCOMPARE(queries(QStringLiteral("getLibraryByCate2")).size(), 0);
    QVERIFY(listen->BtnCate2BtnView()->buttons().isEmpty());
    QVERIFY(listen->BLShowLibArr().isEmpty());
    QVERIFY(listen->BtnCate3BtnView()->isBlank());
}

void TestCategoryBrowsers::itemsAskedOnlyOnceTheTreeHasCome_data()
{
    QTest::addColumn<bool>("sameFirst");
    QTest::newRow("the tree starts as before") << true;
    QTest::newRow("another category comes first") << false;
}

// Look asks for its tree every time it shows; the items of the tree's first
// category are asked for once that tree has come, never before nor beside
// it, and only those.
void TestCategoryBrowsers::itemsAskedOnlyOnceTheTreeHasCome()
{
    QFETCH(bool, sameFirst);
    open();
    waitForRows(m_root->TBListenVC(), 3);
    tapTab(1);
    LookViewController *look = m_root->TBLookVC();
    waitForRows(look, 3);
    tapTab(0);
    QTRY_COMPARE(RequestOperation::running(), 0);

    // The tree that comes now renames its categories: the bar tells whether
    // it has come when an items request reaches the server.
    f->server.clearRequests();
    f->server.route(QStringLiteral("Common.action?getCagetInfo"), Action::delayed(300, tree(!sameFirst, true)));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer(items(QStringLiteral("again-"), 4)));
    QStringList barWhenAsked;
    QObject listening; // ends the connection with this test
    connect(&f->server, &TestServer::requestReceived, &listening, [&](const QString &, const QString &verb) {
        if (verb == QStringLiteral("getLibraryByCate2")) {
            QPushButton *first = cate2Button(look, 0);
            barWhenAsked << (first ? first->findChild<QLabel *>()->text() : QStringLiteral("(no bar)"));
        }
    });
    tapTab(1);
    waitForRows(look, 4);
    const QString first = sameFirst ? QStringLiteral("儿歌·新") : QStringLiteral("英语·新");
    QCOMPARE(barWhenAsked, QStringList{first});
    QCOMPARE(queries(QStringLiteral("getCagetInfo")).size(), 1);
    const QStringList asked = queries(QStringLiteral("getLibraryByCate2"));
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().contains(sameFirst ? QStringLiteral("cate2Id=11") : QStringLiteral("cate2Id=15")));
    QCOMPARE(look->BLShowLibArr().first()->libId.text(), QStringLiteral("again-0"));
    QVERIFY(cate2Button(look, 0)->isChecked());
}

QTEST_MAIN(TestCategoryBrowsers)
#include "tst_categorybrowsers.moc"
