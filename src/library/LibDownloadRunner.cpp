/*
 * Runs library downloads into part files and moves each finished one into place. start registers a
 * Running entry under the item's libId, gives it a unique numeric id, and starts the request. The
 * request's callbacks reach the runner only through that id and a guarded pointer. onProgress
 * throttles the progressed signal, and onEnd checks the body, moves the file into place, drops the
 * entry and sets the item's flags before finished is emitted.
 */
#include "library/LibDownloadRunner.h"

#include "core/Helper.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "library/LibraryApi.h"
#include "library/LibraryFiles.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLibrary)

namespace {

// A body the server sent as a JSON answer where a file was expected: an
// object whose errorCode is not success. Such an answer is no file. The
// server does not always type it as JSON, so the body decides: a small body
// that is a JSON object carrying a failing errorCode.
std::optional<QJsonValue> errorAnswerIn(const QString &path, const QByteArray &contentType)
{
    QFile file(path);
    // Bodies over 64 KiB (65536 bytes) are taken as files without reading them.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QByteArray body = file.readAll();
    QByteArray head = body.trimmed();
    // The three leading marker bytes are dropped, so a body that starts with them still counts as
    // JSON when a brace follows.
    if (head.startsWith("\xEF\xBB\xBF"))
        head = head.mid(3).trimmed();
    if (!head.startsWith('{'))
        return std::nullopt;
    std::optional<QJsonValue> reply = Reply::textJson(body, contentType);
    // An object without an errorCode, or with a success code, is file content.
    if (!reply || !reply->isObject() || !Reply::errorCode(*reply).present || Reply::isSuccess(reply))
        return std::nullopt;
    return reply;
}

} // namespace

LibDownloadRunner::LibDownloadRunner(QObject *owner) : QObject(owner), m_owner(owner)
{}

LibDownloadRunner::~LibDownloadRunner()
{
    // Downloads still running when the screen really goes (the app ends)
    // stop here; their part files go with them.
    for (const QList<Running> &list : std::as_const(m_running)) {
        // Both the part path and the same path with ".part" added are removed.
        for (const Running &r : list) {
            if (r.op)
                delete r.op.data();
            QFile::remove(r.partPath);
            QFile::remove(r.partPath + QStringLiteral(".part"));
        }
    }
}

bool LibDownloadRunner::start(const QSharedPointer<TCateLibMode> &item)
{
    return start(item, LibraryFiles::folder());
}

bool LibDownloadRunner::start(const QSharedPointer<TCateLibMode> &item, const QString &folder)
{
    if (!item)
        return false;
    const QString libId = item->libId;
    const QString localPath = LibraryFiles::localPath(folder, *item);
    if (localPath.isEmpty()) {
        qCInfo(lcLibrary) << "item" << libId << "has no usable file name; nothing downloaded";
        fail(item, libId);
        return false;
    }

    LibraryFiles::sweepLeftoversOnce(folder);
    QDir().mkpath(LibraryFiles::partsFolder(folder));

    Running running;
    // Ids count up from 1 and are never reused, so a late callback cannot reach another download.
    running.id = m_nextId++;
    running.libId = libId;
    running.item = item;
    running.partPath = LibraryFiles::newPartPath(folder);
    running.localPath = localPath;
    const quint64 id = running.id;

    RequestOperation *op = RequestOperation::download(
        LibraryApi::downloadLibraryFile(Helper::shareHelper().tokenId, libId), running.partPath);
    running.op = op;
    op->setOwner(m_owner);
    // The callbacks capture the id, not a pointer to the entry, because the list may move its
    // entries as others are added or removed.
    QPointer<LibDownloadRunner> self(this);
    op->onDownloadProgress([self, id](qint64, qint64 received, qint64 expected) {
        if (self)
            self->onProgress(id, received, expected);
    });
    op->onSuccess([self, id](RequestOperation *, const QByteArray &) {
        if (self)
            self->onEnd(id, true);
    });
    op->onFailure([self, id](RequestOperation *, const RequestError &error) {
        if (!self)
            return;
        ReplyHandler::showTransportFailure(error);
        self->onEnd(id, false);
    });

    // The flag and the entry are in place before started is emitted and before the request starts,
    // so listeners and early callbacks both find them.
    item->isDowning = true;
    m_running[libId].append(std::move(running));
    Q_EMIT started(libId);
    op->start();
    return true;
}

void LibDownloadRunner::fail(const QSharedPointer<TCateLibMode> &item, const QString &libId)
{
    ReplyHandler::showError(QStringLiteral("下载失败"));
    // Another download of the same item may still be running, so the flag follows the map instead
    // of being cleared.
    item->isDowning = isRunning(libId);
    Q_EMIT finished(libId, false);
}

LibDownloadRunner::Running *LibDownloadRunner::find(quint64 id)
{
    // This is a linear search over every item's list; the counts are small.
    for (QList<Running> &list : m_running)
        for (Running &r : list)
            if (r.id == id)
                return &r;
    return nullptr;
}

void LibDownloadRunner::onProgress(quint64 id, qint64 received, qint64 expected)
{
    Running *r = find(id);
    if (!r)
        return;
    r->progress = {received, expected};
    if (r->op && expected > 0)
        r->op->progress = double(received) / double(expected);
    // The first and the final announcement always go out; others wait for the interval. Ticks at
    // 0, 30, 60 and 110 ms announce at 0 and 110.
    const bool whole = expected > 0 && received >= expected;
    if (r->announced && !whole && r->sinceAnnounced.elapsed() < kProgressIntervalMs)
        return;
    r->announced = true;
    r->sinceAnnounced.start();
    Q_EMIT progressed(r->libId, received, expected);
}

void LibDownloadRunner::onEnd(quint64 id, bool ok)
{
    Running *r = find(id);
    if (!r)
        return;
    // Everything needed is copied out first, because removeIf below destroys the entry r points
    // to.
    const QSharedPointer<TCateLibMode> item = r->item;
    const QString libId = r->libId;
    const QString partPath = r->partPath;
    const QString localPath = r->localPath;
    const QByteArray contentType = r->op ? r->op->contentType() : QByteArray();

    if (ok) {
        // A transfer that succeeded can still carry an error answer instead of the file.
        if (const std::optional<QJsonValue> answer = errorAnswerIn(partPath, contentType)) {
            qCInfo(lcLibrary) << "download of" << libId << "answered with a code instead of the file";
            if (ReplyHandler::check(answer) == ReplyHandler::Outcome::OtherCode)
                ReplyHandler::showError(QStringLiteral("下载失败"));
            ok = false;
        } else if (!LibraryFiles::replaceWith(partPath, localPath)) {
            qCWarning(lcLibrary) << "could not move the download of" << libId << "into place";
            ReplyHandler::showError(QStringLiteral("无法写入文件"));
            ok = false;
        }
    }
    // The part file is removed on every outcome; after a successful move nothing is left at that
    // path.
    QFile::remove(partPath);

    QList<Running> &list = m_running[libId];
    list.removeIf([id](const Running &x) { return x.id == id; });
    // An empty list is removed too, since isRunning tests only whether the key is present.
    if (list.isEmpty())
        m_running.remove(libId);

    item->isDowning = isRunning(libId);
    if (ok)
        item->isDown = true;
    else if (!LibraryFiles::isDownloaded(*item))
        item->isDown = false;
    Q_EMIT finished(libId, ok);
}

bool LibDownloadRunner::isRunning(const QString &libId) const
{
    return m_running.contains(libId);
}

std::optional<LibDownloadRunner::Progress> LibDownloadRunner::progress(const QString &libId) const
{
    const auto it = m_running.constFind(libId);
    if (it == m_running.cend() || it->isEmpty())
        return std::nullopt;
    // The newest download is the last one appended.
    return it->last().progress;
}

int LibDownloadRunner::runningCount() const
{
    int n = 0;
    for (const QList<Running> &list : m_running)
        n += int(list.size());
    return n;
}

QStringList LibDownloadRunner::runningLibIds() const
{
    return m_running.keys();
}
