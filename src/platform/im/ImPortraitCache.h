#pragma once
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

class QNetworkAccessManager;

// The kit's portraits: fetched once per address (http or https only),
// decoded off the main thread with a pixel cap and kept small in memory.
class ImPortraitCache : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEdge = 96;
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;

    static ImPortraitCache &shared();

    // The portrait when it has arrived; otherwise a null image, and the
    // fetch starts (portraitReady follows when it succeeds).
    QImage portrait(const QString &url);
    void clear();

Q_SIGNALS:
    void portraitReady(const QString &url);

private:
    ImPortraitCache();
    QNetworkAccessManager *m_network;
    QHash<QString, QImage> m_images;
    QSet<QString> m_asked;
};
