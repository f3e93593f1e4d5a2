#pragma once
#include <QString>
#include <functional>

// Where an assignment's question package lives and how it is unpacked.
//
// In the assignment folder ("assignmet_<id>") lie the package file
// "<id>.zip" and, once it has been unpacked whole, the unpacked folder
// "<id>". The unpacked folder's presence is what makes an assignment
// downloaded, so it only ever appears complete: the package is unpacked into
// a temporary folder beside it, which is renamed to "<id>" when every entry
// was read whole.
class QuestionPackage
{
public:
    // The paths of one assignment, taken on the main thread (they read the
    // session's user name) and handed to a worker as they are.
    struct Paths
    {
        QString folder;   // the assignment folder
        QString package;  // folder/<id>.zip
        QString unpacked; // folder/<id>
        QString staging;  // folder/<id>.unpacking, the temporary folder
    };

    QuestionPackage() = delete;

    static Paths paths(const QString &assignmentId);
    static bool isUnpacked(const QString &assignmentId);

    // Unpacks the package file into the unpacked folder, whole or not at
    // all: every entry is checked and read in full (a damaged entry, a CRC
    // error or an archive past the entry and size limits fails it), nothing
    // is written outside the staging folder, and a failure leaves neither the
    // staging folder nor a new unpacked folder behind. An unpacked folder
    // that is already there is replaced only by a whole new one. The package
    // file always stays. Runs on any thread; blocks while it unpacks.
    static bool unpack(const Paths &paths);
    // The same on a background queue; `done` runs on the main thread with
    // the result.
    static void unpackInBackground(const Paths &paths, std::function<void(bool)> done);
};
