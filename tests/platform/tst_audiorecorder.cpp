#include "platform/AudioRecorder.h"
#include "support/PulseAudioServer.h"

#include <QFile>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(PulseAudioServer::Source)

// The microphone recorder against a private sound server: a tone on the
// default input, then silence.
class TestAudioRecorder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PulseAudioServer> m_pulse;

    // Records until `seconds` of sound are in the file; the samples of channel 0.
    QVector<qint16> recordChannel0(AudioRecorder &recorder, double seconds)
    {
        if (!recorder.record())
            return {};
        if (!QTest::qWaitFor([&] { return recorder.currentTime() >= seconds; }, tc_test::kWaitMs))
            return {};
        recorder.updateMeters();
        QSignalSpy finished(&recorder, &AudioRecorder::finished);
        recorder.stop();
        if (finished.isEmpty() && !finished.wait(AudioRecorder::lateSoundMs + tc_test::kWaitMs))
            return {};
        QFile file(recorder.path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
        QVector<qint16> left;
        for (qsizetype i = 0; i + 1 < bytes.size() / 2; i += 2)
            left << samples[i];
        return left;
    }

private slots:
    void initTestCase()
    {
        if (!PulseAudioServer::isInstalled())
            QSKIP("pulseaudio is not installed");
        QVERIFY(m_dir.isValid());
        m_pulse = std::make_unique<PulseAudioServer>(m_dir.filePath(u"pa"_s));
        QVERIFY2(m_pulse->isRunning(), qPrintable(m_pulse->errorString()));
        QTRY_VERIFY(!QMediaDevices::defaultAudioInput().isNull());
    }

    void cleanupTestCase() { m_pulse.reset(); }

    // Raw little-endian stereo frames of the tone, no header; the clock and
    // the meters follow what is in the file.
    void recordsTheToneAsRawPcm()
    {
        const QString path = m_dir.filePath(u"tone.wmv"_s);
        AudioRecorder recorder(path, AudioRecorder::voiceFormat());
        recorder.setMeteringEnabled(true);
        QCOMPARE(recorder.averagePower(0), -160.0f);
        QVERIFY(recorder.prepareToRecord());
        QVERIFY(QFile::exists(path));
        const QVector<qint16> left = recordChannel0(recorder, 1.0);
        QVERIFY(!recorder.isRecording());

        const qint64 size = QFileInfo(path).size();
        QCOMPARE(size % 4, 0);
        QCOMPARE(size, recorder.bytesWritten());
        QCOMPARE(recorder.currentTime(), size / 176400.0);
        QVERIFY(recorder.currentTime() >= 1.0);

        // 440 Hz: about 880 sign changes a second on the left channel.
        int crossings = 0;
        for (int i = 1; i < left.size(); ++i)
            crossings += (left[i - 1] < 0) != (left[i] < 0);
        const double perSecond = crossings / (left.size() / 44100.0);
        QVERIFY2(std::abs(perSecond - 880) < 40, qPrintable(QString::number(perSecond)));
        QVERIFY2(recorder.averagePower(0) > -40 && recorder.averagePower(0) < 0,
                 qPrintable(QString::number(recorder.averagePower(0))));
        QVERIFY(recorder.peakPower(0) >= recorder.averagePower(0));

        QVERIFY(recorder.deleteRecording());
        QVERIFY(!QFile::exists(path));
    }

    // The file holds the time between record() and stop(), from an input that
    // follows the clock and from one that hands over seconds at once (4 s two
    // seconds after the start): nothing from ahead of the clock.
    void fileHoldsTheTimeRecorded_data()
    {
        QTest::addColumn<PulseAudioServer::Source>("source");
        QTest::newRow("steady input") << PulseAudioServer::Source::Sine;
        QTest::newRow("input in blocks") << PulseAudioServer::Source::Generated;
    }
    void fileHoldsTheTimeRecorded()
    {
        QFETCH(PulseAudioServer::Source, source);
        QAudioDevice input;
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            if (d.id() == PulseAudioServer::sourceName(source).toUtf8())
                input = d;
        QVERIFY(!input.isNull());
        const QString path = m_dir.filePath(u"held.wmv"_s);
        AudioRecorder recorder(path, AudioRecorder::voiceFormat(), input);
        QSignalSpy finished(&recorder, &AudioRecorder::finished);
        QElapsedTimer held;
        QVERIFY(recorder.record());
        held.start();
        QTest::qWait(2500); // the length of the recording, not a wait for an event
        QVERIFY(recorder.currentTime() >= 2.5);
        recorder.stop();
        const double seconds = held.elapsed() / 1000.0;
        QVERIFY(!recorder.isRecording());
        QVERIFY(finished.size() == 1 || finished.wait(AudioRecorder::lateSoundMs + 5000));
        QVERIFY(recorder.isFinished());
        const double inFile = QFileInfo(path).size() / 176400.0;
        QVERIFY2(std::abs(inFile - seconds) <= 0.3,
                 qPrintable(u"%1 s in the file for %2 s held"_s.arg(inFile).arg(seconds)));
        QCOMPARE(recorder.currentTime(), inFile);
        QVERIFY(!recorder.hasWriteError());
    }

    void silenceMetersAsFloor()
    {
        // A named input instead of the default one.
        QAudioDevice silence;
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            if (d.id() == PulseAudioServer::sourceName(PulseAudioServer::Source::Silence).toUtf8())
                silence = d;
        QVERIFY(!silence.isNull());
        AudioRecorder recorder(m_dir.filePath(u"quiet.wmv"_s), AudioRecorder::voiceFormat(), silence);
        recorder.setMeteringEnabled(true);
        const QVector<qint16> left = recordChannel0(recorder, 0.3);
        QVERIFY(!left.isEmpty());
        QVERIFY(std::all_of(left.begin(), left.end(), [](qint16 s) { return s == 0; }));
        QCOMPARE(recorder.averagePower(0), -160.0f);
    }

    // A recorder that cannot prepare records nothing and makes no file.
    void cannotPrepare()
    {
        AudioRecorder badFormat(m_dir.filePath(u"bad.wmv"_s), QAudioFormat());
        QVERIFY(!badFormat.prepareToRecord());
        QVERIFY(!badFormat.record());
        QVERIFY(!QFile::exists(m_dir.filePath(u"bad.wmv"_s)));

        AudioRecorder noFolder(m_dir.filePath(u"missing/x.wmv"_s), AudioRecorder::voiceFormat());
        QVERIFY(!noFolder.prepareToRecord());
        QVERIFY(!noFolder.isRecording());
    }

    void deletingIsRefusedWhileRecording()
    {
        const QString path = m_dir.filePath(u"busy.wmv"_s);
        AudioRecorder recorder(path, AudioRecorder::voiceFormat());
        QVERIFY(recorder.record());
        QVERIFY(!recorder.deleteRecording());
        QVERIFY(QFile::exists(path));
        recorder.abort();
        QVERIFY(recorder.isFinished());
        QVERIFY(recorder.deleteRecording());
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestAudioRecorder)
#include "tst_audiorecorder.moc"
