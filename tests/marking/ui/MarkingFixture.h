// Shared set-up of the marking screen tests: a home folder and database, a
// signed-in teacher, class 21 with assignment 88 (question "q1") and child
// 301 "小明" whose answers are on the device, and an app window 360 × 640
// (768 × 1024 on a pad) whose stack is home, assignment list and a stand-in
// task hub.
#pragma once
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "marking/AnswerItemMode.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "marking/ui/TaskInfDelegate.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"
#include "support/ui/ScreenFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace marking_test {

using screen_test::HudLog;
using screen_test::PlainScreen;

inline const QString kAsm = QStringLiteral("88");
inline const QString kClass = QStringLiteral("21");
inline const QString kStu = QStringLiteral("301");
// The answer item table's name joins the assignment and child ids.
inline const QString kItems = QStringLiteral("AnswerItemList_88_301");

// The hub's side: counts the requests for the next child, and opens it
// when the test says how.
class HubScreen : public PlainScreen, public TaskInfDelegate
{
public:
    HubScreen() : PlainScreen(QStringLiteral("hub")) {}
    // Counted even when openNext is unset, so a test can see the request without a next child to
    // show.
    void NextStuTaskView() override
    {
        ++nextRequests;
        if (openNext)
            openNext();
    }
    int nextRequests = 0;
    std::function<void()> openNext;
};

// Every column is a string; cycleNum is always "0" and a teacher's item has isPiGai "1".
inline DataBase::Row row(const QString &item, int num, int type, qint64 time, bool teacher)
{
    return {{QStringLiteral("questionId"), QStringLiteral("q1")},
            {QStringLiteral("answerItem"), item},
            {QStringLiteral("answerNum"), QString::number(num)},
            {QStringLiteral("answerType"), QString::number(type)},
            {QStringLiteral("createTime"), QString::number(time)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), teacher ? QStringLiteral("1") : QStringLiteral("0")}};
}

class Fixture : public screen_test::ScreenFixture
{
public:
    // Settings come first, as the window opened at the end takes its size from them; status
    // defaults to "5" and the score to empty.
    explicit Fixture(const QString &status = QStringLiteral("5"), const QString &score = QString(),
                     AppSettings::Idiom idiom = AppSettings::Idiom::Phone)
    {
        AppSettings &settings = AppSettings::instance();
        settings.idiom = idiom;
        settings.size = idiom == AppSettings::Idiom::Pad ? QSize(768, 1024) : QSize(360, 640);
        settings.photosDir = home.filePath(QStringLiteral("photos"));

        Helper &session = Helper::shareHelper();
        // Replaces the shared session with a default one so nothing of an earlier test remains,
        // then sets only the teacher's name.
        session = Helper();
        session.userName = QStringLiteral("王老师");
        session.portraitUrl = QString();
        DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("t01"));

        ModifyMode &state = ModifyMode::shareModify();
        state.selectedClassId = kClass;
        state.selectedStuId = kStu;
        // Emptied because the shared state outlives each fixture.
        state.dataCountDic.clear();
        state.stuAsmListArr.clear();

        task = QSharedPointer<AsmMode>::create();
        task->assignmentId = kAsm;
        task->assignmentName = QStringLiteral("画春天");
        task->assignmentType = QStringLiteral("5");
        task->startTime = QStringLiteral("1700000000");
        task->finishTime = QStringLiteral("1700090000");
        // Written before the child is filed, so assignment 88's question file is in place when a
        // screen reads it.
        writeQuestionJson();

        stu = QSharedPointer<StuAsmMode>::create();
        stu->stuId = kStu;
        stu->stuName = QStringLiteral("小明");
        stu->statusId = status;
        stu->score = score;
        stu->beginSubmitTime = QStringLiteral("1700000500");
        stu->beginSendbackTime = QStringLiteral("0");
        stu->AnsItemTableName = kItems;
        DataBase &db = DataBase::sharedDataBase();
        // Both tables are dropped first, so rows of an earlier fixture do not add to the one
        // inserted here; the item table is only made again by addRows.
        db.deleteTable(QStringLiteral("ExitAnsList_88"));
        db.deleteTable(kItems);
        db.createTableWithObject(StuAsmMode(), QStringLiteral("ExitAnsList_88"));
        db.insertWithObject(*stu, QStringLiteral("ExitAnsList_88"));
        // The shared list holds the same object as stu, so changes made through either are seen
        // through both.
        state.stuAsmListArr.append(stu);
        QDir().mkpath(childFolder());

        // The stack is home, list, then the hub on top; openScreen pushes the marking screen above
        // it.
        openWindow(settings.size, {QStringLiteral("home"), QStringLiteral("list")});
        hub = new HubScreen;
        nav->pushViewController(hub, false);
    }

    void writeQuestionJson()
    {
        const QString path = StringHelper::getAssignmentJsonPath(kAsm);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // QVERIFY in a void helper returns from the helper only, and the test goes on.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One question, "q1", and no resources.
        const QJsonObject json{{QStringLiteral("questionList"),
                                QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("q1")}}}},
                               {QStringLiteral("resourceList"), QJsonArray{}}};
        file.write(QJsonDocument(json).toJson());
    }

    void addRows(const QList<DataBase::Row> &rows)
    {
        DataBase &db = DataBase::sharedDataBase();
        // Made only here, for tests that need answers, since the constructor dropped it.
        db.createTableWithObject(AnswerItemMode(), kItems);
        for (const DataBase::Row &r : rows) {
            AnswerItemMode mode;
            // Each column is set by name through setValue.
            for (auto it = r.begin(); it != r.end(); ++it)
                mode.setValue(it.key(), it.value());
            db.insertWithObject(mode, kItems);
        }
    }

    // The child's answer lists as the download filed them: one list with
    // the rows' items.
    void fileLists(const QList<DataBase::Row> &rows)
    {
        QList<QVariantMap> items;
        for (const DataBase::Row &r : rows) {
            QVariantMap item;
            for (auto it = r.begin(); it != r.end(); ++it)
                if (it.key() != QLatin1String("questionId"))
                    item.insert(it.key(), it.value());
            items.append(item);
        }
        ModifyMode::shared().dataCountDic.insert(kStu, {items});
    }

    // The marking screen of the fixture's child, pushed as the hub does.
    StuTaskInfViewController *openScreen()
    {
        auto *screen = new StuTaskInfViewController;
        // The delegate, task and child are set before the push, so the screen has them when it
        // first shows.
        screen->setDelegate(hub, task, stu);
        nav->pushViewController(screen, false);
        // Lets work queued while pushing run before the test looks at the screen.
        QCoreApplication::processEvents();
        return screen;
    }

    QList<DataBase::Row> tableRows() const
    {
        return DataBase::sharedDataBase().selectAllItemInTable(kItems, AnswerItemMode());
    }

    DataBase::Row childRow() const
    {
        const auto rows =
            DataBase::sharedDataBase().selectAllItemInTable(QStringLiteral("ExitAnsList_88"), StuAsmMode());
        // With no rows, value(0) returns an empty Row instead of failing.
        return rows.value(0);
    }

    // Both folders derive from the same three ids, so tests and the code under test agree on the
    // paths.
    static QString childFolder() { return StringHelper::getStuAsmDictrity(kAsm, kStu, kClass); }
    static QString markingFolder() { return StringHelper::getSaveZipFile(kAsm, kStu, kClass); }

    HubScreen *hub = nullptr;
    QSharedPointer<AsmMode> task;
    QSharedPointer<StuAsmMode> stu;
};

} // namespace marking_test
