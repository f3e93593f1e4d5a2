/*
 * Observers register handlers under an owner and a name. post runs the handlers registered for
 * that name on the center's thread, counts the posts per name and then emits posted. Entries hold
 * their owner through a QPointer and carry a unique id; entries of destroyed owners are dropped
 * when `destroyed` fires, and any left are skipped.
 */
#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

NotificationCenter &NotificationCenter::defaultCenter()
{
    // The instance is never deleted, so it outlives every observer.
    static NotificationCenter *center = new NotificationCenter;
    return *center;
}

void NotificationCenter::addObserver(QObject *owner, const QString &name, std::function<void()> handler)
{
    if (!owner)
        return;
    m_entries.append({owner, name, std::move(handler), m_nextId++});
    // Unique connections need a member function, not a lambda.
    connect(owner, &QObject::destroyed, this, &NotificationCenter::dropGoneOwners, Qt::UniqueConnection);
}

// By the time `destroyed` is emitted the owner's QPointers read null.
void NotificationCenter::dropGoneOwners()
{
    m_entries.removeIf([](const Entry &e) { return e.owner.isNull(); });
}

void NotificationCenter::removeObserver(QObject *owner, const QString &name)
{
    m_entries.removeIf([&](const Entry &e) { return e.owner.isNull() || (e.owner == owner && e.name == name); });
}

void NotificationCenter::removeObserver(QObject *owner)
{
    m_entries.removeIf([&](const Entry &e) { return e.owner.isNull() || e.owner == owner; });
}

void NotificationCenter::post(const QString &name)
{
    // A post from another thread is queued to the center's thread; with no application instance,
    // it runs on the caller's thread.
    if (QCoreApplication::instance() && QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, name] { post(name); }, Qt::QueuedConnection);
        return;
    }
    m_counts[name] += 1;
    // Copy the ids first: a handler may add or remove observers.
    QList<quint64> ids;
    for (const Entry &e : std::as_const(m_entries))
        if (e.name == name)
            ids.append(e.id);
    for (quint64 id : ids) {
        // Entries are looked up by id again, so an observer removed by an earlier handler is
        // skipped; observers added during the post are not run, because their ids were not
        // collected.
        auto it = std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.cend() || it->owner.isNull())
            continue;
        // The handler is copied first, so a handler that removes its own entry does not destroy
        // the function that is running.
        auto handler = it->handler;
        handler();
    }
    Q_EMIT posted(name);
}

int NotificationCenter::postCount(const QString &name) const
{
    return m_counts.value(name);
}

void NotificationCenter::resetCounts()
{
    // Only the counts are cleared; the observers stay registered.
    m_counts.clear();
}
