// The class circle with 1,000 posts: rebuilding the rows' layout models
// (what every page does) beside Qt laying out the same texts on its own, and
// scrolling the feed from top to bottom beside a plain QListWidget of 1,000
// text rows scrolled the same way. Both are QBENCHMARK measurements; the
// rows below are taken from QTest's own results.
//   tc-bench-class-circle [--quick] [measurement…]
#include "communication/ClassCircleFeed.h"
#include "communication/RichTextLayout.h"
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
#include <QFile>
#include <QJsonArray>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <cstdio>

namespace {

int gPosts = 1000;

const char *const kTexts[] = {
    "今天的手工课，小朋友们做了漂亮的纸灯笼[em:1:][em:5:]",
    "下周的课程表已经更新，请家长们查看。有问题请联系李老师 13812345678",
    "春游通知：4月20日去植物园，详情见 http://www.example.com/spring 报名请回复",
    "亲爱的家长们：这学期孩子们在语言、数学、美术和体育各方面都有很大的进步。我们每天安排户外活动一小时，"
    "午睡两小时，请大家注意孩子的作息。天气转凉，请给孩子准备一件外套放在班上，衣服上写好名字[em:20:]",
    "谢谢老师们的照顾[em:8:][em:9:]",
};

QJsonObject post(int i, const QString &picture)
{
    QJsonArray images, favours, comments;
    for (int k = 0; k < i % 10; ++k)
        images.append(QJsonObject{{QStringLiteral("imagePath"), picture}, {QStringLiteral("thumbImagePath"), picture}});
    for (int k = 0; k < i % 4; ++k)
        favours.append(QJsonObject{{QStringLiteral("favourUserName"), QStringLiteral("家长%1").arg(k)}});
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

// Top to bottom in steps, every frame painted at once.
void scrollThrough(QAbstractScrollArea *area, int step)
{
    QScrollBar *bar = area->verticalScrollBar();
    for (int y = 0; y <= bar->maximum(); y += step) {
        bar->setValue(y);
        area->viewport()->repaint();
    }
    bar->setValue(0);
}

} // namespace

class ClassCircleBench : public QObject
{
    Q_OBJECT

    TestServer server;
    QTemporaryDir home;
    WFMessageBodyList posts;
    QStringList texts; // every display text the models lay out, for the anchor
    std::unique_ptr<AppWindow> window;
    QPointer<WXViewController> screen;
    int step = 8;

public:
    int rowWidgets = 0;

private Q_SLOTS:
    void initTestCase()
    {
        step = gPosts < 1000 ? 60 : 24;
        AppSettings::instance().server = server.baseUrl();
        AppSettings::instance().home = home.path();
        AppSettings::instance().size = QSize(360, 640);
        HttpClient::resetCache();
        Helper::shared().tokenId = QStringLiteral("bench");
        Helper::shared().userName = QStringLiteral("李晓梅");
        ModifyMode::shared().selectedClassId = QStringLiteral("201");

        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(QColor(250, 200, 120));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        server.routePath(QStringLiteral("/pic.png"), TestServer::Action::bytes(png, "image/png"));

        QJsonArray list;
        for (int i = 0; i < gPosts; ++i)
            list.append(post(i, server.baseUrl() + QStringLiteral("/pic.png")));
        const QJsonObject answer{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                 {QStringLiteral("clsMsgInfoList"), list}};
        server.route(QStringLiteral("Common.action?refreshClassSnsMessage"), TestServer::Action::json(answer));

        ClassCircleFeed feed;
        feed.apply(feed.pullDown(), QJsonValue(answer), Helper::shared().userName);
        posts = feed.contentDataSource;
        for (const auto &row : ClassCircleFeed::buildRows(posts, 360)) {
            texts << row->completionShuoshuo << row->completionFavour;
            texts += row->completionReplySource;
        }
    }

    void rebuildModels()
    {
        QBENCHMARK
        {
            const YMTextDataList rows = ClassCircleFeed::buildRows(posts, 360);
            QCOMPARE(rows.size(), posts.size());
        }
    }

    // Qt's own layout of the same display texts at the same width, each once.
    void rebuildModels_anchor()
    {
        QBENCHMARK
        {
            for (const QString &text : std::as_const(texts)) {
                QTextLayout layout(text, RichTextLayout::font());
                QTextOption option;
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
        }
    }

    void scrollFeed()
    {
        window = std::make_unique<AppWindow>();
        auto *nav = new NavigationController(new BaseViewController);
        window->setRootViewController(nav);
        window->show();
        screen = new WXViewController;
        nav->pushViewController(screen, false);
        QTRY_COMPARE_WITH_TIMEOUT(screen->tableDataSource().size(), posts.size(), 60000);
        QBENCHMARK
        {
            scrollThrough(screen->CCMainTable(), step);
        }
        rowWidgets = screen->cellsMade();
    }

    void scrollFeed_anchor()
    {
        if (!screen)
            QSKIP("runs beside scrollFeed");
        QListWidget plain;
        plain.resize(screen->CCMainTable()->viewport()->size());
        plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        const ReusableTableView *table = screen->CCMainTable();
        for (int i = 0; i < posts.size(); ++i) {
            auto *item =
                new QListWidgetItem(posts.at(i)->posterName + QLatin1Char(' ') + posts.at(i)->posterContent, &plain);
            item->setSizeHint(QSize(360, int(table->rectForRow(i).height())));
        }
        plain.show();
        QCoreApplication::processEvents();
        QBENCHMARK
        {
            scrollThrough(&plain, step);
        }
    }

    void cleanupTestCase()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

namespace {

// "function","tag","metric",value,... lines of QTest's CSV results.
QHash<QString, double> readResults(const QString &path)
{
    QHash<QString, double> results;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return results;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() >= 4)
            results.insert(QString::fromUtf8(fields.at(0)).remove(QLatin1Char('"')), fields.at(3).toDouble());
    }
    return results;
}

void row(const QString &figure, double ours, double anchor)
{
    std::printf("ROW\t%s\t%.2f\t%.2f\t%.2f\n", qPrintable(figure), ours, anchor, anchor > 0 ? ours / anchor : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    gPosts = quick ? 60 : 1000;

    QTemporaryDir out;
    const QString csv = out.filePath(QStringLiteral("results.csv"));
    QStringList args{app.arguments().first(), QStringLiteral("-o"), csv + QStringLiteral(",csv")};
    if (quick)
        args << QStringLiteral("-iterations") << QStringLiteral("1");
    // Any other argument names the measurements to run (all by default).
    for (const QString &arg : app.arguments().mid(1))
        if (arg != QStringLiteral("--quick"))
            args << arg;
    ClassCircleBench bench;
    if (QTest::qExec(&bench, args) != 0)
        return 1;
    const QHash<QString, double> r = readResults(csv);
    const QString posts = QString::number(gPosts);
    row(posts + QStringLiteral(" posts: rebuild the row models (ms)"), r.value(QStringLiteral("rebuildModels")),
        r.value(QStringLiteral("rebuildModels_anchor")));
    row(posts + QStringLiteral(" posts: scroll top to bottom (ms)"), r.value(QStringLiteral("scrollFeed")),
        r.value(QStringLiteral("scrollFeed_anchor")));
    std::printf("ROW\t%s posts: row widgets made\t%d\t-\t-\n", qPrintable(posts), bench.rowWidgets);
    return 0;
}

#include "bench_class_circle.moc"
