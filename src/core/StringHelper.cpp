/*
 * Builds the app's storage paths, does path checks, unpacks zlib or gzip data under a byte
 * ceiling, and finds emoji in text. Every path starts at "<home>/Library/Caches". The per-user
 * folder is named by the shared helper's user name, and assignment and student folders nest below
 * it. Any name passed in is escaped by safeComponent, so it becomes exactly one path component:
 * never empty, never "." or "..", and never holding a separator. Fixed names are added with
 * joinRaw without escaping.
 */
#include "core/StringHelper.h"

#include "core/Helper.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <limits>
#include <zlib.h>

namespace {

// Joins a trusted folder and a trusted component (a fixed name, or one that
// went through safeComponent) with exactly one separator.
QString joinRaw(const QString &folder, const QString &component)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + component;
    return folder + QLatin1Char('/') + component;
}

QString userName()
{
    return Helper::shareHelper().userName;
}

} // namespace

QString StringHelper::safeComponent(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("%");
    if (name == QLatin1String("."))
        return QStringLiteral("%2E");
    if (name == QLatin1String(".."))
        return QStringLiteral("%2E%2E");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'%':
            out += QStringLiteral("%25");
            break;
        case u'/':
            out += QStringLiteral("%2F");
            break;
        case u'\\':
            out += QStringLiteral("%5C");
            break;
        case 0:
            out += QStringLiteral("%00");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString StringHelper::join(const QString &folder, const QString &name)
{
    return joinRaw(folder, safeComponent(name));
}

// Returns false on an empty path or base, or on a path with a NUL character.
bool StringHelper::isInside(const QString &base, const QString &path)
{
    if (base.isEmpty() || path.isEmpty() || path.contains(QChar(0)))
        return false;
    // Both paths are made absolute and cleaned, which resolves "." and ".." as text before the
    // comparison.
    const QString b = QDir::cleanPath(QFileInfo(base).absoluteFilePath());
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (p == b)
        return true;
    // The trailing slash stops "/a/bc" from counting as inside "/a/b".
    return p.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

QString StringHelper::getMainPath()
{
    return joinRaw(joinRaw(AppSettings::instance().home, QStringLiteral("Library")), QStringLiteral("Caches"));
}

QString StringHelper::getUserPath()
{
    // This gives the same folder as getTeacherInfoPath: the main path plus the escaped user name.
    return join(getMainPath(), userName());
}

QString StringHelper::getTeacherInfoPath()
{
    return join(getMainPath(), userName());
}

QString StringHelper::getUserInfoPath(const QString &name)
{
    return joinRaw(getUserPath(), safeComponent(name) + QStringLiteral("_teaInfo.plist"));
}

QString StringHelper::getSqlitePath(const QString &name)
{
    // The file sits directly in the main path as "<bundleName>_<name>.db". Only the name is
    // escaped.
    return joinRaw(getMainPath(),
                   AppSettings::instance().bundleName + QLatin1Char('_') + safeComponent(name) + QStringLiteral(".db"));
}

QString StringHelper::getAssignmentDictrity()
{
    return joinRaw(getTeacherInfoPath(), QStringLiteral("assignment"));
}

QString StringHelper::getAssignmentDictrity(const QString &assignmentId)
{
    return joinRaw(getAssignmentDictrity(), QStringLiteral("assignmet_") + safeComponent(assignmentId));
}

QString StringHelper::getAssignmentJsonPath(const QString &assignmentId)
{
    const QString id = safeComponent(assignmentId);
    // For id "7" this gives ".../assignment/assignmet_7/7/7.json", with the id used for three
    // nested levels.
    return joinRaw(joinRaw(getAssignmentDictrity(assignmentId), id), id + QStringLiteral(".json"));
}

QString StringHelper::getStuAsmDictrity(const QString &assignmentId, const QString &stuId, const QString &classId)
{
    // The student folder "Stu_<classId>_<stuId>" is inside the assignment's folder.
    return joinRaw(getAssignmentDictrity(assignmentId),
                   QStringLiteral("Stu_") + safeComponent(classId) + QLatin1Char('_') + safeComponent(stuId));
}

QString StringHelper::getSaveZipFile(const QString &assignmentId, const QString &stuId, const QString &classId)
{
    // Each id is escaped separately before joining.
    return joinRaw(getStuAsmDictrity(assignmentId, stuId, classId), safeComponent(stuId) + QStringLiteral("_c"));
}

QString StringHelper::GetTreasuryPath()
{
    return joinRaw(getUserPath(), QStringLiteral("Treasury"));
}

QString StringHelper::GetClassCirclePath()
{
    return joinRaw(getUserPath(), QStringLiteral("CCMessage"));
}

QString StringHelper::GetClassCirclePath(const QString &name)
{
    return join(GetClassCirclePath(), name);
}

QString StringHelper::GetClassNotiNews()
{
    return joinRaw(getUserPath(), QStringLiteral("NotiNews"));
}

QString StringHelper::GetClassNotiNews(const QString &name)
{
    return join(GetClassNotiNews(), name);
}

// Returns the unpacked bytes, or nullopt when zlib cannot start, the stream is damaged or cut
// short, or the output would pass maxBytes. Only in that last case is *pastCeiling set. Empty
// input is returned as it is.
std::optional<QByteArray> StringHelper::gzipUnpack(const QByteArray &data, qsizetype maxBytes, bool *pastCeiling)
{
    if (pastCeiling)
        *pastCeiling = false;
    if (data.isEmpty())
        return data;
    // A gzip stream ends in its unpacked size modulo 4 GiB: the buffer is
    // made that size at once (within the ceiling). A zlib stream has no such
    // trailer; its buffer starts at four times the packed size and doubles.
    qsizetype capacity = qMax<qsizetype>(4 * data.size(), 64 * 1024);
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    // 18 bytes is the smallest gzip member: a 10-byte header plus an 8-byte trailer. Its last four
    // bytes hold the unpacked size, little-endian. Example: 1000 packed bytes that claim 5,000,000
    // go past 1,032,000, so the claim is ignored and the buffer starts at max(4000, 65536) = 64
    // KiB.
    if (data.size() >= 18 && bytes[0] == 0x1f && bytes[1] == 0x8b) {
        const uchar *t = bytes + data.size() - 4;
        const quint32 size = quint32(t[0]) | quint32(t[1]) << 8 | quint32(t[2]) << 16 | quint32(t[3]) << 24;
        // Deflate packs at most 1032 to 1: a larger claim is no size.
        if (size > 0 && qint64(size) <= qint64(data.size()) * 1032)
            capacity = qsizetype(size);
    }
    // The buffer is at most the ceiling and at least one byte, so the first pass has room.
    capacity = qBound<qsizetype>(1, capacity, maxBytes);
    QByteArray out(capacity, Qt::Uninitialized);

    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    // 15 window bits + 32: a zlib or a gzip header is recognised.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;

    int status = Z_OK;
    for (;;) {
        const auto done = static_cast<qsizetype>(stream.total_out);
        // When the output fills the buffer, it is first checked against the ceiling and then
        // doubled, capped at maxBytes. With a 100 KiB ceiling: 64 KiB grows to 100 KiB, and any
        // further output stops the loop.
        if (done >= out.size()) {
            if (out.size() >= maxBytes) {
                if (pastCeiling)
                    *pastCeiling = true;
                break; // past the ceiling: no result
            }
            out.resize(qMin(out.size() * 2, maxBytes));
        }
        stream.next_out = reinterpret_cast<Bytef *>(out.data()) + done;
        // avail_out is a uInt, so one pass offers at most that many bytes. A larger buffer takes
        // several passes.
        stream.avail_out = static_cast<uInt>(qMin<qsizetype>(out.size() - done, std::numeric_limits<uInt>::max()));
        status = inflate(&stream, Z_SYNC_FLUSH);
        // Any status but Z_OK ends the loop. Z_STREAM_END is success, while data errors and a
        // stalled input are failures.
        if (status != Z_OK)
            break;
    }

    // Only a complete stream, closed without error, gives a result.
    if (status == Z_STREAM_END) {
        const auto written = static_cast<qsizetype>(stream.total_out);
        if (inflateEnd(&stream) != Z_OK)
            return std::nullopt;
        out.resize(written);
        return out;
    }
    inflateEnd(&stream);
    return std::nullopt;
}

namespace {

bool isMark(char32_t ucs)
{
    switch (QChar::category(ucs)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return false;
    }
}

// A surrogate pair is decoded and counts as emoji in U+1D000 to U+1F77F. Example: D83D DE00 gives
// 0x3D*0x400 + 0x200 + 0x10000 = U+1F600.
bool sequenceIsEmoji(QStringView seq)
{
    const char16_t first = seq[0].unicode();
    if (first >= 0xD800 && first <= 0xDBFF && seq.size() >= 2) {
        const char16_t second = seq[1].unicode();
        const qint64 cp = (qint64(first) - 0xD800) * 0x400 + (qint64(second) - 0xDC00) + 0x10000;
        return cp >= 0x1D000 && cp <= 0x1F77F;
    }
    if (first >= 0xD800 && first <= 0xDBFF)
        return false;
    // A BMP character followed by marks counts only as a keycap, that is, when its first mark is
    // U+20E3.
    if (seq.size() >= 2)
        return seq[1].unicode() == 0x20E3;
    const char16_t u = first;
    return (u >= 0x2100 && u <= 0x27FF) || (u >= 0x2B05 && u <= 0x2B07) || (u >= 0x2934 && u <= 0x2935) ||
           (u >= 0x3297 && u <= 0x3299) || u == 0x00A9 || u == 0x00AE || u == 0x303D || u == 0x3030 || u == 0x2B55 ||
           u == 0x2B1C || u == 0x2B1B || u == 0x2B50;
}

} // namespace

// Returns true at the first emoji sequence found. Empty text gives false.
bool StringHelper::stringContainsEmoji(const QString &text)
{
    // Walk by composed character sequences: one character (a surrogate pair
    // counts as one) followed by its combining marks.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        // A lone high surrogate counts as one unit, so each sequence holds at least one character.
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            i += 2;
        else
            ++i;
        while (i < n) {
            char32_t next = text[i].unicode();
            qsizetype len = 1;
            // Marks outside the BMP are decoded from their pair, so they are found and absorbed
            // too.
            if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) {
                next = QChar::surrogateToUcs4(text[i], text[i + 1]);
                len = 2;
            }
            if (!isMark(next))
                break;
            i += len;
        }
        if (sequenceIsEmoji(QStringView(text).mid(start, i - start)))
            return true;
    }
    return false;
}
