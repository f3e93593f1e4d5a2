#pragma once
#include <QString>

class SandboxServer;
class SandboxStore;

// TeacherCommon.action, class administration part: the children of a class,
// a child's record and its password, attendance by day. Every action answers
// for the signed-in teacher's classes only ("10002" otherwise).
class AdministrationActions
{
public:
    // Creates the tables of class administration when missing.
    static bool prepare(SandboxStore &store, QString *error);
    static void install(SandboxServer &server);

    // Shared with the pages: whether the class is the teacher's, whether
    // the child is in one of the teacher's classes (its class id, or empty).
    static bool isTeachersClass(SandboxStore &store, const QString &teacherId, const QString &classId);
    static QString classOfTeachersChild(SandboxStore &store, const QString &teacherId, const QString &childId);
    // "yyyyMMdd" that names a real day not after today.
    static bool isDayUpToToday(const QString &day);
    // The record columns, by the keys of the record and the save.
    static const QList<QPair<QString, QString>> &recordColumns();
};
