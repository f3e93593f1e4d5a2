// The library's lists that an answer or the store lays out again while the
// teacher looks at them: a late answer to an age choice, a search made
// again, a pull, the Mine page's refill, a category tree that comes back.
// Her tap opens what she saw where she tapped: right after the rows moved
// it reaches nothing, once she has seen them it opens the item shown there,
// and a press already down when the answer comes stays with the item it was
// pressed on.
#include "LibraryScreenFixture.h"
#include "core/RequestOperation.h"
#include "core/ui/ZoomImageView.h"
#include "library/LibraryApi.h"
#include "library/ui/BBMyViewController.h"
#include "library/ui/CategoryBarView.h"
#include "library/ui/CategoryTileGrid.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/MyFavorViewController.h"
#include "library/ui/MyLibDownLoadViewController.h"
#include "library/ui/SearchBarPanel.h"
#include "library/ui/SearchDetailViewController.h"
#include "library/ui/SearchResultViewController.h"
#include "library/ui/SearchViewController.h"
#include "library/ui/TreasuryOfKnowledgeViewController.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/ui/TabBarController.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QStyleHints>
#include <QTableWidget>

using namespace library_test;
using namespace Qt::StringLiterals;

namespace {

// The answer that lays the rows out again waits until the test lets it go,
// then comes this late: well after what her last tap brought in has been
// seen.
constexpr int kLate = 1000;
const QString kGate = QStringLiteral("late answer");

Action late(const Action &answer)
{
    return Action::heldUntil(kGate, Action::delayed(kLate, answer));
}

// Three downloaded pictures, each of its own size, so that the viewer tells
// which item a tap opened.
struct Picture
{
    QString libId;
    QSize size;
};
const QList<Picture> kPictures{
    {QStringLiteral("1"), QSize(40, 30)}, {QStringLiteral("2"), QSize(20, 40)}, {QStringLiteral("3"), QSize(30, 20)}};

QJsonObject picture(const QString &libId)
{
    return entry(libId, QStringLiteral("jpg"), QStringLiteral("p") + libId, QStringLiteral("http://h/p.jpg"));
}

// The items in this order of their ids.
QJsonArray pictures(const QStringList &ids)
{
    QJsonArray list;
    for (const QString &id : ids)
        list.append(picture(id));
    return list;
}

const QStringList kSeen{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
// The order of the late answer: the third item has come to the top, so each
// row now shows the item that was above it.
const QStringList kResorted{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")};

QByteArray jpeg(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

Action searchAnswer(const QJsonArray &items, const QStringList &albums = {})
{
    QJsonArray cate3s;
    for (const QString &id : albums)
        cate3s.append(QJsonObject{{QStringLiteral("cate3Id"), id},
                                  {QStringLiteral("cate3Name"), QStringLiteral("专辑") + id},
                                  {QStringLiteral("libraryCount"), 2}});
    return Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                    {QStringLiteral("cate3List"), cate3s},
                                    {QStringLiteral("libraryList"), items}});
}

Action treeAnswer(const QJsonArray &cate2s)
{
    return Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("cate2List"), cate2s}});
}

QJsonObject cate2(const QString &id, int firstAlbum, int albums)
{
    QJsonArray cate3s;
    for (int i = 0; i < albums; ++i)
        cate3s.append(QJsonObject{{QStringLiteral("cate3Id"), QString::number(firstAlbum + i)},
                                  {QStringLiteral("cate3Name"), QStringLiteral("专辑%1").arg(firstAlbum + i)}});
    return QJsonObject{{QStringLiteral("cate2Id"), id},
                       {QStringLiteral("cate2Name"), QStringLiteral("类") + id},
                       {QStringLiteral("cate3List"), cate3s}};
}

// Five categories (the bar scrolls by one button on a phone): the first
// with the albums 301–304, the second with 401–404.
const QJsonArray kTree{cate2(QStringLiteral("11"), 301, 4), cate2(QStringLiteral("12"), 401, 4),
                       cate2(QStringLiteral("13"), 501, 1), cate2(QStringLiteral("14"), 601, 1),
                       cate2(QStringLiteral("15"), 701, 1)};

int interval()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

} // namespace

class TestLibraryRowOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void rowsLaidOutAgainTakeNoTapBeforeSeen_data();
    void rowsLaidOutAgainTakeNoTapBeforeSeen();
    void treeThatComesBackLate_data();
    void treeThatComesBackLate();
    void tableFollowsTheGridLate_data();
    void tableFollowsTheGridLate();
    void searchAgainMovesTheAlbums_data();
    void searchAgainMovesTheAlbums();
    void rowsThatKeepTheirItemsHoldNothing_data();
    void rowsThatKeepTheirItemsHoldNothing();

private:
    // The list of `kind` showing kSeen, its next answer (kResorted) on its
    // way kLate after the tap that `trigger` makes (none: it is on its way).
    LibItemListViewController *open(const QString &kind, std::function<void()> &trigger);
    void chooseAge(QPushButton *ageButton, ChoseAgeView *pop, const QString &label);
    QStringList shown(const LibItemListViewController *list) const;
    QPoint rowInWindow(LibItemListViewController *list, int index) const;
    QString opened(const LibItemListViewController *list) const;
    QPoint inWindow(const QWidget *widget) const;
    // Her press at `at` while the late answer comes; released once it has
    // been read.
    void pressWhileItComes(QPoint at);

    std::unique_ptr<Fixture> f;
    QPointer<TreasuryViewController> m_root;
};

void TestLibraryRowOrder::init()
{
    f = std::make_unique<Fixture>();
    for (const Picture &p : kPictures)
        f->writeLocal(QStringLiteral("p%1.jpg").arg(p.libId), jpeg(p.size));
}

void TestLibraryRowOrder::cleanup()
{
    m_root = nullptr;
    f.reset();
}

void TestLibraryRowOrder::chooseAge(QPushButton *ageButton, ChoseAgeView *pop, const QString &label)
{
    QTest::mouseClick(ageButton, Qt::LeftButton);
    QTRY_VERIFY(pop->isVisible());
    QTableWidget *table = pop->CATableView();
    const int r = int(LibraryApi::ageLabels().indexOf(label));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(r, 0)).center());
    QTRY_VERIFY(!pop->isVisible());
}

LibItemListViewController *TestLibraryRowOrder::open(const QString &kind, std::function<void()> &trigger)
{
    const Action first = listAnswer(pictures(kSeen));
    const Action resorted = late(listAnswer(pictures(kResorted)));
    LibItemListViewController *list = nullptr;
    if (kind == QLatin1String("parenting")) {
        f->server.routeSequence(QStringLiteral("Common.action?getLibraryByCate2"), {first, resorted});
        auto *flat = new TreasuryOfKnowledgeViewController;
        f->nav->pushViewController(flat, false);
        trigger = [this, flat] { chooseAge(flat->AgeBtn(), flat->PopChoseAgeView(), QStringLiteral("全部")); };
        list = flat;
    } else if (kind == QLatin1String("listen")) {
        f->server.route(QStringLiteral("Common.action?getCagetInfo"), treeAnswer(kTree));
        f->server.routeSequence(QStringLiteral("Common.action?getLibraryByCate2"), {first, resorted});
        m_root = new TreasuryViewController;
        f->nav->pushViewController(m_root, false);
        trigger = [this] { chooseAge(m_root->AgeBtn(), m_root->PopChoseAgeView(), QStringLiteral("全部")); };
        list = m_root->TBListenVC();
    } else if (kind == QLatin1String("search again")) {
        f->server.routeSequence(QStringLiteral("Common.action?getSearchResults"),
                                {searchAnswer(pictures(kSeen)), late(searchAnswer(pictures(kResorted)))});
        auto *results = new SearchResultViewController;
        results->InitSearchKey(QStringLiteral("故事"));
        f->nav->pushViewController(results, false);
        trigger = [results] { QTest::mouseClick(results->SearchPanel()->DoBtn(), Qt::LeftButton); };
        list = results;
    } else if (kind == QLatin1String("album pulled")) {
        f->server.routeSequence(QStringLiteral("Common.action?getLibraryByCate3"), {first, resorted});
        auto album = QSharedPointer<AlbumMode>::create();
        album->cate3Id = QStringLiteral("77");
        album->cate3Name = QStringLiteral("睡前故事");
        auto *detail = new SearchDetailViewController;
        detail->initTopicKey(album);
        f->nav->pushViewController(detail, false);
        trigger = [detail] {
            QWidget *rows = detail->TBTableView()->viewport();
            screen_test::dragAcross(rows, QPoint(rows->width() / 2, 20), QPoint(rows->width() / 2, 200));
            QTRY_VERIFY(detail->refreshControl()->isRefreshing());
        };
        list = detail;
    } else {
        // The Mine page's refill, asked for as it shows, comes once she has
        // opened the list: the store held the rows from an earlier refill.
        const bool favourites = kind == QLatin1String("favourites");
        SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
        (favourites ? store.setFavor(libItemsFromJson(pictures(kSeen)))
                    : store.setDownLoadArr(libItemsFromJson(pictures(kSeen))));
        f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"), favourites ? resorted : listAnswer({}));
        f->server.route(QStringLiteral("Common.action?getDownloadedLibraryList"),
                        favourites ? listAnswer({}) : resorted);
        auto *mine = new BBMyViewController;
        f->nav->pushViewController(mine, false);
        QTableWidget *menu = mine->TBMyTableView();
        const int r = favourites ? 0 : 1;
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualRect(menu->model()->index(r, 0)).center());
        list = qobject_cast<LibItemListViewController *>(f->nav->topViewController());
        [&] {
            QVERIFY(favourites ? qobject_cast<MyFavorViewController *>(list) != nullptr
                               : qobject_cast<MyLibDownLoadViewController *>(list) != nullptr);
        }();
        trigger = nullptr;
    }
    if (list)
        [&] { QTRY_COMPARE(shown(list), kSeen); }();
    return list;
}

QStringList TestLibraryRowOrder::shown(const LibItemListViewController *list) const
{
    QStringList ids;
    for (const auto &item : list->BLShowLibArr())
        ids << item->libId.text();
    return ids;
}

void TestLibraryRowOrder::pressWhileItComes(QPoint at)
{
    bool let = false;
    screen_test::holdUntil(f->window.get(), at, QTest::lastMouseTimestamp + 1, [&] {
        if (!let) {
            let = true;
            f->server.release(kGate);
        }
        return RequestOperation::running() == 0;
    });
}

QPoint TestLibraryRowOrder::inWindow(const QWidget *widget) const
{
    return widget->mapTo(f->window.get(), widget->rect().center());
}

// Where she aims at the item with that index: its title.
QPoint TestLibraryRowOrder::rowInWindow(LibItemListViewController *list, int index) const
{
    TLibTableViewCell *cell = list->cellAt(index);
    return cell ? inWindow(cell->TLTitle()) : QPoint();
}

// The item whose picture the viewer shows, "" when none is shown.
QString TestLibraryRowOrder::opened(const LibItemListViewController *list) const
{
    const ScanImageView *viewer = list->opener()->viewer();
    if (!viewer)
        return {};
    for (const Picture &p : kPictures)
        if (viewer->imageV()->image().size() == p.size)
            return p.libId;
    return QStringLiteral("?");
}

void TestLibraryRowOrder::rowsLaidOutAgainTakeNoTapBeforeSeen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("gap");       // from the rows' move to her press; -1: the interval and a little more
    QTest::addColumn<bool>("held");     // pressed before the answer, released after it
    QTest::addColumn<QString>("opens"); // the item opened, "" for none
    const QStringList kinds{QStringLiteral("parenting"),    QStringLiteral("listen"),
                            QStringLiteral("search again"), QStringLiteral("album pulled"),
                            QStringLiteral("favourites"),   QStringLiteral("downloads")};
    for (const QString &kind : kinds) {
        const QByteArray k = kind.toUtf8();
        QTest::newRow(k + ": 60 ms after") << kind << 60 << false << QString();
        QTest::newRow(k + ": 250 ms after") << kind << 250 << false << QString();
        // The item that has come to lie where she taps.
        QTest::newRow(k + ": once seen") << kind << -1 << false << QStringLiteral("1");
        // The item she pressed, not the one that came under her finger.
        QTest::newRow(k + ": pressed while it comes") << kind << 0 << true << QStringLiteral("2");
    }
}

// She looks at the list; the answer comes late and lays the rows out in
// another order. She aims at the second row.
void TestLibraryRowOrder::rowsLaidOutAgainTakeNoTapBeforeSeen()
{
    QFETCH(QString, kind);
    QFETCH(int, gap);
    QFETCH(bool, held);
    QFETCH(QString, opens);
    std::function<void()> trigger;
    LibItemListViewController *list = open(kind, trigger);
    QVERIFY(list);
    const QPoint at = rowInWindow(list, 1);
    QVERIFY(!at.isNull());
    if (trigger)
        trigger();
    if (held) {
        pressWhileItComes(at);
        QTRY_COMPARE(opened(list), opens);
        QTRY_COMPARE(shown(list), kResorted); // laid out once her finger is off
        return;
    }
    f->server.release(kGate);
    QTRY_COMPARE(shown(list), kResorted);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.startsWith(QStringLiteral("rows moved in")), qPrintable(moved.what));
    screen_test::stampedTap(f->window.get(), at, int(moved.from) + (gap < 0 ? interval() + 50 : gap));
    if (opens.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(opened(list), QString());
    } else {
        QTRY_COMPARE(opened(list), opens);
    }
}

void TestLibraryRowOrder::treeThatComesBackLate_data()
{
    QTest::addColumn<QString>("target"); // "tile" or "bar"
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("asks"); // the query part her tap sends, "" for none
    // The grid showed the second category's albums; the tree brings back
    // the first's.
    QTest::newRow("tile 60 ms after") << u"tile"_s << 60 << false << QString();
    QTest::newRow("tile 250 ms after") << u"tile"_s << 250 << false << QString();
    QTest::newRow("tile once seen") << u"tile"_s << -1 << false << u"&cate3Id=302&"_s;
    QTest::newRow("tile pressed while it comes") << u"tile"_s << 0 << true << u"&cate3Id=402&"_s;
    // The bar stood scrolled by a button; the tree sends it to its left end.
    QTest::newRow("bar 60 ms after") << u"bar"_s << 60 << false << QString();
    QTest::newRow("bar 250 ms after") << u"bar"_s << 250 << false << QString();
    QTest::newRow("bar once seen") << u"bar"_s << -1 << false << u"&cate2Id=12&"_s;
    QTest::newRow("bar pressed while it comes") << u"bar"_s << 0 << true << u"&cate2Id=13&"_s;
}

// "宝贝看" asks for its category tree each time it comes back into view, and
// the tree puts it back on its first category: the grid's tiles and the
// bar's buttons then show other categories where she saw hers.
void TestLibraryRowOrder::treeThatComesBackLate()
{
    QFETCH(QString, target);
    QFETCH(int, gap);
    QFETCH(bool, held);
    QFETCH(QString, asks);
    f->server.route(QStringLiteral("Common.action?getCagetInfo"), treeAnswer(kTree));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer(pictures(kSeen)));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"), listAnswer(pictures(kSeen)));
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"),
                    Action::json(QByteArray(R"({"errorCode":"0","topicList":[]})")));
    m_root = new TreasuryViewController;
    f->nav->pushViewController(m_root, false);
    QTest::mouseClick(m_root->TTabBar()->tabBar()->buttonAt(1), Qt::LeftButton);
    LookViewController *look = m_root->TBLookVC();
    QTRY_COMPARE(look->BtnCate2BtnView()->buttons().size(), 5);
    QTRY_COMPARE(shown(look), kSeen);
    CategoryBarView *bar = look->BtnCate2BtnView();
    CategoryTileGrid *grid = look->BtnCate3BtnView();
    QPoint at;
    if (target == QLatin1String("tile")) {
        QTest::mouseClick(bar->buttons().at(1), Qt::LeftButton);
        QTRY_COMPARE(look->ReqInfArr().value(QStringLiteral("cate2Id")), QStringLiteral("12"));
        QTRY_COMPARE(grid->tileLabel(1)->text(), QStringLiteral("专辑402"));
        QTRY_COMPARE(RequestOperation::running(), 0); // its items have come
        at = inWindow(grid->tiles().at(1));
    } else {
        // Four buttons fit: she turns the bar on to the fifth.
        for (int i = 0; i < 10 && bar->contentOffset() < bar->buttons().at(0)->width(); ++i)
            screen_test::wheelAt(bar, bar->rect().center(), QPoint(0, -120));
        QCOMPARE(bar->contentOffset(), bar->buttons().at(0)->width());
        at = inWindow(bar->buttons().at(2)); // second from the left
    }

    // Back from the search screen: the tree comes late.
    f->server.route(QStringLiteral("Common.action?getCagetInfo"), late(treeAnswer(kTree)));
    QTest::mouseClick(m_root->TTabBar()->navigationItem()->leftBarButtons().at(2), Qt::LeftButton);
    auto *search = qobject_cast<SearchViewController *>(f->nav->topViewController());
    QVERIFY(search);
    QTest::mouseClick(search->SearchPanel()->DoBtn(), Qt::LeftButton); // "取消"
    QTRY_COMPARE(f->nav->topViewController(), m_root->TTabBar());
    f->server.clearRequests();

    const auto asked = [this] {
        return f->queries(QStringLiteral("getLibraryByCate3")) + f->queries(QStringLiteral("getLibraryByCate2"));
    };
    const auto backOnFirst = [&] {
        return look->ReqInfArr().value(QStringLiteral("cate2Id")) == QLatin1String("11") && bar->contentOffset() == 0;
    };
    if (held) {
        pressWhileItComes(at);
        QTRY_VERIFY(!asked().isEmpty());
        QVERIFY2(asked().constFirst().contains(asks), qPrintable(asked().join(u' ')));
        QTRY_VERIFY(backOnFirst()); // laid out once her finger is off
        return;
    }
    f->server.release(kGate);
    QTRY_VERIFY(backOnFirst());
    QTRY_COMPARE(RequestOperation::running(), 0); // the first category's items, asked by the tree
    f->server.clearRequests();
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.startsWith(QStringLiteral("rows moved in")), qPrintable(moved.what));
    screen_test::stampedTap(f->window.get(), at, int(moved.from) + (gap < 0 ? interval() + 50 : gap));
    if (asks.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(asked(), QStringList());
    } else {
        QTRY_VERIFY(!asked().isEmpty());
        QVERIFY2(asked().constFirst().contains(asks), qPrintable(asked().join(u' ')));
    }
}

void TestLibraryRowOrder::tableFollowsTheGridLate_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("opens"); // "*": the item that now lies where she taps
    QTest::newRow("60 ms after") << 60 << false << QString();
    QTest::newRow("250 ms after") << 250 << false << QString();
    QTest::newRow("once seen") << -1 << false << u"*"_s;
    QTest::newRow("pressed while it comes") << 0 << true << u"2"_s;
}

// "更多>>" grows the grid at once; the items of the album it stood for come
// late, and only then does the table take its place below the taller grid.
// They are the items she looked at, but each lies lower than she saw it.
void TestLibraryRowOrder::tableFollowsTheGridLate()
{
    QFETCH(int, gap);
    QFETCH(bool, held);
    QFETCH(QString, opens);
    f->server.route(QStringLiteral("Common.action?getCagetInfo"),
                    treeAnswer({cate2(QStringLiteral("11"), 301, 9), cate2(QStringLiteral("12"), 401, 2)}));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer(pictures(kSeen)));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"), late(listAnswer(pictures(kSeen))));
    m_root = new TreasuryViewController;
    f->nav->pushViewController(m_root, false);
    ListeningViewController *listen = m_root->TBListenVC();
    QTRY_COMPARE(shown(listen), kSeen);
    CategoryTileGrid *grid = listen->BtnCate3BtnView();
    QTRY_COMPARE(grid->tiles().size(), 8);
    const QPoint at = rowInWindow(listen, 1);
    const int top = listen->TBTableView()->y();

    QTest::mouseClick(grid->tiles().at(7), Qt::LeftButton); // "更多>>"
    QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate3")), 1);
    if (held) {
        pressWhileItComes(at);
        QTRY_COMPARE(opened(listen), opens);
        QTRY_VERIFY(listen->TBTableView()->y() > top); // laid out once her finger is off
        return;
    }
    f->server.release(kGate);
    QTRY_VERIFY(listen->TBTableView()->y() > top);
    QCOMPARE(shown(listen), kSeen);
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.startsWith(QStringLiteral("rows moved in")), qPrintable(moved.what));
    if (opens == QLatin1String("*")) {
        for (int i = 0; i < kSeen.size(); ++i) {
            const TLibTableViewCell *cell = listen->cellAt(i);
            if (cell && QRect(cell->mapTo(f->window.get(), QPoint()), cell->size()).contains(at))
                opens = kSeen.at(i);
        }
        QVERIFY(opens != QLatin1String("*") && opens != kSeen.at(1));
    }
    screen_test::stampedTap(f->window.get(), at, int(moved.from) + (gap < 0 ? interval() + 50 : gap));
    if (opens.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(opened(listen), QString());
    } else {
        QTRY_COMPARE(opened(listen), opens);
    }
}

void TestLibraryRowOrder::searchAgainMovesTheAlbums_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QString>("opens"); // the album whose items open, "" for none
    QTest::newRow("60 ms after") << 60 << false << QString();
    QTest::newRow("250 ms after") << 250 << false << QString();
    QTest::newRow("once seen") << -1 << false << u"501"_s;
    QTest::newRow("pressed while it comes") << 0 << true << u"502"_s;
}

// Searching again, the albums come back in another order: she aims at the
// second album.
void TestLibraryRowOrder::searchAgainMovesTheAlbums()
{
    QFETCH(int, gap);
    QFETCH(bool, held);
    QFETCH(QString, opens);
    f->server.routeSequence(QStringLiteral("Common.action?getSearchResults"),
                            {searchAnswer({}, {u"501"_s, u"502"_s}), late(searchAnswer({}, {u"502"_s, u"501"_s}))});
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"), listAnswer({}));
    auto *results = new SearchResultViewController;
    results->InitSearchKey(QStringLiteral("专辑"));
    f->nav->pushViewController(results, false);
    const auto albums = [results] {
        QStringList ids;
        for (const auto &album : results->AlbumArr())
            ids << album->cate3Id.text();
        return ids;
    };
    QTRY_COMPARE(albums(), (QStringList{u"501"_s, u"502"_s}));
    // Rows: the header " 专辑", the two albums, the footer strip.
    TableViewCell *second = results->TBTableView()->cellForRow(2);
    QVERIFY(second);
    const QPoint at = inWindow(second);
    const auto openedAlbum = [this] {
        auto *detail = qobject_cast<SearchDetailViewController *>(f->nav->topViewController());
        return detail ? detail->Keymode()->cate3Id.text() : QString();
    };

    QTest::mouseClick(results->SearchPanel()->DoBtn(), Qt::LeftButton);
    if (held) {
        pressWhileItComes(at);
        QTRY_COMPARE(openedAlbum(), opens);
        return;
    }
    f->server.release(kGate);
    QTRY_COMPARE(albums(), (QStringList{u"502"_s, u"501"_s}));
    const InputGate::Hold moved = screen_test::lastHold();
    QVERIFY2(moved.what.startsWith(QStringLiteral("rows moved in")), qPrintable(moved.what));
    screen_test::stampedTap(f->window.get(), at, int(moved.from) + (gap < 0 ? interval() + 50 : gap));
    if (opens.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(f->nav->topViewController(), results);
    } else {
        QTRY_COMPARE(openedAlbum(), opens);
    }
}

void TestLibraryRowOrder::rowsThatKeepTheirItemsHoldNothing_data()
{
    QTest::addColumn<bool>("download"); // else the Mine page's refill, as it was
    QTest::newRow("refilled as it was") << false;
    QTest::newRow("a download ends") << true;
}

// The favourites hold an item twice (she favoured it twice). A refill that
// brings the same list, or a download that ends, lays the rows out again
// with every item where it was: her next tap is taken as usual.
void TestLibraryRowOrder::rowsThatKeepTheirItemsHoldNothing()
{
    QFETCH(bool, download);
    const QStringList twice{u"4"_s, u"2"_s, u"4"_s};
    QJsonArray favourites;
    for (const QString &id : twice)
        favourites.append(id == QLatin1String("4") ? entry(id, u"mp3"_s, u"m4"_s, u"http://h/m4.mp3"_s) : picture(id));
    SaveTreasuryMode::shareSaveTreasury().setFavor(libItemsFromJson(favourites));
    f->server.route(QStringLiteral("Common.action?getFavouredLibraryList"),
                    download ? listAnswer(favourites) : late(listAnswer(favourites)));
    f->server.route(QStringLiteral("Common.action?getDownloadedLibraryList"), listAnswer({}));
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"), Action::bytes(QByteArray(4096, 'a')));
    auto *mine = new BBMyViewController;
    f->nav->pushViewController(mine, false);
    if (download)
        QTRY_COMPARE(RequestOperation::running(), 0); // the refill has come
    QTableWidget *menu = mine->TBMyTableView();
    QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualRect(menu->model()->index(0, 0)).center());
    auto *list = qobject_cast<MyFavorViewController *>(f->nav->topViewController());
    QVERIFY(list);
    QCOMPARE(shown(list), twice);
    const QSharedPointer<TCateLibMode> first = list->BLShowLibArr().at(0);

    if (download) {
        QTest::mouseClick(list->cellAt(0)->TLDownLoad(), Qt::LeftButton);
        QTRY_VERIFY(QFile::exists(f->treasury() + QStringLiteral("/m4.mp3")));
        QTRY_COMPARE(list->cellAt(0)->displayState(), TLibTableViewCell::DisplayState::Downloaded);
    } else {
        f->server.release(kGate);
        QTRY_VERIFY(list->BLShowLibArr().at(0) != first); // the refill's records
    }
    QCOMPARE(shown(list), twice);
    QVERIFY2(!screen_test::lastHold().what.startsWith(QStringLiteral("rows moved in")),
             qPrintable(screen_test::lastHold().what));
}

QTEST_MAIN(TestLibraryRowOrder)
#include "tst_libraryroworder.moc"
