// The movie player with a sound server: the sound goes to its output.
// (Without one, tst_movieplayer shows it playing muted.) The devices are
// read once per process, so the server starts before anything asks.
#include "platform/ui/AppWindow.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "support/VideoFixture.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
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
    QTemporaryDir m_runtime;
    QProcess m_pulse;
};

void TestMoviePlayerSound::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty())
        QSKIP("no pulseaudio here");
    // A sound server of this test alone (tests running beside it must not
    // see it), with a sink that plays into nothing; stopped by its pid.
    QVERIFY(m_runtime.isValid());
    const QString runtime = m_runtime.path();
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    m_pulse.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_pulse.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                   QStringLiteral("--load=module-null-sink"), QStringLiteral("--load=module-native-protocol-unix")});
    QVERIFY(m_pulse.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(runtime + QStringLiteral("/pulse/native")), 10000);
}

void TestMoviePlayerSound::cleanupTestCase()
{
    if (m_pulse.state() != QProcess::NotRunning) {
        m_pulse.terminate();
        if (!m_pulse.waitForFinished(5000))
            m_pulse.kill();
        m_pulse.waitForFinished();
    }
}

void TestMoviePlayerSound::soundGoesToTheOutput()
{
    QVERIFY(!QMediaDevices::audioOutputs().isEmpty());
    Fixtures::VideoSpec spec;
    spec.withSound = true;
    const QString path = m_dir.filePath(QStringLiteral("tone.mp4"));
    QVERIFY(Fixtures::writeVideo(path, spec));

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
