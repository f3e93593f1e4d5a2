#pragma once
#include <QString>

class SandboxServer;
class SandboxStore;

// The new-assignment page /velmora/vlteacreateasmaction, shown by the app
// in a web view:
//   ?tokenId=…             a form (name, class, kind, task text, publish later)
//   POST ?createasm        creates the assignment and its question package,
//                          then sends the browser on to the confirmation
//   ?getcreateasmmsgpage   the confirmation, which sends the app's bridge
//                          one message; the app closes the page 3 s later
class NewAssignmentPage
{
public:
    static void install(SandboxServer &server);
    // Creates an assignment of the class with a package; its id, or "" when
    // the input is unusable.
    static QString create(SandboxStore &store, const QString &dataDir, const QString &classId, const QString &name,
                          const QString &type, const QString &text, bool publishLater);
};
