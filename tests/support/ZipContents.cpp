/*
 * Reads a zip archive back through minizip's unzip calls. read walks the entries in archive order
 * and unpacks each one fully, and it returns nothing if opening the archive, reading an entry's
 * header or data, or closing an entry fails. The byte overload writes the bytes to a temporary
 * file and reads that. names keeps only the entry names and gives an empty list on failure.
 */
#include "support/ZipContents.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <unzip.h>

namespace ZipContents {

std::optional<QList<Item>> read(const QString &path)
{
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return std::nullopt;
    QList<Item> items;
    bool ok = true;
    for (int rc = unzGoToFirstFile(zip); ok && rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        // One byte is kept back from the length given to unzip, so the zero-filled buffer always
        // ends the name with a zero.
        char name[4096] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            ok = false;
            break;
        }
        Item item{QString::fromUtf8(name),
                  {},
                  (info.flag & (1 << 11)) != 0,
                  int(info.compression_method),
                  (info.flag & 1) != 0};
        char buffer[65536];
        int n = 0;
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            item.data.append(buffer, n);
        // n is 0 at the entry's end and negative on a read error.
        if (n < 0 || unzCloseCurrentFile(zip) != UNZ_OK) // a CRC error shows at the close
            ok = false;
        // A failing entry is still appended, but the whole list is discarded below.
        items.append(item);
    }
    unzClose(zip);
    if (!ok)
        return std::nullopt;
    return items;
}

std::optional<QList<Item>> read(const QByteArray &bytes)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    return read(file.fileName());
}

QStringList names(const QString &path)
{
    QStringList list;
    if (const auto items = read(path)) {
        for (const Item &item : *items)
            list.append(item.name);
    }
    return list;
}

} // namespace ZipContents
