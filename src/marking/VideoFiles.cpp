/*
 * Builds the video folder path under the settings' home, or the user's home when that is empty. It
 * also creates the folder, hands out unique time-stamped file names and clears unfinished hidden
 * files.
 */
#include "VideoFiles.h"

#include "core/StringHelper.h"
#include "platform/AppSettings.h"
#include "platform/LeftoverFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcVideo)

namespace VideoFiles {

namespace {

QString newPath(const QDateTime &now, const QString &suffix)
{
    // The mutex and set are shared by every caller for the whole run. A path once returned is
    // never returned again, even if no file is ever written there.
    static QMutex mutex;
    static QSet<QString> handedOut;
    const QMutexLocker lock(&mutex);
    const QDir dir(folderPath());
    const QString stamp = now.toString(QStringLiteral("yyyyMMddHHmmss")) + suffix;
    for (int n = 0;; ++n) {
        // The first try is "<stamp>.mp4", then "<stamp>-1.mp4", "<stamp>-2.mp4" and so on. The
        // merge suffix is part of the stamp, giving "<stamp>merge-1.mp4".
        const QString name = n == 0 ? stamp + QStringLiteral(".mp4") : QStringLiteral("%1-%2.mp4").arg(stamp).arg(n);
        const QString path = dir.filePath(name);
        // A writer's temporary file counts as taken too.
        if (handedOut.contains(path) || QFileInfo::exists(path) ||
            QFileInfo::exists(dir.filePath(QStringLiteral(".") + name + QStringLiteral(".part"))))
            continue;
        handedOut.insert(path);
        return path;
    }
}

} // namespace

QString folderPath()
{
    const QString home = AppSettings::instance().home.isEmpty() ? QDir::homePath() : AppSettings::instance().home;
    return QDir(home).filePath(QStringLiteral("Documents/videos"));
}

bool createFolderIfNotExist()
{
    const QString path = folderPath();
    qCDebug(lcVideo).noquote() << path;
    // An existing folder is enough; mkpath also makes any missing parent folders.
    if (QFileInfo(path).isDir())
        return true;
    if (QDir().mkpath(path))
        return true;
    qCWarning(lcVideo) << "创建图片文件夹失败";
    return false;
}

QString newSegmentPath(const QDateTime &now)
{
    return newPath(now, QString());
}

QString newMergePath(const QDateTime &now)
{
    return newPath(now, QStringLiteral("merge"));
}

bool isInFolder(const QString &path)
{
    const QString folder = folderPath();
    // An empty path does not count as inside, and neither does the folder itself.
    return !path.isEmpty() && StringHelper::isInside(folder, path) && QDir::cleanPath(path) != QDir::cleanPath(folder);
}

int removeLeftovers()
{
    return LeftoverFiles::removeIn(folderPath(), [](const QString &name) {
        return name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive);
    });
}

} // namespace VideoFiles
