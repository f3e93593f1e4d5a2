#pragma once
#include <QString>

class SandboxServer;
class SandboxStore;

// The campus cameras' streams: one clip per camera, "<camera id>.mp4" in the
// clips folder, served at /velmora/camera/<camera id>.mp4 (video/mp4, with
// Range requests). A clip is one minute of H.264 Constrained Baseline,
// 320×240 at 15 frames a second, in an MP4 whose index comes first, so a
// player can start while it downloads; it shows the camera's name and a
// running clock.
class CameraClips
{
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kFps = 15;
    static constexpr int kSeconds = 60;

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

    static void install(SandboxServer &server, const QString &folder);
};
