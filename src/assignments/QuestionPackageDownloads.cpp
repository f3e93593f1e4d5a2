/*
 * Keeps one Entry per assignment id in a hash. add() refuses a second entry, remove() emits
 * `ended` only when an entry was actually removed, and reportProgress() stores the latest counts
 * and emits `progress`.
 */
#include "assignments/QuestionPackageDownloads.h"

#include "core/RequestOperation.h"

QuestionPackageDownloads &QuestionPackageDownloads::shared()
{
    // Allocated once on first use and never deleted.
    static QuestionPackageDownloads *instance = new QuestionPackageDownloads;
    return *instance;
}

bool QuestionPackageDownloads::contains(const QString &assignmentId) const
{
    return m_entries.contains(assignmentId);
}

RequestOperation *QuestionPackageDownloads::operation(const QString &assignmentId) const
{
    // A missing id yields a default Entry whose QPointer is null. The QPointer also reads null
    // once its operation has been deleted.
    return m_entries.value(assignmentId).operation;
}

bool QuestionPackageDownloads::add(const QString &assignmentId, RequestOperation *operation)
{
    if (m_entries.contains(assignmentId))
        return false;
    m_entries.insert(assignmentId, Entry{operation, 0, 0});
    return true;
}

void QuestionPackageDownloads::remove(const QString &assignmentId)
{
    if (m_entries.remove(assignmentId) > 0)
        Q_EMIT ended(assignmentId);
}

void QuestionPackageDownloads::reportProgress(const QString &assignmentId, qint64 read, qint64 expected)
{
    const auto it = m_entries.find(assignmentId);
    if (it != m_entries.end()) {
        it->read = read;
        it->expected = expected;
    }
    // Emitted even for an id that is not registered; only the stored counts are skipped.
    Q_EMIT progress(assignmentId, read, expected);
}

std::pair<qint64, qint64> QuestionPackageDownloads::lastProgress(const QString &assignmentId) const
{
    const auto it = m_entries.constFind(assignmentId);
    // An unregistered id gives {0, 0}; a registered one gives its last stored pair, e.g. {2048,
    // -1}.
    return it == m_entries.cend() ? std::pair<qint64, qint64>{0, 0} : std::pair{it->read, it->expected};
}
