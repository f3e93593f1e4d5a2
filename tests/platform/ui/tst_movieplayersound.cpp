// The movie player with a sound server: the sound goes to its output, and
// a tune plays to its end with its progress showing. (Without a server,
// tst_movieplayer shows it playing muted.) The devices are read once per
// process, so the server starts before anything asks.
#include "platform/ui/AppWindow.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/Mp3Frames.h"
#include "support/PulseAudioServer.h"
#include "support/TestServer.h"
#include "support/VideoFixture.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <lame/lame.h>

namespace {

// A tune as the sandbox's songs are made: LAME at 64 kbit/s, mono, and no
// info frame ("Xing"/"Info") in front, so a player learns the length only
// from the stream itself.
QByteArray tuneWithoutInfoFrame(double seconds)
{
    constexpr int rate = 44100;
    QList<short> pcm(qsizetype(seconds * rate));
    for (qsizetype i = 0; i < pcm.size(); ++i)
        pcm[i] = short(8000 * std::sin(2 * M_PI * (330 + 110 * (i / rate)) * double(i) / rate));
    lame_global_flags *lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    lame_set_bWriteVbrTag(lame, 0);
    QByteArray out;
    if (lame_init_params(lame) >= 0) {
        QByteArray buffer(int(1.25 * pcm.size() + 7200), Qt::Uninitialized);
        const int n = lame_encode_buffer(lame, pcm.constData(), nullptr, int(pcm.size()),
                                         reinterpret_cast<unsigned char *>(buffer.data()), int(buffer.size()));
        const int tail = n < 0 ? -1
                               : lame_encode_flush(lame, reinterpret_cast<unsigned char *>(buffer.data()) + n,
                                                   int(buffer.size()) - n);
        if (n >= 0 && tail >= 0)
            out = buffer.left(n + tail);
    }
    lame_close(lame);
    return out;
}

// Starting a player builds its pipeline (the media's type found, decoders
// loaded, the sound server's buffer filled): about a second of processor
// time, and over ten seconds when a whole parallel test run shares the
// machine. So the tests wait for the end of playing, however late it
// starts; this is only the ceiling of that wait.
constexpr int kPlaysThroughMs = 90000;

// The player's state, for a failure message.
QString stateOf(MoviePlayerViewController *player)
{
    const QMediaPlayer *p = player->moviePlayer();
    return QStringLiteral("playback state %1, media status %2, position %3 of %4 ms, finished %5, error \"%6\"")
        .arg(int(p->playbackState()))
        .arg(int(p->mediaStatus()))
        .arg(p->position())
        .arg(p->duration())
        .arg(player->isFinished())
        .arg(player->errorString());
}

} // namespace

class TestMoviePlayerSound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void soundGoesToTheOutput();
    void aTunePlaysToItsEnd_data();
    void aTunePlaysToItsEnd();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PulseAudioServer> m_pulse;
};

void TestMoviePlayerSound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!PulseAudioServer::isInstalled())
        QSKIP("pulseaudio is not installed");
    m_pulse = std::make_unique<PulseAudioServer>(m_dir.filePath(QStringLiteral("pa")));
    QVERIFY2(m_pulse->isRunning(), qPrintable(m_pulse->errorString()));
}

void TestMoviePlayerSound::cleanupTestCase()
{
    m_pulse.reset();
}

void TestMoviePlayerSound::soundGoesToTheOutput()
{
    QVERIFY(!QMediaDevices::audioOutputs().isEmpty());
    Fixtures::VideoShape shape;
    shape.withSound = true;
    const QString path = m_dir.filePath(QStringLiteral("tone.mp4"));
    QVERIFY(Fixtures::writeVideo(path, shape));

    AppWindow window(QSize(320, 480));
    auto *host = new BaseViewController;
    window.setRootViewController(host);
    window.show();
    auto *player = new MoviePlayerViewController(QUrl::fromLocalFile(path));
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    bool hadAudio = false;
    QObject watching; // goes before what its connections write to
    connect(player->moviePlayer(), &QMediaPlayer::hasAudioChanged, &watching, [&](bool audio) { hadAudio |= audio; });
    host->presentViewController(player, false);
    QVERIFY(player->hasAudioOutput());
    QCOMPARE(player->moviePlayer()->audioOutput()->device(), QMediaDevices::defaultAudioOutput());
    QTRY_VERIFY2_WITH_TIMEOUT(finished.count() == 1, qPrintable(stateOf(player)), kPlaysThroughMs);
    QCOMPARE(finished.first().first().value<MoviePlayerViewController::FinishReason>(),
             MoviePlayerViewController::FinishReason::PlaybackEnded);
    QVERIFY(hadAudio);
}

void TestMoviePlayerSound::aTunePlaysToItsEnd_data()
{
    QTest::addColumn<bool>("overHttp");
    QTest::newRow("local file") << false;
    QTest::newRow("over http") << true;
}

// The tune plays through: the player stays until the sound has reached its
// end, with the controls up all the while showing the progress.
void TestMoviePlayerSound::aTunePlaysToItsEnd()
{
    QFETCH(bool, overHttp);
    constexpr double seconds = 5;
    const QByteArray mp3 = tuneWithoutInfoFrame(seconds);
    const Mp3Frames::Stream stream = Mp3Frames::parse(mp3);
    QVERIFY(stream.wholeFrames);
    QVERIFY(!stream.hasInfoFrame(mp3));
    const QString path = m_dir.filePath(QStringLiteral("儿歌.mp3"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(mp3) == mp3.size());
    file.close();
    QUrl url = QUrl::fromLocalFile(path);
    TestServer server;
    if (overHttp) {
        server.routePath(QStringLiteral("/songs/1.mp3"), TestServer::Action::file(path, "audio/mpeg"));
        url = QUrl(server.baseUrl() + QStringLiteral("/songs/1.mp3"));
    }

    AppWindow window(QSize(320, 480));
    auto *host = new BaseViewController;
    window.setRootViewController(host);
    window.show();
    auto *player = new MoviePlayerViewController(url);
    QSignalSpy finished(player, &MoviePlayerViewController::playbackFinished);
    // Watched from the start: how far it got, how long it played from its
    // first sound to its end, and the controls while it played.
    QElapsedTimer played;
    qint64 playedMs = -1;
    qint64 furthest = 0;
    bool controlsStayed = true;
    QObject watching; // goes before what its connections write to
    connect(player->moviePlayer(), &QMediaPlayer::positionChanged, &watching, [&](qint64 at) {
        if (at <= 0 || player->isFinished())
            return;
        if (!played.isValid())
            played.start();
        furthest = std::max(furthest, at);
        controlsStayed = controlsStayed && player->controlsVisible() && player->positionSlider()->isVisible();
    });
    connect(player, &MoviePlayerViewController::playbackFinished, &watching,
            [&] { playedMs = played.isValid() ? played.elapsed() : -1; });
    host->presentViewController(player, false);
    QTRY_VERIFY2_WITH_TIMEOUT(finished.count() == 1, qPrintable(stateOf(player)), kPlaysThroughMs);
    QCOMPARE(finished.first().first().value<MoviePlayerViewController::FinishReason>(),
             MoviePlayerViewController::FinishReason::PlaybackEnded);
    // It ended at the tune's end, not at the start of the stream.
    QVERIFY2(furthest >= (seconds - 1) * 1000, qPrintable(QString::number(furthest)));
    QVERIFY2(playedMs >= (seconds - 1.5) * 1000, qPrintable(QString::number(playedMs)));
    QVERIFY(controlsStayed);
    QCOMPARE(player->positionSlider()->maximum(), int(player->moviePlayer()->duration()));
    QVERIFY(std::abs(player->moviePlayer()->duration() - seconds * 1000) < 300);
}

QTEST_MAIN(TestMoviePlayerSound)
#include "tst_movieplayersound.moc"
