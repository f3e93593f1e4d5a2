// The movie player with a sound server: the sound goes to its output.
// (Without one, tst_movieplayer shows it playing muted.) The devices are
// read once per process, so the server starts before anything asks.
#include "platform/ui/AppWindow.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/PulseAudioServer.h"
#include "support/VideoFixture.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestMoviePlayerSound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void soundGoesToTheOutput();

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
    host->presentViewController(player, false);
    QVERIFY(player->hasAudioOutput());
    QCOMPARE(player->moviePlayer()->audioOutput()->device(), QMediaDevices::defaultAudioOutput());
    QTRY_VERIFY_WITH_TIMEOUT(player->moviePlayer()->hasAudio(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(finished.first().first().value<MoviePlayerViewController::FinishReason>(),
             MoviePlayerViewController::FinishReason::PlaybackEnded);
}

QTEST_MAIN(TestMoviePlayerSound)
#include "tst_movieplayersound.moc"
