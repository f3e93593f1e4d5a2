#pragma once
#include <QString>
#include <QStringList>

// Unpacking a child's answer package into the child's answer folder.
class AnswerPackage
{
public:
    AnswerPackage() = delete;

    // Unpacks `zipPath` into `folder` (made when missing) for the child
    // `stuId`. The package is first unpacked whole into a fresh folder beside
    // `folder`; only when every entry has been read whole (no read or CRC
    // error, no ceiling passed) are its files moved into `folder`, each
    // replacing a file of the same name. Entries that would leave the folder
    // are never written, and entries inside the marking folder "<stuId>_c"
    // or named "<stuId>.zip" at the top are skipped, so a package never
    // touches the teacher's files. No file is moved through a symbolic link.
    //
    // The package may unpack to no more than UnzipLimits::forPackage allows;
    // with `asmId`, a package without "<asmId>.json" at its top is refused.
    //
    // Returns false when the package cannot be read whole or a file cannot
    // be moved; `moved` then lists what was moved before. Safe on any thread.
    static bool unpack(const QString &zipPath, const QString &folder, const QString &stuId,
                       QStringList *moved = nullptr, const QString &asmId = {});

    // The names at the top of the child's answer folder that belong to the
    // teacher: the marking folder and the downloaded package.
    static QString markingFolderName(const QString &stuId);
    static QString packageName(const QString &stuId);
};
