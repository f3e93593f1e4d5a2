#pragma once
#include <QString>

#include <functional>

// Files that a writer ended mid-way (the app was killed) leaves behind, and
// their removal at start-up, before any writer runs.
namespace LeftoverFiles {

// Whether `name` is the unfinished file of a writer: a hidden name (".…"),
// a name ending in ".part", or the temporary of an atomic write of a file
// with an extension: "<name>.<extension>.XXXXXX", the last part six
// letters (what QSaveFile names its temporary where it cannot keep it
// nameless).
bool isUnfinished(const QString &name);

// Removes the files (and links) directly in `folder` whose names `match`
// accepts; folders are left alone. Their number.
int removeIn(const QString &folder, const std::function<bool(const QString &)> &match);

} // namespace LeftoverFiles
