/*
 * Builds test data with minizip and zlib. writeZip writes entries through the zip API. readZip
 * writes an in-memory archive to a temporary file and reads it back through the unzip API. gzip
 * and zlib share one deflate routine and differ only in window bits. gzipBomb compresses one
 * member once and repeats it, and inflate decodes with zlib directly.
 */
#include "support/Fixtures.h"

#include <QFile>
#include <QTemporaryFile>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

namespace Fixtures {

bool writeZip(const QString &path, const QList<ZipEntry> &entries)
{
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return false;
    bool ok = true;
    for (const ZipEntry &entry : entries) {
        QByteArray name = entry.name.toUtf8();
        QByteArray bytes = entry.bytes;
        zip_fileinfo info{};
        // The Unix mode goes in the high 16 bits of the external attributes. 0100644 is a regular
        // rw-r--r-- file, 040755 a directory and 0120777 a symbolic link.
        uLong mode = 0100644;
        if (entry.isFolder) {
            if (!name.endsWith('/') && !name.endsWith('\\'))
                name += '/';
            mode = 040755;
        } else if (entry.symlinkTarget) {
            mode = 0120777;
            // A link entry stores its target path as its data, as Unix zip tools do.
            bytes = entry.symlinkTarget->toUtf8();
        }
        // For a folder this is (040755 << 16) | 0x10; the low byte carries the DOS directory
        // attribute, so readers that ignore Unix modes still see a folder.
        info.external_fa = (mode << 16) | (entry.isFolder ? 0x10 : 0);
        // The high byte is the host system (3, Unix) and the low byte the spec version (20 for
        // 2.0); readZip trusts the mode bits only when the host is 3.
        constexpr uLong madeByUnix = (3 << 8) | 20;
        // General-purpose flag bit 11 marks entry names as UTF-8.
        constexpr uLong utf8Names = 1 << 11;
        // -MAX_WBITS asks for raw deflate, with no zlib header, because zip entries carry their
        // CRC and sizes in the archive's own headers.
        if (zipOpenNewFileInZip4_64(zf, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                    madeByUnix, utf8Names, 0) != ZIP_OK) {
            // An entry that failed to open has nothing to close, so the loop stops. zipClose below
            // still runs and releases the handle.
            ok = false;
            break;
        }
        // Folders and empty files skip the write. A failed write still closes the entry.
        if (!bytes.isEmpty() &&
            zipWriteInFileInZip(zf, bytes.constData(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
            ok = false;
        if (zipCloseFileInZip(zf) != ZIP_OK)
            ok = false;
    }
    // zipClose writes the central directory; without it the file cannot be read as an archive.
    if (zipClose(zf, nullptr) != ZIP_OK)
        ok = false;
    return ok;
}

// MAX_WBITS alone gives a zlib header, and MAX_WBITS + 16 a gzip header. deflateBound sizes the
// output so a single Z_FINISH call can finish; any result other than Z_STREAM_END gives an empty
// array.
static QByteArray deflateWith(const QByteArray &data, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray gzip(const QByteArray &data)
{
    return deflateWith(data, MAX_WBITS + 16);
}

QByteArray zlib(const QByteArray &data)
{
    return deflateWith(data, MAX_WBITS);
}

QByteArray gzipBomb(int members)
{
    // Built once per process because it compresses 64 MiB. The zeros go in 1 MiB at a time, 64
    // times. After each chunk the output is drained in 64 KiB pieces, and the last chunk uses
    // Z_FINISH to write the gzip trailer.
    static const QByteArray member = [] {
        z_stream stream{};
        if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return QByteArray();
        const QByteArray zeros(1024 * 1024, '\0');
        QByteArray out;
        char buf[64 * 1024];
        for (int i = 0; i < 64; ++i) {
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            stream.avail_in = uInt(zeros.size());
            const int flush = i == 63 ? Z_FINISH : Z_NO_FLUSH;
            do {
                stream.next_out = reinterpret_cast<Bytef *>(buf);
                stream.avail_out = sizeof buf;
                deflate(&stream, flush);
                out.append(buf, qsizetype(sizeof buf - stream.avail_out));
            } while (stream.avail_out == 0);
        }
        deflateEnd(&stream);
        return out;
    }();
    // Gzip allows members to be concatenated, so repeating gives a multi-member body; 3 members
    // inflate to 192 MiB.
    return member.repeated(members);
}

// Inflates into a 4 KiB buffer until zlib returns something other than Z_OK. Truncated, corrupt or
// empty input gives an empty result. Decoding ends at the first Z_STREAM_END, which for gzip is
// the end of the first member.
QByteArray inflate(const QByteArray &packed, int windowBits)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return {};
    QByteArray out;
    char buf[4096];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = ::inflate(&zs, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - zs.avail_out));
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

std::optional<QList<ReadEntry>> readZip(const QByteArray &archive)
{
    // unzOpen64 takes a path, so the bytes go through a temporary file that is removed when `file`
    // goes out of scope. The flush puts the data on disk before minizip opens the file by name.
    QTemporaryFile file;
    if (!file.open() || file.write(archive) != archive.size() || !file.flush())
        return std::nullopt;
    unzFile uf = unzOpen64(QFile::encodeName(file.fileName()).constData());
    if (!uf)
        return std::nullopt;
    QList<ReadEntry> entries;
    bool ok = true;
    for (int rc = unzGoToFirstFile(uf); rc == UNZ_OK; rc = unzGoToNextFile(uf)) {
        unz_file_info64 info{};
        // Zeroed, with one byte kept back, so the name always ends in a terminator; longer names
        // are cut at 1023 bytes.
        char name[1024] = {};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(uf) != UNZ_OK) {
            ok = false;
            break;
        }
        ReadEntry entry;
        entry.name = QString::fromUtf8(name);
        // Only when the made-by host byte is 3 (Unix) do the upper 16 bits hold the mode; a link
        // written by writeZip reads back as 0120777.
        entry.unixMode = (info.version >> 8) == 3 ? quint32(info.external_fa >> 16) : 0;
        char buffer[8192];
        int n = 0;
        while ((n = unzReadCurrentFile(uf, buffer, sizeof buffer)) > 0)
            entry.bytes.append(buffer, n);
        // A negative n is a read error. The entry is still appended, but ok is now false, so the
        // whole result is dropped.
        if (unzCloseCurrentFile(uf) != UNZ_OK || n < 0)
            ok = false;
        entries.append(entry);
    }
    unzClose(uf);
    if (!ok)
        return std::nullopt;
    return entries;
}

} // namespace Fixtures
