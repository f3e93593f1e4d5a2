#pragma once
#include <QByteArray>
#include <QString>

// Answer packages as a child's device hands them in: a zip holding the
// answer JSON "<assignment id>.json" and the child's media, each at the path
// its item names:
//   q<id>/1.png   a drawing (PNG)
//   q<id>/2.mp3   a voice answer (MP3, LAME)
//   q<id>/3.mp4   a short clip (H.264)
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
};
