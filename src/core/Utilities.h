#pragma once
#include <QString>
#include <QtGlobal>

// Ceilings for unpacking an archive that came from outside.
struct UnzipLimits
{
    // No package of the app unpacks to more than this, whatever its size.
    static constexpr qint64 kFirmCap = qint64(1) * 1024 * 1024 * 1024;
    // A package may unpack to this many times its own size (pictures, voice
    // and video barely shrink in a zip; text shrinks a few times)…
    static constexpr qint64 kExpansion = 20;
    // …and small packages always to this much.
    static constexpr qint64 kSmallPackageRoom = 16 * 1024 * 1024;

    qint64 maxEntries = 20000;       // entries in the archive, skipped ones included
    qint64 maxTotalBytes = kFirmCap; // bytes unpacked, all entries together

    // The limits for the package file `zipPath` unpacked into `folder`:
    // kExpansion times its size (at least kSmallPackageRoom), never past
    // kFirmCap, and never past the free space of the folder's disk less the
    // app's margin (AppSettings::freeSpaceMarginBytes).
    static UnzipLimits forPackage(const QString &zipPath, const QString &folder);
};

// Zip package helpers (minizip).
class Utilities
{
public:
    Utilities() = delete;

    // Unpacks `archive` into `targetFolder`, in archive order, creating
    // folders as needed and replacing existing files (an existing file is
    // removed and written anew, never truncated in place). A backslash in an
    // entry name is a folder separator. Returns false when the archive cannot
    // be opened, has no entries, or an entry cannot be opened or described
    // (entries written before stay); true otherwise. An entry whose data ends
    // early is kept as far as it could be read.
    //
    // Nothing is ever written outside `targetFolder`: entries with a ".."
    // component, an absolute name or a drive letter are skipped; symbolic
    // link entries are never created, and no entry is written through a
    // symbolic link that already exists inside the target. Skipped entries
    // do not change the result.
    static bool unzipFile(const QString &archive, const QString &targetFolder);

    // The same walk with the same skipping of unsafe entries, but any fault
    // fails the whole call: an entry that cannot be read whole, is encrypted,
    // fails its CRC or cannot be written; more entries than
    // `limits.maxEntries`; more unpacked bytes than `limits.maxTotalBytes`
    // (counted as they are written, whatever the archive declares).
    // What was written before the fault stays: the caller unpacks into a
    // folder of its own and removes it on failure.
    static bool unzipFileStrict(const QString &zipPath, const QString &folder, const UnzipLimits &limits = {});
};
