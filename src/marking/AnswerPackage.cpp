#include "marking/AnswerPackage.h"

#include "core/StringHelper.h"
#include "core/Utilities.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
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

// Makes folder/parts[0]/…/parts[n-1], refusing to pass through anything but
// real folders.
bool makeFolders(const QString &folder, const QStringList &parts)
{
    QString path = folder;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        switch (kindOf(path)) {
        case Kind::Folder:
            continue;
        case Kind::Missing:
            if (QDir().mkdir(path))
                continue;
            return false;
        default:
            return false;
        }
    }
    return true;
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

bool AnswerPackage::unpack(const QString &zipPath, const QString &folder, const QString &stuId, QStringList *moved,
                           const QString &asmId)
{
    const QString target = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QDir().mkpath(target) || kindOf(target) != Kind::Folder)
        return false;
    // Beside the answer folder, on the same file system, so a move is a rename.
    QTemporaryDir staging(QFileInfo(target).absolutePath() + QStringLiteral("/.unpack-XXXXXX"));
    if (!staging.isValid()) {
        qCWarning(lcPackage) << "no staging folder beside" << target;
        return false;
    }
    if (!Utilities::unzipFileStrict(zipPath, staging.path(), UnzipLimits::forPackage(zipPath, staging.path())))
        return false;
    // A package without the child's answer JSON holds no answers to file.
    if (!asmId.isEmpty() && kindOf(staging.path() + QLatin1Char('/') + StringHelper::safeComponent(asmId) +
                                   QStringLiteral(".json")) != Kind::File) {
        qCWarning(lcPackage) << "answer package without its answer JSON";
        return false;
    }

    const QString markingName = markingFolderName(stuId);
    const QString zipName = packageName(stuId);
    const QDir stagingDir(staging.path());
    QStringList files;
    QDirIterator it(staging.path(), QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(stagingDir.relativeFilePath(it.next()));
    files.sort();

    for (const QString &relative : std::as_const(files)) {
        const QString source = staging.path() + QLatin1Char('/') + relative;
        QStringList parts = relative.split(QLatin1Char('/'));
        if (parts.first() == markingName || relative == zipName) {
            qCInfo(lcPackage) << "skipped the teacher's name" << relative;
            continue;
        }
        if (kindOf(source) != Kind::File)
            continue;
        const QString dest = target + QLatin1Char('/') + relative;
        if (!StringHelper::isInside(target, dest))
            continue;
        parts.removeLast();
        const Kind existing = kindOf(dest);
        if (!makeFolders(target, parts) || existing == Kind::Folder || existing == Kind::Other) {
            qCWarning(lcPackage) << "cannot place" << relative;
            return false;
        }
        // rename() replaces a file, or a link itself, in one step.
        if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(dest).constData()) != 0) {
            qCWarning(lcPackage) << "cannot move" << relative;
            return false;
        }
        if (moved)
            moved->append(relative);
    }
    return true;
}
