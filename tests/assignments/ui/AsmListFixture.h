// Shared set-up of the assignment screen tests: a scripted server, a home
// folder with the per-user database, a signed-in session with class "5"
// selected, and an app window whose navigation stack starts with a plain
// home screen.
#pragma once
#include "assignments/QuestionPackageDownloads.h"
#include "assignments/ui/AssignmentListViewController.h"
#include "assignments/ui/TaskListTableViewCell.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TableView.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"
#include "support/ui/ScreenFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

namespace list_test {

using namespace Qt::StringLiterals;

// Sign-in token, plus the two request paths the scripted server is told to answer.
inline const QString kToken = u"tok-asm-31"_s;
inline const QString kList = u"TeacherAssignment.action?iosgetTeaAsmList"_s;
inline const QString kPackage = u"TeacherAssignment.action?downloadQuestionZip"_s;

using screen_test::HudLog;
using screen_test::PlainScreen;

// One "assignList" entry.
inline QJsonObject assignment(const QString &id, const QString &type, const QString &classId = u"9"_s)
{
    // One day (86400 seconds) before now, as epoch seconds in a string; every time field uses it,
    // so each entry has already started and finished.
    const QString past = QString::number(QDateTime::currentSecsSinceEpoch() - 86400);
    return QJsonObject{{u"assignmentId"_s, id},       {u"assignmentName"_s, u"任务"_s + id},
                       {u"assignmentType"_s, type},   {u"createTime"_s, past},
                       {u"startTime"_s, past},        {u"finishTime"_s, past},
                       {u"subjectId"_s, u"1"_s},      {u"textbookId"_s, u"2"_s},
                       {u"chapterId"_s, u"3"_s},      {u"sectionId"_s, u"4"_s},
                       {u"classId"_s, classId},       {u"assignTime"_s, past},
                       {u"statusId"_s, u"0"_s},       {u"assignmentZipSize"_s, u"1.2M"_s},
                       {u"submittedCount"_s, u"3"_s}, {u"correctedCount"_s, u"2"_s}};
}

inline TestServer::Action listReply(const QJsonArray &list, const QString &errorCode = u"0"_s)
{
    // The server's list reply: a gzip-compressed JSON object with an errorCode, "0" unless given,
    // and the entries under assignList.
    return TestServer::Action::gzipJson(QJsonObject{{u"errorCode"_s, errorCode}, {u"assignList"_s, list}});
}

// Each test builds one: the members below are set up before the constructor body runs, so the
// server's base URL and the home path already exist there.
class Fixture
{
public:
    Fixture()
    {
        // Order matters: app pointed at the server and home, then sign-in, then class "5" chosen,
        // then the per-user database for "t01", and only then the window.
        screen_test::pointAppAt(server->baseUrl(), home.path());
        screen_test::signIn(kToken, u"t01"_s, QString(), u"t01"_s);
        ModifyMode::shared().selectedClassId = u"5"_s;
        DataBase::sharedDataBase().createDataBaseWithUserName(u"t01"_s);
        // openWindow fills `window` and returns its navigation stack, which pushList and
        // stackTitles use.
        nav = screen_test::openWindow(window);
    }

    ~Fixture()
    {
        // Downloads still held open end now (the server answers them 503).
        server.reset();
        // Waits up to 10 seconds for every question package download to finish before the window
        // is closed.
        QTRY_COMPARE_WITH_TIMEOUT(QuestionPackageDownloads::shared().count(), 0, 10000);
        screen_test::closeWindow(window);
    }

    AssignmentListViewController *pushList()
    {
        auto *list = new AssignmentListViewController;
        nav->pushViewController(list, false);
        return list;
    }

    static TaskListTableViewCell *cell(AssignmentListViewController *list, int row)
    {
        // Assumes every row of the assignment table is a TaskListTableViewCell; row indexes follow
        // the table's own order.
        return static_cast<TaskListTableViewCell *>(list->AsmListTable()->cellForRow(row));
    }

    static void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

    // Taps the row itself (its name label, which passes the touch on).
    static void tapRow(AssignmentListViewController *list, int row)
    {
        QLabel *name = cell(list, row)->nameLabel;
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    }

    // Pulls the list down as the teacher does (the wheel turned toward its
    // top while it stands there).
    static void pull(AssignmentListViewController *list)
    {
        QWidget *port = list->AsmListTable()->viewport();
        // Centre of the viewport in its own coordinates; the global position is mapped from it.
        const QPointF pos(port->width() / 2.0, port->height() / 2.0);
        // An angle delta of (0, 120) is one wheel notch toward the top, with no pixel delta and no
        // scroll phase.
        QWheelEvent event(pos, port->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Sent straight to the viewport, so the table handles the pull before this returns.
        QApplication::sendEvent(port, &event);
    }

    QStringList stackTitles() const { return screen_test::stackTitles(nav); }

    // Declared first so the server exists before the constructor points the app at it; the
    // destructor resets it early on purpose.
    std::unique_ptr<TestServer> server = std::make_unique<TestServer>();
    QTemporaryDir home;
    std::unique_ptr<AppWindow> window;
    // Points into the window's stack and is not owned here.
    NavigationController *nav = nullptr;
    HudLog hud;
};

} // namespace list_test
