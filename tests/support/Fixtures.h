#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Test fixtures built in the test itself: zip archives, gzip and zlib bodies.
namespace Fixtures {

struct ZipEntry
{
    QString name; // written as given (UTF-8), e.g. "a/b.txt", "..\\x", "/abs"
    QByteArray bytes;
    bool isFolder = false;                // a folder entry; "/" is appended when missing
    std::optional<QString> symlinkTarget; // a symbolic-link entry pointing there

    static ZipEntry file(const QString &name, const QByteArray &bytes) { return {name, bytes, false, std::nullopt}; }
    static ZipEntry folder(const QString &name) { return {name, {}, true, std::nullopt}; }
    static ZipEntry symlink(const QString &name, const QString &target) { return {name, {}, false, target}; }
};

// Writes a zip archive (deflated entries, Unix attributes) with the entries in
// the given order; an empty list gives an archive without entries.
bool writeZip(const QString &path, const QList<ZipEntry> &entries);

// `data` compressed with a gzip header / a zlib header.
QByteArray gzip(const QByteArray &data);
QByteArray zlib(const QByteArray &data);
// A gzip body of `members` members, each 64 MiB of zeros packed into about
// 64 KiB: a reply a thousand times larger inflated than on the wire.
QByteArray gzipBomb(int members);
// Inflates a packed body on its own (not through the app's code); window bits
// 15 + 32 take either header, 15 + 16 only gzip. Empty on any error.
QByteArray inflate(const QByteArray &packed, int windowBits = 15 + 32);

// One entry read back from a zip archive.
struct ReadEntry
{
    QString name;
    QByteArray bytes;
    quint32 unixMode = 0; // the file-type and permission bits (0 when not made on Unix)
};
// Reads every entry of a zip archive held in memory, in archive order;
// nothing when it is no readable archive.
std::optional<QList<ReadEntry>> readZip(const QByteArray &archive);

} // namespace Fixtures
