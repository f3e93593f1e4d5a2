#include "LiveMp3Encoder.h"
#include "Mp3Encoder.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcMp3)

LiveMp3Encoder::LiveMp3Encoder(const QString &pcmPath, const QString &mp3Path) : m_pcmPath(pcmPath), m_mp3Path(mp3Path)
{}

void LiveMp3Encoder::finish(bool save)
{
    // The save flag is in place before the encoder can see the stop.
    m_save.store(save);
    {
        std::lock_guard lock(m_mutex);
        m_stopped.store(true);
    }
    m_wake.notify_all();
}

bool LiveMp3Encoder::waitForMore()
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopped.load(); });
    return true;
}

LiveMp3Encoder::Result LiveMp3Encoder::run()
{
    Mp3Encoder encoder;
    QFile pcm(m_pcmPath);
    if (!pcm.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcMp3) << "cannot read the recording";
        return Result::NoInput;
    }
    char chunk[Mp3Encoder::kChunkBytes];
    for (;;) {
        // Read the flag before measuring: bytes seen after the stop are all
        // there are.
        const bool stopped = m_stopped.load();
        const qint64 waiting = pcm.size() - pcm.pos();
        if (waiting > Mp3Encoder::kChunkBytes) {
            const qint64 n = pcm.read(chunk, Mp3Encoder::kChunkBytes);
            if (n <= 0)
                break;
            encoder.encode(chunk, n);
            m_bytesEncoded += n;
            continue;
        }
        if (!stopped) {
            waitForMore();
            continue;
        }
        const qint64 n = waiting > 0 ? pcm.read(chunk, waiting) : 0;
        if (n > 0) {
            encoder.encode(chunk, n);
            m_bytesEncoded += n;
        }
        break;
    }
    pcm.close();
    if (!m_stopped.load()) {
        // The file could not be read to its end: wait for the verdict.
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_stopped.load(); });
    }
    if (!m_save.load())
        return Result::Discarded;
    if (!encoder.finish())
        return Result::Failed;

    // Unbuffered: a write the disk refuses fails here, not silently in commit().
    QSaveFile out(m_mp3Path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(encoder.data()) != encoder.data().size() ||
        !out.commit()) {
        qCWarning(lcMp3) << "cannot write the MP3:" << out.errorString();
        return Result::Failed;
    }
    QFile::remove(m_pcmPath);
    return Result::Saved;
}
