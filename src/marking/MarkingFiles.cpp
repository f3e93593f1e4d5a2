/*
 * Maps relative item names to files inside a child's folder or marking folder and refuses any name
 * that could reach outside. It also does the file work of marking: finding item and voice files,
 * naming teacher files, writing and removing them, and making playable copies of videos.
 * removeLeftovers walks the whole user tree and clears the unfinished files and cut-off packages
 * of a killed run.
 */
#include "marking/MarkingFiles.h"

#include "core/CommonTools.h"
#include "core/StringHelper.h"
#include "marking/AnswerPackage.h"
#include "platform/AtomicFile.h"
#include "platform/LeftoverFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace MarkingFiles {

QString resolve(const QString &folder, const QString &relative)
{
    // Backslashes, NUL, absolute names and leading slashes are refused before any path is built.
    if (folder.isEmpty() || relative.isEmpty() || relative.contains(QLatin1Char('\\')) || relative.contains(QChar(0)) ||
        QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('/')))
        return {};
    const auto parts = relative.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Any ".." component is refused, even one that cleanPath would keep inside the folder.
        if (part == QLatin1String(".."))
            return {};
    }
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    // Example: "." cleans to the folder itself and is refused, while "q1/./3.cmimg" becomes
    // "<folder>/q1/3.cmimg".
    if (path == QDir::cleanPath(folder) || !StringHelper::isInside(folder, path))
        return {};
    return path;
}

static QString existing(const QString &folder, const QString &relative)
{
    const QString path = resolve(folder, relative);
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

QString findItemFile(const QString &childFolder, const QString &markingFolder, const QString &content)
{
    const QString inChild = existing(childFolder, content);
    return inChild.isEmpty() ? existing(markingFolder, content) : inChild;
}

QString findVoiceFile(const QString &childFolder, const QString &markingFolder, const QString &content,
                      const QString &questionId, int resourceIndex)
{
    // Tried in order: the child's own file, then the teacher's voice file by number, then the
    // content name in the marking folder.
    QString path = existing(childFolder, content);
    if (path.isEmpty())
        path = existing(markingFolder, teacherFileName(questionId, resourceIndex, QStringLiteral("cmaud")));
    if (path.isEmpty())
        path = existing(markingFolder, content);
    return path;
}

QString teacherFileName(const QString &questionId, int number, const QString &extension)
{
    return StringHelper::safeComponent(questionId) + QLatin1Char('/') + QString::number(number) + QLatin1Char('.') +
           extension;
}

QString questionFolder(const QString &markingFolder, const QString &questionId)
{
    return StringHelper::join(markingFolder, questionId);
}

QString playableCopyPath(const QString &videoPath)
{
    return CommonTools::playableCopyPath(videoPath);
}

bool ensurePlayableCopy(const QString &videoPath)
{
    const QString copy = playableCopyPath(videoPath);
    // An existing copy is reused, so each video is copied only once.
    if (QFileInfo(copy).isFile())
        return true;
    return AtomicFile::copy(videoPath, copy);
}

bool writeAtomically(const QString &path, const QByteArray &data)
{
    // The parent folder is made first, e.g. the question folder of a first comment.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    return AtomicFile::write(path, data);
}

bool removeTeacherFile(const QString &markingFolder, const QString &content)
{
    const QString path = resolve(markingFolder, content);
    if (path.isEmpty())
        return false;
    // Where nothing exists, removal counts as done; anything else there, such as a folder, makes
    // it fail.
    if (!QFileInfo(path).isFile())
        return !QFileInfo::exists(path);
    return QFile::remove(path);
}

// Whether `file` in the child folder `childName` ("Stu_<class>_<stuId>")
// is a package cut off while written: the download "<stuId>.zip.part" or
// the package of the marking "<stuId>_c.zip.part".
static bool isCutOffPackage(const QString &childName, const QString &file)
{
    const QLatin1String part(".zip.part");
    if (!file.endsWith(part))
        return false;
    QString stuId = file.chopped(part.size());
    // "_c" is dropped only when the child name does not itself end with it. Example: "Stu_7_42"
    // with "42_c.zip.part" gives "42" and matches, and "42.zip.part" matches directly.
    if (stuId.endsWith(QLatin1String("_c")) && !childName.endsWith(QLatin1Char('_') + stuId))
        stuId.chop(2);
    return !stuId.isEmpty() && childName.endsWith(QLatin1Char('_') + stuId);
}

int removeLeftovers(const QString &mainPath)
{
    // Links to folders are left out, so the walk stays inside the tree.
    const auto folders = [](const QString &folder, const QString &pattern) {
        QStringList paths;
        const QDir dir(folder);
        for (const QString &name : dir.entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            paths.append(dir.filePath(name));
        return paths;
    };
    int removed = 0;
    for (const QString &user : folders(mainPath, QStringLiteral("*"))) {
        for (const QString &assignment : folders(user + QStringLiteral("/assignment"), QStringLiteral("assignmet_*"))) {
            // A package swap cut off goes back or on before anything looks
            // inside the child folders.
            removed += AnswerPackage::recoverSwaps(assignment);
            for (const QString &child : folders(assignment, QStringLiteral("Stu_*"))) {
                removed += LeftoverFiles::removeIn(child, [name = QFileInfo(child).fileName()](const QString &file) {
                    return isCutOffPackage(name, file);
                });
                // Unfinished files are cleared in each marking folder and its question folders one
                // level below, the same depth writePackage reads.
                for (const QString &marking : folders(child, QStringLiteral("*_c"))) {
                    removed += LeftoverFiles::removeIn(marking, LeftoverFiles::isUnfinished);
                    for (const QString &question : folders(marking, QStringLiteral("*")))
                        removed += LeftoverFiles::removeIn(question, LeftoverFiles::isUnfinished);
                }
            }
        }
    }
    return removed;
}

} // namespace MarkingFiles
