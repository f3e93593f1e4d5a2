// The task hub with 40 children who all have a row on the device:
//  - one refresh after the hand-in list arrives (merge with the rows, sort,
//    the two files, the title row, the grid reload), its time and the
//    longest stall of the event loop while the hub opens and refreshes;
//  - scrolling the 40 tiles (time per painted frame) beside a bare QListView
//    of 40 text items scrolled the same way;
//  - a 100-page PDF attachment: time from the tap to its first page drawn,
//    beside QPdfDocument rendering page 1 on its own, and a later page drawn
//    once scrolled into view.
//   tc-bench-hub [--quick]
#include "../BenchSupport.h"
#include "assignments/HandInList.h"
#include "assignments/QuestionPackage.h"
#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/StudentGridView.h"
#include "assignments/ui/TaskViewController.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/PlistFile.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kChildren = 40;

QString ms(double value)
{
    return QString::number(value, 'f', 2);
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

QByteArray hundredPages(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    QPainter p(&writer);
    QFont font = p.font();
    font.setPointSize(14);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        if (i)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            p.drawText(100, 150 + line * 40,
                       QStringLiteral("第 %1 页 · 第 %2 行：请家长陪同孩子完成本周的任务。").arg(i + 1).arg(line + 1));
    }
    p.end();
    return bytes;
}

bool pageDrawn(QPdfView *view)
{
    const QImage shot = view->viewport()->grab().toImage();
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            if (qGray(shot.pixel(x, y)) < 80)
                return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int runs = quick ? 1 : 20;
    const int pages = quick ? 10 : 100;

    QTemporaryDir home;
    TestServer server;
    AppSettings::instance().server = server.baseUrl();
    AppSettings::instance().home = home.path();
    HttpClient::resetCache();
    Helper::shared().tokenId = QStringLiteral("bench");
    Helper::shared().userName = QStringLiteral("t01");
    DataBase &db = DataBase::sharedDataBase();
    db.createDataBaseWithUserName(QStringLiteral("t01"));

    // Class 5 with 40 children, each with a row and a hand-in entry.
    QVariantList children;
    QJsonArray list;
    DataBase::Batch rows;
    StuAsmMode prototype;
    rows.createTable(prototype, HandInList::tableName(QStringLiteral("88")));
    for (int i = 0; i < kChildren; ++i) {
        const QString id = QString::number(300100 + i);
        children.append(QVariantMap{{QStringLiteral("studentId"), id},
                                    {QStringLiteral("studentName"), QStringLiteral("孩子%1").arg(i)}});
        list.append(QJsonObject{{QStringLiteral("stuId"), id},
                                {QStringLiteral("statusId"), QString::number(i % 11)},
                                {QStringLiteral("score"), QString::number(i % 6)},
                                {QStringLiteral("beginSubmitTime"), QStringLiteral("1700000000")}});
        StuAsmMode local;
        local.stuId = id;
        local.statusId = QString::number(4 + i % 5);
        local.score = QStringLiteral("3");
        local.respath = QStringLiteral("Stu_5_") + id;
        rows.insert(local, HandInList::tableName(QStringLiteral("88")));
    }
    db.runBatch(rows);
    const QString infoPath = StringHelper::getUserInfoPath(QStringLiteral("t01"));
    QDir().mkpath(QFileInfo(infoPath).path());
    PlistFile::write(infoPath,
                     QVariantMap{{QStringLiteral("classList"),
                                  QVariantList{QVariantMap{{QStringLiteral("classId"), QStringLiteral("5")},
                                                           {QStringLiteral("className"), QStringLiteral("大一班")},
                                                           {QStringLiteral("studentList"), children}}}}});
    ModifyMode &state = ModifyMode::shared();
    state.getClassListFromInfoPlist();
    state.changeClass(QStringLiteral("5"));
    server.route(QStringLiteral("TeacherAssignment.action?getStuAsmList"),
                 TestServer::Action::gzipJson(
                     QJsonObject{{QStringLiteral("errorCode"), 0}, {QStringLiteral("assignList"), list}}));

    // The question: one PDF attachment of many pages.
    const QString unpacked = QuestionPackage::paths(QStringLiteral("88")).unpacked;
    QDir().mkpath(unpacked + QStringLiteral("/q1"));
    QDir().mkpath(unpacked + QStringLiteral("/res"));
    {
        QFile json(unpacked + QStringLiteral("/88.json"));
        json.open(QIODevice::WriteOnly);
        json.write(
            R"({"questionList":[{"questionId":"q1"}],"resourceList":[{"filePath":"res/book.pdf","fileSuffix":"pdf","resourceName":"book.pdf"}]})");
        QFile page(unpacked + QStringLiteral("/q1/q1.html"));
        page.open(QIODevice::WriteOnly);
        page.write("<p>读一读这本书。</p>");
        QFile book(unpacked + QStringLiteral("/res/book.pdf"));
        book.open(QIODevice::WriteOnly);
        book.write(hundredPages(pages));
    }

    AppWindow window(QSize(360, 640));
    auto *nav = new NavigationController(new BaseViewController);
    window.setRootViewController(nav);
    window.show();
    // The app has drawn Chinese text before any hub opens (sign-in, home,
    // the list): the fonts are loaded once here, outside the measure.
    {
        QLabel warm(QStringLiteral("任务批改 班级:大一班   完成:0/0 附件: 共1个"));
        warm.grab();
    }
    QCoreApplication::processEvents();

    // Opening: both first lists answered, with the stall watch running.
    auto assignment = QSharedPointer<AsmMode>::create();
    assignment->assignmentId = QStringLiteral("88");
    assignment->classId = QStringLiteral("5");
    assignment->assignmentType = QStringLiteral("5");
    auto *hub = new TaskViewController;
    hub->SetTmode(assignment);
    int handled = 0;
    QObject::connect(hub, &TaskViewController::listHandled, hub, [&handled] { ++handled; });
    bench::StallWatch watch(1);
    watch.start();
    nav->pushViewController(hub, false);
    if (!spinUntil([&] { return handled >= 2; })) {
        std::fprintf(stderr, "the hand-in list did not arrive\n");
        return 1;
    }
    const double openStall = watch.stop();

    // One refresh's own work, from the list in memory, timed on its own.
    QElapsedTimer t;
    double mergeTotal = 0, refreshTotal = 0;
    for (int i = 0; i < runs; ++i) {
        t.start();
        const auto merged = HandInList::mergeWithDevice(list, state.SelectClassStudentList, QStringLiteral("88"));
        mergeTotal += t.nsecsElapsed() / 1e6;
        t.start();
        hub->refreshAll();
        refreshTotal += t.nsecsElapsed() / 1e6;
    }
    bench::textRow("40 children: merge with 40 rows, written back (ms)", ms(mergeTotal / runs));
    bench::textRow("40 children: queues, sort, files, title, grid reload (ms)", ms(refreshTotal / runs));
    bench::textRow("40 children: longest event-loop stall opening the hub (ms, aim <= 50)", ms(openStall));

    // Scrolling the tiles beside a bare list view of 40 texts.
    StudentGridView *grid = hub->grid();
    grid->resize(grid->width(), 160); // short enough to scroll
    QCoreApplication::processEvents();
    QStringListModel names;
    QStringList texts;
    for (int i = 0; i < kChildren; ++i)
        texts << QStringLiteral("孩子%1").arg(i);
    names.setStringList(texts);
    QListView bare;
    bare.setModel(&names);
    bare.setViewMode(QListView::IconMode);
    bare.setGridSize(grid->gridSize());
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(grid->size());
    bare.show();
    QCoreApplication::processEvents();
    const bench::Paired tiles = bench::paired(
        bench::pairsFor(quick), [&] { return bench::scrollFrames(grid, quick ? 40 : 4).meanMs(); },
        [&] { return bench::scrollFrames(&bare, quick ? 40 : 4).meanMs(); });
    bench::row(QStringLiteral("40 tiles: mean scrolled frame (ms)"), tiles, 2);

    // The PDF: from the tap to page 1 on screen.
    QPdfDocument plain;
    t.start();
    plain.load(unpacked + QStringLiteral("/res/book.pdf"));
    const QImage first = plain.render(0, QSize(360, 509));
    const double bareFirst = t.nsecsElapsed() / 1e6;
    Q_UNUSED(first);
    t.start();
    hub->resourceItemTap(0);
    DocumentViewController *viewer = nullptr;
    const bool shown = spinUntil([&] {
        viewer = qobject_cast<DocumentViewController *>(nav->topViewController());
        return viewer && viewer->pdfView() && pageDrawn(viewer->pdfView());
    });
    const double firstPage = t.nsecsElapsed() / 1e6;
    if (!shown) {
        std::fprintf(stderr, "the PDF was not shown\n");
        return 1;
    }
    bench::textRow(quick ? "10-page PDF: tap to first page drawn (ms)" : "100-page PDF: tap to first page drawn (ms)",
                   ms(firstPage), ms(bareFirst), ms(firstPage / bareFirst));
    // A page far down, drawn once it scrolls into view.
    t.start();
    viewer->pdfView()->pageNavigator()->jump(pages / 2, QPointF());
    spinUntil([&] { return pageDrawn(viewer->pdfView()); });
    bench::textRow("PDF: a later page drawn after jumping to it (ms)", ms(t.nsecsElapsed() / 1e6));
    return 0;
}
