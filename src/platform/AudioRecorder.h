#pragma once
#include <QAudioDevice>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <memory>

class QAudioSource;
class QIODevice;

// The phone's microphone recorder: records a sound input as raw interleaved
// PCM (no header) into one file, with level meters. It lives on the main
// thread; the file grows while it records (every chunk is flushed at once),
// so another thread may follow it.
//
// The file holds the sound of the time it recorded, by the clock, and no
// more: some sound servers hand a new stream seconds of sound at once, ahead
// of time (PulseAudio's generated sources give 4 s two seconds after the
// start). What runs ahead of the clock waits in memory and goes to the file
// as the clock reaches it; after stop() the input stays open until the file
// holds the recorded time (at most a few seconds), then finished() comes.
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
    // Ends the recording at this moment of the clock. The file is complete,
    // flushed and closed once finished() has come (at once when the input
    // has already delivered the recorded time; else when it has, or after
    // at most lateSoundMs). Whatever the input delivers beyond is dropped.
    void stop();
    // Ends at once, without waiting for late sound (a discarded recording).
    void abort();
    // Removes the file; refused while recording.
    bool deleteRecording();

    bool isRecording() const { return m_recording; }
    // Stopped and the file complete.
    bool isFinished() const { return m_finished; }
    // Seconds recorded: the clock while recording (pauses of the input
    // excluded); once finished, the length of the sound in the file.
    double currentTime() const;
    // Whether writing the file failed (a full disk); the recording is then
    // incomplete.
    bool hasWriteError() const { return m_writeError; }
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

    // How long stop() waits at most for sound the input still owes.
    static constexpr int lateSoundMs = 2500;

Q_SIGNALS:
    // The input stopped by itself (device gone, error).
    void interrupted();
    // After stop(): the file is complete.
    void finished();

private:
    void drain();
    // Moves what the clock allows from m_ahead into the file.
    void writeDue();
    qint64 dueBytes() const;
    void close();
    void meter(const QByteArray &data);

    QAudioFormat m_format;
    QAudioDevice m_device;
    QFile m_file;
    std::unique_ptr<QAudioSource> m_source;
    QPointer<QIODevice> m_io;
    bool m_prepared = false;
    bool m_recording = false;
    bool m_stopping = false;
    bool m_finished = false;
    bool m_writeError = false;
    qint64 m_bytesWritten = 0;
    // The clock: nanoseconds recorded before the running stretch, and the
    // running stretch.
    qint64 m_recordedNs = 0;
    QElapsedTimer m_clock;
    QByteArray m_ahead; // delivered ahead of the clock
    QTimer m_pace;      // writes m_ahead as the clock goes on
    QTimer m_late;      // ends the wait for late sound after stop()

    bool m_metering = false;
    QVector<qint16> m_ring; // the last 0.1 s of frames, interleaved
    int m_ringNext = 0;     // next frame slot
    int m_ringFilled = 0;   // frames held
    QByteArray m_partial;   // bytes of an incomplete frame
    QVector<float> m_average;
    QVector<float> m_peak;
};
