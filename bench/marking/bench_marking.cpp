// The marking screen over a child with 200 items of every kind (texts,
// pictures, voice recordings and videos, all real files): the time from the
// push to the first painted conversation, a full scroll painted frame by
// frame, and the longest stall of the event loop on the way; beside a plain
// QListWidget of as many rows scrolled the same way.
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
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtMath>

#include <cstdio>

namespace {

class Hub : public BaseViewController, public TaskInfDelegate
{
public:
    void NextStuTaskView() override {}
};

QByteArray voice(double seconds)
{
    QByteArray pcm(int(seconds * 44100) * 4, '\0');
    auto *samples = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < pcm.size() / 4; ++i)
        samples[2 * i] = samples[2 * i + 1] = qint16(6000 * qSin(2 * M_PI * 440 * i / 44100.0));
    return Mp3Encoder::encodePcm(pcm).value_or(QByteArray());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int perKind = quick ? 5 : 50;

    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    AppSettings::instance().size = QSize(360, 640);
    Helper::shared().userName = QStringLiteral("t01");
    DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));
    ModifyMode &state = ModifyMode::shared();
    state.selectedClassId = QStringLiteral("21");
    state.selectedStuId = QStringLiteral("301");

    const QString asmId = QStringLiteral("88");
    const QString jsonPath = StringHelper::getAssignmentJsonPath(asmId);
    QDir().mkpath(QFileInfo(jsonPath).absolutePath());
    QFile json(jsonPath);
    json.open(QIODevice::WriteOnly);
    json.write(
        QJsonDocument(QJsonObject{{QStringLiteral("questionList"),
                                   QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("q1")}}}}})
            .toJson());
    json.close();

    const QString child = StringHelper::getStuAsmDictrity(asmId, QStringLiteral("301"), QStringLiteral("21"));
    QDir().mkpath(child + QStringLiteral("/q1"));
    const QString table = QStringLiteral("AnswerItemList_88_301");
    DataBase::Batch batch;
    batch.createTable(AnswerItemMode(), table);
    const QByteArray mp3 = voice(3.0);
    int number = 0;
    for (int i = 0; i < perKind; ++i) {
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
                shape.colour = QColor::fromHsv((number * 53) % 360, 200, 200);
                Fixtures::writeVideo(child + QLatin1Char('/') + item, shape);
                break;
            }
            }
            AnswerItemMode mode;
            mode.questionId = QStringLiteral("q1");
            mode.answerItem = item;
            mode.answerNum = QString::number(number);
            mode.answerType = QString::number(kind);
            mode.createTime = QString::number(1700000000 + number);
            mode.cycleNum = QStringLiteral("0");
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
    QCoreApplication::processEvents();

    auto *screen = new StuTaskInfViewController;
    screen->setDelegate(hub, task, stu);
    QElapsedTimer t;
    t.start();
    nav->pushViewController(screen, false);
    screen->ChatTableView()->viewport()->repaint();
    QCoreApplication::processEvents();
    const double firstPaint = t.nsecsElapsed() / 1e6;
    const bench::Frames ours = bench::scrollFrames(screen->ChatTableView(), 40, true);
    // Once more: what a teacher scrolling back meets.
    screen->ChatTableView()->setContentOffset(0);
    const bench::Frames again = bench::scrollFrames(screen->ChatTableView(), 40, true);

    QListWidget plain;
    plain.resize(screen->ChatTableView()->viewport()->size());
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < number; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("第%1条：今天画了一朵很大的向日葵").arg(i), &plain);
        item->setSizeHint(QSize(360, 120));
    }
    plain.show();
    QCoreApplication::processEvents();
    QElapsedTimer a;
    a.start();
    plain.viewport()->repaint();
    const double anchorFirst = a.nsecsElapsed() / 1e6;
    const bench::Frames anchor = bench::scrollFrames(&plain, 40, true);

    const auto ratio = [](double x, double y) { return y > 0 ? QString::number(x / y, 'f', 1) : QStringLiteral("-"); };
    const QString n = QString::number(number);
    bench::textRow(n + QStringLiteral(" items: first paint (ms)"), QString::number(firstPaint, 'f', 1),
                   QString::number(anchorFirst, 'f', 1), ratio(firstPaint, anchorFirst));
    bench::textRow(n + QStringLiteral(" items: full scroll, first pass (ms)"), QString::number(ours.totalMs, 'f', 1),
                   QString::number(anchor.totalMs, 'f', 1), ratio(ours.totalMs, anchor.totalMs));
    bench::textRow(n + QStringLiteral(" items: full scroll, second pass (ms)"), QString::number(again.totalMs, 'f', 1),
                   QString::number(anchor.totalMs, 'f', 1), ratio(again.totalMs, anchor.totalMs));
    const double stall = std::max({firstPaint, ours.maxMs, again.maxMs});
    bench::textRow(n + QStringLiteral(" items: longest event-loop stall (ms)"), QString::number(stall, 'f', 1),
                   QString::number(std::max(anchorFirst, anchor.maxMs), 'f', 1),
                   ratio(stall, std::max(anchorFirst, anchor.maxMs)));
    return 0;
}
