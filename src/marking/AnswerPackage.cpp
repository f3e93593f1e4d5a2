#include "marking/AnswerPackage.h"

#include "core/StringHelper.h"
#include "core/Utilities.h"
#include "platform/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcPackage, "tc.marking.package")

namespace {

enum class Kind { Missing, File, Folder, Link, Other };

Kind kindOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Kind::Missing;
    if (S_ISLNK(st.st_mode))
        return Kind::Link;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return Kind::Other;
}

bool exists(const QString &path)
{
    return kindOf(path) != Kind::Missing;
}

// Removes a file, a link (never what it points at) or a whole folder.
bool removeAll(const QString &path)
{
    switch (kindOf(path)) {
    case Kind::Missing:
        return true;
    case Kind::Folder:
        return QDir(path).removeRecursively();
    default:
        return QFile::remove(path);
    }
}

bool move(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The names a swap of the child folder "<parent>/<name>" uses beside it.
struct SwapPaths
{
    QString parent, child, fresh, old, journal;
};

SwapPaths swapPaths(const QString &parent, const QString &name)
{
    const QString base = parent + QStringLiteral("/.") + name;
    return {parent, parent + QLatin1Char('/') + name, base + QStringLiteral(".new"), base + QStringLiteral(".old"),
            base + QStringLiteral(".swap")};
}

// The teacher's names of the journal: single path components only.
QStringList readJournal(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &name : lines) {
        if (name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
            !name.contains(QChar(0)))
            names.append(name);
    }
    return names;
}

// Moves `from` to `to`; where `to` is there already and both are folders,
// moves what `to` lacks and merges what both hold. True when nothing is
// left at `from`; what is in place at `to` is never replaced.
bool moveOver(const QString &from, const QString &to)
{
    const Kind there = kindOf(to);
    if (there == Kind::Missing)
        return move(from, to);
    if (there != Kind::Folder || kindOf(from) != Kind::Folder) {
        qCWarning(lcPackage) << "the teacher's file is in two places:" << QFileInfo(to).fileName();
        return false;
    }
    bool all = true;
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        all = moveOver(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name) && all;
    return all && QDir().rmdir(from);
}

enum class Recovered { Nothing, Back, Forward, Stuck };

// Settles the swap of one child folder: the child folder is put back in
// place (the new one when the old one had gone aside, else the old one),
// every teacher's name found in the new or old folder joins it, and only
// then do these folders and the journal go.
Recovered recoverOne(const SwapPaths &p)
{
    if (!exists(p.journal) && !exists(p.fresh) && !exists(p.old))
        return Recovered::Nothing;
    const QStringList names = readJournal(p.journal);
    bool forward = false;
    if (!exists(p.child)) {
        if (kindOf(p.fresh) == Kind::Folder && move(p.fresh, p.child))
            forward = true;
        else if (kindOf(p.old) == Kind::Folder)
            move(p.old, p.child);
    }
    bool clean = true;
    for (const QString &aside : {p.fresh, p.old}) {
        if (!exists(aside))
            continue;
        if (kindOf(aside) == Kind::Folder) {
            bool rescued = kindOf(p.child) == Kind::Folder;
            for (const QString &name : names) {
                const QString path = aside + QLatin1Char('/') + name;
                if (rescued && exists(path))
                    rescued = moveOver(path, p.child + QLatin1Char('/') + name);
            }
            if (!rescued) {
                qCWarning(lcPackage) << "kept" << QFileInfo(aside).fileName() << "holding the teacher's files";
                clean = false;
                continue;
            }
        }
        if (!removeAll(aside))
            clean = false;
    }
    if (clean && !removeAll(p.journal))
        clean = false;
    if (!clean)
        return Recovered::Stuck;
    return forward ? Recovered::Forward : Recovered::Back;
}

} // namespace

QString AnswerPackage::markingFolderName(const QString &stuId)
{
    return StringHelper::safeComponent(stuId) + QStringLiteral("_c");
}

QString AnswerPackage::packageName(const QString &stuId)
{
    return StringHelper::safeComponent(stuId) + QStringLiteral(".zip");
}

QStringList AnswerPackage::teacherNames(const QString &stuId)
{
    return {markingFolderName(stuId), packageName(stuId), markingFolderName(stuId) + QStringLiteral(".zip")};
}

bool AnswerPackage::unpack(const QString &zipPath, const QString &folder, const QString &stuId, QStringList *moved,
                           const QString &asmId, const StepHook &hook)
{
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QDir().mkpath(target) || kindOf(target) != Kind::Folder)
        return false;
    const SwapPaths p = swapPaths(QFileInfo(target).absolutePath(), QFileInfo(target).fileName());
    // A swap of this folder that a killed run left is settled first.
    if (recoverOne(p) == Recovered::Stuck) {
        qCWarning(lcPackage) << "an earlier swap of" << QFileInfo(target).fileName() << "is not settled";
        return false;
    }
    // Beside the answer folder, on the same file system, so a move is a rename.
    QTemporaryDir staging(p.parent + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) {
        qCWarning(lcPackage) << "no staging folder beside" << target;
        return false;
    }
    staging.setAutoRemove(false); // a stopped run leaves it, as a killed one does
    const QString stage = staging.path();
    const auto dropStage = [&stage] {
        removeAll(stage);
        return false;
    };
    if (!Utilities::unzipFileStrict(zipPath, stage, UnzipLimits::forPackage(zipPath, stage)))
        return dropStage();
    // A package without the child's answer JSON holds no answers to file.
    if (!asmId.isEmpty() &&
        kindOf(stage + QLatin1Char('/') + StringHelper::safeComponent(asmId) + QStringLiteral(".json")) != Kind::File) {
        qCWarning(lcPackage) << "answer package without its answer JSON";
        return dropStage();
    }
    // The teacher's names are hers alone.
    const QStringList names = teacherNames(stuId);
    for (const QString &name : names) {
        if (exists(stage + QLatin1Char('/') + name)) {
            qCInfo(lcPackage) << "skipped the teacher's name" << name;
            if (!removeAll(stage + QLatin1Char('/') + name))
                return dropStage();
        }
    }
    QStringList files;
    const QDir stageDir(stage);
    QDirIterator it(stage, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(stageDir.relativeFilePath(it.next()));
    files.sort();

    enum class Outcome { Done, Failed, Stopped };
    const auto run = [&hook](Step step, const std::function<bool()> &operation) {
        switch (hook ? hook(step) : Verdict::Go) {
        case Verdict::Stop:
            return Outcome::Stopped;
        case Verdict::Fail:
            return Outcome::Failed;
        case Verdict::Go:
            break;
        }
        return operation() ? Outcome::Done : Outcome::Failed;
    };
    // After a failed step the swap is settled as at start-up: the result
    // says which folder is in place.
    const auto settle = [&p, &files, moved](bool committed) {
        const bool fresh = recoverOne(p) == Recovered::Forward || committed;
        if (fresh && moved)
            *moved = files;
        return fresh;
    };

    Outcome done = run(Step::WriteJournal, [&] { return AtomicFile::write(p.journal, names.join(u'\n').toUtf8()); });
    if (done != Outcome::Done) {
        if (done == Outcome::Stopped)
            return false;
        dropStage();
        return settle(false);
    }
    done = run(Step::NameStaging, [&] { return move(stage, p.fresh); });
    if (done != Outcome::Done) {
        if (done == Outcome::Stopped)
            return false;
        dropStage();
        return settle(false);
    }
    for (const QString &name : names) {
        const QString path = target + QLatin1Char('/') + name;
        if (!exists(path))
            continue;
        done = run(Step::MoveTeacherFile, [&] { return move(path, p.fresh + QLatin1Char('/') + name); });
        if (done != Outcome::Done)
            return done == Outcome::Failed && settle(false);
    }
    done = run(Step::SetOldAside, [&] { return move(target, p.old); });
    if (done != Outcome::Done)
        return done == Outcome::Failed && settle(false);
    done = run(Step::PutNewInPlace, [&] { return move(p.fresh, target); });
    if (done != Outcome::Done)
        return done == Outcome::Failed && settle(false);
    for (const auto &[step, path] : {std::pair{Step::RemoveOld, p.old}, std::pair{Step::RemoveJournal, p.journal}}) {
        done = run(step, [&folder = path] { return removeAll(folder); });
        if (done != Outcome::Done)
            return done == Outcome::Failed && settle(true);
    }
    if (moved)
        *moved = files;
    return true;
}

int AnswerPackage::recoverSwaps(const QString &assignmentFolder)
{
    const QDir dir(assignmentFolder);
    int settled = 0;
    // Staging folders never hold the teacher's files.
    for (const QString &name :
         dir.entryList({QStringLiteral(".unpack-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (kindOf(dir.filePath(name)) == Kind::Folder && removeAll(dir.filePath(name)))
            ++settled;
    }
    static const QRegularExpression swapName(QStringLiteral("^\\.(.+)\\.(?:swap|new|old)$"));
    QSet<QString> children;
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QRegularExpressionMatch match = swapName.match(name);
        if (match.hasMatch())
            children.insert(match.captured(1));
    }
    const QString parent = QDir::cleanPath(dir.absolutePath());
    for (const QString &child : std::as_const(children)) {
        if (recoverOne(swapPaths(parent, child)) != Recovered::Nothing)
            ++settled;
    }
    return settled;
}
