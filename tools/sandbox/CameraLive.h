#pragma once
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class SandboxServer;

// The live camera's HLS stream (CameraClips::streamLive) at
// /velmora/live/<camera id>.m3u8 and its segments beside it. The encoder
// runs on a thread of its own from the first request for the playlist
// until nobody has asked for it for idleMs; the first request waits until
// the stream has caught up with the present, its playlist naming a window
// of segments.
class CameraLive
{
public:
    static constexpr int idleMs = 60000;
    static constexpr int caughtUpWaitMs = 15000;

    CameraLive(const QString &folder, qint64 cameraId, const QString &cameraName);
    ~CameraLive();
    CameraLive(const CameraLive &) = delete;
    CameraLive &operator=(const CameraLive &) = delete;

    void install(SandboxServer &server);

private:
    // Starts the encoder unless it runs; true once the stream has caught up
    // and its playlist exists.
    bool touch();
    void run();

    QString m_folder;
    qint64 m_cameraId;
    QString m_cameraName;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::thread m_thread;
    bool m_running = false;
    bool m_caughtUp = false; // guarded by m_mutex
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_lastRequest{0};
};
