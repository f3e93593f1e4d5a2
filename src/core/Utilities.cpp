#include "core/Utilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>
#include <optional>

#include <unzip.h>

namespace {

Q_LOGGING_CATEGORY(lcFiles, "tc.files")

constexpr int kChunk = 4096;
// Unix file type bits in the upper half of a zip entry's external attributes.
constexpr uLong kTypeMask = 0170000;
constexpr uLong kSymlinkType = 0120000;

bool hasDriveLetter(const QString &name)
{
    return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].unicode() < 128 && name[0].isLetter();
}

// The entry's path components below the target, or nothing when the entry
// must not be written.
std::optional<QStringList> safeParts(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || hasDriveLetter(name))
        return std::nullopt;
    QStringList parts;
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts;
}

// Whether any of the paths from target/parts[0] to target/parts[0]/…/parts[n-1]
// is an existing symbolic link.
bool crossesSymlink(const QString &target, const QStringList &parts)
{
    QString path = target;
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isSymLink())
            return true;
    }
    return false;
}

void writeCurrentEntry(unzFile zip, const QString &path)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qCWarning(lcFiles) << "cannot write unpacked file" << path << out.errorString();
        return;
    }
    char buffer[kChunk];
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, kChunk);
        if (n < 0)
            qCWarning(lcFiles) << "read error inside zip entry; file ends early:" << path;
        if (n <= 0)
            break;
        if (out.write(buffer, n) != n) {
            qCWarning(lcFiles) << "write error while unpacking" << path;
            break;
        }
    }
}

} // namespace

bool Utilities::unzipFile(const QString &archive, const QString &targetFolder)
{
    unzFile zip = unzOpen64(QFile::encodeName(archive).constData());
    if (!zip) {
        qCWarning(lcFiles) << "cannot open zip archive" << archive;
        return false;
    }
    const QString target = QDir::cleanPath(targetFolder);
    bool success = true;
    int status = unzGoToFirstFile(zip);
    if (status != UNZ_OK) {
        qCWarning(lcFiles) << "zip archive has no entries" << archive;
        success = false;
    }
    while (status == UNZ_OK) {
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            qCWarning(lcFiles) << "cannot open zip entry in" << archive;
            success = false;
            break;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            unzCloseCurrentFile(zip);
            success = false;
            break;
        }
        QByteArray rawName(static_cast<qsizetype>(info.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                    0) != UNZ_OK) {
            unzCloseCurrentFile(zip);
            success = false;
            break;
        }
        rawName.truncate(static_cast<qsizetype>(info.size_filename));
        QString name = QString::fromUtf8(rawName);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool isFolder = name.endsWith(QLatin1Char('/'));
        const bool isSymlink = ((info.external_fa >> 16) & kTypeMask) == kSymlinkType;
        const auto parts = safeParts(name);

        if (!parts) {
            qCWarning(lcFiles) << "skipped zip entry outside the target folder:" << name;
        } else if (isSymlink) {
            qCWarning(lcFiles) << "skipped symbolic link entry:" << name;
        } else if (crossesSymlink(target, *parts)) {
            qCWarning(lcFiles) << "skipped zip entry that would pass through a symbolic link:" << name;
        } else if (isFolder || parts->isEmpty()) {
            QDir().mkpath(target + QLatin1Char('/') + parts->join(QLatin1Char('/')));
        } else {
            const QString path = target + QLatin1Char('/') + parts->join(QLatin1Char('/'));
            QDir().mkpath(QFileInfo(path).path());
            writeCurrentEntry(zip, path);
        }
        unzCloseCurrentFile(zip);
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE && success) {
        qCWarning(lcFiles) << "cannot go on reading zip archive" << archive;
        success = false;
    }
    unzClose(zip);
    return success;
}
