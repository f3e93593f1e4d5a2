#pragma once
#include "platform/Asset.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <functional>
#include <optional>

// The composers' photos: each chosen asset that is a photo is looked up in
// the photo library again by its address and rendered at the screen's size
// on a worker thread. The photos are loaded one at a time, in the order the
// teacher chose them: the next load starts only once the picture before it
// is back on the main thread, so a large photo chosen first still comes
// before a small one chosen after it. A photo that is gone, does not decode
// or is larger than maxPixels is left out silently, like a failed load, and
// the next one follows.
class ComposerPhotos : public QObject
{
    Q_OBJECT
public:
    // Pictures with more pixels than this are not decoded.
    static constexpr qint64 maxPixels = qint64(64) * 1024 * 1024;
    // The class-circle composer's JPEG round trip (Qt's 0–100 scale).
    static constexpr int roughQuality = 10;

    // Whether an asset counts as a photo: its library address ends in "JPG" or "PNG".
    static bool isPhoto(const Asset &asset);

    // One rendition, as a worker makes it: the library's asset behind `url`,
    // scaled down to fit `screen`, and with `jpegQuality` >= 0 encoded as a
    // JPEG of that quality and decoded again.
    static std::optional<QImage> render(const QString &libraryFolder, const QUrl &url, const QSize &screen,
                                        int jpegQuality = -1);

    // Where a load runs: handed one job at a time, it runs the job on a
    // worker thread. Tests put their own in place to decide when each load
    // finishes; an empty worker restores the app's own.
    using Worker = std::function<void(std::function<void()> job)>;
    static void setWorker(Worker worker);

    explicit ComposerPhotos(int jpegQuality, QObject *parent = nullptr);

    // Queues one load per photo among `assets`, in their order, behind the
    // loads still waiting. Returns the number of loads queued.
    int load(const QList<Asset> &assets);
    // Whether a load runs or waits.
    bool isLoading() const { return m_running || !m_waiting.isEmpty(); }

Q_SIGNALS:
    // One picture, on the main thread, in the order the photos were queued.
    void loaded(const QImage &picture);

private:
    void startNext();
    void finished(const std::optional<QImage> &picture);

    int m_quality;
    QList<QUrl> m_waiting;
    bool m_running = false;
};
