#pragma once
#include <QString>

class SandboxServer;
class SandboxStore;

// The new-assignment page /velmora/vlteacreateasmaction, shown by the app
// in a web view:
//   ?tokenId=…             a form (name, class, kind, task text, publish later)
//   POST ?createasm        creates the assignment, its question package and
//                          its hand-in list (every child of the class), then
//                          sends the browser on to the confirmation; a form
//                          sent again creates nothing more
//   ?getcreateasmmsgpage   the confirmation, which sends the app's bridge
//                          one message; the app closes the page 3 s later
class NewAssignmentPage
{
public:
    static void seed(SandboxStore &store);
    static void install(SandboxServer &server);
    // Creates an assignment of the class with a package and every child of
    // the class on its hand-in list; its id, or "" when the input is
    // unusable. A form key that has made an assignment already makes no
    // other: its assignment's id comes back with `repeated` set.
    static QString create(SandboxStore &store, const QString &dataDir, const QString &classId, const QString &name,
                          const QString &type, const QString &text, bool publishLater, const QString &formKey = {},
                          bool *repeated = nullptr);
};
