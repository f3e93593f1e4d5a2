#pragma once
#include <QByteArray>
#include <QString>

class SandboxServer;
class SandboxStore;

// The children's work on their assignments (table `hand_in`): the hand-in
// list, the answer packages the teacher fetches and the marked packages she
// sends back.
//
//   getStuAsmList&assignmentId=&classId=       the hand-in list (gzip-packed)
//   downloadAnswerZip&assignmentId=&classId=&studentId=&getFull=
//                                              a handed-in child's answer package
//   confirmDownloadStuAsm&classId=&stuId=&assignmentId=
//                                              records the fetch ("4" becomes "5")
//   submitAnswerZip&assignmentId=&classId=&studentId=&useUploadFile=0
//                                              a raw "application/x-zip-compressed"
//                                              body: the marked package; "8" and
//                                              the score on success, else "10002"
class AnswerActions
{
public:
    // Every started assignment gets one row per child of its class: the first
    // `corrected` children sent back ("8", 3 flowers), the next `submitted`
    // handed in ("4"), the rest not yet ("1").
    static void seed(SandboxStore &store);
    static void install(SandboxServer &server);

    // Checks a marked package for the assignment and child and returns the
    // score it gives (empty when the package is refused). Entries are
    // unpacked below `folder` with a leading "/" stripped; a name that would
    // leave it refuses the package.
    static QString acceptMarkedPackage(const QByteArray &zip, const QString &asmId, const QString &stuId,
                                       const QString &folder);
};
