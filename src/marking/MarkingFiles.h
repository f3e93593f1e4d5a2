#pragma once
#include <QByteArray>
#include <QString>

// Where the files of a child's answer items and of the teacher's comments
// lie, and the checked ways of reading, writing and removing them.
//
// An item names its file by a path relative to the child folder (the
// unpacked answer package) or to the marking folder inside it (the
// teacher's files). Such a path comes from outside (the package, the
// stored rows): it is used only when it is relative, holds no backslash and
// no "..", and stays inside its folder; otherwise the file counts as
// missing.
namespace MarkingFiles {

// The folder's file under `relative`, or "" when `relative` is not a usable
// relative path inside `folder`.
QString resolve(const QString &folder, const QString &relative);
// The file of a picture or video item: in the child folder when it exists
// there, else in the marking folder when it exists there; "" when missing.
QString findItemFile(const QString &childFolder, const QString &markingFolder, const QString &content);
// The file of a voice item: in the child folder under `content`; else in the
// marking folder under "<question>/<index>.cmaud"; else in the marking
// folder under `content`; "" when missing.
QString findVoiceFile(const QString &childFolder, const QString &markingFolder, const QString &content,
                      const QString &questionId, int resourceIndex);

// The teacher's file of comment `number` under the question's folder, as
// stored in the item: "<question>/<number>.<extension>", the question id as
// one checked path component.
QString teacherFileName(const QString &questionId, int number, const QString &extension);
// The question's folder inside the marking folder.
QString questionFolder(const QString &markingFolder, const QString &questionId);

// The playable copy of a video beside it: a ".mp4" file plays as it is;
// any other file gets its extension replaced by "mp4" (a name without an
// extension gets ".mp4" appended). The copy always lies in the video's
// folder.
QString playableCopyPath(const QString &videoPath);
// Makes the playable copy when it is missing (written to a temporary name
// first, then renamed, so a half-made copy is never taken for one). True
// when the copy is there afterwards. Any thread.
bool ensurePlayableCopy(const QString &videoPath);

// Writes the whole data to the file through a temporary file that replaces
// it only once complete, making missing folders. False (nothing at `path`
// changed) on any failure. Any thread.
bool writeAtomically(const QString &path, const QByteArray &data);

// Removes the teacher's file under `content` in the marking folder; only a
// path inside that folder is touched. True when no such file remains.
bool removeTeacherFile(const QString &markingFolder, const QString &content);

// Settles what a killed run left in the assignment folders of every user
// under `mainPath` (<mainPath>/<user>/assignment/assignmet_<id>): answer
// package swaps cut off are finished or taken back and their staging
// folders removed (AnswerPackage::recoverSwaps); in each child folder
// (Stu_<class>_<child>) the packages cut off while written
// ("<child>.zip.part", "<child>_c.zip.part") go, and in its marking folder
// (<child>_c) and the question folders in it the unfinished files (see
// LeftoverFiles::isUnfinished). The teacher's files stay. Their number.
// Run at start-up, before any writer.
int removeLeftovers(const QString &mainPath);

} // namespace MarkingFiles
