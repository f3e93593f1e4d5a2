// The library's browse tabs and search results with 5,000 items: a tab
// switch, a category switch and a search, each from the tap to its rows on
// screen, and the longest the main thread went without reaching its event
// loop meanwhile. The anchor fetches the same answer from the same server
// and shows its titles in a bare QListView.
#include "../BenchSupport.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "library/ui/CategoryBarView.h"
#include "library/ui/ListeningViewController.h"
#include "library/ui/LookViewController.h"
#include "library/ui/SearchResultViewController.h"
#include "library/ui/TLibTableViewCell.h"
#include "library/ui/TreasuryViewController.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Action = TestServer::Action;

// An items answer; `firstId` tells one answer from another.
QJsonObject answer(int count, int firstId)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        list.append(QJsonObject{{QStringLiteral("libId"), firstId + i},
                                {QStringLiteral("libName"), QStringLiteral("小星星 第%1集").arg(i + 1)},
                                {QStringLiteral("cate3Name"), QStringLiteral("儿歌精选")},
                                {QStringLiteral("openTimes"), i % 977},
                                {QStringLiteral("fileSuffix"), QStringLiteral("mp3")},
                                {QStringLiteral("fileMd5"), QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                {QStringLiteral("fileSize"), QStringLiteral("2.2M")},
                                {QStringLiteral("isFavoured"), QStringLiteral("0")},
                                {QStringLiteral("fileUrl"), QStringLiteral("http://h/%1.mp3").arg(i)}});
    }
    return QJsonObject{
        {QStringLiteral("errorCode"), QStringLiteral("0")},
        {QStringLiteral("libraryList"), list},
        {QStringLiteral("cate3List"), QJsonArray{QJsonObject{{QStringLiteral("cate3Id"), QStringLiteral("100")},
                                                             {QStringLiteral("cate3Name"), QStringLiteral("儿歌")},
                                                             {QStringLiteral("libraryCount"), count}}}}};
}

// Whether `list` shows the answer starting at `firstId`, its first row made.
bool shows(LibItemListViewController *list, int count, int firstId)
{
    const TCateLibList &items = list->BLShowLibArr();
    return items.size() == count && items.first()->libId.text() == QString::number(firstId) && list->cellAt(0);
}

// Two second-level categories, each with three albums.
QJsonObject tree()
{
    QJsonArray cate2s;
    for (int c = 0; c < 2; ++c) {
        QJsonArray albums;
        for (int a = 0; a < 3; ++a)
            albums.append(QJsonObject{{QStringLiteral("cate3Id"), QString::number(100 * (c + 1) + a)},
                                      {QStringLiteral("cate3Name"), QStringLiteral("专辑%1").arg(a + 1)}});
        cate2s.append(QJsonObject{{QStringLiteral("cate2Id"), QString::number(c + 1)},
                                  {QStringLiteral("cate2Name"), QStringLiteral("分类%1").arg(c + 1)},
                                  {QStringLiteral("cate3List"), albums}});
    }
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("cate2List"), cate2s}};
}

struct Timing
{
    double tapMs = 0;   // the tap itself, until the event loop runs again
    double shownMs = 0; // from the tap to the rows painted
    double stallMs = 0; // the longest pass of the event loop meanwhile
};

// Runs `start` (a tap), then the event loop pass by pass until `done`, and
// paints `viewport` once more. Each pass handles what is pending: its length
// is how long the main thread could not answer the teacher.
Timing measure(const std::function<void()> &start, const std::function<bool()> &done, QWidget *viewport)
{
    Timing timing;
    QElapsedTimer total;
    total.start();
    QElapsedTimer pass;
    pass.start();
    start();
    timing.tapMs = double(pass.nsecsElapsed()) / 1e6;
    timing.stallMs = timing.tapMs;
    while (!done() && total.elapsed() < 120000) {
        pass.restart();
        QApplication::processEvents();
        timing.stallMs = std::max(timing.stallMs, double(pass.nsecsElapsed()) / 1e6);
    }
    pass.restart();
    viewport->repaint();
    QApplication::processEvents();
    timing.stallMs = std::max(timing.stallMs, double(pass.nsecsElapsed()) / 1e6);
    timing.shownMs = double(total.nsecsElapsed()) / 1e6;
    if (!done())
        std::fprintf(stderr, "rows never arrived\n");
    return timing;
}

void waitFor(const std::function<bool()> &done)
{
    QElapsedTimer total;
    total.start();
    while (!done() && total.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The anchor: the same request answered by the same server, its titles shown
// in a bare list view.
class Anchor
{
public:
    explicit Anchor(QNetworkAccessManager &network) : m_network(network)
    {
        m_view.setModel(&m_model);
        m_view.setUniformItemSizes(true);
        m_view.resize(360, 640);
        m_view.show();
        QApplication::processEvents();
    }

    Timing fetch(const QUrl &url, int expected)
    {
        m_model.setStringList({});
        QApplication::processEvents();
        return measure(
            [&] {
                QNetworkReply *reply = m_network.get(QNetworkRequest(url));
                QObject::connect(reply, &QNetworkReply::finished, &m_view, [this, reply] {
                    reply->deleteLater();
                    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
                    QStringList titles;
                    for (const QJsonValue &item : answer.value(QStringLiteral("libraryList")).toArray())
                        titles << item[QStringLiteral("libName")].toString();
                    m_model.setStringList(titles);
                });
            },
            [&] { return m_model.rowCount() == expected; }, m_view.viewport());
    }

private:
    QNetworkAccessManager &m_network;
    QListView m_view;
    QStringListModel m_model;
};

// Ours and the anchor, run by `pair(i)` in turn (which side goes first
// alternates with i); one row per figure, over the pairs.
void rows(const QString &what, int pairs, const std::function<std::pair<Timing, Timing>(int)> &pair)
{
    std::vector<std::pair<double, double>> tap, shown, stall;
    for (int i = 0; i < pairs; ++i) {
        const auto [ours, anchor] = pair(i);
        tap.emplace_back(ours.tapMs, anchor.tapMs);
        shown.emplace_back(ours.shownMs, anchor.shownMs);
        stall.emplace_back(ours.stallMs, anchor.stallMs);
    }
    bench::row(QStringLiteral("%1: the tap itself (ms)").arg(what), bench::fromPairs(tap));
    bench::row(QStringLiteral("%1: tap to rows shown (ms)").arg(what), bench::fromPairs(shown));
    bench::row(QStringLiteral("%1: longest main-thread stall (ms)").arg(what), bench::fromPairs(stall));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const int count = quick ? 500 : 5000;

    TestServer server;
    QTemporaryDir home;
    AppSettings &settings = AppSettings::instance();
    settings.server = server.baseUrl();
    settings.home = home.path();
    UserDefaults::standard().reload();
    HttpClient::resetCache();
    ReplyHandlerUi::install();
    Helper::shareHelper().tokenId = QStringLiteral("bench");

    const QJsonObject empty{{QStringLiteral("errorCode"), QStringLiteral("0")},
                            {QStringLiteral("libraryList"), QJsonArray()}};
    server.route(QStringLiteral("Common.action?getCagetInfo"), Action::json(tree()));
    server.route(QStringLiteral("Common.action?getLibraryByCate2"), Action::json(answer(count, 100000)));
    server.route(QStringLiteral("Common.action?getSearchResults"), Action::json(answer(count, 300000)));
    server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"),
                 Action::json(QByteArray(R"({"errorCode":"0","topicList":[]})")));
    server.route(QStringLiteral("Common.action?getFavouredLibraryList"), Action::json(empty));
    server.route(QStringLiteral("Common.action?getDownloadedLibraryList"), Action::json(empty));

    QNetworkAccessManager network;
    Anchor anchor(network);
    const QUrl listUrl(server.baseUrl() + QStringLiteral("/velmora/mobile/Common.action?getLibraryByCate2&tokenId=b"));
    const QUrl searchUrl(server.baseUrl() +
                         QStringLiteral("/velmora/mobile/Common.action?getSearchResults&tokenId=b&topicName=x"));
    anchor.fetch(listUrl, count); // warms the connection as the app's first tab does its own

    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    auto *root = new TreasuryViewController;
    nav->pushViewController(root, false);
    // The library opens on the listen tab with its first category.
    waitFor([&] { return root->TBListenVC() && shows(root->TBListenVC(), count, 100000); });

    const int pairs = bench::pairsFor(quick);
    // A tab switch: look asks for its categories, then the first one's items
    // (once per process: the first time look shows).
    LookViewController *look = root->TBLookVC();
    rows(QStringLiteral("browse, first tab switch to %1 items").arg(count), 1, [&](int i) {
        return bench::inTurn(
            i,
            [&] {
                return measure([&] { QTest::mouseClick(root->TTabBar()->tabBar()->buttonAt(1), Qt::LeftButton); },
                               [&] { return shows(look, count, 100000); }, &window); // its table is made when it loads
            },
            [&] { return anchor.fetch(listUrl, count); });
    });

    // A category switch within the tab, to the second category and back.
    int answerId = 200000;
    rows(QStringLiteral("browse, category switch to %1 items").arg(count), pairs, [&](int i) {
        answerId += 10000;
        const int expected = answerId;
        server.route(QStringLiteral("Common.action?getLibraryByCate2"), Action::json(answer(count, expected)));
        QPushButton *button = look->BtnCate2BtnView()->buttons().value(i % 2 ? 0 : 1);
        return bench::inTurn(
            i,
            [&] {
                return measure([&] { QTest::mouseClick(button, Qt::LeftButton); },
                               [&] { return shows(look, count, expected); }, look->TBTableView()->viewport());
            },
            [&] { return anchor.fetch(listUrl, count); });
    });

    // Look shown again: its tree, then its first category's items once more.
    rows(QStringLiteral("browse, tab switch back to %1 items").arg(count), pairs, [&](int i) {
        QTest::mouseClick(root->TTabBar()->tabBar()->buttonAt(0), Qt::LeftButton);
        waitFor([&] { return root->TTabBar()->selectedIndex() == 0; });
        answerId += 10000;
        const int expected = answerId;
        server.route(QStringLiteral("Common.action?getLibraryByCate2"), Action::json(answer(count, expected)));
        return bench::inTurn(
            i,
            [&] {
                return measure([&] { QTest::mouseClick(root->TTabBar()->tabBar()->buttonAt(1), Qt::LeftButton); },
                               [&] { return shows(look, count, expected); }, &window);
            },
            [&] { return anchor.fetch(listUrl, count); });
    });

    // A search: the results screen asks when it shows (once).
    SearchResultViewController *results = nullptr;
    rows(QStringLiteral("search, %1 results").arg(count), 1, [&](int i) {
        return bench::inTurn(
            i,
            [&] {
                return measure(
                    [&] {
                        results = new SearchResultViewController;
                        results->InitSearchKey(QStringLiteral("小星星"));
                        nav->pushViewController(results, false);
                    },
                    [&] { return shows(results, count, 300000); }, &window); // its table is made when it loads
            },
            [&] { return anchor.fetch(searchUrl, count); });
    });

    // Searching again in place.
    results->SearchPanel()->SearchText()->setText(QStringLiteral("第1"));
    rows(QStringLiteral("search again in place, %1 results").arg(count), pairs, [&](int i) {
        answerId += 10000;
        const int expected = answerId;
        server.route(QStringLiteral("Common.action?getSearchResults"), Action::json(answer(count, expected)));
        return bench::inTurn(
            i,
            [&] {
                return measure([&] { QTest::mouseClick(results->SearchPanel()->DoBtn(), Qt::LeftButton); },
                               [&] { return shows(results, count, expected); }, results->TBTableView()->viewport());
            },
            [&] { return anchor.fetch(searchUrl, count); });
    });

    bench::row(QStringLiteral("row widgets for %1 browse items").arg(count),
               int(look->TBTableView()->viewport()->findChildren<TLibTableViewCell *>().size()), std::nullopt, 0);
    bench::row(QStringLiteral("row widgets for %1 search results").arg(count),
               int(results->TBTableView()->viewport()->findChildren<TLibTableViewCell *>().size()), std::nullopt, 0);
    return 0;
}
