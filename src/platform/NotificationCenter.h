#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// App-wide named notifications without payload. An observer is tied to an
// owner object: it is dropped when the owner is destroyed or removed.
// Posting and delivery happen on the main thread.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter &defaultCenter();

    void addObserver(QObject *owner, const QString &name, std::function<void()> handler);
    void removeObserver(QObject *owner, const QString &name);
    void removeObserver(QObject *owner);
    // Delivers synchronously to every live observer of `name`, in the order
    // they were added. From another thread the post is queued to the main thread.
    void post(const QString &name);

    // Test hooks: how often a name was posted since the last reset, and how
    // many observers are registered.
    int postCount(const QString &name) const;
    int observerCount() const { return int(m_entries.size()); }
    void resetCounts();

Q_SIGNALS:
    void posted(const QString &name);

private:
    void dropGoneOwners();
    struct Entry
    {
        QPointer<QObject> owner;
        QString name;
        std::function<void()> handler;
        quint64 id;
    };
    QList<Entry> m_entries;
    QHash<QString, int> m_counts;
    quint64 m_nextId = 1;
};
