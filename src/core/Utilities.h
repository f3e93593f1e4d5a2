#pragma once
#include <QString>

// Zip package helpers (minizip).
class Utilities
{
public:
    Utilities() = delete;

    // Unpacks `archive` into `targetFolder`, in archive order, creating
    // folders as needed and overwriting existing files. A backslash in an
    // entry name is a folder separator. Returns false when the archive cannot
    // be opened, has no entries, or an entry cannot be opened or described
    // (entries written before stay); true otherwise.
    //
    // Nothing is ever written outside `targetFolder`: entries with a ".."
    // component, an absolute name or a drive letter are skipped; symbolic
    // link entries are never created, and no entry is written through a
    // symbolic link that already exists inside the target. Skipped entries
    // do not change the result.
    static bool unzipFile(const QString &archive, const QString &targetFolder);
};
