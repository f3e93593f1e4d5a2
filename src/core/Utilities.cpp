/*
 * Unpacks zip packages with minizip through one Unpacker per call. run() opens the archive, walks
 * its entries in order and hands each to entry(). entry() checks the name with safeParts(),
 * refuses link entries and paths through existing links, makes folders and streams the data
 * through write(). The lenient and strict calls share this walk; strict mode is just a non-null
 * UnzipLimits pointer, which turns entry faults into a stop and caps entries and bytes.
 * UnzipLimits::forPackage works out the byte cap from the package size and the free space of the
 * target disk.
 */
#include "core/Utilities.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>
#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

namespace {

Q_LOGGING_CATEGORY(lcFiles, "tc.files")

constexpr int kChunk = 256 * 1024;
// Unix file type bits in the upper half of a zip entry's external attributes.
constexpr uLong kTypeMask = 0170000;
// Compared with the masked mode, so only the link type matches; regular files (0100000) and
// folders (0040000) do not.
constexpr uLong kSymlinkType = 0120000;
// General-purpose flag bit 0: the entry is encrypted.
constexpr uLong kEncryptedFlag = 1;

bool hasDriveLetter(const QString &name)
{
    // Only an ASCII letter counts, because isLetter() alone would also accept non-Latin letters; a
    // Chinese name such as "中:x" is therefore not taken for a drive.
    return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].unicode() < 128 && name[0].isLetter();
}

// The entry's path components below the target, or nothing when the entry
// must not be written.
std::optional<QStringList> safeParts(const QString &name)
{
    // A leading "/" or a name like "C:x" would make the entry absolute, so such entries are
    // refused outright.
    if (name.startsWith(QLatin1Char('/')) || hasDriveLetter(name))
        return std::nullopt;
    QStringList parts;
    // Empty segments are dropped, so "a//b/" gives [a, b] and a trailing slash leaves no empty
    // last part.
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Any ".." rejects the whole entry, even one that stays inside such as "a/../b", so
        // nothing ever has to be resolved.
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    // May be empty for a name like "./", which entry() then treats as the target folder itself.
    return parts;
}

bool isSymlink(const QByteArray &path)
{
    struct stat st;
    // lstat looks at the link itself rather than where it points; a path that does not exist yet
    // is not a link and passes.
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// One unpacking run: the target, the folders already checked in this run
// (so a package of many files in few folders costs few file-system calls),
// and the buffer shared by every entry.
class Unpacker
{
public:
    Unpacker(const QString &archive, const QString &target, const UnzipLimits *limits)
        : m_archive(archive), m_target(QDir::cleanPath(target)), m_limits(limits), m_buffer(kChunk, Qt::Uninitialized)
    {}

    bool run();

private:
    enum class Step { Next, Stop };
    // Strict mode is exactly the case where limits were given; unzipFile passes null.
    bool strict() const { return m_limits != nullptr; }
    Step fail(const char *what, const QString &name = {});
    Step entry(unzFile zip);
    // Whether target/parts[0]/…/parts[n-1] contains an existing symbolic link
    // (the folders checked or made before in this run are not looked at again).
    bool crossesSymlink(const QStringList &parts);
    bool makeFolder(const QStringList &parts);
    // Writes the open entry to `path`; returns the bytes written or -1.
    qint64 write(unzFile zip, const QString &path, qint64 room);

    QString m_archive;
    QString m_target;
    const UnzipLimits *m_limits;
    QByteArray m_buffer;
    // Paths relative to m_target joined with "/", the same form that crossesSymlink() and
    // makeFolder() build, so the lookups match.
    QSet<QString> m_knownFolders; // relative folder paths, checked or made
    // Counts every entry visited, skipped ones included, to compare with maxEntries.
    qint64 m_entries = 0;
    // Bytes actually written in strict mode; each entry's room is maxTotalBytes less this.
    qint64 m_total = 0;
    bool m_ok = true;
};

// Logs, marks the run failed and makes run() stop walking; skipped entries return Step::Next
// instead and leave m_ok true.
Unpacker::Step Unpacker::fail(const char *what, const QString &name)
{
    qCWarning(lcFiles) << what << name << "in" << m_archive;
    m_ok = false;
    return Step::Stop;
}

bool Unpacker::crossesSymlink(const QStringList &parts)
{
    QString relative;
    for (const QString &part : parts) {
        // Each prefix of parts is tried, the last included, so a link already standing where the
        // file itself goes is caught too; e.g. [a, b, c.txt] checks "a", "a/b" and "a/b/c.txt".
        relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + part;
        if (m_knownFolders.contains(relative))
            continue;
        if (isSymlink(QFile::encodeName(m_target + QLatin1Char('/') + relative)))
            return true;
    }
    return false;
}

bool Unpacker::makeFolder(const QStringList &parts)
{
    const QString relative = parts.join(QLatin1Char('/'));
    if (m_knownFolders.contains(relative))
        return true;
    // An empty list stands for the target itself.
    const QString path = relative.isEmpty() ? m_target : m_target + QLatin1Char('/') + relative;
    if (!QDir().mkpath(path))
        return false;
    // mkpath made (or found) every folder on the way; none is a link, as
    // crossesSymlink() looked at them before.
    QString prefix;
    // Every prefix is remembered, so later entries under "a/b" skip the lookups of "a" and "a/b".
    for (const QString &part : parts) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + part;
        m_knownFolders.insert(prefix);
    }
    m_knownFolders.insert(relative);
    return true;
}

qint64 Unpacker::write(unzFile zip, const QString &path, qint64 room)
{
    const QByteArray native = QFile::encodeName(path);
    // Replace rather than truncate: writing over a truncated file makes the
    // file system flush it on close, a new file does not have to wait.
    // O_EXCL with O_NOFOLLOW never opens anything that appeared meanwhile.
    if (::unlink(native.constData()) != 0 && errno != ENOENT) {
        qCWarning(lcFiles) << "cannot replace file" << path << strerror(errno);
        return -1;
    }
    // The 0666 mode is narrowed by the process umask.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        qCWarning(lcFiles) << "cannot write unpacked file" << path << strerror(errno);
        return -1;
    }
    qint64 written = 0;
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, m_buffer.data(), kChunk);
        if (n < 0) {
            qCWarning(lcFiles) << "read error inside zip entry; file ends early:" << path;
            // A read error in lenient mode keeps the file as far as it got and is not a failure;
            // in strict mode it fails the entry.
            ok = !strict() && ok;
            break;
        }
        if (n == 0)
            break;
        // Checked before the chunk is written, so strict mode never puts more than room bytes on
        // disk; e.g. with room 100, written 80 and n 30, it stops with 80 bytes written.
        if (strict() && n > room - written) {
            qCWarning(lcFiles) << "unpacked size passes the limit at" << path;
            ok = false;
            break;
        }
        const char *p = m_buffer.constData();
        qint64 left = n;
        while (left > 0) {
            const ssize_t w = ::write(fd, p, static_cast<size_t>(left));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes would loop for ever, so it counts as an error too.
            if (w <= 0) {
                qCWarning(lcFiles) << "write error while unpacking" << path << strerror(errno);
                ok = false;
                break;
            }
            p += w;
            left -= w;
        }
        // Counts only the bytes that reached the file, so a short failed write adds less than n.
        written += n - left;
        if (left > 0)
            break;
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok && !strict())
        return written; // the lenient walk keeps what it could write
    return ok ? written : -1;
}

Unpacker::Step Unpacker::entry(unzFile zip)
{
    ++m_entries;
    // Counted before anything else is looked at, so skipped entries also use up the allowance.
    if (strict() && m_entries > m_limits->maxEntries)
        return fail("too many entries");
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail("cannot describe zip entry");
    // The first call only learns the name's length. The second fills a buffer one byte longer,
    // leaving room for minizip's terminating NUL, which truncate() then drops.
    QByteArray rawName(static_cast<qsizetype>(info.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, rawName.data(), static_cast<uLong>(rawName.size()), nullptr, 0, nullptr,
                                0) != UNZ_OK)
        return fail("cannot describe zip entry");
    rawName.truncate(static_cast<qsizetype>(info.size_filename));
    QString name = QString::fromUtf8(rawName);
    // Backslashes become separators before any check, so "..\x" is caught by safeParts() just like
    // "../x".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Decided on the raw name, because safeParts() drops the trailing slash.
    const bool isFolder = name.endsWith(QLatin1Char('/'));
    // For archives made on Unix, the upper 16 bits of the external attributes hold the Unix mode;
    // the type field is masked out and compared with the link type.
    const bool isLink = ((info.external_fa >> 16) & kTypeMask) == kSymlinkType;
    const auto parts = safeParts(name);

    // Unsafe names, links and paths through links are skipped in both modes and never fail the
    // call.
    if (!parts) {
        qCWarning(lcFiles) << "skipped zip entry outside the target folder:" << name;
        return Step::Next;
    }
    if (isLink) {
        qCWarning(lcFiles) << "skipped symbolic link entry:" << name;
        return Step::Next;
    }
    if (crossesSymlink(*parts)) {
        qCWarning(lcFiles) << "skipped zip entry that would pass through a symbolic link:" << name;
        return Step::Next;
    }
    // An empty part list is handled as a folder entry for the target itself; a folder that cannot
    // be made fails strict mode only.
    if (isFolder || parts->isEmpty()) {
        if (!makeFolder(*parts) && strict())
            return fail("cannot make folder", name);
        return Step::Next;
    }
    if (strict() && (info.flag & kEncryptedFlag))
        return fail("encrypted zip entry", name);
    // The declared size is tested first so that an oversized entry is refused early, but write()
    // still counts the real bytes because the declared size may be wrong; e.g. with a 16 MiB
    // ceiling and 15 MiB already written, a 2 MiB entry fails here.
    if (strict() && info.uncompressed_size > static_cast<quint64>(m_limits->maxTotalBytes - m_total))
        return fail("unpacked size passes the limit at", name);
    // Failing to open an entry fails the whole call in both modes.
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return fail("cannot open zip entry", name);
    QStringList folder = *parts;
    folder.removeLast();
    // The file's own folder is made even when no folder entry came before it.
    if (!makeFolder(folder)) {
        unzCloseCurrentFile(zip);
        if (strict())
            return fail("cannot make folder for", name);
        qCWarning(lcFiles) << "cannot make folder for" << name;
        return Step::Next;
    }
    // Lenient mode has no ceiling, and write() ignores room there.
    const qint64 room = strict() ? m_limits->maxTotalBytes - m_total : 0;
    const qint64 written = write(zip, m_target + QLatin1Char('/') + parts->join(QLatin1Char('/')), room);
    // Closing is needed in both modes before moving on; once the entry has been read to its end,
    // the result also carries minizip's CRC check.
    const int closed = unzCloseCurrentFile(zip);
    // Lenient mode keeps whatever was written and goes on, whatever write() or the close reported.
    if (!strict())
        return Step::Next;
    if (written < 0)
        return fail("cannot unpack zip entry", name);
    m_total += written;
    if (static_cast<quint64>(written) != info.uncompressed_size)
        return fail("zip entry ends early or runs long", name);
    if (closed != UNZ_OK)
        return fail("zip entry fails its check", name);
    return Step::Next;
}

bool Unpacker::run()
{
    unzFile zip = unzOpen64(QFile::encodeName(m_archive).constData());
    if (!zip) {
        qCWarning(lcFiles) << "cannot open zip archive" << m_archive;
        return false;
    }
    unz_global_info64 global{};
    // When the global info cannot be read, this early refusal is skipped and the per-entry count
    // in entry() still keeps the limit.
    if (strict() && unzGetGlobalInfo64(zip, &global) == UNZ_OK &&
        global.number_entry > static_cast<quint64>(m_limits->maxEntries)) {
        unzClose(zip);
        qCWarning(lcFiles) << "too many entries in" << m_archive;
        return false;
    }
    int status = unzGoToFirstFile(zip);
    // An empty archive reports the end of the list at once and fails here without walking.
    if (status != UNZ_OK) {
        qCWarning(lcFiles) << "zip archive has no entries" << m_archive;
        m_ok = false;
    }
    while (status == UNZ_OK) {
        if (entry(zip) == Step::Stop)
            break;
        status = unzGoToNextFile(zip);
    }
    // A navigation error is reported only when no earlier failure was logged; reaching the normal
    // end of the list is not an error.
    if (m_ok && status != UNZ_OK && status != UNZ_END_OF_LIST_OF_FILE)
        fail("cannot go on reading zip archive");
    unzClose(zip);
    return m_ok;
}

} // namespace

UnzipLimits UnzipLimits::forPackage(const QString &zipPath, const QString &folder)
{
    UnzipLimits limits;
    // A missing file gives size 0, so the room falls back to kSmallPackageRoom.
    const qint64 packageBytes = std::max<qint64>(0, QFileInfo(zipPath).size());
    // Packages above kFirmCap / kExpansion (about 51 MiB) take the cap directly, which also keeps
    // the product from overflowing; e.g. a 10 MiB package gets 200 MiB.
    const qint64 room = packageBytes > kFirmCap / kExpansion ? kFirmCap : packageBytes * kExpansion;
    const QStorageInfo disk(folder);
    // An unknown disk gives 0, so nothing may be unpacked; a disk with less free space than the
    // margin gives a negative number, which is clamped to 0 below.
    const qint64 free = disk.isValid() ? disk.bytesAvailable() - AppSettings::instance().freeSpaceMarginBytes : 0;
    // E.g. a 100 KiB package gets a room of 2000 KiB, which is raised to 16 MiB and then lowered
    // to the free space if that is smaller.
    limits.maxTotalBytes = std::max<qint64>(0, std::min({kFirmCap, std::max(room, kSmallPackageRoom), free}));
    return limits;
}

bool Utilities::unzipFile(const QString &archive, const QString &targetFolder)
{
    return Unpacker(archive, targetFolder, nullptr).run();
}

bool Utilities::unzipFileStrict(const QString &zipPath, const QString &folder, const UnzipLimits &limits)
{
    return Unpacker(zipPath, folder, &limits).run();
}
