#pragma once
#include <QString>

class SandboxServer;
class SandboxStore;

// TeacherAssignment.action, list part: the teacher's assignments of a
// class, their question packages, and the new-assignment page
// /velmora/vlteacreateasmaction that creates one with a package.
class AssignmentActions
{
public:
    // Creates the assignment table, the demo assignments of both classes
    // when there are none yet, and every package that is missing (the large
    // one in the background; its download waits for it).
    static void seed(SandboxStore &store, const QString &dataDir);
    // Waits for the packages seed() left being made in the background: a
    // thread still writing one when the program ends would run on into the
    // teardown of what it uses.
    static void finishSeeding();
    static void install(SandboxServer &server);
};
