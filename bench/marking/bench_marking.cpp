// The marking screen over a child with 200 items of every kind (texts,
// pictures, voice recordings and videos, all real files): the time from the
// push to the first painted conversation, a full scroll painted frame by
// frame, and the longest stall of the event loop on the way; beside a plain
// list that reads the same rows from the same table and shows their items,
// shown and scrolled the same way. Ours and the plain list run in turn,
// several pairs (a new screen and a new list each time).
//   tc-bench-marking [--quick]
#include "../BenchSupport.h"
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "marking/AnswerItemMode.h"
#include "marking/Mp3Encoder.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "marking/ui/TaskInfDelegate.h"
#include "platform/AppSettings.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "session/ModifyMode.h"
#include "support/VideoFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QStringListModel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtMath>

#include <cstdio>

namespace {

// Root controller of the navigation stack and the task delegate handed to the screen;
// NextStuTaskView does nothing, so a request from the screen to move on to another student leaves
// the run on the same screen.
class Hub : public BaseViewController, public TaskInfDelegate
{
public:
    void NextStuTaskView() override {}
};

// Builds `seconds` of 44.1 kHz stereo 16-bit PCM and returns its MP3 encoding, or an empty array
// if encoding fails. Each frame is four bytes (two channels of two bytes), so 3.0 s gives 132300
// frames, or 529200 bytes.
QByteArray voice(double seconds)
{
    QByteArray pcm(int(seconds * 44100) * 4, '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    // Each frame carries a 440 Hz sine at amplitude 6000, with the same sample written to the left
    // (2i) and right (2i+1) channel.
    for (int i = 0; i < pcm.size() / 4; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(6000 * qSin(2 * M_PI * 440 * i / 44100.0));
    return Mp3Encoder::encodePcm(pcm).value_or(QByteArray());
}

} // namespace

int main(int argc, char **argv)
{
    // Offscreen is used only when no platform is named, so a platform given in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    // Four kinds per step, so this gives 20 items in quick mode and 200 otherwise.
    const int perKind = quick ? 5 : 50;

    // The database, the assignment JSON and all media files go under this temporary home, which is
    // removed when the program exits.
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    AppSettings::instance().size = QSize(360, 640);
    Helper::shared().userName = QStringLiteral("t01");
    DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));
    // These class and student ids match the ones used for the child folder and the answer table
    // below.
    ModifyMode &state = ModifyMode::shared();
    state.selectedClassId = QStringLiteral("21");
    state.selectedStuId = QStringLiteral("301");

    const QString asmId = QStringLiteral("88");
    const QString jsonPath = StringHelper::getAssignmentJsonPath(asmId);
    // The parent folder must exist before the JSON can be opened; the file holds one question, q1,
    // which every item belongs to.
    QDir().mkpath(QFileInfo(jsonPath).absolutePath());
    QFile json(jsonPath);
    json.open(QIODevice::WriteOnly);
    json.write(
        QJsonDocument(QJsonObject{{QStringLiteral("questionList"),
                                   QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("q1")}}}}})
            .toJson());
    json.close();

    const QString child = StringHelper::getStuAsmDictrity(asmId, QStringLiteral("301"), QStringLiteral("21"));
    // Picture, voice and video files go into q1 under the child folder, and each item stores its
    // path relative to that folder.
    QDir().mkpath(child + QStringLiteral("/q1"));
    const QString table = QStringLiteral("AnswerItemList_88_301");
    // The batch collects the table creation and every insert, and all of them run together in one
    // runBatch call after the loop.
    DataBase::Batch batch;
    batch.createTable(AnswerItemMode(), table);
    // One three-second MP3 is encoded once and the same bytes are written for every voice item.
    const QByteArray mp3 = voice(3.0);
    int number = 0;
    for (int i = 0; i < perKind; ++i) {
        // The kinds interleave as text, picture, voice, video, so `number` runs from 1 to 4 ×
        // perKind and each kind recurs every fourth row.
        for (int kind = 1; kind <= 4; ++kind) {
            ++number;
            QString item;
            switch (kind) {
            case 1:
                item = QStringLiteral("第%1条：今天画了一朵很大的向日葵，还有蓝色的天空和三只小鸟。").arg(number);
                break;
            case 2: {
                item = QStringLiteral("q1/%1.jpg").arg(number);
                QImage picture(1600, 1200, QImage::Format_RGB32);
                // The hue varies with the item number; for example, number 2 gives (2 × 37) % 360
                // = 74.
                picture.fill(QColor::fromHsv((number * 37) % 360, 160, 220));
                picture.save(child + QLatin1Char('/') + item, "JPG", 85);
                break;
            }
            case 3: {
                item = QStringLiteral("q1/%1.mp3").arg(number);
                QFile file(child + QLatin1Char('/') + item);
                file.open(QIODevice::WriteOnly);
                file.write(mp3);
                break;
            }
            default: {
                item = QStringLiteral("q1/%1.video").arg(number);
                Fixtures::VideoShape shape;
                shape.width = 320;
                shape.height = 240;
                // Same scheme with a step of 53; for example, number 4 gives a hue of 212.
                shape.colour = QColor::fromHsv((number * 53) % 360, 200, 200);
                Fixtures::writeVideo(child + QLatin1Char('/') + item, shape);
                break;
            }
            }
            AnswerItemMode mode;
            mode.questionId = QStringLiteral("q1");
            mode.answerItem = item;
            mode.answerNum = QString::number(number);
            // The kind number (1 to 4) is stored as text.
            mode.answerType = QString::number(kind);
            mode.createTime = QString::number(1700000000 + number);
            mode.cycleNum = QStringLiteral("0");
            // Items whose number is divisible by 3 get 1, and all others get 0.
            mode.isPiGai = QString::number(number % 3 == 0 ? 1 : 0);
            batch.insert(mode, table);
        }
    }
    DataBase::sharedDataBase().runBatch(batch);

    auto task = QSharedPointer<AsmMode>::create();
    task->assignmentId = asmId;
    task->assignmentName = QStringLiteral("画春天");
    task->assignmentType = QStringLiteral("5");
    auto stu = QSharedPointer<StuAsmMode>::create();
    stu->stuId = QStringLiteral("301");
    stu->stuName = QStringLiteral("小明");
    stu->statusId = QStringLiteral("5");
    stu->beginSubmitTime = QStringLiteral("1700000000");
    stu->beginSendbackTime = QStringLiteral("0");
    stu->AnsItemTableName = table;

    AppWindow window(QSize(360, 640));
    auto *hub = new Hub;
    auto *nav = new NavigationController(hub);
    window.setRootViewController(nav);
    window.show();
    // Lets the window lay out and show before any timing starts.
    QCoreApplication::processEvents();

    // Times are in milliseconds; -1 marks a figure that was not measured.
    struct Run
    {
        double firstPaint = -1, firstPass = -1, secondPass = -1, stall = -1;
    };
    // Every run of ours overwrites this value, and the plain list reads it, so plain uses whatever
    // ours last measured, or 120 before ours has run.
    int rowPitch = 120; // ours' mean row height, which the plain list takes on
    // Builds a fresh screen each time. First paint covers the push, a forced repaint of the table,
    // and one pass of the event queue.
    const auto ours = [&] {
        auto *screen = new StuTaskInfViewController;
        screen->setDelegate(hub, task, stu);
        Run r;
        QElapsedTimer t;
        t.start();
        nav->pushViewController(screen, false);
        screen->ChatTableView()->viewport()->repaint();
        QCoreApplication::processEvents();
        r.firstPaint = t.nsecsElapsed() / 1e6;
        QAbstractScrollArea *area = screen->ChatTableView();
        // This is the content height divided by the number of items. For example, a scroll maximum
        // of 23360 plus a 640 px viewport over 200 items gives 120. std::max keeps the grid height
        // at least 1.
        rowPitch = std::max(1, (area->verticalScrollBar()->maximum() + area->viewport()->height()) / number);
        const bench::Frames first = bench::scrollFrames(screen->ChatTableView(), 40, true);
        // Once more: what a teacher scrolling back meets.
        screen->ChatTableView()->setContentOffset(0);
        const bench::Frames again = bench::scrollFrames(screen->ChatTableView(), 40, true);
        r.firstPass = first.totalMs;
        r.secondPass = again.totalMs;
        // The stall is the largest of the first paint and the longest single frame of either pass.
        r.stall = std::max({r.firstPaint, first.maxMs, again.maxMs});
        nav->popViewController(false);
        // Destroys anything queued for deletion by the pop now, so screens do not pile up across
        // runs.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return r;
    };
    // The anchor: the same rows read from the same table into a plain list
    // of their items (uniform rows as tall as ours on average), on the same
    // screen.
    const auto plain = [&] {
        // Here the timer also covers reading the rows from the database and building the model.
        Run r;
        QElapsedTimer t;
        t.start();
        QListView list(&window);
        QStringListModel model;
        QStringList items;
        // Each row contributes its answerItem value, which is either the text or the relative file
        // path.
        for (const DataBase::Row &row : DataBase::sharedDataBase().selectAllItemInTable(table, AnswerItemMode()))
            items << row.value(QStringLiteral("answerItem"));
        model.setStringList(items);
        list.setModel(&model);
        // Uniform rows at the grid height rowPitch make the list about as tall in total as ours.
        list.setUniformItemSizes(true);
        list.setGridSize(QSize(window.width(), rowPitch));
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.setGeometry(QRect(QPoint(0, 0), window.size()));
        list.show();
        list.viewport()->repaint();
        QCoreApplication::processEvents();
        r.firstPaint = t.nsecsElapsed() / 1e6;
        const bench::Frames first = bench::scrollFrames(&list, 40, true);
        // Only one pass is scrolled, so the same figure stands in for both passes.
        r.firstPass = r.secondPass = first.totalMs;
        r.stall = std::max(r.firstPaint, first.maxMs);
        return r;
    };
    // Each vector holds one (ours, plain) pair per round.
    std::vector<std::pair<double, double>> firstPaint, firstPass, secondPass, stall;
    for (int i = 0; i < bench::pairsFor(quick); ++i) {
        const auto [o, a] = bench::inTurn(i, ours, plain);
        firstPaint.emplace_back(o.firstPaint, a.firstPaint);
        firstPass.emplace_back(o.firstPass, a.firstPass);
        // Ours' second pass is set against plain's only pass.
        secondPass.emplace_back(o.secondPass, a.firstPass);
        stall.emplace_back(o.stall, a.stall);
    }

    // After the loop, `number` equals the item count (4 × perKind) and labels every row.
    const QString n = QString::number(number);
    bench::row(n + QStringLiteral(" items: first paint (ms)"), bench::fromPairs(firstPaint));
    bench::row(n + QStringLiteral(" items: full scroll, first pass (ms)"), bench::fromPairs(firstPass));
    bench::row(n + QStringLiteral(" items: full scroll, second pass (ms)"), bench::fromPairs(secondPass));
    bench::row(n + QStringLiteral(" items: longest event-loop stall (ms)"), bench::fromPairs(stall));
    return 0;
}
