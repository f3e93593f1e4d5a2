#pragma once
#include "library/TCateLibMode.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

class RequestOperation;

// The running library downloads of one screen, by `libId`. A download
// streams the item's file into a part file of its own and, once whole,
// replaces the item's file in the library folder in one step; a failed
// download leaves nothing and shows its error. Several downloads of one
// item may run at once (each with its own part file); the item counts as
// downloading while any of them runs.
//
// The screen that owns the runner is kept alive by its downloads, so a
// download started on a screen that is then left still completes.
// Progress is announced at most about ten times a second per download.
class LibDownloadRunner : public QObject
{
    Q_OBJECT
public:
    // `owner` is the screen: the runner's parent, kept alive while a
    // download of it runs.
    explicit LibDownloadRunner(QObject *owner);
    ~LibDownloadRunner() override;

    struct Progress
    {
        qint64 received = 0;
        qint64 expected = 0; // -1 or 0 when the server did not say
    };

    // Starts downloading the item ("downloadLibraryFile&tokenId=…&&libId=…"
    // with the session token) into `folder`. An item without a local file
    // (see LibraryFiles) starts nothing: "下载失败" is shown, `finished`
    // follows with false, and the result is false.
    bool start(const QSharedPointer<TCateLibMode> &item, const QString &folder);
    bool start(const QSharedPointer<TCateLibMode> &item);

    bool isRunning(const QString &libId) const;
    // The latest progress of the newest running download of that item.
    std::optional<Progress> progress(const QString &libId) const;
    int runningCount() const;
    QStringList runningLibIds() const;

    // Shortest time between two progress announcements of one download.
    static constexpr int kProgressIntervalMs = 100;

Q_SIGNALS:
    void started(const QString &libId);
    void progressed(const QString &libId, qint64 received, qint64 expected);
    // After the item's flags were set (`isDowning` off unless another
    // download of it still runs, `isDown` on success).
    void finished(const QString &libId, bool ok);

private:
    struct Running
    {
        quint64 id = 0;
        QString libId; // the key it runs under
        QSharedPointer<TCateLibMode> item;
        QPointer<RequestOperation> op;
        QString partPath;
        QString localPath;
        Progress progress;
        QElapsedTimer sinceAnnounced;
        bool announced = false;
    };

    void onProgress(quint64 id, qint64 received, qint64 expected);
    void onEnd(quint64 id, bool ok);
    Running *find(quint64 id);
    void fail(const QSharedPointer<TCateLibMode> &item, const QString &libId);

    QObject *m_owner;
    QHash<QString, QList<Running>> m_running;
    quint64 m_nextId = 1;
};
