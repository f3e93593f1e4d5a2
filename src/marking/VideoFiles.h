#pragma once
#include <QDateTime>
#include <QString>

// The files of the video recorder: segments and joined files in the folder
// "videos" of the documents folder (<home>/Documents/videos), named after
// the local time to the second ("yyyyMMddHHmmss.mp4", "…merge.mp4"). A name
// already taken in the same second, on disk or handed out earlier in this
// run, gets "-1", "-2", … before ".mp4", so no earlier file is lost.
namespace VideoFiles {

QString folderPath();
// True when the folder exists or could be made.
bool createFolderIfNotExist();
QString newSegmentPath(const QDateTime &now = QDateTime::currentDateTime());
QString newMergePath(const QDateTime &now = QDateTime::currentDateTime());
// Whether `path` lies inside the folder (lexically, after "." and "..").
bool isInFolder(const QString &path);
// Removes the hidden unfinished files (".<name>.part") that a writer ended
// mid-way (the app was killed) left in the folder; their number. Run at
// start-up, before any writer.
int removeLeftovers();

} // namespace VideoFiles
