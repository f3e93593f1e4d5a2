// Scrolling 300 assignments on the list screen: time per scrolled frame
// (layout and paint of the rows in view) beside a plain list of the same
// 300 rows' texts (uniform rows as tall as ours on average) scrolled the same
// way, and how many row objects the list builds.
//   tc-bench-asm-list-scroll [--quick]
#include "../BenchSupport.h"
#include "assignments/ui/AssignmentListViewController.h"
#include "assignments/ui/TaskListTableViewCell.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>

// Builds a signed-in session against a local test server that serves 300 assignments, opens the
// list screen and waits for every row, then scrolls that table and a plain QListView in
// alternating pairs, reporting mean and longest frame times and how many row cells the table
// built.
int main(int argc, char **argv)
{
    // Only when the caller set no platform, runs go to the offscreen one; a platform given in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    // Scroll step in points: a bar maximum of 2400 gives 41 frames at step 60 (0, 60, …, 2400) and
    // 301 at step 8.
    const int step = quick ? 60 : 8;

    // Settings, the HTTP cache, the signed-in teacher, the chosen class and the user's database
    // are all set up before the list screen is built.
    QTemporaryDir home;
    TestServer server;
    AppSettings::instance().server = server.baseUrl();
    AppSettings::instance().home = home.path();
    HttpClient::resetCache();
    Helper::shared().tokenId = QStringLiteral("bench");
    Helper::shared().userName = QStringLiteral("t01");
    ModifyMode::shared().selectedClassId = QStringLiteral("5");
    DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));

    QJsonArray list;
    // One day (86400 s) before now, used as both the creation time and the start time.
    const QString past = QString::number(QDateTime::currentSecsSinceEpoch() - 86400);
    for (int i = 0; i < 300; ++i) {
        // Ids run from 1000 to 1299, and the type cycles through 4, 5 and 6 by i % 3.
        list.append(QJsonObject{{QStringLiteral("assignmentId"), QString::number(1000 + i)},
                                {QStringLiteral("assignmentName"), QStringLiteral("任务 %1：数一数").arg(i)},
                                {QStringLiteral("assignmentType"), QString::number(4 + i % 3)},
                                {QStringLiteral("createTime"), past},
                                {QStringLiteral("startTime"), past},
                                {QStringLiteral("submittedCount"), QStringLiteral("3")},
                                {QStringLiteral("correctedCount"), QStringLiteral("2")},
                                {QStringLiteral("assignmentZipSize"), QStringLiteral("1.2M")}});
    }
    // The screen's list request is answered with this list, gzip-compressed, with errorCode 0.
    server.route(QStringLiteral("TeacherAssignment.action?iosgetTeaAsmList"),
                 TestServer::Action::gzipJson(
                     QJsonObject{{QStringLiteral("errorCode"), 0}, {QStringLiteral("assignList"), list}}));

    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    auto *screen = new AssignmentListViewController;
    nav->pushViewController(screen, false);
    TableView *table = screen->AsmListTable();
    // The screen fetches its list after the push, so events are handled in slices of up to 50 ms
    // until 300 rows are in, for at most 10 s.
    QElapsedTimer wait;
    wait.start();
    while (table->numberOfRows() < 300 && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A list still short after the wait ends the run with no rows printed.
    if (table->numberOfRows() < 300) {
        std::fprintf(stderr, "the list did not arrive\n");
        return 1;
    }
    // The anchor: a plain list of the same 300 rows' texts, uniform rows as
    // tall as ours on average, the same size.
    QStringList texts;
    for (int i = 0; i < 300; ++i)
        texts << QStringLiteral("任务 %1：数一数   提交(3) 批改(2)   1.2M").arg(i);
    QStringListModel model(texts);
    QListView plain;
    plain.setModel(&model);
    plain.setUniformItemSizes(true);
    // Row height is the table's content height spread over 300 rows, and at least 1 so the size
    // stays valid; for example, content 24000 tall gives rows 80 tall.
    plain.setGridSize(QSize(table->viewport()->width(), std::max(1, table->contentHeight() / 300)));
    plain.resize(table->viewport()->size());
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.show();
    // Lets the plain list lay out and paint once before any frame is timed.
    QCoreApplication::processEvents();
    std::vector<std::pair<double, double>> mean, longest;
    // inTurn alternates which side scrolls first in each pair.
    for (int i = 0; i < bench::pairsFor(quick); ++i) {
        const auto [ours, anchor] = bench::inTurn(
            i, [&] { return bench::scrollFrames(table, step); }, [&] { return bench::scrollFrames(&plain, step); });
        mean.emplace_back(ours.meanMs(), anchor.meanMs());
        longest.emplace_back(ours.maxMs, anchor.maxMs);
    }
    // Counted after all the scrolling, as the cells left directly under the table's viewport.
    const auto built = table->viewport()->findChildren<TaskListTableViewCell *>(Qt::FindDirectChildrenOnly).size();

    bench::row(QStringLiteral("300 rows: mean scrolled frame (ms)"), bench::fromPairs(mean), 2);
    bench::row(QStringLiteral("300 rows: longest scrolled frame (ms)"), bench::fromPairs(longest), 2);
    // This figure has no anchor.
    bench::textRow("300 rows: row objects built", QString::number(built), QStringLiteral("-"), QStringLiteral("-"));
    return 0;
}
