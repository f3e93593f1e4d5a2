// A library list of 5,000 items: reading the answer and showing it, then
// scrolling through every row, beside a bare QListView of the same titles.
// The list keeps a screenful of row widgets whatever the number of items.
#include "../BenchSupport.h"
#include "core/Reply.h"
#include "library/TCateLibMode.h"
#include "library/ui/LibItemListViewController.h"
#include "library/ui/TLibTableViewCell.h"
#include "platform/ui/TableView.h"
#include "platform/AppSettings.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

namespace {

class BenchList : public LibItemListViewController
{
public:
    void viewDidLoad() override
    {
        LibItemListViewController::viewDidLoad();
        InitTable();
    }
};

QByteArray answer(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i) {
        items.append(QJsonObject{{QStringLiteral("libId"), 100000 + i},
                                 {QStringLiteral("libName"), QStringLiteral("小星星 第%1集").arg(i + 1)},
                                 {QStringLiteral("cate3Name"), QStringLiteral("儿歌精选")},
                                 {QStringLiteral("openTimes"), i % 977},
                                 {QStringLiteral("fileSuffix"), QStringLiteral("mp3")},
                                 {QStringLiteral("fileMd5"), QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'))},
                                 {QStringLiteral("fileSize"), QStringLiteral("2.2M")},
                                 {QStringLiteral("isFavoured"), QStringLiteral("0")},
                                 {QStringLiteral("fileUrl"), QStringLiteral("http://h/%1.mp3").arg(i)}});
    }
    return QJsonDocument(
               QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("libraryList"), items}})
        .toJson(QJsonDocument::Compact);
}

struct Scroll
{
    double totalMs = 0;
    double worstMs = 0;
    int late = 0; // steps over a 60 Hz frame (16.7 ms)
};

// Scrolls `area` from top to bottom in steps of `step` pixels, letting the
// window paint each step as it would show it.
Scroll scrollThrough(QAbstractScrollArea *area, int step)
{
    QScrollBar *bar = area->verticalScrollBar();
    bar->setValue(0);
    QApplication::processEvents();
    Scroll result;
    QElapsedTimer total;
    total.start();
    for (int value = 0; value <= bar->maximum(); value += step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(value);
        QApplication::processEvents();
        const double ms = double(one.nsecsElapsed()) / 1e6;
        result.worstMs = std::max(result.worstMs, ms);
        result.late += ms > 1000.0 / 60 ? 1 : 0;
    }
    result.totalMs = double(total.nsecsElapsed()) / 1e6;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const int count = quick ? 500 : 5000;
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    const QByteArray body = answer(count);

    // Ours: the answer read into records and shown in the list; the anchor:
    // the same titles in a bare list view. In turn, several pairs.
    BenchList list;
    list.resize(360, 640);
    list.loadViewIfNeeded();
    list.show();
    QListView view;
    QStringListModel model;
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(360, 640);
    view.show();
    QApplication::processEvents();
    const bench::Paired show = bench::pairedMs(
        bench::pairsFor(quick),
        [&] {
            const std::optional<QJsonValue> reply = Reply::textJson(body, "application/json");
            list.LibTableViewWith(
                libItemsFromJson(Reply::object(reply).value(QStringLiteral("libraryList")).toArray()));
            list.TBTableView()->viewport()->repaint();
        },
        [&] {
            const std::optional<QJsonValue> reply = Reply::textJson(body, "application/json");
            QStringList titles;
            for (const QJsonValue &item : Reply::object(reply).value(QStringLiteral("libraryList")).toArray())
                titles << item[QStringLiteral("libName")].toString();
            model.setStringList(titles);
            view.viewport()->repaint();
        });
    bench::row(QStringLiteral("read and show %1 items (ms)").arg(count), show);

    const int rowHeight = list.rowHeight();
    // The anchor's rows are lower: it scrolls the same number of steps.
    const int anchorRow = std::max(1, view.sizeHintForRow(0));
    std::vector<std::pair<double, double>> total, worst, late;
    for (int i = 0; i < bench::pairsFor(quick); ++i) {
        const auto [ours, anchor] = bench::inTurn(
            i, [&] { return scrollThrough(list.TBTableView(), rowHeight / 2); },
            [&] { return scrollThrough(&view, std::max(1, anchorRow / 2)); });
        total.emplace_back(ours.totalMs, anchor.totalMs);
        worst.emplace_back(ours.worstMs, anchor.worstMs);
        late.emplace_back(ours.late, anchor.late);
    }
    bench::row(QStringLiteral("scroll through %1 rows, painting every half row (ms)").arg(count),
               bench::fromPairs(total));
    bench::row(QStringLiteral("slowest scroll step (ms)"), bench::fromPairs(worst), 2);
    bench::row(QStringLiteral("scroll steps over one 60 Hz frame"), bench::fromPairs(late), 0);
    bench::row(QStringLiteral("row widgets for %1 items").arg(count),
               int(list.TBTableView()->viewport()->findChildren<TLibTableViewCell *>().size()), std::nullopt, 0);
    return 0;
}
