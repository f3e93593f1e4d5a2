#pragma once
#include <QAudioDevice>
#include <QAudioFormat>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QVector>
#include <memory>

class QAudioSource;
class QIODevice;

// The phone's microphone recorder: records a sound input as raw interleaved
// PCM (no header) into one file, with level meters. It lives on the main
// thread; the file grows while it records (every chunk is flushed at once),
// so another thread may follow it.
class AudioRecorder : public QObject
{
    Q_OBJECT
public:
    // Records `device`; a null device means the default input at the time of
    // prepareToRecord(). Only 16-bit integer samples are metered.
    AudioRecorder(const QString &path, const QAudioFormat &format, const QAudioDevice &device = {},
                  QObject *parent = nullptr);
    ~AudioRecorder() override;

    // The format of the voice recorder: 44,100 Hz, 2 channels, 16-bit
    // little-endian integers.
    static QAudioFormat voiceFormat();

    // Creates (or empties) the file and readies the input. False when there
    // is no input device, it refuses the format, or the file cannot be made.
    bool prepareToRecord();
    // Starts or resumes recording (preparing first when needed).
    bool record();
    // Stops: everything the input has delivered is in the file, flushed and
    // closed, when this returns.
    void stop();
    // Removes the file; refused while recording.
    bool deleteRecording();

    bool isRecording() const { return m_recording; }
    // Seconds of sound in the file.
    double currentTime() const;
    QString path() const { return m_file.fileName(); }
    QAudioFormat format() const { return m_format; }
    qint64 bytesWritten() const { return m_bytesWritten; }

    void setMeteringEnabled(bool on) { m_metering = on; }
    bool isMeteringEnabled() const { return m_metering; }
    // Computes the meters over the last 0.1 s of sound.
    void updateMeters();
    // dBFS of a channel as of the last updateMeters(): root mean square and
    // peak, from -160 (silence) to 0 (full scale).
    float averagePower(int channel) const;
    float peakPower(int channel) const;

Q_SIGNALS:
    // The input stopped by itself (device gone, error).
    void interrupted();

private:
    void drain();
    void meter(const QByteArray &data);

    QAudioFormat m_format;
    QAudioDevice m_device;
    QFile m_file;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    bool m_prepared = false;
    bool m_recording = false;
    bool m_stopping = false;
    qint64 m_bytesWritten = 0;

    bool m_metering = false;
    QVector<qint16> m_ring; // the last 0.1 s of frames, interleaved
    int m_ringNext = 0;     // next frame slot
    int m_ringFilled = 0;   // frames held
    QByteArray m_partial;   // bytes of an incomplete frame
    QVector<float> m_average;
    QVector<float> m_peak;
};
