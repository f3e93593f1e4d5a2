#pragma once
#include <QString>

#include <functional>

class SandboxServer;
class SandboxStore;

// The campus cameras' streams: one clip per camera, "<camera id>.mp4" in the
// clips folder, served at /velmora/camera/<camera id>.mp4 (video/mp4, with
// Range requests). A clip is one minute of H.264 Constrained Baseline,
// 320×240 at 15 frames a second, in an MP4 whose index comes first, so a
// player can start while it downloads; it shows the camera's name and a
// running clock.
//
// One camera (kLiveCameraId) streams live over HLS instead, as campus
// cameras usually do: /velmora/live/<camera id>.m3u8 (CameraLive).
class CameraClips
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kFps = 15;
    static constexpr int kSeconds = 60;
    static constexpr qint64 kLiveCameraId = 3;
    static constexpr int kLiveSegmentSeconds = 2;
    static constexpr int kLiveSegments = 5;

    // The folder next to the sandbox binary, where the build puts the clips.
    static QString defaultFolder();
    // The address a camera's stream has in the camera list.
    static QString url(const SandboxServer &server, qint64 cameraId);
    static QString fileName(qint64 cameraId);

    // Writes every camera of the store that has no clip in `folder` yet.
    // False when a clip could not be written (the reason in `error`).
    static bool makeMissing(SandboxStore &store, const QString &folder, QString *error);
    // Writes one clip (through a temporary file, so a half-written clip is
    // never served).
    static bool write(const QString &path, const QString &cameraName, int seconds, QString *error);
    // Streams the camera live into `folder` ("<camera id>.m3u8" and its
    // segments, the last kLiveSegments of them kept) as a camera that has
    // been running for a while: the pictures of the first kLiveSegments
    // segments are made at once, then one picture at each frame's time,
    // until `keepGoing` answers false. `keepGoing` is asked before each
    // picture, with `caughtUp` true once the stream has reached the present
    // (the window of earlier segments is written).
    static bool streamLive(const QString &folder, qint64 cameraId, const QString &cameraName,
                           const std::function<bool(bool caughtUp)> &keepGoing, QString *error);
    static QString livePlaylistName(qint64 cameraId);

    static void install(SandboxServer &server, const QString &folder);
};
