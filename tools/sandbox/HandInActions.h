#pragma once

class SandboxServer;
class SandboxStore;

// TeacherAssignment.action, the hub's part: the children's hand-in list of
// an assignment and deleting an assignment.
//
// The hand-in state lives in the table `hand_in` (one row per assignment and
// child: status, score and the answer, submit and send-back times as
// seconds). An assignment's rows are made at its first list request: every
// child of its class, with statuses spread over 0 to 10, plus one child of
// another class (whom the app must leave out).
class HandInActions
{
public:
    static void seed(SandboxStore &store);
    static void install(SandboxServer &server);
};
