/*
 * Turns one child's answer and the teacher's marking into an upload package. markedJson merges the
 * working list into the answer JSON's entries, and writeMarkedJson stores the result in the
 * marking folder. writePackage then zips the files at the top of that folder and the files one
 * folder down, skipping leftovers and comment files that no teacher item names. pack runs the two
 * writes in that order, so the archive carries the freshly written JSON. The archive is built
 * under a ".part" name and renamed onto the package path only after every chosen file went in.
 */
#include "marking/MarkedPackage.h"

#include "core/JsonValue.h"
#include "marking/AnswerFiling.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include "platform/AtomicFile.h"
#include "platform/LeftoverFiles.h"

#include <cstdio>
#include <sys/stat.h>
#include <zip.h>

Q_LOGGING_CATEGORY(lcMarked, "tc.marking.packing")

namespace {

// Read buffer size of 256 KiB; writePackage allocates it once and addFile reuses it for every
// file.
constexpr qint64 kChunk = 256 * 1024;

QJsonArray toJson(const AnswerItems::ItemList &items)
{
    QJsonArray array;
    for (const AnswerItems::Item &item : items)
        array.append(QJsonObject::fromVariantMap(item));
    return array;
}

// Uses lstat, so a symbolic link is never a regular file here, even when it points at one; size
// and time are filled only on success.
bool isRegularFile(const QString &path, qint64 *size = nullptr, QDateTime *modified = nullptr)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = qint64(st.st_size);
    if (modified)
        *modified = QDateTime::fromSecsSinceEpoch(st.st_mtime);
    return true;
}

// Also lstat-based: a link to a folder is not a folder, which keeps writePackage from following
// links.
bool isFolder(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Hidden and system entries are included, and the names are sorted so archive entries come in a
// stable order.
QStringList namesIn(const QString &folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Adds one file to the open archive, read and deflated piece by piece.
bool addFile(zipFile zip, const QString &path, const QString &entryName, QByteArray &buffer)
{
    qint64 size = 0;
    QDateTime modified;
    if (!isRegularFile(path, &size, &modified))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    zip_fileinfo info{};
    // tm_mon counts from zero, hence the minus one; local time is used because zip timestamps
    // carry no zone.
    const QDateTime local = modified.toLocalTime();
    info.tmz_date.tm_year = uInt(local.date().year());
    info.tmz_date.tm_mon = uInt(local.date().month() - 1);
    info.tmz_date.tm_mday = uInt(local.date().day());
    info.tmz_date.tm_hour = uInt(local.time().hour());
    info.tmz_date.tm_min = uInt(local.time().minute());
    info.tmz_date.tm_sec = uInt(local.time().second());
    // Unix mode 100644 goes in the high 16 bits of the external attributes, so unpackers on Unix
    // make a plain rw-r--r-- file.
    info.external_fa = uLong(0100644) << 16;
    // Version-made-by has host 3 (Unix) in the high byte and spec version 2.0 in the low byte,
    // which tells readers to honour the mode above; bit 11 of the flags marks names as UTF-8.
    constexpr uLong madeByUnix = (3 << 8) | 20;
    constexpr uLong utf8Names = 1 << 11;
    // Zip64 fields are used only when the file reaches 0xffffffff bytes, where 32-bit sizes no
    // longer fit.
    const int zip64 = size >= 0xffffffffLL ? 1 : 0;
    const QByteArray name = entryName.toUtf8();
    if (zipOpenNewFileInZip4_64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeByUnix, utf8Names, zip64) != ZIP_OK)
        return false;
    bool ok = true;
    // Reads until read returns 0 at end of file; a negative count is a read error. A chunk is
    // never larger than the buffer, so the unsigned cast keeps its size.
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (zipWriteInFileInZip(zip, buffer.constData(), unsigned(n)) != ZIP_OK) {
            ok = false;
            break;
        }
    }
    // The entry is closed on every path, so writePackage can still close the archive; a failed
    // close also fails the file.
    if (zipCloseFileInZip(zip) != ZIP_OK)
        ok = false;
    return ok;
}

} // namespace

QJsonObject MarkedPackage::markedJson(const QJsonObject &answerJson, const AnswerItems::ItemList &workingList,
                                      const QString &score, qint64 now)
{
    // Starts from a copy of the whole answer JSON, so every key not touched below is kept.
    QJsonObject marked = answerJson;
    // Only the exact text "0" counts as not yet sent back; an earlier send-back time stays.
    if (jsonText(marked.value(QStringLiteral("beginSendbackTime"))) == QLatin1String("0"))
        marked.insert(QStringLiteral("beginSendbackTime"), QString::number(now));

    AnswerItems::ItemList teacherItems;
    for (const AnswerItems::Item &item : workingList) {
        if (AnswerItems::isTeacherItem(item))
            teacherItems.append(item);
    }

    QJsonArray entries;
    const QJsonArray original = marked.value(QStringLiteral("answerList")).toArray();
    for (qsizetype i = 0; i < original.size(); ++i) {
        // A non-object entry is copied unchanged and gets no score.
        if (!original.at(i).isObject()) {
            entries.append(original.at(i));
            continue;
        }
        QJsonObject entry = original.at(i).toObject();
        AnswerItems::ItemList items;
        // The first entry takes the whole working list, the child's items and the teacher's alike,
        // in place of what the JSON held.
        if (i == 0) {
            items = workingList;
        } else {
            // A later entry keeps its own answers of the child; the
            // teacher's marking goes with every entry.
            for (const QJsonValue &item : entry.value(QStringLiteral("answerItemList")).toArray()) {
                // Converted before the isObject check; a non-object converts to an empty map and
                // is then dropped.
                const AnswerItems::Item dic = item.toObject().toVariantMap();
                if (item.isObject() && !AnswerItems::isTeacherItem(dic))
                    items.append(dic);
            }
            items += teacherItems;
        }
        entry.insert(QStringLiteral("studentScore"), score);
        entry.insert(QStringLiteral("answerItemList"), toJson(AnswerItems::sortedByCreateTime(items)));
        entries.append(entry);
    }
    marked.insert(QStringLiteral("answerList"), entries);
    return marked;
}

bool MarkedPackage::writeMarkedJson(const Job &job)
{
    // mkpath also succeeds where a link to a folder stands; isFolder rejects that, so the JSON is
    // never written through a link.
    if (!QDir().mkpath(job.markingFolder) || !isFolder(job.markingFolder))
        return false;
    const QJsonObject answerJson = AnswerFiling::readAnswerJson(job.answerFolder, job.asmId);
    const QJsonObject marked = markedJson(answerJson, job.workingList, job.score, job.now);
    // AtomicFile leaves either the old JSON or the new one; its temporaries count as unfinished
    // files, which writePackage skips.
    return AtomicFile::write(AnswerFiling::answerJsonPath(job.markingFolder, job.asmId),
                             QJsonDocument(marked).toJson(QJsonDocument::Compact));
}

bool MarkedPackage::writePackage(const QString &markingFolder, const QString &packagePath, QStringList *entries,
                                 const AnswerItems::ItemList *workingList)
{
    if (!isFolder(markingFolder))
        return false;
    // The comment files the working list names.
    QSet<QString> named, numbers;
    // Without a working list both sets stay empty, and unnamedComment keeps every file.
    if (workingList) {
        for (const AnswerItems::Item &item : *workingList) {
            if (!AnswerItems::isTeacherItem(item))
                continue;
            // For a picture this is the "<question>/<number>.cmimg" name that itemDictionary
            // builds, the same shape as the folder-and-file key tested below.
            named.insert(AnswerItems::text(item, QStringLiteral("answerItem")));
            // A voice file may lie under its number whatever the item says.
            if (AnswerItems::text(item, QStringLiteral("answerType")) == QLatin1String("3"))
                numbers.insert(AnswerItems::text(item, QStringLiteral("answerNum")));
        }
    }
    static const QRegularExpression commentFile(QStringLiteral("^(\\d+)\\.(cmaud|cmimg)$"));
    // True means leave the file out. Example: in folder "q1", "4.cmimg" that no item names as
    // "q1/4.cmimg" is left out; "3.cmaud" that no item names goes in when a voice item has number
    // "3".
    const auto unnamedComment = [&](const QString &folder, const QString &file) {
        if (!workingList)
            return false;
        const QRegularExpressionMatch match = commentFile.match(file);
        if (!match.hasMatch() || named.contains(folder + QLatin1Char('/') + file))
            return false;
        return match.captured(2) != QLatin1String("cmaud") || !numbers.contains(match.captured(1));
    };
    // Building beside the target keeps an existing package untouched until the rename.
    const QString part = packagePath + QStringLiteral(".part");
    zipFile zip = zipOpen64(QFile::encodeName(part).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;

    QByteArray buffer(kChunk, Qt::Uninitialized);
    QStringList added;
    bool ok = true;
    for (const QString &name : namesIn(markingFolder)) {
        if (!ok)
            break;
        if (name.endsWith(QLatin1String(".DS_Store")) || LeftoverFiles::isUnfinished(name))
            continue; // an unfinished write of a killed run is never sent
        const QString path = markingFolder + QLatin1Char('/') + name;
        // A top-level file goes in under its bare name; if it fails, the walk stops on the next
        // turn.
        if (isRegularFile(path)) {
            ok = addFile(zip, path, name, buffer);
            added.append(name);
            continue;
        }
        if (!isFolder(path))
            continue; // a link or anything else is not the teacher's file
        // Only one level down: files here go in, and deeper folders fail the regular-file check.
        for (const QString &inner : namesIn(path)) {
            if (inner.endsWith(QLatin1String(".DS_Store")) || inner.endsWith(QLatin1String(".mp4")) ||
                LeftoverFiles::isUnfinished(inner) || unnamedComment(name, inner))
                continue;
            const QString innerPath = path + QLatin1Char('/') + inner;
            if (!isRegularFile(innerPath))
                continue;
            // Inner entry names start with a slash, e.g. "/q1/3.cmaud".
            const QString entry = QStringLiteral("/%1/%2").arg(name, inner);
            if (!addFile(zip, innerPath, entry, buffer)) {
                ok = false;
                break;
            }
            added.append(entry);
        }
    }
    if (zipClose(zip, nullptr) != ZIP_OK)
        ok = false;
    // An archive with no entries also counts as failure, and the half-built ".part" file is
    // deleted.
    if (!ok || added.isEmpty()) {
        qCWarning(lcMarked) << "package not written" << QFileInfo(packagePath).fileName();
        QFile::remove(part);
        return false;
    }
    // std::rename replaces an existing package in one step on POSIX; the entry list is handed back
    // only after that succeeds.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(packagePath).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    if (entries)
        *entries = added;
    return true;
}

bool MarkedPackage::pack(const Job &job, QStringList *entries)
{
    // The JSON must be in the marking folder before it is zipped, so no archive is attempted when
    // writing it fails.
    if (!writeMarkedJson(job)) {
        qCWarning(lcMarked) << "marked answer not written for" << job.stuId;
        return false;
    }
    return writePackage(job.markingFolder, job.packagePath, entries, &job.workingList);
}
