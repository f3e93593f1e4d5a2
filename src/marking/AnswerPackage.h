#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Unpacking a child's answer package into the child's answer folder.
//
// The child folder "<assignment folder>/<X>" holds the unpacked package and
// the teacher's own files: her marking folder "<stuId>_c", the downloaded
// package "<stuId>.zip" and the package of her marking "<stuId>_c.zip". A
// new package replaces the whole folder, never file by file, and the
// teacher's files go over with her:
//   1. the package is unpacked into a staging folder ".unpack-XXXXXX" beside
//      the child folder and checked;
//   2. the journal ".<X>.swap" (the teacher's names) is written;
//   3. the staging folder is renamed ".<X>.new";
//   4. each of the teacher's names present is moved from "<X>" into it;
//   5. "<X>" is renamed ".<X>.old";            <- from here on, the new one
//   6. ".<X>.new" is renamed "<X>";
//   7. ".<X>.old" is removed, then the journal.
// A run killed anywhere in between is finished by recoverSwaps() at the next
// start: before step 5 it goes back to the old folder, after it on to the
// new one, and in both cases every teacher's name found in ".<X>.new" or
// ".<X>.old" is moved into "<X>" before either goes.
class AnswerPackage
{
public:
    AnswerPackage() = delete;

    // The steps of a swap, for tests that stop or fail one.
    enum class Step {
        WriteJournal,
        NameStaging,
        MoveTeacherFile,
        SetOldAside,
        PutNewInPlace,
        RemoveOld,
        RemoveJournal
    };
    enum class Verdict {
        Go,   // do the step
        Fail, // the step fails as the file system can fail it
        Stop, // the process ends before the step: nothing more is done
    };
    using StepHook = std::function<Verdict(Step)>;

    // Unpacks `zipPath` into `folder` (made when missing) for the child
    // `stuId`, replacing what the folder held but the teacher's files (see
    // above). Only a package that was read whole (no read or CRC error, no
    // ceiling passed) goes in. Entries that would leave the staging folder
    // are never written, and entries of the teacher's names at the top are
    // dropped, so a package never touches her files. A folder that is a
    // symbolic link is refused.
    //
    // The package may unpack to no more than UnzipLimits::forPackage allows;
    // with `asmId`, a package without "<asmId>.json" at its top is refused.
    //
    // True when the folder holds the new package; false when it holds what
    // it held before. `moved` lists the package's files placed (relative,
    // sorted). Safe on any thread; one child's folder is unpacked by one
    // caller at a time.
    static bool unpack(const QString &zipPath, const QString &folder, const QString &stuId,
                       QStringList *moved = nullptr, const QString &asmId = {}, const StepHook &hook = {});

    // Finishes or takes back every swap that a killed run left in the
    // assignment folder (see above) and removes its staging folders
    // (".unpack-XXXXXX"). Their number. Run at start-up, before any writer.
    static int recoverSwaps(const QString &assignmentFolder);

    // The names at the top of the child's answer folder that belong to the
    // teacher: the marking folder and the downloaded package.
    static QString markingFolderName(const QString &stuId);
    static QString packageName(const QString &stuId);
    // Every name at the top of the child folder that is the teacher's: the
    // two above and the package of her marking.
    static QStringList teacherNames(const QString &stuId);
};
