/*
 * Runs the live camera's encoder on demand and serves its HLS files. A playlist request calls
 * touch(), which records the request time, starts run() on a thread when none is running, and
 * waits for the stream to catch up. run() drives CameraClips::streamLive(). Its callback sets
 * m_caughtUp once and ends the stream when m_stop is set or when no request has come for idleMs.
 * m_mutex and m_ready coordinate m_running and m_caughtUp between the request thread and the
 * encoder thread.
 */
#include "CameraLive.h"

#include "CameraClips.h"
#include "SandboxServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <httplib.h>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

CameraLive::CameraLive(const QString &folder, qint64 cameraId, const QString &cameraName)
    : m_folder(folder), m_cameraId(cameraId), m_cameraName(cameraName)
{}

CameraLive::~CameraLive()
{
    // Setting the stop flag makes keepGoing answer false at the encoder's next check, so the join
    // can finish.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CameraLive::install(SandboxServer &server)
{
    const QString playlist = CameraClips::livePlaylistName(m_cameraId);
    server.addPage(QStringLiteral("/velmora/live/") + playlist,
                   [this, playlist](SandboxServer::Call &, httplib::Response &res) {
                       QFile file(QDir(m_folder).filePath(playlist));
                       // Answers 503 while the stream has not caught up or the playlist cannot be
                       // read.
                       if (!touch() || !file.open(QIODevice::ReadOnly)) {
                           res.status = 503;
                           return;
                       }
                       res.set_content(file.readAll().toStdString(), "application/vnd.apple.mpegurl");
                   });
    server.addFiles(QStringLiteral("/velmora/live/"), m_folder);
}

bool CameraLive::touch()
{
    m_lastRequest = now();
    std::unique_lock lock(m_mutex);
    if (!m_running) {
        if (m_thread.joinable())
            m_thread.join(); // an encoder that stopped for idleness
        // A new encoder starts from an empty folder, so no segments from an earlier run remain.
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        m_running = true;
        m_caughtUp = false;
        m_thread = std::thread([this] { run(); });
    }
    const QString playlist = QDir(m_folder).filePath(CameraClips::livePlaylistName(m_cameraId));
    // False when the wait times out, or when the encoder stopped before catching up. True only
    // once caught up and the playlist file exists.
    return m_ready.wait_for(lock, std::chrono::milliseconds(caughtUpWaitMs),
                            [&] { return !m_running || m_caughtUp; }) &&
           m_caughtUp && QFile::exists(playlist);
}

void CameraLive::run()
{
    QString error;
    bool announced = false;
    const bool ok = CameraClips::streamLive(
        m_folder, m_cameraId, m_cameraName,
        [this, &announced](bool caughtUp) {
            if (caughtUp && !announced) {
                announced = true;
                std::lock_guard lock(m_mutex);
                m_caughtUp = true;
                m_ready.notify_all();
            }
            return !m_stop && now() - m_lastRequest < idleMs;
        },
        &error);
    if (!ok)
        SandboxServer::say(QStringLiteral("the live camera stopped: %1").arg(error));
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_caughtUp = false;
    m_ready.notify_all();
}
