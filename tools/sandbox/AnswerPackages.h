#pragma once
#include <QByteArray>
#include <QString>

#include "QuestionPackages.h"

// Answer packages as a child's device hands them in: a zip holding the
// answer JSON "<assignment id>.json" and the child's media, each at the path
// its item names:
//   q<id>/1.png   a drawing (PNG)
//   q<id>/2.mp3   a voice answer (MP3, LAME)
//   q<id>/4.video a short clip (H.264 in MP4, named as the child's device
//                 names it)
// The JSON carries a key of its own ("deviceNote") that the client must
// carry along untouched. A child already sent back also has the teacher's
// remark in its items.
class AnswerPackages
{
public:
    struct Child
    {
        QString assignmentId;
        QString classId;
        QString studentId;
        QString studentName;
        QString statusId;
        QString score;
        qint64 submitTime = 0;
        qint64 sendbackTime = 0; // 0 while not sent back
    };

    // <data>/answers/<assignment>_<student>.zip
    static QString path(const QString &dataDir, const QString &assignmentId, const QString &studentId);
    // Writes the package when it is not there yet (through a temporary
    // file); the clip is made once and shared. False when it cannot be made.
    static bool ensure(const QString &dataDir, const Child &child);

    static QByteArray answerJson(const Child &child);
    // What the package holds, in order; empty when the clip cannot be made.
    static QList<QuestionPackages::Entry> entries(const QString &dataDir, const Child &child);

    // A child sent back is fetched again as its package merged with what the
    // teacher uploaded (kept in `markedFolder`): the marked JSON in place of
    // the package's, her comment files beside the child's.
    // <data>/answers/<assignment>_<student>_marked.zip, written anew.
    static QString mergedPath(const QString &dataDir, const QString &assignmentId, const QString &studentId);
    static bool writeMerged(const QString &dataDir, const Child &child, const QString &markedFolder);
};
