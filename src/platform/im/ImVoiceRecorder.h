#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QAudioSource;
class QIODevice;

// Records a voice message from the default microphone as 8 kHz mono PCM
// and encodes it to an AMR file on a worker thread. Recording stops by
// itself after kMaxSeconds. Without a microphone start() fails with the
// message to show.
class ImVoiceRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxSeconds = 60;
    static constexpr int kMinMs = 1000;

    explicit ImVoiceRecorder(QObject *parent = nullptr);
    ~ImVoiceRecorder() override;

    bool start(QString *error);
    bool isRecording() const { return m_source != nullptr; }
    // Recorded so far, by the samples taken.
    qint64 elapsedMs() const;
    // Ends the recording: finished() with the AMR file, or failed() when it
    // was shorter than kMinMs.
    void stop();
    // Ends the recording and throws it away.
    void cancel();

    static QString noMicrophoneMessage() { return QStringLiteral("没有可用的麦克风"); }
    static QString tooShortMessage() { return QStringLiteral("说话时间太短"); }

Q_SIGNALS:
    void finished(const QByteArray &amr, int seconds);
    void failed(const QString &message);
    void elapsedChanged(qint64 ms);

private:
    void take();
    void release();

    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_input;
    QByteArray m_pcm;
};
