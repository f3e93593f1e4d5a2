// The camera grid and stream playback, driven as the teacher does: the
// sandbox's clip is served by the scripted server and played to the end of
// the test's patience.
#include "AdministrationFixture.h"
#include "administration/ui/CameraManageCollectionViewCell.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/TileGridView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/ui/PlayerWatch.h"
#include "support/VideoFixture.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

QSharedPointer<CamMode> camera(const QString &id, const QString &url, const QString &clsId, const QString &clsname,
                               const QString &name)
{
    return CamMode::InitW(id, url, clsId, clsname, u"1"_s, u"向阳花幼儿园"_s, name);
}

} // namespace

class TestCameras : public QObject
{
    Q_OBJECT

private slots:
    void init() { f = std::make_unique<Fixture>(QSize(320, 568)); }
    void cleanup() { f.reset(); }

    // Square tiles of half the width less 5, two to a row, each with the
    // camera's name, its number and the class or the school it watches.
    void tiles()
    {
        ModifyMode::shareModify().CamArr = {
            camera(u"1"_s, u"http://127.0.0.1:1/1.mp4"_s, u"5"_s, u"大一班"_s, u"大一班教室"_s),
            camera(u"2"_s, u"http://127.0.0.1:1/2.mp4"_s, u"0"_s, QString(), u"操场"_s),
            camera(u"3"_s, u"http://127.0.0.1:1/3.mp4"_s, u"9"_s, QString(), u"<b>门口</b>"_s),
        };
        CameraManageViewController *screen = open();
        QCOMPARE(screen->navigationItem()->title(), u"看宝宝"_s);
        TileGridView *grid = screen->collectionView();
        QCOMPARE(grid->count(), 3);
        QCOMPARE(grid->cellAt(0)->size(), QSize(155, 155));
        QCOMPARE(grid->cellAt(1)->y(), grid->cellAt(0)->y());
        QVERIFY(grid->cellAt(2)->y() > grid->cellAt(0)->y());
        const QStringList locations{u"大一班"_s, u"向阳花幼儿园"_s, QString()};
        for (int i = 0; i < 3; ++i) {
            auto *cell = static_cast<CameraManageCollectionViewCell *>(grid->cellAt(i));
            QCOMPARE(cell->num()->text(), u"摄像机号:%1"_s.arg(i + 1));
            QCOMPARE(cell->location()->text(), locations.at(i));
        }
        QCOMPARE(static_cast<CameraManageCollectionViewCell *>(grid->cellAt(0))->name()->text(), u"大一班教室"_s);
        // A name is drawn as the text it is, never as markup.
        QLabel *markup = static_cast<CameraManageCollectionViewCell *>(grid->cellAt(2))->name();
        QCOMPARE(markup->text(), u"<b>门口</b>"_s);
        QVERIFY(drawsWhole(markup));
        // The screen shows the shared list itself.
        QCOMPARE(&screen->dataArr(), &ModifyMode::shareModify().CamArr);
    }

    // A camera's stream plays: its pictures reach the video output; "完成"
    // takes the player away at once. Stopping goes back to the start, which
    // asks the server for the stream again (the clip, or the segments of
    // the live playlist's window): the player is taken down only once those
    // requests have their answers, never while they are under way.
    void streamPlaysAndCloses_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("sandbox clip") << false;
        QTest::newRow("live playlist") << true;
    }
    void streamPlaysAndCloses()
    {
        QFETCH(bool, live);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QHash<QString, QPair<QString, QByteArray>> files; // what the player fetches: path, file and type
        QString address;
        if (live) {
            // Forty seconds of a camera (a window long enough to fill the
            // player's buffer when it goes back to its start).
            Fixtures::VideoShape shape;
            shape.container = u"hls"_s;
            shape.frames = 400;
            QVERIFY(Fixtures::writeVideo(dir.filePath(u"live.m3u8"_s), shape));
            f->server.routePath(u"/velmora/live/live.m3u8"_s,
                                Action::file(dir.filePath(u"live.m3u8"_s), "application/vnd.apple.mpegurl"));
            const QStringList segments = QDir(dir.path()).entryList({u"*.ts"_s});
            QVERIFY(segments.size() >= 30);
            for (const QString &segment : segments)
                files.insert(u"/velmora/live/"_s + segment, {dir.filePath(segment), "video/mp2t"});
            address = f->server.baseUrl() + u"/velmora/live/live.m3u8"_s;
        } else {
            const QString clip = QStringLiteral(TC_CAMERA_CLIPS) + u"/1.mp4"_s;
            QVERIFY2(QFile::exists(clip), qPrintable(clip));
            files.insert(u"/velmora/camera/1.mp4"_s, {clip, "video/mp4"});
            address = f->server.baseUrl() + u"/velmora/camera/1.mp4"_s;
        }
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            f->server.routePath(it.key(), Action::file(it->first, it->second));
        auto fetched = [&] {
            int n = 0;
            for (auto it = files.cbegin(); it != files.cend(); ++it)
                n += f->server.count(it.key());
            return n;
        };
        ModifyMode::shareModify().CamArr = {camera(u"1"_s, address, u"5"_s, u"大一班"_s, u"大一班教室"_s)};
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QCOMPARE(player->contentUrl(), QUrl(address));
        // It plays: the picture moves on through a second of the stream.
        QVERIFY2(screen_test::playsOnward(player, 20000), qPrintable(player->errorString()));
        QTRY_COMPARE(player->isLiveStream(), live); // known once the stream has loaded

        // The way back: a tap on the picture brings the controls up when
        // they have gone.
        if (!player->controlsVisible())
            QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
        QVERIFY(player->doneButton()->isVisible());
        QPointer<MoviePlayerViewController> alive(player);
        // From now on the stream answers only when let go.
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            f->server.routePath(it.key(), Action::heldUntil(u"again"_s, Action::file(it->first, it->second)));
        const int asked = fetched();
        QTest::mouseClick(player->doneButton(), Qt::LeftButton);
        QVERIFY(!screen->presentedViewController());
        QVERIFY(screen->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(fetched() > asked, 20000);
        QVERIFY(alive);
        f->server.release(u"again"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 20000);
    }

    // A stream that cannot be played closes the player without a word.
    void brokenStreamClosesThePlayer()
    {
        f->server.routePath(u"/velmora/camera/2.mp4"_s, Action::status(404));
        ModifyMode::shareModify().CamArr = {
            camera(u"2"_s, f->server.baseUrl() + u"/velmora/camera/2.mp4"_s, u"0"_s, QString(), u"操场"_s)};
        CameraManageViewController *screen = open();
        QVERIFY(tapCamera(screen, 0));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->presentedViewController(), 20000);
        QVERIFY(AlertView::openAlerts().isEmpty());
        QVERIFY(!f->hud.hasKind(ProgressHUD::Kind::Error));
    }

    // The address is escaped once: a blank and Chinese are escaped, an
    // escape already there is kept.
    void addressEscapedOnce()
    {
        ModifyMode::shareModify().CamArr = {
            camera(u"7"_s, f->server.baseUrl() + u"/velmora/camera/7 大门%20a.mp4"_s, u"0"_s, QString(), u"大门"_s)};
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QCOMPARE(QString::fromUtf8(player->contentUrl().toEncoded()),
                 f->server.baseUrl() + u"/velmora/camera/7%20%E5%A4%A7%E9%97%A8%20a.mp4"_s);
        QTRY_VERIFY_WITH_TIMEOUT(f->server.count(u"/velmora/camera/7 大门 a.mp4"_s) >= 1, 20000);
        QCOMPARE(f->server.count(u"/velmora/camera/7 大门%20a.mp4"_s), 0);
    }

    // Only http, https and rtsp addresses play.
    void otherSchemesDoNotPlay_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << u"file:///etc/hosts"_s;
        QTest::newRow("ftp") << u"ftp://127.0.0.1/cam.mp4"_s;
        QTest::newRow("none") << QString();
    }
    void otherSchemesDoNotPlay()
    {
        QFETCH(QString, url);
        ModifyMode::shareModify().CamArr = {camera(u"1"_s, url, u"0"_s, QString(), u"操场"_s)};
        CameraManageViewController *screen = open();
        QVERIFY(!tapCamera(screen, 0));
        QVERIFY(!screen->presentedViewController());
    }

private:
    CameraManageViewController *open()
    {
        auto *screen = new CameraManageViewController;
        f->nav->pushViewController(screen, false);
        return screen;
    }
    MoviePlayerViewController *tapCamera(CameraManageViewController *screen, int index)
    {
        TileGridView *grid = screen->collectionView();
        f->tapAt(grid->widget(), grid->frameAt(index).center().toPoint());
        return qobject_cast<MoviePlayerViewController *>(screen->presentedViewController());
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestCameras)
#include "tst_cameras.moc"
