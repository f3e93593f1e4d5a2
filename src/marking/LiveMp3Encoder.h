#pragma once
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>

// Follows a growing PCM file and encodes it to MP3 while it is recorded, so
// that when the recording ends only its last bytes remain. run() belongs on a
// worker thread; finish() comes from the recording's side once the recorder
// has written its last bytes.
//
// Each pass measures what is waiting: more than one step (1024 bytes) is
// encoded step by step at once; less waits 0.1 s for more, unless the
// recording has ended: then the rest is encoded, LAME flushed, and the MP3
// written once under a temporary name and renamed into place. After that the
// PCM file is removed. A discard writes nothing and keeps the PCM file for
// its owner to delete.
class LiveMp3Encoder
{
public:
    enum class Result {
        Saved,     // the MP3 is in place
        Discarded, // the recording was thrown away; nothing written
        Failed,    // the MP3 could not be made or written; nothing in its place
        NoInput,   // the PCM file could not be opened
    };

    LiveMp3Encoder(const QString &pcmPath, const QString &mp3Path);

    Result run();
    // Ends the recording: `save` keeps it. Safe from any thread.
    void finish(bool save);

    qint64 bytesEncoded() const { return m_bytesEncoded.load(); }
    QString pcmPath() const { return m_pcmPath; }
    QString mp3Path() const { return m_mp3Path; }

private:
    bool waitForMore();

    const QString m_pcmPath;
    const QString m_mp3Path;
    std::atomic<bool> m_save{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<qint64> m_bytesEncoded{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
