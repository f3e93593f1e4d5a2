// Question packages made in the test: a whole one, and ones whose entry
// fails its CRC or cannot be read.
#pragma once
#include "support/Fixtures.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

namespace package_test {

enum class Damage { None, Crc, Unreadable };

// The entries of a question package for assignment `id`: the question JSON,
// the question page and one picture of `pictureBytes` bytes.
inline QList<Fixtures::ZipEntry> packageEntries(const QString &id, int pictureBytes = 3000)
{
    const QJsonObject json{
        {QStringLiteral("questionList"), QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("q1")}}}},
        {QStringLiteral("resourceList"),
         QJsonArray{QJsonObject{{QStringLiteral("filePath"), QStringLiteral("res/a.png")},
                                {QStringLiteral("fileSuffix"), QStringLiteral("png")},
                                {QStringLiteral("resourceName"), QStringLiteral("a.png")}}}},
    };
    QByteArray picture(pictureBytes, Qt::Uninitialized);
    quint32 x = 2463534242u; // xorshift: data that does not compress away
    for (char &c : picture) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return {Fixtures::ZipEntry::file(id + QStringLiteral(".json"), QJsonDocument(json).toJson()),
            Fixtures::ZipEntry::file(QStringLiteral("q1/q1.html"), "<html><body><p>Count to ten.</p></body></html>"),
            Fixtures::ZipEntry::file(QStringLiteral("res/a.png"), picture)};
}

// Offsets of the local and central headers of the entry called `name`.
inline void findHeaders(const QByteArray &zip, const QByteArray &name, qsizetype *local, qsizetype *central)
{
    *local = *central = -1;
    for (qsizetype i = 0; i + 46 < zip.size(); ++i) {
        if (zip.mid(i, 4) == QByteArray("PK\x03\x04", 4) && zip.mid(i + 30, name.size()) == name && *local < 0)
            *local = i;
        if (zip.mid(i, 4) == QByteArray("PK\x01\x02", 4) && zip.mid(i + 46, name.size()) == name)
            *central = i;
    }
}

inline quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// Spoils one entry of a written archive: its recorded CRC, or its data.
inline bool damage(const QString &path, const QString &entry, Damage how)
{
    if (how == Damage::None)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray zip = file.readAll();
    qsizetype local, central;
    findHeaders(zip, entry.toUtf8(), &local, &central);
    if (local < 0 || central < 0)
        return false;
    if (how == Damage::Crc) {
        for (qsizetype at : {local + 14, central + 16})
            zip[at] = char(zip[at] ^ 0x5a);
    } else {
        // 0xff starts a deflate block of the reserved type: inflate fails.
        const qsizetype data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        for (qsizetype i = 0; i < 16; ++i)
            zip[data + i] = char(0xff);
    }
    file.seek(0);
    return file.write(zip) == zip.size();
}

// A question package for `id` at `path`, damaged as asked in its picture.
inline bool writePackage(const QString &path, const QString &id, Damage how = Damage::None, int pictureBytes = 3000)
{
    return Fixtures::writeZip(path, packageEntries(id, pictureBytes)) && damage(path, QStringLiteral("res/a.png"), how);
}

} // namespace package_test

Q_DECLARE_METATYPE(package_test::Damage)
