#pragma once
#include "platform/Dispatch.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class RequestOperation;

// Pictures from the server's addresses, for every view that shows one.
//
// Only absolute http and https addresses load; file:, qrc:, data:,
// relative and any other form give no picture and send nothing. A picture
// is fetched through the request layer (one GET per address while one is in
// flight; bodies over 10 MB are dropped), decoded and scaled to the size
// asked for on a worker thread (QImageReader with its scaled size and an
// allocation limit), and kept in memory by address and size, as are the
// recent bodies, so that another size of the same picture needs no second
// fetch. Results reach the caller on the main thread; the main thread never
// decodes.
//
// The cache lives on the main thread and is called there.
class ImageCache : public QObject
{
    Q_OBJECT
public:
    // How the picture meets the size asked for.
    enum class Scale {
        Fit,     // whole picture inside the size, proportions kept
        Fill,    // the size filled, proportions kept, the overhang cut off evenly
        Stretch, // exactly the size
    };
    // A null image when the address does not load, the fetch fails or the
    // body does not decode.
    using Completion = std::function<void(const QImage &image)>;

    static constexpr qint64 maxBodyBytes = 10 * 1024 * 1024;
    static constexpr int allocationLimitMb = 128;

    static ImageCache &shared();
    explicit ImageCache(QObject *parent = nullptr);
    ~ImageCache() override;

    static bool isLoadable(const QString &url);

    // Asks for the picture at `url` at `size` in pixels (an empty size: the
    // picture's own size). `done` runs later on the main thread, never
    // inside this call, and not at all once `receiver` (when given) is gone.
    void load(const QString &url, const QSize &size, const QObject *receiver, Completion done,
              Scale scale = Scale::Fit);
    // The picture when memory holds it already, else a null image.
    QImage cached(const QString &url, const QSize &size, Scale scale = Scale::Fit) const;

    void clearMemory();
    // Fetches now running (tests).
    int fetchesInFlight() const { return int(m_fetches.size()); }

    // The decoding the workers do, for a whole body.
    static QImage decode(const QByteArray &data, const QSize &size, Scale scale);
    // Diagnostic: decodes that ran on the main thread (must stay 0).
    static int decodesOnMainThread();

private:
    struct Waiter
    {
        QPointer<const QObject> receiver;
        bool hasReceiver = false;
        Completion done;
    };
    struct Wanted
    {
        QSize size;
        Scale scale;
        Waiter waiter;
    };

    static QString keyFor(const QString &url, const QSize &size, Scale scale);
    void startDecode(const QString &url, const QByteArray &body, const QSize &size, Scale scale);
    void decoded(const QString &url, const QString &key, const QImage &image);
    void fetched(const QString &url, const QByteArray &body, bool ok);
    static void deliver(const Waiter &waiter, const QImage &image);

    QCache<QString, QImage> m_images; // cost in KiB
    QCache<QString, QByteArray> m_bodies;
    QHash<QString, QList<Wanted>> m_fetches;  // by address: who waits for the body
    QHash<QString, QList<Waiter>> m_decoding; // by key: who waits for the picture
    WorkQueue m_workers;
};
