#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Reads a zip archive back, for checking the packages the client writes.
namespace ZipContents {

struct Item
{
    QString name;    // as stored, decoded as UTF-8
    QByteArray data; // unpacked
    bool utf8Flag;   // general-purpose flag bit 11
    int method;      // 8: deflated, 0: stored
    bool encrypted;  // flag bit 0
};

// Every entry in archive order; nothing when the archive or an entry cannot
// be read (a CRC error included).
std::optional<QList<Item>> read(const QString &path);
std::optional<QList<Item>> read(const QByteArray &bytes);
// The entry names of read(), or an empty list.
QStringList names(const QString &path);

} // namespace ZipContents
