/*
 * Tests the voice recorder: how it reads its time limit from the user defaults, maps input power
 * to a meter level, counts down and times out, and pauses while the cancel prompt shows. It also
 * tests the one-shot and live MP3 encoders, the removal of leftover raw files, and whole
 * recordings through a private PulseAudio server. FakeOverlay and Delegate only store what the
 * recorder reports, so each check reads their fields after driving the recorder. All tests share
 * one temporary folder as the program's home. cleanup() resets the tick speed and the stored limit
 * after each test, so no test depends on the one before it.
 */
#include "marking/LiveMp3Encoder.h"
#include "marking/Mp3Encoder.h"
#include "marking/Recoder.h"
#include "platform/AppSettings.h"
#include "platform/AudioRecorder.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "support/Mp3Frames.h"
#include "support/PulseAudioServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Keeps what the recorder last showed.
struct FakeOverlay : RecoderOverlay
{
    bool visible = false;
    QString title;
    QColor titleColor;
    int level = 0;
    std::optional<int> remain; // the number shown, when shown
    bool backImage = false;

    void show() override { visible = true; }
    void hide() override { visible = false; }
    void setTitleString(const QString &text, const QColor &background) override
    {
        title = text;
        titleColor = background;
    }
    // Clearing backImage here means any meter update replaces the cancel picture;
    // cancelPromptDoesNotCount relies on this after reRecorde.
    void setProgress(int l) override
    {
        level = l;
        backImage = false;
    }
    // Stores the seconds left, not the seconds passed: with a limit of 8 and 2 seconds passed it
    // holds 6, the first number countsDownAndTimesOut expects.
    void setRemainTime(int elapsed, int limit) override { remain = limit - elapsed; }
    void hiddenRemainTime() override { remain.reset(); }
    void setBackimage() override { backImage = true; }
};

// The counters are atomic because the save callbacks are checked for running off the main thread,
// so they may come from the encoder's thread while the test thread reads them.
struct Delegate : QObject, RecoderDelegate
{
    std::atomic<int> timeOuts{0}, done{0}, failed{0};
    std::atomic<bool> offMain{true};

    void recoderTimeOut() override { ++timeOuts; }
    void SaveFileDone() override
    {
        // Once any callback runs on the main thread, offMain stays false. It starts true, so it
        // also stays true when no callback came at all; tests check done or failed next to it.
        offMain = offMain && QThread::currentThread() != QCoreApplication::instance()->thread();
        ++done;
    }
    void SaveFileFailed() override
    {
        offMain = offMain && QThread::currentThread() != QCoreApplication::instance()->thread();
        ++failed;
    }
};

// n seconds of a 440 Hz tone, as the recorder writes it.
QByteArray tone(double seconds)
{
    // The sound is 44100 frames a second of two 16-bit channels, 4 bytes a frame, so one second is
    // 176400 bytes; encoderFlushesToWholeFrames divides by the same number.
    const int frames = int(seconds * 44100);
    QByteArray pcm(qsizetype(frames) * 4, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return pcm;
}

// The MP3 must parse to its last byte and carry an info frame. Every frame must share the first
// frame's bitrate and sample rate and be joint stereo, and the total length must be within 0.15 s
// of the expected length.
void checkVoiceMp3(const QByteArray &mp3, double seconds)
{
    const Mp3Frames::Stream stream = Mp3Frames::parse(mp3);
    QVERIFY2(stream.wholeFrames, qPrintable(u"frames stop at %1 of %2"_s.arg(stream.badOffset).arg(mp3.size())));
    QVERIFY(stream.hasInfoFrame(mp3));
    for (const Mp3Frames::Frame &f : stream.frames) {
        QCOMPARE(f.bitrate, stream.frames.first().bitrate);
        QCOMPARE(f.sampleRate, stream.frames.first().sampleRate);
        QCOMPARE(f.mode, 1); // joint stereo
    }
    QVERIFY2(std::abs(stream.seconds() - seconds) <= 0.15,
             qPrintable(u"%1 s of MP3 for %2 s of sound"_s.arg(stream.seconds()).arg(seconds)));
}

} // namespace

class TestRecoder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Started by the first test that needs it and kept for the rest of the run; cleanupTestCase
    // stops it.
    std::unique_ptr<PulseAudioServer> m_pulse;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    // An invalid QVariant removes the key, which makes the recorder fall back to its default limit
    // of 60 (see the "absent" row).
    void setLimit(const QVariant &value)
    {
        if (value.isValid())
            UserDefaults::standard().setValue(u"__audioTimeKey"_s, value);
        else
            UserDefaults::standard().remove(u"__audioTimeKey"_s);
    }
    // Returns false without a server when pulseaudio is not installed; later calls reuse the
    // server made by the first one.
    bool startPulse()
    {
        if (!m_pulse) {
            if (!PulseAudioServer::isInstalled())
                return false;
            m_pulse = std::make_unique<PulseAudioServer>(path(u"pa"_s));
        }
        return m_pulse->isRunning();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The home must be set before reload so that the defaults are read from and written to the
        // temporary folder.
        AppSettings::instance().home = path(u"home"_s);
        UserDefaults::standard().reload();
    }
    void cleanup()
    {
        Dispatch::setDelayScale(1.0);
        setLimit({});
    }
    void cleanupTestCase() { m_pulse.reset(); }

    void limitFromDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("limit");
        QTest::newRow("absent") << QVariant() << 60;
        QTest::newRow("30") << QVariant(u"30"_s) << 30;
        // A stored value that is not a number gives a limit of 0, not the default.
        QTest::newRow("not a number") << QVariant(u"abc"_s) << 0;
    }
    void limitFromDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, limit);
        setLimit(stored);
        Recoder recoder(nullptr);
        QCOMPARE(recoder.limit(), limit);
    }

    void levels_data()
    {
        QTest::addColumn<float>("power");
        QTest::addColumn<int>("level");
        QTest::newRow("silence") << -160.0f << 1;
        QTest::newRow("-45") << -45.0f << 2;
        // The "falls low" rows sit on a boundary and show it belongs to the lower level: -35 gives
        // 3 while -25 gives 6, and -5 gives 9 while -4 gives 10.
        QTest::newRow("-35 falls low") << -35.0f << 3;
        QTest::newRow("-25") << -25.0f << 6;
        QTest::newRow("-5 falls low") << -5.0f << 9;
        QTest::newRow("-4") << -4.0f << 10;
        QTest::newRow("full scale") << 0.0f << 10;
    }
    void levels()
    {
        QFETCH(float, power);
        QFETCH(int, level);
        QCOMPARE(Recoder::levelForPower(power), level);
    }

    // A limit of 8: the count-down shows 6 … 1 from the second second on, and
    // from 8 every tick times out with the number hidden.
    void countsDownAndTimesOut()
    {
        setLimit(u"8"_s);
        FakeOverlay overlay;
        Delegate delegate;
        Recoder recoder(&overlay);
        recoder.setDelegate(&delegate);
        // The program-wide tick counter may carry ticks of earlier recordings.
        for (int i = 0; i < 10 && recoder.seconds() == 0; ++i)
            recoder.detectionVoice();
        QCOMPARE(recoder.seconds(), 1);
        QVERIFY(!overlay.remain);
        QCOMPARE(overlay.level, 1); // no recorder: silence

        QList<int> shown;
        for (int tick = 0; tick < 69; ++tick) {
            recoder.detectionVoice();
            QCOMPARE(delegate.timeOuts.load(), 0);
            // Ten ticks make a second: tick index 9 is the tenth tick and moves seconds from 1 to
            // 2, and tick index 68 reaches 1 + 69 / 10 = 7.
            QCOMPARE(recoder.seconds(), 1 + (tick + 1) / 10);
            if (recoder.seconds() < 2)
                QVERIFY(!overlay.remain);
            else if (shown.isEmpty() || shown.last() != *overlay.remain)
                shown << *overlay.remain;
        }
        QCOMPARE(shown, QList<int>({6, 5, 4, 3, 2, 1}));
        // From second 8 on, every tick reports a time-out rather than once per second, and the
        // count-down stays hidden.
        for (int tick = 1; tick <= 12; ++tick) {
            recoder.detectionVoice();
            QCOMPARE(delegate.timeOuts.load(), tick);
            QVERIFY(!overlay.remain);
        }
    }

    // A stored limit at the bottom of the range (a damaged or hand-edited
    // defaults file) ends the recording at the first tick, with no count-down.
    void lowestLimitEndsAtOnce()
    {
        setLimit(u"-99999999999"_s);
        FakeOverlay overlay;
        Delegate delegate;
        Recoder recoder(&overlay);
        recoder.setDelegate(&delegate);
        // The string lies below the int range and is clamped to the lowest int rather than
        // rejected.
        QCOMPARE(recoder.limit(), std::numeric_limits<int>::min());
        recoder.detectionVoice();
        QCOMPARE(delegate.timeOuts.load(), 1);
        QVERIFY(!overlay.remain);
    }

    // While the finger is off the button the clock stands.
    void cancelPromptDoesNotCount()
    {
        // At this scale the tenth-of-a-second tick takes 2 ms, so one recorded second passes in 20
        // ms.
        Dispatch::setDelayScale(0.02); // 2 ms ticks
        FakeOverlay overlay;
        Recoder recoder(&overlay);
        recoder.startRecord();
        QVERIFY(overlay.visible);
        QCOMPARE(overlay.title, Recoder::recordingPrompt());
        QCOMPARE(overlay.titleColor, QColor(Qt::transparent));
        QTRY_VERIFY(recoder.seconds() >= 1);

        recoder.cancleRecord();
        QCOMPARE(overlay.title, Recoder::cancelPrompt());
        // Cancelling swaps the transparent title for a brown one and shows the back image.
        QCOMPARE(overlay.titleColor, QColor::fromRgbF(0.53f, 0.27f, 0.09f));
        QVERIFY(overlay.backImage);
        // Read after cancelling, so a tick still counted during the switch does not fail the
        // comparison below.
        const int seconds = recoder.seconds();
        QTest::qWait(100); // five seconds of ticks at this scale
        QCOMPARE(recoder.seconds(), seconds);

        recoder.reRecorde();
        QCOMPARE(overlay.title, Recoder::recordingPrompt());
        QTRY_VERIFY(recoder.seconds() > seconds);
        QVERIFY(!overlay.backImage);
        // Letting go hides the overlay and stops the tick timer.
        recoder.touchOut();
        QVERIFY(!overlay.visible);
        QVERIFY(!recoder.isTicking());
    }

    void encoderFlushesToWholeFrames_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::newRow("3 s tone") << tone(3.0);
        // 1025 and 88201 bytes are not whole 4-byte frames, so the encoder must cope with a
        // cut-off sample. The empty row must still give an MP3 with an info frame and about 0 s.
        QTest::newRow("one short step") << tone(0.05).left(1025);
        QTest::newRow("odd byte count") << tone(0.5).left(88201);
        QTest::newRow("nothing") << QByteArray();
    }
    void encoderFlushesToWholeFrames()
    {
        QFETCH(QByteArray, pcm);
        const std::optional<QByteArray> mp3 = Mp3Encoder::encodePcm(pcm);
        QVERIFY(mp3);
        const double seconds = pcm.size() / 176400.0;
        checkVoiceMp3(*mp3, seconds);
        // All of the sound is there: nothing held back in LAME.
        QVERIFY(Mp3Frames::parse(*mp3).seconds() >= seconds);
    }

    // More than one step waiting is encoded at once; one step or less waits
    // while recording and is taken whole at the end.
    void encoderStepsAndEnd_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("stop") << true;
        QTest::newRow("discard") << false;
    }
    void encoderStepsAndEnd()
    {
        QFETCH(bool, save);
        const QString pcmPath = path(u"steps.wmv"_s), mp3Path = path(u"steps.mp3"_s);
        QFile pcm(pcmPath);
        QVERIFY(pcm.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray sound = tone(0.1);
        // Exactly one 1024-byte step is waiting, which is not more than one step, so the encoder
        // must not encode yet; it is checked after 250 ms.
        pcm.write(sound.left(1024));
        pcm.flush();

        LiveMp3Encoder encoder(pcmPath, mp3Path);
        LiveMp3Encoder::Result result{};
        std::thread worker([&] { result = encoder.run(); });
        QTest::qWait(250);
        QCOMPARE(encoder.bytesEncoded(), 0);
        // One more byte makes 1025 waiting, more than a step, so one 1024-byte step is encoded and
        // 1 byte is left.
        pcm.write(sound.mid(1024, 1));
        pcm.flush();
        QTRY_COMPARE(encoder.bytesEncoded(), 1024);
        // With 999 more bytes, 1000 wait; finish() takes them whole, so the total is 1024 + 1000 =
        // 2024 whether the file is kept or thrown away.
        pcm.write(sound.mid(1025, 999));
        pcm.close();
        // run() blocks on the worker thread until finish() is called from here; result is only
        // read after join.
        encoder.finish(save);
        worker.join();
        QCOMPARE(encoder.bytesEncoded(), 2024);
        QCOMPARE(result, save ? LiveMp3Encoder::Result::Saved : LiveMp3Encoder::Result::Discarded);
        QCOMPARE(QFile::exists(mp3Path), save);
        QCOMPARE(QFile::exists(pcmPath), !save); // the raw file goes once its MP3 is written
        QFile::remove(pcmPath);
        QFile::remove(mp3Path);
    }

    void removesLeftoverRecordings()
    {
        const QString tmp = path(u"tmp"_s);
        QVERIFY(QDir().mkpath(tmp));
        // Only the two .wmv files should go; the .cmaud file stays, and the returned count is 2.
        for (const QString &name : {u"1.wmv"_s, u"2.wmv"_s, u"keep.cmaud"_s}) {
            QFile f(QDir(tmp).filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(Recoder::removeLeftoverRecordings(tmp), 2);
        QCOMPARE(QDir(tmp).entryList(QDir::Files), QStringList{u"keep.cmaud"_s});
    }

    // 3 s from the microphone: the MP3 in place, once, from the encoder's thread.
    void recordsThreeSeconds()
    {
        if (!startPulse())
            QSKIP("no private sound server (pulseaudio is not installed)");
        // The private server's input device can appear some time after the server starts.
        QTRY_VERIFY(!QMediaDevices::defaultAudioInput().isNull());
        const QString folder = path(u"marks/q1"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString pcmPath = path(u"1700000000000.wmv"_s), mp3Path = folder + u"/1.cmaud"_s;
        FakeOverlay overlay;
        Delegate delegate;
        Recoder recoder(&overlay);
        recoder.setDelegate(&delegate);
        // Creates the recorder for these paths; the raw file lies outside the MP3's folder, so the
        // folder listing below sees only the MP3.
        recoder.setRecoder(pcmPath, mp3Path);
        QVERIFY(recoder.recorder());
        QElapsedTimer wall;
        wall.start();
        recoder.startRecord();
        QVERIFY(recoder.recorder()->isRecording());
        QTRY_VERIFY_WITH_TIMEOUT(recoder.recorder()->currentTime() >= 3.0, 10000);
        // A level above 1 means the meter showed sound during the recording, not silence.
        QVERIFY(overlay.level > 1); // the tone shows on the meter
        recoder.stopRecord();
        const double recorded = recoder.recorder()->currentTime();
        // As long as it ran: at least the 3 s waited for (a busy machine
        // stops it later), never more than the time since the start.
        const double ran = wall.nsecsElapsed() / 1e9;
        QCOMPARE(overlay.title, Recoder::convertingPrompt());
        // After stopping, the overlay switches to the converting prompt and stays up until
        // hideview().
        QVERIFY(overlay.visible); // until the owner has filed the comment
        QTRY_VERIFY(!recoder.isEncoding());
        QCOMPARE(delegate.done.load(), 1);
        QCOMPARE(delegate.failed.load(), 0);
        // The save callback came once, on a thread other than the main one.
        QVERIFY(delegate.offMain);

        QFile mp3(mp3Path);
        QVERIFY(mp3.open(QIODevice::ReadOnly));
        checkVoiceMp3(mp3.readAll(), recorded);
        QVERIFY2(recorded >= 3.0 && recorded <= ran, qPrintable(u"%1 s recorded in %2 s"_s.arg(recorded).arg(ran)));
        QVERIFY(!QFile::exists(pcmPath));
        // Only the finished MP3 is in the folder, and the raw file was deleted after encoding.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{u"1.cmaud"_s}); // no temporary left
        recoder.hideview();
        QVERIFY(!overlay.visible);
    }

    // Released before a second: thrown away, no answer.
    void discardsShortRecording()
    {
        if (!startPulse())
            QSKIP("no private sound server (pulseaudio is not installed)");
        // The recordings' folder does not exist yet.
        const QString pcmPath = path(u"fresh/tmp/short.wmv"_s), mp3Path = path(u"short.cmaud"_s);
        FakeOverlay overlay;
        Delegate delegate;
        Recoder recoder(&overlay);
        recoder.setDelegate(&delegate);
        recoder.setRecoder(pcmPath, mp3Path);
        recoder.startRecord();
        // Let go as soon as it records: a busy machine may stretch any wait
        // of the test towards the second.
        QTRY_VERIFY(recoder.recorder()->currentTime() > 0);
        // Still under a second when released, which makes the recording short enough to be thrown
        // away.
        QVERIFY(recoder.recorder()->currentTime() < 1.0);
        recoder.touchOut();
        QVERIFY(!overlay.visible);
        QTRY_VERIFY(!recoder.isEncoding());
        // A thrown-away recording reports neither success nor failure, and leaves neither file
        // behind.
        QCOMPARE(delegate.done + delegate.failed, 0);
        QVERIFY(!QFile::exists(pcmPath));
        QVERIFY(!QFile::exists(mp3Path));
    }

    // A full disk under the raw recording (the file is /dev/full behind a
    // link): the recording is no comment, and the owner hears so.
    void reportsFullDisk()
    {
        if (!startPulse())
            QSKIP("no private sound server (pulseaudio is not installed)");
        if (!QFileInfo(u"/dev/full"_s).exists())
            QSKIP("no /dev/full");
        const QString pcmPath = path(u"full.wmv"_s), mp3Path = path(u"full.cmaud"_s);
        // Writes to /dev/full fail with "no space left on device", so every write of the raw file
        // fails.
        QVERIFY(QFile::link(u"/dev/full"_s, pcmPath));
        Delegate delegate;
        Recoder recoder(nullptr);
        recoder.setDelegate(&delegate);
        recoder.setRecoder(pcmPath, mp3Path);
        recoder.startRecord();
        // Past the one-second mark, so the recording counts as long enough to keep and its failure
        // must be reported.
        QTRY_VERIFY_WITH_TIMEOUT(recoder.recorder()->currentTime() >= 1.2, 10000);
        recoder.stopRecord();
        QTRY_VERIFY_WITH_TIMEOUT(!recoder.isEncoding(), 10000);
        QVERIFY(recoder.recorder()->hasWriteError());
        QCOMPARE(delegate.failed.load(), 1);
        QCOMPARE(delegate.done.load(), 0);
        QVERIFY(!QFile::exists(mp3Path));
        // Removing the raw file must delete only the link, never /dev/full itself.
        QVERIFY(QFileInfo(u"/dev/full"_s).exists());
        QFile::remove(pcmPath);
    }

    // A file where the MP3's folder must be: a failure, and nothing written.
    void reportsFailedWrite()
    {
        if (!startPulse())
            QSKIP("no private sound server (pulseaudio is not installed)");
        // An empty file where the MP3's folder should be means the folder cannot be created.
        const QString blocker = path(u"blocked"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        Delegate delegate;
        Recoder recoder(nullptr);
        recoder.setDelegate(&delegate);
        recoder.setRecoder(path(u"blocked.wmv"_s), blocker + u"/1.cmaud"_s);
        recoder.startRecord();
        QTRY_VERIFY(recoder.recorder()->currentTime() >= 1.0);
        recoder.stopRecord();
        QTRY_VERIFY(!recoder.isEncoding());
        QCOMPARE(delegate.failed.load(), 1);
        QCOMPARE(delegate.done.load(), 0);
        QVERIFY(delegate.offMain);
        QVERIFY(QFileInfo(blocker).isFile());
        // The failure leaves the blocking file as it was: still a file, still empty.
        QCOMPARE(QFileInfo(blocker).size(), 0);
    }
};

// Runs the tests under a QCoreApplication; Delegate compares the callback thread against that
// application's thread.
QTEST_GUILESS_MAIN(TestRecoder)
#include "tst_recoder.moc"
