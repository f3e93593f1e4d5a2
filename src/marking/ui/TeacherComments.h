#pragma once
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "marking/ChartMessage.h"

#include <QSharedPointer>
#include <QString>

// Where one teacher comment goes: the assignment, the child's own record,
// the class and the question, taken when the comment is begun. A comment
// whose file is written late (a picture, a voice recording being encoded)
// carries its target to the end, so it is filed to the child it was made
// for whichever child is selected by then, and even when its marking screen
// is gone.
struct CommentTarget
{
    QSharedPointer<AsmMode> tMode;
    QSharedPointer<StuAsmMode> sMode;
    QString classId;
    QString questionId;

    QString assignmentId() const { return tMode ? tMode->assignmentId.text() : QString(); }
    QString stuId() const { return sMode ? sMode->stuId.text() : QString(); }
    // The child folder (the unpacked answer package) and the marking folder
    // (the teacher's files) of this child.
    QString childFolder() const;
    QString markingFolder() const;
};

namespace TeacherComments {

// Files a teacher entry in its three places: the child's first answer list
// (when the child has lists) in the shared state, while that holds the
// entry's assignment, and in that assignment's answers file, whose other
// children stay as they are; and the child's answer table (made, and named
// in the children table, with the child's first comment). Main thread.
// False when any of the writes failed (a full disk): the teacher is to be
// told.
bool store(const CommentTarget &target, const ChartMessage &entry);

} // namespace TeacherComments
