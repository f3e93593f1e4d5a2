#pragma once
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>

class RequestOperation;

// The one register of running question-package downloads for the whole
// process, keyed by assignment id. A download is entered when it starts and
// leaves when it has ended and its package has been dealt with (unpacked or
// not), so no second download ever writes a package file that is still being
// written or unpacked, whichever list screen asks for it.
//
// It also passes each download's progress on to every list screen, so the
// progress reaches the row that currently shows the assignment.
// Main thread only.
class QuestionPackageDownloads : public QObject
{
    Q_OBJECT
public:
    static QuestionPackageDownloads &shared();

    bool contains(const QString &assignmentId) const;
    // The running operation (null while the package is being unpacked, or
    // when none is registered).
    RequestOperation *operation(const QString &assignmentId) const;
    int count() const { return int(m_entries.size()); }

    // Enters a download; false (and nothing changes) when one is registered
    // for that assignment already.
    bool add(const QString &assignmentId, RequestOperation *operation);
    // Ends the entry; `ended` follows.
    void remove(const QString &assignmentId);
    // Forwards a download's progress to the `progress` signal and keeps it
    // as the entry's latest (for a row that comes into view).
    void reportProgress(const QString &assignmentId, qint64 read, qint64 expected);
    // The latest progress of a registered download: bytes read and expected
    // (expected -1 when the reply gave no length; both 0 before any).
    std::pair<qint64, qint64> lastProgress(const QString &assignmentId) const;

Q_SIGNALS:
    void progress(const QString &assignmentId, qint64 read, qint64 expected);
    void ended(const QString &assignmentId);

private:
    QuestionPackageDownloads() = default;
    struct Entry
    {
        QPointer<RequestOperation> operation;
        qint64 read = 0;
        qint64 expected = 0;
    };
    QHash<QString, Entry> m_entries;
};
