/*
 * Checks an uploaded zip in stages and either returns its parsed JSON object and decoded pictures
 * or fails with a reason. The bytes are staged in a temporary file for minizip. Each entry is then
 * vetted by name and type and read under a shared unpacked-size limit. Last, the JSON's keys,
 * string values and imageSize are checked against the pictures. The first problem found ends the
 * read, and only that reason is reported.
 */
#include "UploadedPackage.h"

#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <optional>
#include <unzip.h>

std::optional<UploadedPackage> UploadedPackage::read(const QByteArray &zip, const QString &jsonName,
                                                     const QStringList &keys, QString *why)
{
    // Every failure goes through this lambda, so a null `why` is allowed.
    auto fail = [why](const QString &reason) -> std::optional<UploadedPackage> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (zip.isEmpty() || zip.size() > kMaxBody)
        return fail(QStringLiteral("no package or too large"));
    // unzOpen64 takes a file name, so the body is written to disk first. The QTemporaryFile is
    // removed when it goes out of scope, after unzClose has released it.
    QTemporaryFile file;
    if (!file.open() || file.write(zip) != zip.size() || !file.flush())
        return fail(QStringLiteral("cannot stage the package"));
    unzFile uf = unzOpen64(QFile::encodeName(file.fileName()).constData());
    if (!uf)
        return fail(QStringLiteral("not a zip"));
    unz_global_info64 global{};
    // The entry count comes from the central directory, before any entry is read.
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK || global.number_entry > kMaxEntries) {
        unzClose(uf);
        return fail(QStringLiteral("too many entries"));
    }
    // Matches "0.png" to "8.png" only; a name longer than 255 bytes is cut off by the buffer and
    // fails to match.
    static const QRegularExpression pictureName(QStringLiteral("^([0-8])\\.png$"));
    QByteArray jsonBytes;
    bool haveJson = false;
    QMap<int, QByteArray> pictures;
    qint64 unpacked = 0;
    QString problem;
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK && problem.isEmpty(); rc = unzGoToNextFile(uf)) {
        unz_file_info64 info{};
        char name[256] = {};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            problem = QStringLiteral("unreadable entry");
            break;
        }
        const QString entry = QString::fromUtf8(name);
        const auto match = pictureName.match(entry);
        const bool isJson = entry == jsonName;
        // An entry is refused if it is neither the JSON nor a picture name, if it is a second
        // JSON, or if it repeats a picture number already read.
        if ((!isJson && !match.hasMatch()) || (isJson && haveJson) ||
            (match.hasMatch() && pictures.contains(match.captured(1).toInt()))) {
            problem = QStringLiteral("unexpected entry");
            break;
        }
        // Only regular files: a link or a folder is refused.
        const quint32 mode = quint32(info.external_fa >> 16);
        // Applies only to entries made on Unix (host 3). A mode of 0 carries no type and passes;
        // otherwise the file-type bits must say regular file.
        if ((info.version >> 8) == 3 && mode != 0 && (mode & 0170000) != 0100000) {
            problem = QStringLiteral("not a regular file");
            break;
        }
        if (unzOpenCurrentFile(uf) != UNZ_OK) {
            problem = QStringLiteral("unreadable entry");
            break;
        }
        QByteArray bytes;
        char buffer[16384];
        int n = 0;
        while ((n = unzReadCurrentFile(uf, buffer, sizeof buffer)) > 0) {
            // The total counts all entries together. Reading stops as soon as it passes
            // kMaxUnpacked, so at most one buffer beyond the limit is read.
            unpacked += n;
            if (unpacked > kMaxUnpacked)
                break;
            bytes.append(buffer, n);
        }
        // A negative n is a read error from minizip. The close is checked too, so a damaged entry
        // is reported before the size limit is.
        if (unzCloseCurrentFile(uf) != UNZ_OK || n < 0)
            problem = QStringLiteral("damaged entry");
        else if (unpacked > kMaxUnpacked)
            problem = QStringLiteral("too large unpacked");
        else if (isJson) {
            jsonBytes = bytes;
            haveJson = true;
        } else {
            pictures.insert(match.captured(1).toInt(), bytes);
        }
    }
    unzClose(uf);
    if (!problem.isEmpty())
        return fail(problem);
    if (!haveJson)
        return fail(QStringLiteral("no JSON entry"));

    UploadedPackage package;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(jsonBytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("JSON does not parse"));
    package.json = doc.object();
    // Both lists are sorted before comparing, so key order does not matter but the set must match
    // exactly. For example, with keys {"a","imageSize"}, a JSON that has only "imageSize" fails.
    QStringList present = package.json.keys();
    QStringList wanted = keys;
    present.sort();
    wanted.sort();
    if (present != wanted)
        return fail(QStringLiteral("unexpected keys"));
    for (const QString &key : keys)
        if (!package.json.value(key).isString())
            return fail(QStringLiteral("a value is not a string"));
    // The count is compared as text: three pictures need imageSize "3", and "03" or the number 3
    // fail.
    if (package.json.value(QStringLiteral("imageSize")).toString() != QString::number(pictures.size()))
        return fail(QStringLiteral("imageSize does not match"));
    // With n pictures, the numbers must be exactly 0..n-1. The set {0,2,5} has size 3, and the
    // loop fails at i=1.
    for (int i = 0; i < pictures.size(); ++i) {
        if (!pictures.contains(i))
            return fail(QStringLiteral("pictures not numbered from 0"));
        const QByteArray &bytes = pictures.value(i);
        QImage image;
        // The signature check comes before decoding, so data that Qt could read as another format
        // is refused.
        if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || !image.loadFromData(bytes, "PNG") || image.isNull())
            return fail(QStringLiteral("not a PNG"));
        package.pictures.append(image);
    }
    return package;
}
