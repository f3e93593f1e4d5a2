#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Names every local folder and the database file, all under the home folder
// of AppSettings; also inflates compressed reply bodies and tests texts for
// emoji. Path builders create nothing and read only the session's user name;
// every other id they need is an argument (the class a child belongs to is
// the caller's to give, so a job keeps the class it was queued for).
//
// Every name that comes from outside (user name, account, ids, names inside
// packages) becomes a path component only through safeComponent(), so no
// built path leaves the folder it is built under.
class StringHelper
{
public:
    StringHelper() = delete;

    // The caches folder: <home>/Library/Caches.
    static QString getMainPath();
    // The per-user folder: caches folder / user name.
    static QString getUserPath();
    static QString getTeacherInfoPath();
    // <per-user folder>/<name>_teaInfo.plist
    static QString getUserInfoPath(const QString &name);
    // <home>/Library/Caches/<bundle name>_<name>.db
    static QString getSqlitePath(const QString &name);
    // The assignment root and one assignment's folder ("assignmet_<id>").
    static QString getAssignmentDictrity();
    static QString getAssignmentDictrity(const QString &assignmentId);
    // <assignment folder>/<id>/<id>.json
    static QString getAssignmentJsonPath(const QString &assignmentId);
    // The child folder <assignment folder>/Stu_<class id>_<child id>.
    static QString getStuAsmDictrity(const QString &assignmentId, const QString &stuId, const QString &classId);
    // The marking folder <child folder>/<child id>_c.
    static QString getSaveZipFile(const QString &assignmentId, const QString &stuId, const QString &classId);
    static QString GetTreasuryPath();
    static QString GetClassCirclePath();
    static QString GetClassCirclePath(const QString &name);
    static QString GetClassNotiNews();
    static QString GetClassNotiNews(const QString &name);

    // The checked form of an outside name as one path component (or part of
    // one). It never holds a separator or NUL and is never "", "." or "..":
    // "%", "/", "\" and NUL are written as %25, %2F, %5C and %00; "." and ".."
    // become "%2E" and "%2E%2E"; an empty name becomes "%". Ordinary names
    // (letters, digits, Chinese, "_", "-", " ") pass unchanged, and two
    // different names never map to the same component.
    static QString safeComponent(const QString &name);
    // Appends `name` to `folder` as one checked component with exactly one
    // separator between them.
    static QString join(const QString &folder, const QString &name);
    // Whether `path` is `base` or lies below it, after resolving "." and ".."
    // (lexically; symbolic links are not followed).
    static bool isInside(const QString &base, const QString &path);

    // The ceiling of an unpacked reply, unless a call sets its own. Parsed
    // JSON costs tens of times its text: this keeps a reply's records small.
    static constexpr qsizetype kMaxUnpackedBytes = 2 * 1024 * 1024;

    // Inflates a body with a gzip or zlib header. An empty body is returned
    // unchanged; anything but a complete stream gives no result, and so does
    // a stream that unpacks to more than `maxBytes` (which `pastCeiling`,
    // when given, tells apart). Data after the end of the first stream is
    // ignored.
    static std::optional<QByteArray> gzipUnpack(const QByteArray &data, qsizetype maxBytes = kMaxUnpackedBytes,
                                                bool *pastCeiling = nullptr);

    static bool stringContainsEmoji(const QString &text);
};
