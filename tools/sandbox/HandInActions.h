#pragma once

class SandboxServer;
class SandboxStore;

// TeacherAssignment.action, the hub's part: deleting an assignment with its
// hand-in rows. The hand-in list itself and its table `hand_in` are the
// answer actions' (AnswerActions), which fetch, confirm and take back the
// children's packages from the same rows.
class HandInActions
{
public:
    static void seed(SandboxStore &store);
    static void install(SandboxServer &server);
};
