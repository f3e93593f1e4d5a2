#pragma once
#include <QByteArray>
#include <QString>

class QSaveFile;

// Files replaced whole or not at all. Qt 6.4's QSaveFile::commit() reports
// success and leaves an empty file when its buffered data could not be
// written (a full disk, a quota): every atomic write of the app goes through
// here, where the data must have reached the file before it replaces the old
// one.
namespace AtomicFile {

// Replaces `path` with `data` through a temporary file in the same folder.
// On failure the old file (if any) is untouched and `error` says why.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

// Commits `file` (opened and written by the caller) only when everything
// written so far reached the disk; otherwise cancels it. The caller's file
// must not be used afterwards.
bool commit(QSaveFile &file, QString *error = nullptr);

// Replaces `to` with a copy of `from`, read and written a piece at a time;
// a failed read or write leaves `to` as it was.
bool copy(const QString &from, const QString &to, QString *error = nullptr);

} // namespace AtomicFile
