// The class management screen and the child's detail page, driven as the
// teacher does against the scripted server.
#include "AdministrationFixture.h"
#include "administration/ui/EditStuDetailViewController.h"
#include "administration/ui/MCCollectionViewCell.h"
#include "administration/ui/ManageClassViewController.h"
#include "administration/ui/StuDetailInForViewController.h"
#include "administration/ui/TileGridView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/RefreshControl.h"

#include <QLabel>
#include <QPushButton>
#include <QWebEngineView>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

const QString kUsers = u"TeacherCommon.action?manegeClsUsers"_s;

QJsonObject user(const QString &id, const QString &name, const QString &portrait)
{
    return QJsonObject{{u"userId"_s, id}, {u"userName"_s, name}, {u"thumbPortraitUrl"_s, portrait}};
}

// Class 6 with five children; the first has no portrait.
Action fiveChildren()
{
    QJsonArray users{user(u"601"_s, u"赵一鸣"_s, QString())};
    for (int i = 2; i <= 5; ++i)
        users.append(user(u"60%1"_s.arg(i), u"孩子%1"_s.arg(i), u"http://127.0.0.1:1/p%1.png"_s.arg(i)));
    return reply(u"0"_s, {{u"userList"_s, users}});
}

// A finger drawn down the grid from a tile, past the pull-to-refresh threshold.
void pullDown(TileGridView *grid, QPoint from)
{
    QWidget *content = grid->widget();
    QTest::mousePress(content, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(content, from + QPoint(0, 25 * i));
    QTest::mouseRelease(content, Qt::LeftButton, {}, from + QPoint(0, 100));
}

QStringList tileNames(TileGridView *grid)
{
    QStringList names;
    for (int i = 0; i < grid->count(); ++i)
        names << static_cast<MCCollectionViewCell *>(grid->cellAt(i))->nameLabel()->text();
    return names;
}

} // namespace

class TestManageClass : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<Fixture>();
        f->server.route(kUsers, fiveChildren());
    }
    void cleanup() { f.reset(); }

    // The home screen pushes the screen for a class of the drop-down, which
    // need not be the current one: the list and the detail page both carry
    // the managed class.
    void managedClassIsLoadedAndShown()
    {
        ManageClassViewController *screen = open(u"6"_s, u"中二班"_s);
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        const auto request = f->server.last(kUsers);
        QVERIFY(request);
        QCOMPARE(queryKeys(*request), (QStringList{u"manegeClsUsers"_s, u"tokenId"_s, u"classId"_s}));
        QCOMPARE(request->queryValue(u"tokenId"_s), kToken);
        QCOMPARE(request->queryValue(u"classId"_s), u"6"_s);
        QCOMPARE(screen->MCClassName()->text(), u"中二班"_s);
        QVERIFY(f->hud.contains(ProgressHUD::Kind::Status, u"请求数据中"_s));
        QTRY_VERIFY(!ProgressHUD::shared().isVisible());

        // W/5 tiles, four to a row: the fifth starts the second row.
        TileGridView *grid = screen->CollectionView();
        QCOMPARE(grid->geometry(), QRect(0, 47, 360, screen->height() - 40));
        QCOMPARE(grid->cellAt(0)->geometry(), QRect(5, 5, 72, 72));
        QCOMPARE(grid->cellAt(4)->geometry().topLeft(), QPoint(5, 87));
        QCOMPARE(tileNames(grid).first(), u"赵一鸣"_s);

        // No portrait: the placeholder scaled to the square's width, centred
        // at the top; a portrait address takes the whole square.
        QLabel *placeholder = static_cast<MCCollectionViewCell *>(grid->cellAt(0))->portraitView();
        QCOMPARE(placeholder->property("imageName").toString(), u"Pic_yellowman.png"_s);
        QCOMPARE(placeholder->geometry(), QRect(10, 0, 52, 52));
        QLabel *portrait = static_cast<MCCollectionViewCell *>(grid->cellAt(1))->portraitView();
        QCOMPARE(portrait->geometry(), QRect(10, 0, 52, 52));
        QCOMPARE(portrait->property("imageName"), QVariant());

        // A tile opens the child's page of the managed class, not the current one.
        f->tapAt(grid->widget(), grid->frameAt(2).center().toPoint());
        auto *detail = qobject_cast<StuDetailInForViewController *>(f->nav->topViewController());
        QVERIFY(detail);
        QCOMPARE(detail->SelfMode()->studentId.text(), u"603"_s);
        QCOMPARE(detail->navigationItem()->title(), u"学生详情"_s);
        QTRY_COMPARE_WITH_TIMEOUT(
            detail->StuDetailWebView()->url().toString(),
            f->server.baseUrl() + u"//velmora/vlparentmobilepage?viewuserrelatedinfo&classId=6&userId=603"_s, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f->server.count(u"//velmora/vlparentmobilepage"_s) == 1, 20000);
        QCOMPARE(f->server.last(u"//velmora/vlparentmobilepage"_s)->rawQuery,
                 u"viewuserrelatedinfo&classId=6&userId=603"_s);
    }

    // The grid follows the window's size, its tiles a fifth of the width.
    void followsAWindowResize()
    {
        ManageClassViewController *screen = open(u"6"_s, u"中二班"_s);
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->window->setFixedSize(480, 800);
        QTRY_COMPARE(screen->width(), 480);
        TileGridView *grid = screen->CollectionView();
        QCOMPARE(grid->geometry(), QRect(0, 47, 480, screen->height() - 40));
        QCOMPARE(grid->count(), 5);
        QCOMPARE(grid->cellAt(0)->geometry(), QRect(5, 5, 96, 96));
        QCOMPARE(tileNames(grid).first(), u"赵一鸣"_s);
    }

    // Names from the server are drawn as the text they are, never as markup.
    void namesAreText()
    {
        f->server.route(kUsers,
                        reply(u"0"_s, {{u"userList"_s, QJsonArray{user(u"601"_s, u"<b>赵</b>&amp;"_s, QString())}}}));
        ManageClassViewController *screen = open(u"6"_s, u"<i>中二班</i>"_s);
        QTRY_COMPARE(screen->CollectionView()->count(), 1);
        QLabel *name = static_cast<MCCollectionViewCell *>(screen->CollectionView()->cellAt(0))->nameLabel();
        QCOMPARE(name->text(), u"<b>赵</b>&amp;"_s);
        QVERIFY(drawsWhole(name));
        QVERIFY(drawsWhole(screen->MCClassName()));
    }

    // Coming back from the detail page fetches the list again; the back
    // buttons go one screen back, then straight home.
    void navigation()
    {
        ManageClassViewController *screen = open(u"6"_s, u"中二班"_s);
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->tapAt(screen->CollectionView()->widget(), screen->CollectionView()->frameAt(0).center().toPoint());
        auto *detail = qobject_cast<StuDetailInForViewController *>(f->nav->topViewController());
        QVERIFY(detail);

        // The edit button opens the edit screen for the same child.
        auto *edit = qobject_cast<QPushButton *>(detail->navigationItem()->rightBarButton());
        QVERIFY(edit);
        QCOMPARE(edit->size(), QSize(23, 19));
        QTest::mouseClick(edit, Qt::LeftButton);
        auto *editor = qobject_cast<EditStuDetailViewController *>(f->nav->topViewController());
        QVERIFY(editor);
        QCOMPARE(editor->SelfMode(), detail->SelfMode());
        f->nav->popViewController(false);

        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QTRY_COMPARE(f->nav->topViewController(), screen);
        QTRY_COMPARE(f->server.count(kUsers), 2);

        f->server.route(kUsers, reply(u"0"_s, {{u"userList"_s, QJsonArray()}}));
        QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
        QCOMPARE(f->stackTitles(), QStringList{u"home"_s});
    }

    // What a reply does to the grid: "10005" keeps it and alerts; every
    // other reply rebuilds it from what it holds.
    void replies_data()
    {
        QTest::addColumn<Action>("second");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed in elsewhere")
            << reply(u"10005"_s) << 5 << u"您的账号在其他终端登录,您已下线,是否重新登录！"_s << QString();
        QTest::newRow("server error, list read on")
            << reply(u"10001"_s, {{u"userList"_s, QJsonArray{user(u"601"_s, u"赵一鸣"_s, QString())}}}) << 1
            << QString() << u"服务器异常"_s;
        QTest::newRow("no list") << reply(u"0"_s) << 0 << QString() << QString();
        QTest::newRow("not JSON") << Action::json(QByteArray("<html>")) << 0 << QString() << QString();
        QTest::newRow("transport failure") << Action::status(500) << 5 << QString() << QString();
    }
    void replies()
    {
        QFETCH(Action, second);
        QFETCH(int, tiles);
        QFETCH(QString, alert);
        QFETCH(QString, error);
        ManageClassViewController *screen = open(u"6"_s, u"中二班"_s);
        QTRY_COMPARE(screen->CollectionView()->count(), 5);
        f->server.route(kUsers, second);
        screen->RefreshPanel();
        QTRY_COMPARE(f->server.count(kUsers), 2);
        QTRY_VERIFY(!ProgressHUD::shared().isVisible() || ProgressHUD::shared().kind() != ProgressHUD::Kind::Status);
        QTRY_COMPARE(screen->CollectionView()->count(), tiles);
        if (!alert.isEmpty())
            QTRY_VERIFY(openAlert(alert));
        else
            QVERIFY(AlertView::openAlerts().isEmpty());
        if (!error.isEmpty())
            QTRY_VERIFY(f->hud.contains(ProgressHUD::Kind::Error, error));
    }

    // A pull reloads without opening the tile it started on; a failed load
    // ends the refresh, and the next pull loads again.
    void pullToRefresh()
    {
        ManageClassViewController *screen = open(u"6"_s, u"中二班"_s);
        TileGridView *grid = screen->CollectionView();
        QTRY_COMPARE(grid->count(), 5);
        f->server.route(kUsers, Action::status(500));
        pullDown(grid, grid->frameAt(0).center().toPoint());
        QCOMPARE(f->nav->topViewController(), screen);
        QTRY_COMPARE(f->server.count(kUsers), 2);
        QTRY_VERIFY(!screen->refreshControl()->isRefreshing());
        QCOMPARE(grid->count(), 5);

        f->server.route(kUsers, reply(u"0"_s, {{u"userList"_s, QJsonArray{user(u"601"_s, u"赵一鸣"_s, QString())}}}));
        pullDown(grid, grid->frameAt(1).center().toPoint());
        QTRY_COMPARE(grid->count(), 1);
        QCOMPARE(f->server.count(kUsers), 3);
        QVERIFY(!screen->refreshControl()->isRefreshing());
        QCOMPARE(f->nav->topViewController(), screen);
    }

private:
    ManageClassViewController *open(const QString &id, const QString &name)
    {
        auto model = ClassModel::fromDictionary(Fixture::classDic(id, name));
        auto *screen = new ManageClassViewController;
        screen->InitMyClass(model);
        f->nav->pushViewController(screen, false);
        return screen;
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestManageClass)
#include "tst_manageclass.moc"
