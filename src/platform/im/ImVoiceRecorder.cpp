/*
 * Records from the default input as 16-bit mono PCM at the codec's sample rate. take() appends the
 * bytes to m_pcm on each readyRead, and stop() hands the AMR encoding to a worker queue. start()
 * and release() bracket the life of the QAudioSource, and isRecording() only checks whether it
 * exists. take() ends the recording itself once kMaxSeconds have passed on m_clock. stop() trims
 * the PCM to the time that passed before it encodes. finished() comes back on the main thread, and
 * only if the recorder still exists.
 */
#include "ImVoiceRecorder.h"

#include "platform/Dispatch.h"
#include "platform/im/ImAmrCodec.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>

Q_LOGGING_CATEGORY(lcImVoice, "tc.platform.im.voice")

namespace {

// Two bytes per 16-bit mono sample, so one second takes twice the sample rate in bytes.
constexpr qint64 kBytesPerSecond = ImAmrCodec::kSampleRate * 2;

WorkQueue &encodeQueue()
{
    static WorkQueue queue(1);
    return queue;
}

} // namespace

ImVoiceRecorder::ImVoiceRecorder(QObject *parent) : QObject(parent)
{}

ImVoiceRecorder::~ImVoiceRecorder()
{
    release();
}

bool ImVoiceRecorder::start(QString *error)
{
    // Starting while already recording counts as success, leaves the recording untouched and does
    // not write error.
    if (m_source)
        return true;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        *error = noMicrophoneMessage();
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(ImAmrCodec::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Refused up front: the byte-rate trimming in stop() assumes exactly this format.
    if (!device.isFormatSupported(format)) {
        *error = QStringLiteral("麦克风不支持录音");
        return false;
    }
    // Each recording starts with an empty byte store.
    m_pcm.clear();
    m_source = new QAudioSource(device, format, this);
    m_input = m_source->start();
    // Without an input device the source is deleted again, so isRecording() stays false.
    if (!m_input) {
        release();
        *error = noMicrophoneMessage();
        return false;
    }
    connect(m_input, &QIODevice::readyRead, this, &ImVoiceRecorder::take);
    // The clock starts only once the source is running; m_lastMs is reset for the new recording.
    m_clock.start();
    m_lastMs = 0;
    return true;
}

qint64 ImVoiceRecorder::elapsedMs() const
{
    // While recording this is the live clock; afterwards it is the length stop() kept, capped at
    // kMaxSeconds.
    return m_source ? m_clock.elapsed() : m_lastMs;
}

void ImVoiceRecorder::take()
{
    // m_input is a QPointer, so this also catches an input device that was deleted along with its
    // source.
    if (!m_input)
        return;
    m_pcm.append(m_input->readAll());
    // Checked when data arrives rather than on a timer, so the cut comes with the first chunk at
    // or past kMaxSeconds.
    if (m_clock.elapsed() >= qint64(kMaxSeconds) * 1000) {
        // The last progress goes out before stop(), so a listener sees the final time before
        // finished or failed.
        Q_EMIT elapsedChanged(elapsedMs());
        stop();
        return;
    }
    Q_EMIT elapsedChanged(elapsedMs());
}

void ImVoiceRecorder::stop()
{
    if (!m_source)
        return;
    // Collects whatever the input still holds before the source is stopped.
    take();
    // Capped because the chunk that triggers the automatic stop can arrive a little after the
    // limit.
    m_lastMs = std::min<qint64>(m_clock.elapsed(), qint64(kMaxSeconds) * 1000);
    release();
    // A recording that is too short is dropped and nothing is encoded.
    if (m_lastMs < kMinMs) {
        m_pcm.clear();
        Q_EMIT failed(tooShortMessage());
        return;
    }
    // No more sound than the time it ran; what is over came from before.
    const qsizetype most = qsizetype(m_lastMs * kBytesPerSecond / 1000) & ~qsizetype(1);
    if (m_pcm.size() > most)
        m_pcm = m_pcm.right(most);
    // Moved out, so the worker lambda holds its own bytes and the member is empty for the next
    // recording.
    const QByteArray pcm = std::exchange(m_pcm, {});
    // The result is dropped if the recorder is destroyed before encoding ends.
    QPointer<ImVoiceRecorder> self(this);
    encodeQueue().async([self, pcm] {
        const QByteArray amr = ImAmrCodec::encode(pcm);
        const int seconds = ImAmrCodec::durationSeconds(amr);
        Dispatch::onMain([self, amr, seconds] {
            if (self)
                Q_EMIT self->finished(amr, seconds);
        });
    });
}

void ImVoiceRecorder::cancel()
{
    release();
    // A cancelled recording keeps no bytes and emits no signal.
    m_pcm.clear();
}

void ImVoiceRecorder::release()
{
    if (!m_source)
        return;
    // Disconnected first, so stopping the source cannot feed take() again.
    if (m_input)
        m_input->disconnect(this);
    m_source->stop();
    delete m_source;
    m_source = nullptr;
    // The input device belongs to the source, so its pointer is cleared with it.
    m_input = nullptr;
}
