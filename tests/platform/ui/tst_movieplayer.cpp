// The movie player: plays local files and web streams over the current
// screen and reports the end exactly once (end, error or "完成"); its
// controls lie over the picture, show on a tap and hide again.
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/TestServer.h"
#include "support/VideoFixture.h"

#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVideoSink>
#include <QtTest>

using Reason = MoviePlayerViewController::FinishReason;

namespace {

// The screen the player is presented over; it dismisses the player at its
// end, as the feature screens do, and counts its own appearances.
class HostScreen : public BaseViewController
{
public:
    int appearances = 0;
    int disappearances = 0;
    void viewWillAppear(bool) override { ++appearances; }
    void viewWillDisappear(bool) override { ++disappearances; }

    MoviePlayerViewController *play(const QUrl &url)
    {
        auto *player = new MoviePlayerViewController(url);
        connect(player, &MoviePlayerViewController::playbackFinished, this, [this] { dismissViewController(true); });
        presentViewController(player, true);
        return player;
    }
};

constexpr int kPlayTimeoutMs = 20000;

} // namespace

class TestMoviePlayer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void playsToTheEndOnce_data();
    void playsToTheEndOnce();
    void pauseSeekAndDone();
    void controlsShowOnATapAndHide();
    void failuresFinishAsErrors_data();
    void failuresFinishAsErrors();

private:
    QString video(const QString &name, Fixtures::VideoShape shape = {});

    QTemporaryDir m_dir;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<AppWindow> m_window;
    HostScreen *m_host = nullptr;
};

void TestMoviePlayer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_server = std::make_unique<TestServer>();
}

void TestMoviePlayer::init()
{
    NotificationCenter::defaultCenter().resetCounts();
    m_window = std::make_unique<AppWindow>(QSize(320, 480));
    m_host = new HostScreen;
    m_window->setRootViewController(m_host);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_host->appearances = m_host->disappearances = 0;
}

void TestMoviePlayer::cleanup()
{
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString TestMoviePlayer::video(const QString &name, Fixtures::VideoShape shape)
{
    const QString path = m_dir.filePath(name);
    if (!QFileInfo::exists(path) && !Fixtures::writeVideo(path, shape))
        return {};
    return path;
}

void TestMoviePlayer::playsToTheEndOnce_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::addColumn<QString>("container");
    QTest::addColumn<bool>("withSound");
    // Without a sound server there is no audio output: sound plays muted.
    QTest::newRow("local mp4") << false << QStringLiteral("mp4") << false;
    QTest::newRow("local mov with sound") << false << QStringLiteral("mov") << true;
    QTest::newRow("mp4 with sound over http") << true << QStringLiteral("mp4") << true;
}

void TestMoviePlayer::playsToTheEndOnce()
{
    QFETCH(bool, overHttp);
    QFETCH(QString, container);
    QFETCH(bool, withSound);
    Fixtures::VideoShape shape;
    shape.container = container;
    shape.withSound = withSound;
    const QString path = video(QStringLiteral("second%1.").arg(withSound) + container, shape);
    QVERIFY(!path.isEmpty());
    QUrl url = QUrl::fromLocalFile(path);
    if (overHttp) {
        m_server->routePath(QStringLiteral("/streams/7 大门.mp4"), TestServer::Action::file(path, "video/mp4"));
        url = QUrl(m_server->baseUrl() + QStringLiteral("/streams/7%20%E5%A4%A7%E9%97%A8.mp4"));
    }

    MoviePlayerViewController *player = m_host->play(url);
    QPointer<MoviePlayerViewController> guard(player);
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    int frames = 0;
    connect(player->videoView()->videoSink(), &QVideoSink::videoFrameChanged, this, [&frames] { ++frames; });
    // Over the whole window's content, covering the screen that presented it.
    QCOMPARE(m_host->presentedViewController(), player);
    QCOMPARE(player->geometry(), m_window->contentArea()->rect());
    QCOMPARE(m_host->disappearances, 1);
    QCOMPARE(player->hasAudioOutput(), !QMediaDevices::audioOutputs().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPlayTimeoutMs);
    QVERIFY2(finished.first().first().value<Reason>() == Reason::PlaybackEnded, qPrintable(player->errorString()));
    QVERIFY(frames > 0);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(MoviePlayerViewController::playbackDidFinishNotification),
             1);
    // The host dismissed it and appeared again.
    QCOMPARE(m_host->presentedViewController(), nullptr);
    QCOMPARE(m_host->appearances, 1);
    if (guard)
        guard->done(); // too late: it has finished
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(MoviePlayerViewController::playbackDidFinishNotification),
             1);
    QTRY_VERIFY(!guard); // gone once dismissed
    if (overHttp)
        QVERIFY(m_server->count(QStringLiteral("/streams/7 大门.mp4")) >= 1);
}

void TestMoviePlayer::pauseSeekAndDone()
{
    Fixtures::VideoShape shape;
    shape.frames = 300; // thirty seconds
    const QString path = video(QStringLiteral("long.mp4"), shape);
    QVERIFY(!path.isEmpty());
    MoviePlayerViewController *player = m_host->play(QUrl::fromLocalFile(path));
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->moviePlayer()->position() > 0, kPlayTimeoutMs);
    QTRY_VERIFY(player->moviePlayer()->duration() > 29000);
    QVERIFY(player->moviePlayer()->duration() <= 30000);
    QTRY_VERIFY(player->positionSlider()->isEnabled());
    QCOMPARE(player->positionSlider()->maximum(), int(player->moviePlayer()->duration()));
    QVERIFY(!player->isLiveStream());
    QVERIFY(player->remainingLabel()->text().startsWith(QStringLiteral("-00:2")));

    // The play button pauses and plays again (the controls up, as after a tap).
    player->setControlsVisible(true);
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    QTRY_COMPARE(player->moviePlayer()->playbackState(), QMediaPlayer::PausedState);
    // A tap on the slider's track towards its end moves the position there.
    QSlider *slider = player->positionSlider();
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
    QTRY_VERIFY(player->moviePlayer()->position() > 0);
    player->seek(20000);
    QTRY_VERIFY(player->moviePlayer()->position() >= 19000);
    QTRY_COMPARE(player->positionSlider()->value(), int(player->moviePlayer()->position()));
    QTRY_VERIFY(player->elapsedLabel()->text().startsWith(QStringLiteral("00:2")));
    QTRY_COMPARE(player->remainingLabel()->text().left(4), QStringLiteral("-00:"));
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    QTRY_VERIFY(player->isPlaying());
    QCOMPARE(finished.count(), 0);

    // "完成" ends it at once, as the teacher's choice.
    QCOMPARE(player->doneButton()->text(), QStringLiteral("完成"));
    QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<Reason>(), Reason::UserExited);
    QCOMPARE(m_host->presentedViewController(), nullptr);
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
}

// The controls show as the player opens, go after a while of playing, come
// back on a tap on the picture and go again; a second tap hides them at
// once. While paused they stay. They are drawn over the picture.
void TestMoviePlayer::controlsShowOnATapAndHide()
{
    // Their hiding time is held back (over an hour) until the first picture
    // has been checked, however long a busy machine takes to show it; then
    // it is short.
    Dispatch::setDelayScale(1000);
    auto restore = qScopeGuard([] { Dispatch::setDelayScale(1.0); });
    Fixtures::VideoShape shape;
    shape.frames = 300;
    const QString path = video(QStringLiteral("long.mp4"), shape);
    QVERIFY(!path.isEmpty());
    MoviePlayerViewController *player = m_host->play(QUrl::fromLocalFile(path));
    QVERIFY(player->controlsVisible());
    QCOMPARE(player->doneButton()->text(), QStringLiteral("完成"));
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying() && player->moviePlayer()->hasVideo(), kPlayTimeoutMs);
    QTRY_VERIFY(player->videoView()->currentFrame().isValid());

    // Over the picture: the bars lie inside it, and what is on screen at the
    // done button is the bar, not the picture.
    QVERIFY(player->videoView()->geometry().contains(player->topBar()->geometry()));
    QVERIFY(player->videoView()->geometry().contains(player->bottomBar()->geometry()));
    const QPoint doneAt = player->doneButton()->mapTo(player, player->doneButton()->rect().center());
    QCOMPARE(player->childAt(doneAt), player->doneButton());

    // Shown since it opened, their hiding time running: once it runs out
    // (shortened now), they go.
    QVERIFY(player->controlsHidePending());
    Dispatch::setDelayScale(0.05);
    player->setControlsVisible(true);
    QTRY_VERIFY(!player->controlsVisible());
    QVERIFY(player->isPlaying());
    const QPoint middle = player->rect().center();
    QTest::mouseClick(player, Qt::LeftButton, {}, middle);
    QVERIFY(player->controlsVisible());
    QVERIFY(player->doneButton()->isVisible() && player->positionSlider()->isVisible());
    QTRY_VERIFY(!player->controlsVisible());
    QTest::mouseClick(player, Qt::LeftButton, {}, middle);
    QVERIFY(player->controlsVisible());
    QTest::mouseClick(player, Qt::LeftButton, {}, middle);
    QVERIFY(!player->controlsVisible());

    // Paused, they stay; playing again, they go.
    QTest::mouseClick(player, Qt::LeftButton, {}, middle);
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    QTRY_COMPARE(player->moviePlayer()->playbackState(), QMediaPlayer::PausedState);
    // Their hiding time runs out (or was stopped by the pause) and leaves them.
    QTRY_VERIFY(!player->controlsHidePending());
    QVERIFY(player->controlsVisible());
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    QTRY_VERIFY(player->isPlaying());
    QTRY_VERIFY(!player->controlsVisible());

    // The way back is there after a tap.
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    QTest::mouseClick(player, Qt::LeftButton, {}, middle);
    QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<Reason>(), Reason::UserExited);
}

void TestMoviePlayer::failuresFinishAsErrors_data()
{
    QTest::addColumn<QString>("address"); // "{server}" stands for the test server, "{dir}" for the folder
    QTest::newRow("stream not found") << QStringLiteral("{server}/streams/none.mp4");
    QTest::newRow("not a video") << QStringLiteral("{server}/streams/page.mp4");
    QTest::newRow("missing file") << QStringLiteral("file://{dir}/nothing.mp4");
    QTest::newRow("unsupported scheme") << QStringLiteral("ftp://127.0.0.1/a.mp4");
    QTest::newRow("no scheme") << QStringLiteral("/streams/a.mp4");
}

void TestMoviePlayer::failuresFinishAsErrors()
{
    QFETCH(QString, address);
    m_server->routePath(QStringLiteral("/streams/page.mp4"),
                        TestServer::Action::bytes(QByteArray(4096, 'x'), "video/mp4"));
    address.replace(QStringLiteral("{server}"), m_server->baseUrl()).replace(QStringLiteral("{dir}"), m_dir.path());
    MoviePlayerViewController *player = m_host->play(QUrl(address));
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kPlayTimeoutMs);
    QCOMPARE(finished.first().first().value<Reason>(), Reason::PlaybackError);
    QCOMPARE(NotificationCenter::defaultCenter().postCount(MoviePlayerViewController::playbackDidFinishNotification),
             1);
    QCOMPARE(m_host->presentedViewController(), nullptr);
    QTest::qWait(300); // no second report follows the first error
    QCOMPARE(NotificationCenter::defaultCenter().postCount(MoviePlayerViewController::playbackDidFinishNotification),
             1);
}

QTEST_MAIN(TestMoviePlayer)
#include "tst_movieplayer.moc"
