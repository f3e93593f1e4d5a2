/*
 * Maps library items to files in the library folder and manages the hidden folder that downloads
 * write into. localPath builds "<md5>.<suffix>" only from names that pass isPlainName, then checks
 * again that the result lies directly in the folder; isDownloaded just tests that path. A download
 * writes to a name from newPartPath, and replaceWith renames it over localPath. sweepLeftoversOnce
 * empties the parts folder the first time a folder is seen in the process, so it has to run before
 * this run's downloads start.
 */
#include "library/LibraryFiles.h"

#include "core/StringHelper.h"
#include "library/TCateLibMode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <cstdio>

namespace LibraryFiles {

namespace {

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // A separator in either part would let the joined name reach into another folder.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

QString folder()
{
    return StringHelper::GetTreasuryPath();
}

QString localPath(const QString &folder, const TCateLibMode &item)
{
    const QString md5 = item.fileMd5;
    const QString suffix = item.fileSuffix;
    if (folder.isEmpty() || !isPlainName(md5) || !isPlainName(suffix))
        return {};
    const QString path = folder + QLatin1Char('/') + md5 + QLatin1Char('.') + suffix;
    // The name is one plain component, so this holds; it is checked anyway.
    if (!StringHelper::isInside(folder, path) || QFileInfo(path).dir() != QDir(folder))
        return {};
    return path;
}

QString localPath(const TCateLibMode &item)
{
    return localPath(folder(), item);
}

bool isDownloaded(const TCateLibMode &item)
{
    const QString path = localPath(item);
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString partsFolder(const QString &folder)
{
    return folder + QStringLiteral("/.downloading");
}

QString newPartPath(const QString &folder)
{
    return partsFolder(folder) + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void sweepLeftoversOnce(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> swept;
    // The key is absolute and cleaned, so "lib" and "./lib/" seen from the same working folder
    // count as one folder.
    const QString key = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    {
        QMutexLocker lock(&mutex);
        if (swept.contains(key))
            return;
        // The folder is marked before the removal, and the removal runs outside the lock, so a
        // second caller returns at once rather than waiting.
        swept.insert(key);
    }
    QDir(partsFolder(folder)).removeRecursively();
}

bool replaceWith(const QString &partPath, const QString &localPath)
{
    if (localPath.isEmpty())
        return false;
    // rename() replaces the target in one step; readers see the old file or
    // the new one, never a part.
    return std::rename(QFile::encodeName(partPath).constData(), QFile::encodeName(localPath).constData()) == 0;
}

} // namespace LibraryFiles
