/*
 * Builds an assignment's paths and unpacks its zip into a staging folder, then renames that folder
 * into place. paths() is string work only, so its result can be handed to unpack() on a worker
 * thread. unpackInBackground() runs unpack() on a shared queue and delivers the result on the main
 * thread. removeFolder() deletes a link or a plain file as one entry, without following it, and
 * reports success when nothing is there.
 */
#include "assignments/QuestionPackage.h"

#include "core/StringHelper.h"
#include "core/Utilities.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPackage, "tc.assignments.package")

bool removeFolder(const QString &path)
{
    QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    return !info.exists() || QDir(path).removeRecursively();
}
} // namespace

QuestionPackage::Paths QuestionPackage::paths(const QString &assignmentId)
{
    Paths p;
    p.folder = StringHelper::getAssignmentDictrity(assignmentId);
    p.package = StringHelper::join(p.folder, assignmentId + QStringLiteral(".zip"));
    p.unpacked = StringHelper::join(p.folder, assignmentId);
    p.staging = StringHelper::join(p.folder, assignmentId + QStringLiteral(".unpacking"));
    return p;
}

bool QuestionPackage::isUnpacked(const QString &assignmentId)
{
    const QFileInfo info(paths(assignmentId).unpacked);
    return info.isDir() && !info.isSymLink();
}

bool QuestionPackage::unpack(const Paths &paths)
{
    // A staging folder left by an earlier run that did not end is stale.
    if (!removeFolder(paths.staging) || !QDir().mkpath(paths.staging)) {
        qCWarning(lcPackage) << "cannot prepare the staging folder";
        return false;
    }
    // On failure only the staging folder is removed; an existing unpacked folder is left as it
    // was.
    if (!Utilities::unzipFileStrict(paths.package, paths.staging,
                                    UnzipLimits::forPackage(paths.package, paths.staging))) {
        qCWarning(lcPackage) << "question package did not unpack whole";
        removeFolder(paths.staging);
        return false;
    }
    // Swap in the new folder; an old one moves aside first and goes only
    // once the new one is in place.
    const QString aside = paths.unpacked + QStringLiteral(".old");
    removeFolder(aside);
    // exists() follows links, so a dangling link at the unpacked path reads as absent. The
    // isSymLink() test still moves it aside.
    const bool hadOld = QFileInfo::exists(paths.unpacked) || QFileInfo(paths.unpacked).isSymLink();
    if (hadOld && !QDir().rename(paths.unpacked, aside)) {
        qCWarning(lcPackage) << "cannot move the earlier unpacked folder aside";
        removeFolder(paths.staging);
        return false;
    }
    if (!QDir().rename(paths.staging, paths.unpacked)) {
        qCWarning(lcPackage) << "cannot put the unpacked folder in place";
        removeFolder(paths.staging);
        if (hadOld)
            QDir().rename(aside, paths.unpacked);
        return false;
    }
    if (hadOld)
        removeFolder(aside);
    return true;
}

void QuestionPackage::unpackInBackground(const Paths &paths, std::function<void(bool)> done)
{
    static WorkQueue queue(2);
    // Paths is captured by copy, so the caller's value may go away. `done` is moved through both
    // lambdas and called only on the main thread.
    queue.async([paths, done = std::move(done)]() mutable {
        const bool ok = unpack(paths);
        Dispatch::onMain([ok, done = std::move(done)] { done(ok); });
    });
}
