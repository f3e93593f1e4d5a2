#pragma once
#include <QString>

class SandboxStore;

// The ids the sandbox gives to what the teacher makes never go back: each
// kind keeps the highest id it ever gave in the store (table `id_counter`),
// so that the newest item's id, once it is deleted, is not given again. The
// device keeps what it knew of an id (an assignment's folder and tables, a
// post's pictures cached by their address), which a second item of that id
// would take over.
namespace IdCounters {

enum class Kind { Assignment, Post, Comment, Notice };

// Creates the counters, after the kinds' own tables exist. A data folder of
// a sandbox that kept no counters gets them here, each at the highest id
// its data still shows: the rows, and what deleted items left behind
// (package, answer and picture files, form keys).
bool install(SandboxStore &store, const QString &dataDir);

// The next id of the kind, above every id it gave and every id its table
// holds; 0 when the store fails. One statement: call it inside the
// transaction that stores the item.
qint64 next(SandboxStore &store, Kind kind);

} // namespace IdCounters
