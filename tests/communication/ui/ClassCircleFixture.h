// Shared set-up of the class-circle screen tests: a scripted server, a home
// folder, a signed-in teacher (李晓梅, class 201 chosen) and an app window of
// a 320-point phone whose navigation stack starts with a plain home screen.
#pragma once
#include "communication/ui/ClassCircleTableViewCell.h"
#include "communication/ui/WXViewController.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/ui/ReplyHandlerUi.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"
#include "support/ui/ScreenFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace circle_test {

using Action = TestServer::Action;
inline const QString kFeed = QStringLiteral("Common.action?refreshClassSnsMessage");
inline const QString kTeacher = QStringLiteral("李晓梅");

using screen_test::PlainScreen;
using screen_test::typeText;

// One post of an answer. Pictures are full-size paths under the test
// server; their thumbnails lie elsewhere and must never be asked for.
struct Post
{
    Post(const QString &id, const QString &content, const QString &creator = QStringLiteral("王妈妈"))
        : id(id), content(content), creator(creator)
    {}

    QString id;
    QString content;
    QString creator;
    QString portrait;
    int pictures = 0;
    QStringList favours;
    QList<QPair<QString, QString>> comments; // commenter, text
    int type = 0;

    QJsonObject json(const QString &base) const
    {
        QJsonArray images, favourList, commentList;
        for (int i = 0; i < pictures; ++i)
            images.append(QJsonObject{
                {QStringLiteral("imagePath"), base + QStringLiteral("/pics/%1-%2.png").arg(id).arg(i)},
                {QStringLiteral("thumbImagePath"), base + QStringLiteral("/thumbs/%1-%2.png").arg(id).arg(i)}});
        for (const QString &name : favours)
            favourList.append(QJsonObject{{QStringLiteral("favourUserName"), name}});
        int n = 0;
        for (const auto &[who, text] : comments)
            commentList.append(
                QJsonObject{{QStringLiteral("messageCommentId"), QStringLiteral("%1-c%2").arg(id).arg(n++)},
                            {QStringLiteral("commentUserName"), who},
                            {QStringLiteral("targetUserName"), QString()},
                            {QStringLiteral("comment"), text}});
        return QJsonObject{{QStringLiteral("messageId"), id},
                           {QStringLiteral("content"), content},
                           {QStringLiteral("creatorName"), creator},
                           {QStringLiteral("creatorPortraitUrl"), portrait},
                           {QStringLiteral("creatorId"), QStringLiteral("9")},
                           {QStringLiteral("createTime"), QStringLiteral("2015-05-0%1 08:30").arg(type + 1)},
                           {QStringLiteral("messageType"), type},
                           {QStringLiteral("hasBeenFavoured"), QStringLiteral("0")},
                           {QStringLiteral("imageList"), images},
                           {QStringLiteral("favourList"), favourList},
                           {QStringLiteral("commentList"), commentList}};
    }
};

// Drags a list's content by dy points, as a hand does, in a few steps.
inline void drag(QWidget *viewport, QPoint from, int dy)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(viewport, from + QPoint(0, dy * i / 4));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, dy));
}

class Fixture : public screen_test::ScreenFixture
{
public:
    explicit Fixture(QSize screen = QSize(320, 568), AppSettings::Idiom idiom = AppSettings::Idiom::Phone)
    {
        AppSettings &settings = AppSettings::instance();
        settings.idiom = idiom;
        settings.size = screen;
        Dispatch::setDelayScale(0.05);
        ReplyHandlerUi::install();
        screen_test::signIn(QStringLiteral("tok-7f3a"), kTeacher);
        ModifyMode::shareModify().selectedClassId = QStringLiteral("201");
        // A window of the screen size set above.
        openWindow(QSize());
    }

    ~Fixture()
    {
        for (AlertView *alert : AlertView::openAlerts())
            alert->dismiss();
        if (screen)
            QTRY_COMPARE(Lifetime::holds(screen), 0);
        AppSettings::instance().size = QSize();
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
    }

    // A page answer with these posts.
    Action page(const QList<Post> &posts) const
    {
        QJsonArray list;
        for (const Post &p : posts)
            list.append(p.json(server.baseUrl()));
        return Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                        {QStringLiteral("classId"), QStringLiteral("201")},
                                        {QStringLiteral("clsMsgInfoList"), list}});
    }
    Action emptyPage() const { return page({}); }

    // Pushes the feed and waits for its first page to be shown.
    void open(int expectedRows = -1)
    {
        const int before = server.count(kFeed);
        screen = new WXViewController;
        nav->pushViewController(screen, false);
        QVERIFY(server.waitForRequests(1));
        QTRY_COMPARE(server.count(kFeed), before + 1);
        QTRY_COMPARE(Lifetime::holds(screen), 0);
        if (expectedRows >= 0)
            QTRY_COMPARE(screen->tableDataSource().size(), expectedRows);
    }

    // Pulls the list down at its top, or up at its end, and waits until the
    // page has been handled.
    void pullDown()
    {
        ReusableTableView *table = screen->CCMainTable();
        table->setContentOffset(0);
        drag(table->viewport(), QPoint(160, 100), 80);
        QVERIFY(screen->CCRefreshHeader()->isRefreshing());
        QTRY_VERIFY(!screen->CCRefreshHeader()->isRefreshing());
        settle();
    }
    void pullUp()
    {
        ReusableTableView *table = screen->CCMainTable();
        table->setContentOffset(table->verticalScrollBar()->maximum());
        drag(table->viewport(), QPoint(160, table->viewport()->height() - 100), -80);
        QVERIFY(screen->CCRefreshFooter()->isRefreshing());
        QTRY_VERIFY(!screen->CCRefreshFooter()->isRefreshing());
        settle();
    }

    // Waits until every request has been answered.
    void settle() const { QTRY_COMPARE(Lifetime::holds(screen), 0); }

    ClassCircleTableViewCell *cell(int row) const
    {
        return qobject_cast<ClassCircleTableViewCell *>(screen->CCMainTable()->cellForRow(row));
    }

    // The feed requests, oldest first.
    QList<TestServer::RecordedRequest> feedRequests() const
    {
        QList<TestServer::RecordedRequest> out;
        for (const auto &r : server.requests())
            if (r.matches(kFeed))
                out << r;
        return out;
    }

    QPointer<WXViewController> screen;
};

// Clicks a widget at a point of its own, as a finger would.
inline void tap(QWidget *widget, QPoint at = QPoint(-1, -1))
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, at == QPoint(-1, -1) ? widget->rect().center() : at);
}

} // namespace circle_test
