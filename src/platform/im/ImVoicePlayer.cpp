/*
 * Plays one AMR voice file at a time. play() reads the file on the main thread, a shared worker
 * queue decodes it to PCM, and startSink() feeds the samples to the default output from an
 * in-memory buffer. m_path is both the playing flag and the value finished() reports. m_generation
 * marks each request, so a decode that returns after stop() or a newer play() is thrown away. A
 * playback reports its end through finished() with its path: when it is stopped, when decoding or
 * the speaker fails, or when the sound runs out.
 */
#include "ImVoicePlayer.h"

#include "platform/Dispatch.h"
#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImMedia.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>

namespace {

// Created on first use and shared by every player in the process.
WorkQueue &voiceDecodeQueue()
{
    static WorkQueue queue(1);
    return queue;
}

} // namespace

ImVoicePlayer::ImVoicePlayer(QObject *parent) : QObject(parent)
{}

ImVoicePlayer::~ImVoicePlayer()
{
    release();
}

bool ImVoicePlayer::play(const QString &amrPath, QString *error)
{
    // A voice that is playing or still decoding ends first and emits finished for its path, so
    // callers see the old voice end before the new one starts.
    stop();
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        *error = noSpeakerMessage();
        return false;
    }
    QFile file(amrPath);
    // A file larger than the media cap is refused before it is read into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > ImMedia::kMaxBytes) {
        *error = QStringLiteral("语音文件无法读取");
        return false;
    }
    const QByteArray amr = file.readAll();
    // Set before the decode, so isPlaying() is true and stop() reports this path while decoding is
    // still running.
    m_path = amrPath;
    // This number travels with the decode. stop() and each later play() bump it, so a stale result
    // finds a different number and is dropped.
    const int generation = ++m_generation;
    // The QPointer becomes null if the player is destroyed before the decode returns to the main
    // thread.
    QPointer<ImVoicePlayer> self(this);
    voiceDecodeQueue().async([self, amr, generation] {
        const std::optional<QByteArray> pcm = ImAmrCodec::decode(amr);
        Dispatch::onMain([self, pcm, generation] {
            if (!self || self->m_generation != generation)
                return;
            if (!pcm) {
                // The path is cleared before the signals, so a slot that checks isPlaying() or
                // calls stop() sees playback over, and no second finished follows.
                const QString path = std::exchange(self->m_path, {});
                Q_EMIT self->failed(QStringLiteral("语音文件已损坏"));
                Q_EMIT self->finished(path);
                return;
            }
            self->startSink(*pcm);
        });
    });
    return true;
}

void ImVoicePlayer::startSink(const QByteArray &pcm)
{
    QAudioFormat format;
    format.setSampleRate(ImAmrCodec::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // Checked again because the output can disappear while the decode runs.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        const QString path = std::exchange(m_path, {});
        Q_EMIT failed(noSpeakerMessage());
        Q_EMIT finished(path);
        return;
    }
    m_sink = new QAudioSink(device, format, this);
    // The samples live as long as the sink that reads them.
    auto *buffer = new QBuffer(m_sink);
    buffer->setData(pcm);
    buffer->open(QIODevice::ReadOnly);
    // The sink is let go outside its own signal.
    connect(
        m_sink, &QAudioSink::stateChanged, this,
        [this](QAudio::State state) {
            // Idle means the buffer has played out, and a stop with an error means the device
            // failed. The m_sink check covers a call that arrives after the sink is gone.
            if (m_sink &&
                (state == QAudio::IdleState || (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError)))
                stop();
        },
        Qt::QueuedConnection);
    m_sink->start(buffer);
    // Emitted once the sink has been started, with the path play() stored.
    Q_EMIT started(m_path);
}

void ImVoicePlayer::stop()
{
    // Bumped even when nothing is playing, so a decode still on the queue is discarded when it
    // returns.
    ++m_generation;
    release();
    // An empty path means nothing was playing or its end was already reported, so finished is not
    // sent twice.
    if (m_path.isEmpty())
        return;
    const QString path = std::exchange(m_path, {});
    Q_EMIT finished(path);
}

void ImVoicePlayer::release()
{
    if (!m_sink)
        return;
    // The member is cleared and the signals cut before the sink stops, so stopping it cannot call
    // back into stop() here.
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    sink->disconnect(this);
    sink->stop();
    delete sink;
}
