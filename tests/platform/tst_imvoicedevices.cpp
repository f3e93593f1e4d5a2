// Voice messages on a machine without sound devices: recording and playing
// fail at once with the message to show, and nothing is left running.
#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImVoicePlayer.h"
#include "platform/im/ImVoiceRecorder.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QtTest>

class TestImVoiceDevices : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void recordingWithoutMicrophoneFails();
    void playingWithoutSpeakerFails();
};

void TestImVoiceDevices::initTestCase()
{
    // No sound server for this process: Qt finds no devices.
    qputenv("PULSE_SERVER", "unix:/nonexistent/tc-no-sound-server");
    if (!QMediaDevices::audioInputs().isEmpty() || !QMediaDevices::audioOutputs().isEmpty())
        QSKIP("this machine has sound devices");
}

void TestImVoiceDevices::recordingWithoutMicrophoneFails()
{
    ImVoiceRecorder recorder;
    QSignalSpy finished(&recorder, &ImVoiceRecorder::finished);
    QString error;
    QVERIFY(!recorder.start(&error));
    QCOMPARE(error, QStringLiteral("没有可用的麦克风"));
    QVERIFY(!recorder.isRecording());
    recorder.stop(); // nothing to stop
    QCOMPARE(finished.size(), 0);
}

void TestImVoiceDevices::playingWithoutSpeakerFails()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v.amr"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ImAmrCodec::encode(QByteArray(16000, '\0')));
    file.close();
    ImVoicePlayer player;
    QString error;
    QVERIFY(!player.play(path, &error));
    QCOMPARE(error, QStringLiteral("没有可用的扬声器"));
    QVERIFY(!player.isPlaying());
}

QTEST_GUILESS_MAIN(TestImVoiceDevices)
#include "tst_imvoicedevices.moc"
