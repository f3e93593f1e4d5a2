/*
 * Writes files through QSaveFile so that a target is replaced only by complete data. write() and
 * copy() both fill a save file and hand it to commit(), which checks the flush before replacing
 * the target and cancels otherwise.
 */
#include "AtomicFile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcAtomicFile, "tc.platform.file")

namespace AtomicFile {

bool commit(QSaveFile &file, QString *error)
{
    // flush() pushes the buffer out and tells whether it went; commit()
    // alone would swallow that failure. A write error earlier (a short
    // write the caller did not check) shows in error() as well.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        qCWarning(lcAtomicFile) << "cannot write" << file.fileName() << file.errorString();
        // Cancelling discards the temporary file, so the target keeps its old contents.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        qCWarning(lcAtomicFile) << "cannot replace" << file.fileName() << file.errorString();
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        qCWarning(lcAtomicFile) << "cannot open" << path << file.errorString();
        return false;
    }
    // A short write cancels at once, before commit() is reached.
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        qCWarning(lcAtomicFile) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return commit(file, error);
}

bool copy(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    // The save file is opened only after the source has opened, so a missing source never touches
    // the target.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = out.errorString();
        return false;
    }
    QByteArray chunk;
    // Reads 1 MiB at a time. An empty read ends the loop both at the end of the file and on a read
    // error, which is why the error is checked after the loop.
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size()) {
            if (error)
                *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (in.error() != QFileDevice::NoError) {
        if (error)
            *error = in.errorString();
        out.cancelWriting();
        return false;
    }
    return commit(out, error);
}

} // namespace AtomicFile
