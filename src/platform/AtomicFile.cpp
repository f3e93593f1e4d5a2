#include "AtomicFile.h"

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
    if (file.write(data) != data.size()) {
        if (error)
            *error = file.errorString();
        qCWarning(lcAtomicFile) << "cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    return commit(file, error);
}

} // namespace AtomicFile
