// The class circle with 1,000 posts (and 3,000 for the longest pass): from
// the push of the screen to its first rows painted, and the longest pass of
// the main thread on the way; rebuilding the rows' layout models beside Qt
// laying out the same texts on its own; and scrolling the feed from top to
// bottom. Anchors: a plain list that fetches the same answer from the same
// server and shows its posts (uniform rows, as tall as ours on average), and
// Qt's own text layout. Ours and the anchor run in turn, several pairs.
//   tc-bench-class-circle [--quick]
#include "../BenchSupport.h"
#include "communication/ClassCircleFeed.h"
#include "communication/RichTextLayout.h"
#include "communication/ui/ReusableTableView.h"
#include "communication/ui/WXViewController.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTextLayout>

namespace {

// Posts rotate through these five texts by index. Between them they mix emoticon codes, a phone
// number, a link and one long paragraph, so the rows take different layout paths.
const char *const kTexts[] = {
    "今天的手工课，小朋友们做了漂亮的纸灯笼[em:1:][em:5:]",
    "下周的课程表已经更新，请家长们查看。有问题请联系李老师 13812345678",
    "春游通知：4月20日去植物园，详情见 http://www.example.com/spring 报名请回复",
    ("亲爱的家长们：这学期孩子们在语言、数学、美术和体育各方面都有很大的进步。我们每天安排户外活动一小时，"
     "午睡两小时，请大家注意孩子的作息。天气转凉，请给孩子准备一件外套放在班上，衣服上写好名字[em:20:]"),
    "谢谢老师们的照顾[em:8:][em:9:]",
};

// The shape of post i cycles with i: i % 10 images, i % 4 favours and i % 3 comments. For example,
// post 7 gets 7 images, 3 favours and 1 comment, has a portrait because 7 is odd, and has
// messageType 1.
QJsonObject post(int i, const QString &picture)
{
    QJsonArray images, favours, comments;
    for (int k = 0; k < i % 10; ++k)
        images.append(QJsonObject{{QStringLiteral("imagePath"), picture}, {QStringLiteral("thumbImagePath"), picture}});
    for (int k = 0; k < i % 4; ++k)
        favours.append(QJsonObject{{QStringLiteral("favourUserName"), QStringLiteral("家长%1").arg(k)}});
    // Only the second comment (k == 1) names a target user; the others leave the target empty.
    for (int k = 0; k < i % 3; ++k)
        comments.append(QJsonObject{{QStringLiteral("messageCommentId"), QString::number(k)},
                                    {QStringLiteral("commentUserName"), QStringLiteral("王妈妈")},
                                    {QStringLiteral("targetUserName"), k == 1 ? QStringLiteral("李晓梅") : QString()},
                                    {QStringLiteral("comment"), QStringLiteral("太棒了[em:2:] 电话15912345678")}});
    return QJsonObject{{QStringLiteral("messageId"), QString::number(i)},
                       {QStringLiteral("content"), QString::fromUtf8(kTexts[i % std::size(kTexts)])},
                       {QStringLiteral("creatorName"), i % 3 ? QStringLiteral("王妈妈") : QStringLiteral("李晓梅")},
                       {QStringLiteral("creatorPortraitUrl"), i % 2 ? picture : QString()},
                       {QStringLiteral("createTime"), QStringLiteral("3小时前")},
                       {QStringLiteral("messageType"), i % 3},
                       {QStringLiteral("imageList"), images},
                       {QStringLiteral("favourList"), favours},
                       {QStringLiteral("commentList"), comments}};
}

// The answer carries errorCode as the string "0" and puts the posts under clsMsgInfoList, the key
// the plain anchor reads back.
QJsonObject answer(int posts, const QString &picture)
{
    QJsonArray list;
    for (int i = 0; i < posts; ++i)
        list.append(post(i, picture));
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("clsMsgInfoList"), list}};
}

// Rows all `pitch` tall: with uniform sizes the list asks the first row only.
class PitchDelegate : public QStyledItemDelegate
{
public:
    explicit PitchDelegate(int pitch) : m_pitch(pitch) {}
    // The base width is kept and the height is fixed at pitch, so the anchor's rows are on average
    // as tall as ours.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_pitch);
    }

private:
    int m_pitch;
};

struct Opening
{
    double firstRowsMs = -1; // from the push to the first rows painted
    // The longest single event-loop pass, with start() itself counted as the first pass.
    double longestPassMs = -1;
    // Stays -1 when the pass does not scroll.
    double scrollMs = -1;
    int pitch = 0; // mean row height
};

// Runs `start`, then the event loop pass by pass until `done`, painting
// `viewport()` after each pass: the time until `shown` (the first rows
// painted) and the longest pass on the way to `done` (every row built).
void measure(Opening &o, const std::function<void()> &start, const std::function<bool()> &shown,
             const std::function<bool()> &done, const std::function<QWidget *()> &viewport)
{
    // total runs from just before start(); pass is restarted for each step.
    QElapsedTimer total, pass;
    total.start();
    pass.start();
    start();
    // A start that builds rows synchronously shows up here as the longest pass.
    double longest = double(pass.nsecsElapsed()) / 1e6;
    // The loop ends when the rows are both shown and done, or after 120 s, whichever comes first.
    while (!(shown() && done()) && total.elapsed() < 120000) {
        pass.restart();
        QApplication::processEvents();
        // After the first pass in which shown() holds, the viewport is repainted within that same
        // pass. The paint therefore counts both towards the pass length and towards firstRowsMs.
        const bool first = o.firstRowsMs < 0 && shown();
        if (first)
            viewport()->repaint();
        longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
        if (first)
            o.firstRowsMs = double(total.nsecsElapsed()) / 1e6;
    }
    // After a timeout, firstRowsMs is set to -1 to mark the run failed, and longestPassMs stays
    // -1.
    if (!done() || !shown()) {
        o.firstRowsMs = -1;
        return;
    }
    // This covers the case where start() alone made both conditions true, so the loop never ran.
    // The first paint is then forced and timed here.
    if (o.firstRowsMs < 0) {
        pass.restart();
        viewport()->repaint();
        longest = std::max(longest, double(pass.nsecsElapsed()) / 1e6);
        o.firstRowsMs = double(total.nsecsElapsed()) / 1e6;
    }
    o.longestPassMs = longest;
}

// Top to bottom in steps, every frame painted at once.
double scrollThrough(QAbstractScrollArea *area, int step)
{
    QScrollBar *bar = area->verticalScrollBar();
    QElapsedTimer t;
    t.start();
    // Steps run from 0 to the maximum inclusive: with a maximum of 600 and a step of 24 that is 26
    // frames. The bar is reset to the top afterwards, so the next run starts in the same place.
    for (int y = 0; y <= bar->maximum(); y += step) {
        bar->setValue(y);
        area->viewport()->repaint();
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    bar->setValue(0);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const int pairs = bench::pairsFor(quick);

    TestServer server;
    QTemporaryDir home;
    AppSettings::instance().server = server.baseUrl();
    AppSettings::instance().home = home.path();
    AppSettings::instance().size = QSize(360, 640);
    // A page of 3,000 posts is about 7 MB, past the app's ceiling of a reply.
    AppSettings::instance().maxReplyBytes = 64 * 1024 * 1024;
    HttpClient::resetCache();
    Helper::shared().tokenId = QStringLiteral("bench");
    Helper::shared().userName = QStringLiteral("李晓梅");
    ModifyMode::shared().selectedClassId = QStringLiteral("201");

    // One 480×360 PNG is served at /pic.png and stands for every image, thumbnail and portrait.
    QImage image(480, 360, QImage::Format_RGB32);
    image.fill(QColor(250, 200, 120));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    server.routePath(QStringLiteral("/pic.png"), TestServer::Action::bytes(png, "image/png"));
    const QString picture = server.baseUrl() + QStringLiteral("/pic.png");
    // The anchor fetches this same feed route that the server answers for the screen.
    const QUrl url(server.baseUrl() + QStringLiteral("/velmora/mobile/Common.action?refreshClassSnsMessage&tokenId=b"));

    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    QNetworkAccessManager network;

    // A quick run does a single pass of 60 posts; a full run does 1,000 and then 3,000.
    for (const int posts : quick ? QList<int>{60} : QList<int>{1000, 3000}) {
        const QJsonObject feedAnswer = answer(posts, picture);
        server.route(QStringLiteral("Common.action?refreshClassSnsMessage"), TestServer::Action::json(feedAnswer));
        // Only passes of up to 1,000 posts scroll, with a step of 60 px below 1,000 posts and 24
        // px at 1,000.
        const bool scroll = posts <= 1000;
        const int step = posts < 1000 ? 60 : 24;
        // Ours overwrites pitch from its content height, and the plain list reads it. A plain run
        // that comes before any of ours uses 100.
        int pitch = 100;

        const auto ours = [&] {
            Opening o;
            // A QPointer is used because the navigation controller takes the screen, and the pop
            // leads to its deletion.
            QPointer<WXViewController> screen = new WXViewController;
            measure(
                o, [&] { nav->pushViewController(screen, false); }, [&] { return screen->cellsMade() > 0; },
                [&] { return screen->tableDataSource().size() == posts; },
                [&] { return screen->CCMainTable()->viewport(); });
            if (o.firstRowsMs >= 0) {
                // For example, 250,000 px of content over 1,000 posts gives a pitch of 250. The
                // std::max keeps the pitch at least 1.
                pitch = std::max(1, int(screen->CCMainTable()->contentHeight() / posts));
                if (scroll)
                    o.scrollMs = scrollThrough(screen->CCMainTable(), step);
            }
            nav->popViewController(false);
            // Deferred deletions are flushed so the popped screen is gone before the next run is
            // timed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return o;
        };
        const auto plain = [&] {
            Opening o;
            PitchDelegate rows(pitch);
            // The list, its model and its delegate live on this lambda's stack and are torn down
            // when it returns.
            QListView list(&window);
            QStringListModel model;
            list.setModel(&model);
            list.setItemDelegate(&rows);
            list.setUniformItemSizes(true);
            list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            list.setGeometry(QRect(QPoint(0, 0), window.size()));
            measure(
                o,
                [&] {
                    list.show();
                    QNetworkReply *reply = network.get(QNetworkRequest(url));
                    // The list is the connection's context, so the handler is dropped if the list
                    // goes first. The reply is parsed only once it has finished.
                    QObject::connect(reply, &QNetworkReply::finished, &list, [&model, reply] {
                        reply->deleteLater();
                        const QJsonObject a = QJsonDocument::fromJson(reply->readAll()).object();
                        QStringList rows;
                        for (const QJsonValue &p : a.value(QStringLiteral("clsMsgInfoList")).toArray())
                            rows << p[QStringLiteral("creatorName")].toString() + QLatin1Char(' ') +
                                        p[QStringLiteral("content")].toString();
                        model.setStringList(rows);
                    });
                },
                [&] { return model.rowCount() == posts; }, [&] { return model.rowCount() == posts; },
                [&] { return list.viewport(); });
            if (o.firstRowsMs >= 0 && scroll) {
                list.doItemsLayout(); // the list lays its rows out lazily: all of them before the scroll
                o.scrollMs = scrollThrough(&list, step);
            }
            return o;
        };
        std::vector<std::pair<double, double>> first, longest, scrolled;
        for (int i = 0; i < pairs; ++i) {
            const auto [o, a] = bench::inTurn(i, ours, plain);
            first.emplace_back(o.firstRowsMs, a.firstRowsMs);
            longest.emplace_back(o.longestPassMs, a.longestPassMs);
            scrolled.emplace_back(o.scrollMs, a.scrollMs);
        }
        const QString n = QString::number(posts);
        const bench::Paired firstRows = bench::fromPairs(first);
        bench::row(n + QStringLiteral(" posts: push to first rows painted (ms, aim <= 2x)"), firstRows);
        bench::row(n + QStringLiteral(" posts: longest main-thread pass on the way (ms, aim <= 50)"),
                   bench::fromPairs(longest));
        // A failed first-rows figure ends the program with 1, skipping the remaining passes.
        if (!firstRows.ok)
            return 1;
        if (scroll)
            bench::row(n + QStringLiteral(" posts: scroll top to bottom (ms)"), bench::fromPairs(scrolled));

        // The 3,000-post pass measures only opening and the longest pass.
        if (posts > 1000)
            continue;
        // The layout models of every post beside Qt laying out their texts.
        ClassCircleFeed feed;
        // The feed is filled from the same answer through its pull-down request, and rows are
        // built for a width of 360.
        feed.apply(feed.pullDown(), QJsonValue(feedAnswer), Helper::shared().userName);
        QStringList texts;
        // The anchor lays out exactly these strings: each row's post text, favour text and reply
        // texts.
        for (const auto &row : ClassCircleFeed::buildRows(feed.contentDataSource, 360)) {
            texts << row->completionShuoshuo << row->completionFavour;
            texts += row->completionReplySource;
        }
        const bench::Paired models = bench::pairedMs(
            pairs,
            [&] {
                // Ours rebuilds every row model; qFatal aborts the run if any row is missing.
                if (ClassCircleFeed::buildRows(feed.contentDataSource, 360).size() != posts)
                    qFatal("rows missing");
            },
            [&] {
                for (const QString &text : std::as_const(texts)) {
                    QTextLayout layout(text, RichTextLayout::font());
                    QTextOption option;
                    // Each text is laid out with the rows' font, wrapping anywhere, in lines of
                    // 290 px.
                    option.setWrapMode(QTextOption::WrapAnywhere);
                    layout.setTextOption(option);
                    layout.beginLayout();
                    while (true) {
                        QTextLine line = layout.createLine();
                        if (!line.isValid())
                            break;
                        line.setLineWidth(290);
                    }
                    layout.endLayout();
                }
            });
        // The row for the rebuild is printed once per pass of at most 1,000 posts.
        bench::row(n + QStringLiteral(" posts: rebuild the row models (ms)"), models);
    }
    return 0;
}
