#pragma once
#include <QString>

class TCateLibMode;

// Where downloaded library items live: one file per item in the library
// folder ("Treasury" in the per-user folder), named "<fileMd5>.<fileSuffix>"
// with the suffix as the server gives it. The file's existence is what marks
// an item downloaded. An item whose `fileMd5` or `fileSuffix` is empty, is
// "." or "..", or holds "/", "\" or NUL has no local file: it is neither
// written into the folder nor opened from it.
//
// Downloads run into files of their own in the hidden folder
// ".downloading" inside the library folder and replace the item's file
// whole when complete; that folder's name can never be an item's file.
namespace LibraryFiles {

QString folder(); // StringHelper::GetTreasuryPath()
// The item's file in `folder`, or "" when the item has none.
QString localPath(const QString &folder, const TCateLibMode &item);
QString localPath(const TCateLibMode &item);
// Whether the item's file exists (false for an item without one).
bool isDownloaded(const TCateLibMode &item);

// The folder of running downloads in `folder`.
QString partsFolder(const QString &folder);
// A new, unused file name in partsFolder(folder) for one download.
QString newPartPath(const QString &folder);
// Removes what downloads of an earlier run of the app left in `folder`,
// once per folder and run; later calls for the same folder do nothing, so
// downloads that this run started are never touched.
void sweepLeftoversOnce(const QString &folder);
// Moves a complete download over the item's file in one step (the old file,
// if any, stays whole until then). False when it cannot.
bool replaceWith(const QString &partPath, const QString &localPath);

} // namespace LibraryFiles
