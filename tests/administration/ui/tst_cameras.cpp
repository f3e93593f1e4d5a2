// The camera grid and stream playback, driven as the teacher does: the
// sandbox's clip is served by the scripted server and played to the end of
// the test's patience.
#include "AdministrationFixture.h"
#include "administration/ui/CameraManageCollectionViewCell.h"
#include "administration/ui/CameraManageViewController.h"
#include "administration/ui/TileGridView.h"
#include "platform/StreamRelay.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/ui/PlayerWatch.h"
#include "support/VideoFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaPlayer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>
#include <mutex>

using namespace Qt::StringLiterals;
using namespace admin_test;

namespace {

QSharedPointer<CamMode> camera(const QString &id, const QString &url, const QString &clsId, const QString &clsname,
                               const QString &name)
{
    return CamMode::InitW(id, url, clsId, clsname, u"1"_s, u"向阳花幼儿园"_s, name);
}

// The requests the stream relays sent to origins while it lives: what a
// server heard that no relay sent reached it past the relays.
class RelayLog
{
public:
    RelayLog()
    {
        StreamRelay::setObserver([asked = m_asked](StreamRelay::Step step, const QUrl &url) {
            if (step != StreamRelay::Step::Asking)
                return;
            const std::lock_guard lock(asked->mutex);
            asked->urls.append(url);
        });
    }
    ~RelayLog() { StreamRelay::setObserver({}); }
    // Whether every request `server` heard came from a relay (why not, if not).
    bool heardOnlyRelays(const TestServer &server, QString *why) const
    {
        QHash<QString, int> heard;
        for (const auto &request : server.requests()) // before the relays' own count
            ++heard[request.path];
        QHash<QString, int> sent;
        {
            const std::lock_guard lock(m_asked->mutex);
            for (const QUrl &url : std::as_const(m_asked->urls))
                if (url.port(80) == server.port())
                    ++sent[url.path(QUrl::FullyDecoded)];
        }
        for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
            if (sent.value(it.key()) < it.value()) {
                *why = u"%1 asked %2 times, %3 of them by a relay"_s.arg(it.key())
                           .arg(it.value())
                           .arg(sent.value(it.key()));
                return false;
            }
        }
        return true;
    }

private:
    struct Asked
    {
        std::mutex mutex;
        QList<QUrl> urls;
    };
    std::shared_ptr<Asked> m_asked = std::make_shared<Asked>();
};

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
    // takes the player away at once. From then on the stream's server
    // answers nothing (a camera that has stopped answering): what the
    // player's stop asks for again is not waited for, and the player is
    // gone within its closing time all the same.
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
        Stream stream;
        if (live) {
            QVERIFY(serveLive(dir, &stream));
        } else {
            const QString clip = QStringLiteral(TC_CAMERA_CLIPS) + u"/1.mp4"_s;
            QVERIFY2(QFile::exists(clip), qPrintable(clip));
            stream.files.insert(u"/velmora/camera/1.mp4"_s, {clip, "video/mp4"});
            stream.address = f->server.baseUrl() + u"/velmora/camera/1.mp4"_s;
        }
        answer(stream);
        ModifyMode::shareModify().CamArr = {camera(u"1"_s, stream.address, u"5"_s, u"大一班"_s, u"大一班教室"_s)};
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QCOMPARE(player->contentUrl(), QUrl(stream.address));
        // It plays: the picture moves on through a second of the stream.
        QString why;
        QVERIFY2(screen_test::playsOnward(player, 20000, &why), qPrintable(why));
        QTRY_COMPARE(player->isLiveStream(), live); // known once the stream has loaded

        // The way back: a tap on the picture brings the controls up when
        // they have gone.
        if (!player->controlsVisible())
            QTest::mouseClick(player, Qt::LeftButton, {}, player->rect().center());
        QVERIFY(player->doneButton()->isVisible());
        QPointer<MoviePlayerViewController> alive(player);
        hold(stream, u"again"_s);
        QTest::mouseClick(player->doneButton(), Qt::LeftButton);
        QVERIFY(!screen->presentedViewController());
        QVERIFY(screen->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!alive, MoviePlayerViewController::closingHoldMs + 2000);
        f->server.release(u"again"_s);
    }

    // A live camera behind a redirect: into another folder of its server,
    // or to another server. It plays as it does on its own: the segments
    // named relative to the playlist are asked where the playlist is, not
    // where the redirect started; and every request of the player, the
    // redirect's target's included, reaches its server through the relay.
    void streamBehindARedirectPlays_data()
    {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("another folder") << false;
        QTest::newRow("another server") << true;
    }
    void streamBehindARedirectPlays()
    {
        QFETCH(bool, elsewhere);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Stream stream;
        QVERIFY(serveLive(dir, &stream));
        TestServer store;
        TestServer &serving = elsewhere ? store : f->server;
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            serving.routePath(it.key(), Action::file(it->first, it->second));
        const QString playlist = u"/velmora/live/live.m3u8"_s;
        const QString target = elsewhere ? u"http://localhost:%1"_s.arg(store.port()) + playlist : playlist;
        f->server.routePath(u"/velmora/camera/9.m3u8"_s, Action::status(302).withHeader("Location", target.toUtf8()));
        ModifyMode::shareModify().CamArr = {
            camera(u"9"_s, f->server.baseUrl() + u"/velmora/camera/9.m3u8"_s, u"0"_s, QString(), u"操场"_s)};
        const RelayLog relays;
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QString why;
        QVERIFY2(screen_test::playsOnward(player, 20000, &why), qPrintable(why));
        int segments = 0;
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            if (it.key() != playlist)
                segments += serving.count(it.key());
        QVERIFY(segments >= 1);
        const auto wrong = std::count_if(f->server.requests().cbegin(), f->server.requests().cend(), [](const auto &r) {
            return r.path.startsWith(u"/velmora/camera/"_s) && r.path.endsWith(u".ts"_s);
        });
        QCOMPARE(wrong, 0);
        QVERIFY2(relays.heardOnlyRelays(f->server, &why), qPrintable(why));
        QVERIFY2(relays.heardOnlyRelays(store, &why), qPrintable(why));
        QPointer<MoviePlayerViewController> alive(player);
        tapDone(screen, player);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, MoviePlayerViewController::closingHoldMs + 2000);
    }

    // A camera whose playlist (on the camera's server, which sets a
    // session cookie) names its stream on another server: the stream plays,
    // and the other server never hears the camera server's cookie (the
    // player sees one host, the relay, for both).
    void cookieStaysWithTheServerThatSetIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Stream stream;
        QVERIFY(serveLive(dir, &stream));
        TestServer store;
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            store.routePath(it.key(), Action::file(it->first, it->second));
        const QByteArray variant = "http://localhost:" + QByteArray::number(store.port()) + "/velmora/live/live.m3u8";
        f->server.routePath(u"/velmora/camera/3.m3u8"_s,
                            Action::bytes("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=400000\n" + variant + '\n',
                                          "application/vnd.apple.mpegurl")
                                .withHeader("Set-Cookie", "JSESSIONID=c4m3r4; Path=/"));
        ModifyMode::shareModify().CamArr = {
            camera(u"3"_s, f->server.baseUrl() + u"/velmora/camera/3.m3u8"_s, u"0"_s, QString(), u"门口"_s)};
        const RelayLog relays;
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QString why;
        QVERIFY2(screen_test::playsOnward(player, 20000, &why), qPrintable(why));
        QCOMPARE(f->server.count(u"/velmora/camera/3.m3u8"_s), 1);
        QVERIFY(store.count(u"/velmora/live/live.m3u8"_s) >= 1);
        QVERIFY(store.requests().size() >= 2); // the playlist and its segments
        for (const auto &request : store.requests())
            QVERIFY2(!request.headers.contains("cookie"),
                     qPrintable(request.path + u": "_s + QString::fromLatin1(request.headers.value("cookie"))));
        QVERIFY2(relays.heardOnlyRelays(store, &why), qPrintable(why));
        QPointer<MoviePlayerViewController> alive(player);
        tapDone(screen, player);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, MoviePlayerViewController::closingHoldMs + 2000);
    }

    // A camera's player deleted while it plays, without "完成" (as with the
    // window that shows it, when the app quits), while the camera's server
    // answers nothing: its stream is cut off at once, and its media go down
    // only after the closing time, as after "完成".
    void playerDeletedWhilePlayingIsCutFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Stream stream;
        QVERIFY(serveLive(dir, &stream));
        answer(stream);
        ModifyMode::shareModify().CamArr = {camera(u"1"_s, stream.address, u"5"_s, u"大一班"_s, u"大一班教室"_s)};
        CameraManageViewController *screen = open();
        QPointer<MoviePlayerViewController> player = tapCamera(screen, 0);
        QVERIFY(player);
        QString why;
        QVERIFY2(screen_test::showsPicture(player, 20000, &why), qPrintable(why));
        QPointer<QMediaPlayer> media = player->moviePlayer();
        const QUrl relayed = media->source();
        QCOMPARE(relayed.host(), u"127.0.0.1"_s);
        hold(stream, u"gone"_s);
        const int asked = fetched(stream);
        QTRY_VERIFY_WITH_TIMEOUT(fetched(stream) > asked, 20000); // the player waits for it

        delete player.data();
        QVERIFY(media);
        QCOMPARE(MoviePlayerViewController::closingCount(), 1);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(relayed.port()));
        QVERIFY(!socket.waitForConnected(5000));
        QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
        QTRY_VERIFY_WITH_TIMEOUT(!media, MoviePlayerViewController::closingHoldMs + 2000);
        QCOMPARE(MoviePlayerViewController::closingCount(), 0);
        f->server.release(u"gone"_s);
    }

    // A live camera that stops answering while it plays (its server takes
    // every request and answers none), opened and closed five times: "完成"
    // brings the grid back at once each time, and once the players' closing
    // time is over nothing of them is left: no player, and no more threads
    // than before the first of them was opened.
    void stalledCameraLeavesNothing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Stream stream;
        QVERIFY(serveLive(dir, &stream));
        ModifyMode::shareModify().CamArr = {camera(u"1"_s, stream.address, u"5"_s, u"大一班"_s, u"大一班教室"_s)};
        CameraManageViewController *screen = open();
        // The threads the app keeps once it has played anything (the
        // media framework's clock and event thread, pooled workers) come
        // with a first camera that answers.
        answer(stream);
        QPointer<MoviePlayerViewController> first = tapCamera(screen, 0);
        QVERIFY(first);
        QString why;
        QVERIFY2(screen_test::showsPicture(first, 20000, &why), qPrintable(why));
        tapDone(screen, first);
        QTRY_VERIFY_WITH_TIMEOUT(!first, MoviePlayerViewController::closingHoldMs + 2000);
        const int threadsBefore = threadCount();

        QList<QPointer<MoviePlayerViewController>> players;
        for (int cycle = 1; cycle <= 5; ++cycle) {
            // The camera answers again (what the last one left waiting is
            // let go: its player was cut off from it).
            answer(stream);
            if (cycle > 1)
                f->server.release(u"stall%1"_s.arg(cycle - 1));
            MoviePlayerViewController *player = tapCamera(screen, 0);
            QVERIFY(player);
            players.append(player);
            QVERIFY2(screen_test::showsPicture(player, 20000, &why), qPrintable(why));
            hold(stream, u"stall%1"_s.arg(cycle));
            const int asked = fetched(stream);
            QTRY_VERIFY_WITH_TIMEOUT(fetched(stream) > asked, 20000); // the player waits for it
            if (!player->controlsVisible())
                f->tapAt(player, player->rect().center());
            QElapsedTimer took;
            took.start();
            f->tapAt(player->doneButton(), player->doneButton()->rect().center());
            const qint64 tapMs = took.elapsed();
            QVERIFY(!screen->presentedViewController());
            QVERIFY(screen->isVisible());
            QVERIFY2(tapMs < 1000, qPrintable(u"完成 took %1 ms in cycle %2"_s.arg(tapMs).arg(cycle)));
        }
        const auto left = [&] {
            return std::count_if(players.cbegin(), players.cend(), [](const auto &p) { return !p.isNull(); });
        };
        QTRY_COMPARE_WITH_TIMEOUT(left(), 0, MoviePlayerViewController::closingHoldMs + 2000);
        QCOMPARE(MoviePlayerViewController::closingCount(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(threadCount() <= threadsBefore, 10000);
        f->server.release(u"stall5"_s);
    }

    // Cameras closed one after the other while their server answers
    // nothing: only a few closed players are kept at a time, the oldest goes
    // first.
    void fewClosedCamerasAreKept()
    {
        const QString path = u"/velmora/camera/1.mp4"_s;
        f->server.routePath(path, Action::heldUntil(u"never"_s, Action::status(404)));
        ModifyMode::shareModify().CamArr = {
            camera(u"1"_s, f->server.baseUrl() + path, u"5"_s, u"大一班"_s, u"大一班教室"_s)};
        CameraManageViewController *screen = open();
        QList<QPointer<MoviePlayerViewController>> players;
        for (int i = 1; i <= MoviePlayerViewController::maxClosingPlayers + 1; ++i) {
            MoviePlayerViewController *player = tapCamera(screen, 0);
            QVERIFY(player);
            players.append(player);
            QTRY_COMPARE_WITH_TIMEOUT(f->server.count(path), i, 20000);
            f->tapAt(player->doneButton(), player->doneButton()->rect().center());
            QVERIFY(!screen->presentedViewController());
        }
        QCOMPARE(MoviePlayerViewController::closingCount(), MoviePlayerViewController::maxClosingPlayers);
        QTRY_VERIFY(!players.first());
        QVERIFY(players.last());
        f->server.release(u"never"_s);
    }

    // A stream that cannot be played closes the player without a word. The
    // wait for its picture ends with the player's error.
    void brokenStreamClosesThePlayer()
    {
        f->server.routePath(u"/velmora/camera/2.mp4"_s, Action::status(404));
        ModifyMode::shareModify().CamArr = {
            camera(u"2"_s, f->server.baseUrl() + u"/velmora/camera/2.mp4"_s, u"0"_s, QString(), u"操场"_s)};
        CameraManageViewController *screen = open();
        MoviePlayerViewController *player = tapCamera(screen, 0);
        QVERIFY(player);
        QString why;
        QVERIFY(!screen_test::playsOnward(player, 20000, &why));
        QVERIFY2(why.startsWith(u"the player finished: "_s) && !why.endsWith(u"no error"_s), qPrintable(why));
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
    // What a stream's player fetches: path → file and type; and its address.
    struct Stream
    {
        QHash<QString, QPair<QString, QByteArray>> files;
        QString address;
    };
    // Forty seconds of a live camera (a playlist without end, second-long
    // segments named relative to it) in `dir`, served by the test server.
    bool serveLive(const QTemporaryDir &dir, Stream *stream)
    {
        Fixtures::VideoShape shape;
        shape.container = u"hls"_s;
        shape.frames = 400;
        if (!Fixtures::writeVideo(dir.filePath(u"live.m3u8"_s), shape))
            return false;
        stream->files.insert(u"/velmora/live/live.m3u8"_s,
                             {dir.filePath(u"live.m3u8"_s), "application/vnd.apple.mpegurl"});
        const QStringList segments = QDir(dir.path()).entryList({u"*.ts"_s});
        for (const QString &segment : segments)
            stream->files.insert(u"/velmora/live/"_s + segment, {dir.filePath(segment), "video/mp2t"});
        stream->address = f->server.baseUrl() + u"/velmora/live/live.m3u8"_s;
        return segments.size() >= 30;
    }
    void answer(const Stream &stream)
    {
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            f->server.routePath(it.key(), Action::file(it->first, it->second));
    }
    // From now on every request of the stream is taken and held until the gate is let go.
    void hold(const Stream &stream, const QString &gate)
    {
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            f->server.routePath(it.key(), Action::heldUntil(gate, Action::file(it->first, it->second)));
    }
    int fetched(const Stream &stream) const
    {
        int n = 0;
        for (auto it = stream.files.cbegin(); it != stream.files.cend(); ++it)
            n += f->server.count(it.key());
        return n;
    }
    static int threadCount()
    {
        return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    }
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

    // "完成", with a tap on the picture first when the controls have gone:
    // the player is no longer presented.
    void tapDone(CameraManageViewController *screen, MoviePlayerViewController *player)
    {
        if (!player->controlsVisible())
            f->tapAt(player, player->rect().center());
        f->tapAt(player->doneButton(), player->doneButton()->rect().center());
        QVERIFY(!screen->presentedViewController());
    }

    std::unique_ptr<Fixture> f;
};

QTEST_MAIN(TestCameras)
#include "tst_cameras.moc"
