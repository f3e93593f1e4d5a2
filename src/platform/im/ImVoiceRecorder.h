#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QAudioSource;
class QIODevice;

// Records a voice message from the default microphone as 8 kHz mono PCM
// and encodes it to an AMR file on a worker thread. Recording stops by
// itself after kMaxSeconds. Without a microphone start() fails with the
// message to show.
//
// A recording holds at most as much sound as the time it ran: a sound
// server may hand over sound it buffered before the recording began, and
// that stale start is left out.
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
    // How long the recording has run.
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
    QElapsedTimer m_clock;
    qint64 m_lastMs = 0; // the length when the recording ended
};
