/*
 * Records a sound input to a raw PCM file, paced by a clock so the file never holds more sound
 * than the time recorded. The input's readyRead drives drain(), which meters the new bytes into a
 * ring of the last 0.1 s and queues them in m_ahead. writeDue() runs from drain() and every 50 ms
 * from m_pace, and moves whole frames from the queue as dueBytes() allows. prepareToRecord() must
 * come before record(), which calls it when needed. stop() and abort() end in close(), which
 * releases the input, closes the file and emits finished().
 */
#include "AudioRecorder.h"

#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <cmath>

Q_LOGGING_CATEGORY(lcAudioRecorder, "tc.platform.audiorecorder")

namespace {
// Floor of the meters in dBFS; toDb() maps silence and anything quieter to it.
constexpr float kSilenceDb = -160.0f;
// Input buffer of 20 ms; in the voice format that is 3,528 bytes, at 176,400 bytes a second.
constexpr qint64 kChunkUs = 20000;
constexpr int kPaceMs = 50;
// Sound ahead of the clock kept in memory at most.
constexpr qint64 kMostAheadUs = 10000000;

float toDb(double level)
{
    if (level <= 0.0)
        return kSilenceDb;
    return float(std::clamp(20.0 * std::log10(level), double(kSilenceDb), 0.0));
}
} // namespace

AudioRecorder::AudioRecorder(const QString &path, const QAudioFormat &format, const QAudioDevice &device,
                             QObject *parent)
    : QObject(parent), m_format(format), m_device(device), m_file(path)
{
    // At least one slot per channel, so the meter getters have a value even for a format without
    // channels.
    const int channels = std::max(1, m_format.channelCount());
    m_average.fill(kSilenceDb, channels);
    m_peak.fill(kSilenceDb, channels);
    m_pace.setInterval(kPaceMs);
    connect(&m_pace, &QTimer::timeout, this, &AudioRecorder::writeDue);
    // One wait per stop(): when it runs out, close() ends the recording without the sound still
    // owed.
    m_late.setSingleShot(true);
    connect(&m_late, &QTimer::timeout, this, [this] {
        qCInfo(lcAudioRecorder) << "the input owes" << (dueBytes() - m_bytesWritten) << "bytes; ending without them";
        close();
    });
}

AudioRecorder::~AudioRecorder()
{
    // Blocking signals keeps finished() from reaching receivers while the object is destroyed;
    // abort() still closes the file.
    blockSignals(true);
    abort();
}

QAudioFormat AudioRecorder::voiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Each call made while not recording starts afresh: the file is truncated and the clock, queue,
// error and meter state are reset, so a new recording replaces the last.
bool AudioRecorder::prepareToRecord()
{
    if (m_recording)
        return true;
    QAudioDevice device = m_device.isNull() ? QMediaDevices::defaultAudioInput() : m_device;
    if (device.isNull()) {
        qCInfo(lcAudioRecorder) << "no sound input";
        return false;
    }
    if (!m_format.isValid() || !device.isFormatSupported(m_format)) {
        qCInfo(lcAudioRecorder) << "the input refuses the format" << m_format;
        return false;
    }
    if (m_file.isOpen())
        m_file.close();
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcAudioRecorder) << "cannot create the recording:" << m_file.errorString();
        return false;
    }
    m_bytesWritten = 0;
    m_recordedNs = 0;
    m_clock.invalidate();
    m_ahead.clear();
    m_finished = false;
    m_writeError = false;
    m_partial.clear();
    // Ring of 0.1 s, sampleRate/10 frames times the channel count: 4,410 frames and 8,820 samples
    // in the voice format.
    m_ring.fill(0, std::max(1, m_format.sampleRate() / 10) * m_format.channelCount());
    m_ringNext = m_ringFilled = 0;
    m_source = std::make_unique<QAudioSource>(device, m_format);
    // Small pieces, so the file, the clock and the meters follow closely
    // (left alone, a sound server may hand over seconds at a time).
    m_source->setBufferSize(m_format.bytesForDuration(kChunkUs));
    connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        // m_stopping tells this apart from the stop that close() causes; only an input stopping on
        // its own is an interruption.
        if (state == QAudio::StoppedState && m_recording && !m_stopping) {
            qCWarning(lcAudioRecorder) << "the input stopped:" << m_source->error();
            drain();
            // The clock stops where the input did, and what was delivered goes to the file as far
            // as the clock allows; the recorder stays prepared but no longer records.
            m_recordedNs += m_clock.nsecsElapsed();
            m_clock.invalidate();
            m_recording = false;
            m_pace.stop();
            writeDue();
            m_io = nullptr; // nothing more to wait for
            Q_EMIT interrupted();
        }
    });
    m_prepared = true;
    return true;
}

bool AudioRecorder::record()
{
    if (m_recording)
        return true;
    if (!m_prepared && !prepareToRecord())
        return false;
    // A suspended source is resumed in place; otherwise start() gives the device the input pushes
    // into, and each readyRead drains it.
    if (m_source->state() == QAudio::SuspendedState) {
        m_source->resume();
    } else {
        m_io = m_source->start();
        if (!m_io) {
            qCWarning(lcAudioRecorder) << "the input does not start:" << m_source->error();
            return false;
        }
        connect(m_io, &QIODevice::readyRead, this, &AudioRecorder::drain);
    }
    // Recording counts as started only when the source reports no error; the clock and the pacing
    // timer run only then.
    m_recording = m_source->error() == QAudio::NoError;
    if (m_recording) {
        m_clock.start();
        m_pace.start();
    }
    return m_recording;
}

void AudioRecorder::stop()
{
    // Nothing to stop before preparing, and a second stop() while waiting for late sound changes
    // nothing.
    if (!m_prepared || m_stopping)
        return;
    if (m_recording) {
        drain();
        m_recordedNs += m_clock.nsecsElapsed();
        m_clock.invalidate();
        m_recording = false;
    }
    m_pace.stop();
    writeDue();
    // Closes at once when there is no input to wait for, when writing already failed, or when the
    // file already holds the recorded time (after 1.5 s in the voice format, 264,600 bytes).
    if (!m_source || !m_io || m_writeError || m_bytesWritten >= dueBytes()) {
        close();
        return;
    }
    // The input still owes part of the recorded time: wait for it.
    m_stopping = true;
    // From here drain() closes as soon as the file catches up, or m_late closes after lateSoundMs,
    // whichever comes first.
    m_late.start(lateSoundMs);
}

void AudioRecorder::abort()
{
    if (!m_prepared)
        return;
    // Unlike stop(), there is no drain: sound still queued or owed is dropped, though the clock is
    // kept for currentTime().
    if (m_recording) {
        m_recordedNs += m_clock.nsecsElapsed();
        m_clock.invalidate();
        m_recording = false;
    }
    close();
}

void AudioRecorder::close()
{
    m_late.stop();
    m_pace.stop();
    m_stopping = true; // the input's own stop is no interruption
    if (m_io)
        disconnect(m_io, nullptr, this, nullptr);
    if (m_source)
        m_source->stop();
    m_stopping = false;
    m_recording = false;
    m_prepared = false;
    m_io = nullptr;
    m_source.reset();
    m_ahead.clear();
    if (m_file.isOpen()) {
        // A failed final flush also counts as a write error.
        if (!m_file.flush())
            m_writeError = true;
        m_file.close();
    }
    m_finished = true;
    Q_EMIT finished();
}

// Closes the file if it is open; true when no file is left at the path afterwards.
bool AudioRecorder::deleteRecording()
{
    if (m_recording)
        return false;
    if (m_file.isOpen())
        m_file.close();
    return !m_file.exists() || m_file.remove();
}

double AudioRecorder::currentTime() const
{
    // Once finished, the length comes from the bytes in the file, which may fall short of the
    // clock when the input owed sound or a write failed.
    if (m_finished) {
        const int bytesPerSecond = m_format.bytesForDuration(1000000);
        return bytesPerSecond > 0 ? double(m_bytesWritten) / bytesPerSecond : 0.0;
    }
    const qint64 ns = m_recordedNs + (m_clock.isValid() ? m_clock.nsecsElapsed() : 0);
    return double(ns) / 1e9;
}

// Bytes the clock allows so far: 2 s in the voice format allows 352,800 bytes.
qint64 AudioRecorder::dueBytes() const
{
    const qint64 ns = m_recordedNs + (m_clock.isValid() ? m_clock.nsecsElapsed() : 0);
    return m_format.bytesForDuration(ns / 1000);
}

void AudioRecorder::drain()
{
    // Runs only with an input and an open file.
    if (!m_io || !m_file.isOpen())
        return;
    const QByteArray data = m_io->readAll();
    if (data.isEmpty())
        return;
    meter(data);
    // At most 10 s may wait ahead of the clock (1,764,000 bytes in the voice format); beyond that,
    // the newest bytes are cut off.
    m_ahead.append(data);
    const qint64 most = m_format.bytesForDuration(kMostAheadUs);
    if (m_ahead.size() > most)
        m_ahead.truncate(most);
    writeDue();
    // While stop() waits, the delivery that brings the file up to the recorded time closes the
    // recording.
    if (m_stopping && m_bytesWritten >= dueBytes())
        close();
}

void AudioRecorder::writeDue()
{
    if (!m_file.isOpen() || m_ahead.isEmpty())
        return;
    // Only whole frames are written, so channels stay in step: with 4-byte frames, 10 bytes due
    // write 8.
    const int frame = std::max(1, m_format.bytesPerFrame());
    qint64 n = std::min<qint64>(dueBytes() - m_bytesWritten, m_ahead.size());
    n -= n % frame;
    if (n <= 0)
        return;
    // Each write is flushed at once so another reader of the file sees it grow.
    const qint64 written = m_file.write(m_ahead.constData(), n);
    const bool flushed = m_file.flush();
    if (written != n || !flushed) {
        if (!m_writeError)
            qCWarning(lcAudioRecorder) << "cannot write the recording:" << m_file.errorString();
        m_writeError = true;
    }
    // Only what reached the file counts, but the whole n leaves the queue even when the write fell
    // short, so a failed write is not retried.
    if (written > 0)
        m_bytesWritten += written;
    m_ahead.remove(0, n);
}

// Keeps the newest frames of 16-bit sound in the ring for updateMeters(); other sample formats are
// not metered.
void AudioRecorder::meter(const QByteArray &data)
{
    if (m_format.sampleFormat() != QAudioFormat::Int16 || m_ring.isEmpty())
        return;
    const int channels = m_format.channelCount();
    const int frameBytes = 2 * channels;
    // Bytes of a frame cut between deliveries wait in m_partial: with 4-byte frames, 10 bytes give
    // 2 frames and 2 bytes carried over.
    const QByteArray bytes = m_partial + data;
    const int frames = int(bytes.size() / frameBytes);
    m_partial = bytes.mid(qsizetype(frames) * frameBytes);
    const int capacity = int(m_ring.size() / channels);
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    // Only the newest `capacity` frames matter.
    const int first = std::max(0, frames - capacity);
    for (int f = first; f < frames; ++f) {
        std::copy_n(samples + qsizetype(f) * channels, channels, m_ring.begin() + qsizetype(m_ringNext) * channels);
        // m_ringNext wraps, so the ring holds the newest frames; their order does not matter to
        // the meters.
        m_ringNext = (m_ringNext + 1) % capacity;
    }
    m_ringFilled = std::min(capacity, m_ringFilled + (frames - first));
}

// Root mean square and peak over the frames held, per channel, scaled so 32768 is full scale; with
// metering off the last values stay.
void AudioRecorder::updateMeters()
{
    if (!m_metering)
        return;
    const int channels = m_format.channelCount();
    for (int c = 0; c < channels; ++c) {
        double sum = 0.0;
        int peak = 0;
        for (int f = 0; f < m_ringFilled; ++f) {
            const int s = m_ring[qsizetype(f) * channels + c];
            sum += double(s) * s;
            peak = std::max(peak, std::abs(s));
        }
        m_average[c] = m_ringFilled ? toDb(std::sqrt(sum / m_ringFilled) / 32768.0) : kSilenceDb;
        m_peak[c] = m_ringFilled ? toDb(peak / 32768.0) : kSilenceDb;
    }
}

// A channel out of range reads as silence.
float AudioRecorder::averagePower(int channel) const
{
    return channel >= 0 && channel < m_average.size() ? m_average[channel] : kSilenceDb;
}

float AudioRecorder::peakPower(int channel) const
{
    return channel >= 0 && channel < m_peak.size() ? m_peak[channel] : kSilenceDb;
}
