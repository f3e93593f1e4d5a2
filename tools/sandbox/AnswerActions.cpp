/*
 * Serves a teacher's view of children's hand-ins, kept in the hand_in table with one row per
 * assignment and child. Each action first checks, through isTeachersClass and handIn, that the
 * class belongs to the signed-in teacher and that the assignment and the child are both in it.
 * seed writes the statuses "1", "4" or "8". confirmDownload turns "4" into "5", and submitAnswer
 * sets "8" with a score once acceptMarkedPackage accepts the teacher's zip. downloadAnswer then
 * serves a merged package built from the folder that acceptMarkedPackage filled. seed reads the
 * assignment and child tables, so their rows must exist before it runs.
 */
#include "AnswerActions.h"

#include "AnswerPackages.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <httplib.h>
#include <minizip/unzip.h>

#include <memory>

namespace {

// The composite primary key allows one row per child per assignment. Times are seconds since the
// epoch, and 0 in submit_time or sendback_time means that step has not happened.
const char *const kSchema = "CREATE TABLE IF NOT EXISTS hand_in ("
                            "assignment_id TEXT NOT NULL, student_id TEXT NOT NULL, status TEXT NOT NULL, "
                            "score TEXT NOT NULL DEFAULT '', assign_time INTEGER NOT NULL, "
                            "submit_time INTEGER NOT NULL DEFAULT 0, sendback_time INTEGER NOT NULL DEFAULT 0, "
                            "fetches INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (assignment_id, student_id))";

// Caps one unpacked entry of a marked package at 64 MiB. acceptMarkedPackage refuses the whole
// package when an entry's declared uncompressed size is larger, before it allocates the entry's
// buffer.
constexpr qint64 kMaxEntry = 64LL * 1024 * 1024;

QString text(const SandboxStore::Row &row, const char *key)
{
    return row.value(QString::fromLatin1(key)).toString();
}

// True only when a class row exists with teacher_id equal to the signed-in teacher, so an unknown
// class and another teacher's class are refused alike.
bool isTeachersClass(SandboxServer::Call &call, const QString &classId)
{
    return call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, call.teacherId})
        .has_value();
}

// The hand-in row of a child of one of the teacher's classes, joined with
// the child's name.
std::optional<SandboxStore::Row> handIn(SandboxServer::Call &call, const QString &asmId, const QString &classId,
                                        const QString &stuId)
{
    if (!isTeachersClass(call, classId))
        return std::nullopt;
    // The four conditions tie the assignment and the child to the same class. A child of another
    // class, or an assignment of another class, yields no row even when a hand_in row exists.
    return call.store.one("SELECT h.status, h.score, h.submit_time, h.sendback_time, c.name FROM hand_in h "
                          "JOIN assignment a ON a.id = h.assignment_id JOIN child c ON c.id = h.student_id "
                          "WHERE h.assignment_id = ? AND h.student_id = ? AND a.class_id = ? AND c.class_id = ?",
                          {asmId, stuId, classId, classId});
}

QString time(qint64 seconds)
{
    // Zero and negative values both come out as "0", so a child who has not handed in shows "0"
    // rather than a negative offset such as -600.
    return seconds > 0 ? QString::number(seconds) : QStringLiteral("0");
}

// getStuAsmList&assignmentId=&classId=: every child of the assignment.
QJsonObject stuAsmList(SandboxServer::Call &call)
{
    const QString asmId = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    // The assignment must also belong to the given class; an unknown assignment, an unknown class
    // or another teacher's class all give "10002".
    if (!isTeachersClass(call, classId) ||
        !call.store.one("SELECT id FROM assignment WHERE id = ? AND class_id = ?", {asmId, classId}))
        return SandboxServer::reply("10002");
    QJsonArray list;
    for (const auto &row :
         call.store.query("SELECT h.student_id, h.status, h.score, h.assign_time, h.submit_time, h.sendback_time "
                          "FROM hand_in h JOIN assignment a ON a.id = h.assignment_id "
                          "JOIN child c ON c.id = h.student_id WHERE h.assignment_id = ? AND a.class_id = ? "
                          "ORDER BY c.position",
                          {asmId, classId})) {
        const qint64 submit = row.value(QStringLiteral("submit_time")).toLongLong();
        const qint64 sendback = row.value(QStringLiteral("sendback_time")).toLongLong();
        // The windows come from submit_time alone. For submit_time 10000, answering runs from 9400
        // to 9700 and submitting from 10000 to 10005, the same offsets answerJson uses. Sendback
        // runs for 5 seconds from sendback_time.
        list.append(QJsonObject{
            {QStringLiteral("stuId"), text(row, "student_id")},
            {QStringLiteral("statusId"), text(row, "status")},
            {QStringLiteral("assignTime"), text(row, "assign_time")},
            {QStringLiteral("beginAnswerTime"), time(submit ? submit - 600 : 0)},
            {QStringLiteral("endAnswerTime"), time(submit ? submit - 300 : 0)},
            {QStringLiteral("beginSubmitTime"), time(submit)},
            {QStringLiteral("endSubmitTime"), time(submit ? submit + 5 : 0)},
            {QStringLiteral("beginSendbackTime"), time(sendback)},
            {QStringLiteral("endSendbackTime"), time(sendback ? sendback + 5 : 0)},
            {QStringLiteral("fileUrl"), QString()},
            {QStringLiteral("score"), text(row, "score")},
        });
    }
    return SandboxServer::reply("0", {{QStringLiteral("assignList"), list}});
}

// downloadAnswerZip: the package of a child who has handed in.
void downloadAnswer(SandboxServer::Call &call, httplib::Response &res)
{
    const QString asmId = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    const QString stuId = call.param(QStringLiteral("studentId"));
    const auto row = handIn(call, asmId, classId, stuId);
    // Statuses are compared as numbers, so "4", "5" and "8" pass, while "1" or a missing row gives
    // 404.
    if (!row || text(*row, "status").toInt() < 4) {
        res.status = 404;
        res.set_content("nothing handed in", "text/plain");
        return;
    }
    AnswerPackages::Child child{asmId,
                                classId,
                                stuId,
                                text(*row, "name"),
                                text(*row, "status"),
                                text(*row, "score"),
                                row->value(QStringLiteral("submit_time")).toLongLong(),
                                row->value(QStringLiteral("sendback_time")).toLongLong()};
    const QString dataDir = call.server.dataDir();
    // A child whose marking came back is fetched with the teacher's comments.
    const QString marked = QDir(dataDir).filePath(QStringLiteral("marked/%1_%2").arg(asmId, stuId));
    // The teacher's uploads sit in <data>/marked/<assignment>_<student>, the folder submitAnswer
    // hands to acceptMarkedPackage. The merged package is chosen only when the status is "8" or
    // above and that folder exists; otherwise the child's own package is served, made on first
    // request by ensure.
    const bool merged = text(*row, "status").toInt() >= 8 && QFileInfo(marked).isDir();
    auto file = std::make_shared<QFile>(merged ? AnswerPackages::mergedPath(dataDir, asmId, stuId)
                                               : AnswerPackages::path(dataDir, asmId, stuId));
    // The QFile is only constructed above. It is opened after ensure or writeMerged has run,
    // because either of them may be what creates the file.
    const bool made =
        merged ? AnswerPackages::writeMerged(dataDir, child, marked) : AnswerPackages::ensure(dataDir, child);
    if (!made || !file->open(QIODevice::ReadOnly)) {
        res.status = 500;
        res.set_content("no package", "text/plain");
        return;
    }
    SandboxServer::sendZip(res, file);
}

// confirmDownloadStuAsm: the teacher has the package; a child at "4" is
// now on her device ("5").
QJsonObject confirmDownload(SandboxServer::Call &call)
{
    const QString asmId = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    const QString stuId = call.param(QStringLiteral("stuId"));
    if (!handIn(call, asmId, classId, stuId))
        return SandboxServer::reply("10002");
    // fetches counts every confirmation. The CASE moves only "4" to "5", so a child already at "5"
    // or "8" keeps its status.
    call.store.exec("UPDATE hand_in SET fetches = fetches + 1, status = CASE status WHEN '4' THEN '5' ELSE status END "
                    "WHERE assignment_id = ? AND student_id = ?",
                    {asmId, stuId});
    SandboxServer::say(QStringLiteral("answers of %1 fetched for assignment %2").arg(stuId, asmId));
    return SandboxServer::reply("0");
}

// submitAnswerZip: the marked package as the raw body.
QJsonObject submitAnswer(SandboxServer::Call &call)
{
    const QString asmId = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    const QString stuId = call.param(QStringLiteral("studentId"));
    const auto row = handIn(call, asmId, classId, stuId);
    const std::string type = call.request.get_header_value("Content-Type");
    // Only the raw-body form is taken: the content type must match exactly and useUploadFile must
    // be "0". A child below "4" (not handed in) cannot be marked.
    if (!row || text(*row, "status").toInt() < 4 || type != "application/x-zip-compressed" ||
        call.param(QStringLiteral("useUploadFile")) != QLatin1String("0"))
        return SandboxServer::reply("10002");
    const QByteArray body(call.request.body.data(), qsizetype(call.request.body.size()));
    const QString folder = QDir(call.server.dataDir()).filePath(QStringLiteral("marked/%1_%2").arg(asmId, stuId));
    // acceptMarkedPackage replaces the folder only when it accepts the package, so a refused
    // upload leaves earlier marked files and the row unchanged.
    const QString score = AnswerActions::acceptMarkedPackage(body, asmId, stuId, folder);
    if (score.isEmpty())
        return SandboxServer::reply("10002");
    // Acceptance sets "8" from "4" as well as from "5", so marking does not require a confirmed
    // download; sendback_time becomes the current time in seconds.
    call.store.exec("UPDATE hand_in SET status = '8', score = ?, sendback_time = ? "
                    "WHERE assignment_id = ? AND student_id = ?",
                    {score, QDateTime::currentSecsSinceEpoch(), asmId, stuId});
    SandboxServer::say(
        QStringLiteral("marked answers of %1 received for assignment %2: %3 flowers").arg(stuId, asmId, score));
    return SandboxServer::reply("0");
}

// An entry name as a path below the folder: the leading "/" of the client's
// names stripped, nothing that climbs out, no drive or backslash.
QString safeEntryPath(const QString &name)
{
    QString path = name;
    // Every leading slash is removed, so "//q1/a.png" becomes "q1/a.png".
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // Backslashes and colons are refused outright, which excludes drive prefixes such as "C:" and
    // backslash separators.
    if (path.isEmpty() || path.contains(QLatin1Char('\\')) || path.contains(QLatin1Char(':')))
        return {};
    // Each segment must be non-empty and neither "." nor "..". So "q1/../x" and "q1//x" are
    // refused, and so is a name ending in "/", whose last segment is empty.
    for (const QString &part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    return path;
}

} // namespace

QString AnswerActions::acceptMarkedPackage(const QByteArray &zip, const QString &asmId, const QString &stuId,
                                           const QString &folder)
{
    if (zip.isEmpty())
        return {};
    // unzOpen64 opens a path, so the body is first written to a temporary file, which is deleted
    // when `stored` leaves scope. The flush puts the bytes on disk before minizip opens the file
    // by name.
    QTemporaryFile stored;
    if (!stored.open() || stored.write(zip) != zip.size() || !stored.flush())
        return {};
    unzFile archive = unzOpen64(QFile::encodeName(stored.fileName()).constData());
    if (!archive)
        return {};
    // Entries go first into "<folder>.part", cleared of whatever an earlier refused or interrupted
    // attempt left. The live folder then changes only through the rename at the end.
    const QString staging = folder + QStringLiteral(".part");
    QDir(staging).removeRecursively();
    bool ok = QDir().mkpath(staging);
    QByteArray json;
    // The loop continues while entries remain and nothing has failed. Any failure sets ok to
    // false, and the package is then refused below.
    for (int rc = unzGoToFirstFile(archive); ok && rc == UNZ_OK; rc = unzGoToNextFile(archive)) {
        unz_file_info64 info{};
        char name[1024];
        // The size check rejects an oversized entry before a buffer of that size is allocated.
        if (unzGetCurrentFileInfo64(archive, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > quint64(kMaxEntry)) {
            ok = false;
            break;
        }
        const QString path = safeEntryPath(QString::fromUtf8(name));
        if (path.isEmpty() || unzOpenCurrentFile(archive) != UNZ_OK) {
            ok = false;
            break;
        }
        // The whole entry is read in one call into a buffer of its declared size; a short read or
        // a bad CRC at closing fails the package.
        QByteArray data(qsizetype(info.uncompressed_size), Qt::Uninitialized);
        const int read = unzReadCurrentFile(archive, data.data(), unsigned(data.size()));
        ok = unzCloseCurrentFile(archive) == UNZ_OK && read == data.size(); // the CRC is checked on closing
        if (!ok)
            break;
        // Only an entry named exactly "<asmId>.json" at the top level is taken as the marked JSON.
        // It is still written to staging like every other entry.
        if (path == asmId + QStringLiteral(".json"))
            json = data;
        const QString target = QDir(staging).filePath(path);
        QDir().mkpath(QFileInfo(target).path());
        QFile out(target);
        ok = out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
    }
    unzClose(archive);

    // The marked JSON: this assignment and child, every entry scored.
    QString score;
    // Missing or unparsable JSON gives an empty object with no answerList, so the package is
    // refused.
    const QJsonObject marked = QJsonDocument::fromJson(json).object();
    const QJsonArray entries = marked.value(QStringLiteral("answerList")).toArray();
    if (ok && marked.value(QStringLiteral("assignmentId")).toString() == asmId &&
        marked.value(QStringLiteral("studentId")).toString() == stuId && !entries.isEmpty()) {
        // Every entry needs a studentScore that is a JSON string parsing as an integer (a JSON
        // number reads as an empty string and fails), plus an answerItemList array. The score kept
        // is the last entry's: with "2" then "3", "3" is returned.
        for (const auto &value : entries) {
            const QJsonObject entry = value.toObject();
            const QString given = entry.value(QStringLiteral("studentScore")).toString();
            bool number = false;
            given.toInt(&number);
            if (!number || !entry.value(QStringLiteral("answerItemList")).isArray()) {
                score.clear();
                break;
            }
            score = given;
        }
    }
    if (score.isEmpty()) {
        QDir(staging).removeRecursively();
        return {};
    }
    // Only after acceptance is the previous folder removed and the staging folder renamed into its
    // place.
    QDir(folder).removeRecursively();
    QDir().rename(staging, folder);
    return score;
}

void AnswerActions::seed(SandboxStore &store)
{
    // CREATE TABLE IF NOT EXISTS lets seed run at every start, but rows are inserted only while
    // the table is empty.
    store.exec(kSchema);
    if (store.one("SELECT student_id FROM hand_in LIMIT 1"))
        return;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    store.transaction([&store, now] {
        // Assignments whose start_time is still ahead get no hand_in rows.
        for (const auto &a : store.query("SELECT id, class_id, start_time, submitted, corrected FROM assignment")) {
            const qint64 start = a.value(QStringLiteral("start_time")).toLongLong();
            if (start > now)
                continue;
            const int corrected = a.value(QStringLiteral("corrected")).toInt();
            const int submitted = a.value(QStringLiteral("submitted")).toInt();
            int index = 0;
            for (const auto &c :
                 store.query("SELECT id FROM child WHERE class_id = ? ORDER BY position", {text(a, "class_id")})) {
                // Hand-ins are spaced an hour apart, starting two hours after the start: index 0
                // at start + 7200, index 1 at start + 10800.
                const qint64 submit = start + 3600 * (index + 2);
                QString status = QStringLiteral("1"), score;
                qint64 sendback = 0, handedIn = 0;
                // Take corrected 2 and submitted 4, as for 5001. Children 0 and 1 get "8" with
                // score "3", children 2 to 5 get "4", and the rest get "1" with submit_time 0.
                if (index < corrected) {
                    status = QStringLiteral("8");
                    score = QStringLiteral("3");
                    handedIn = submit;
                    // Sendback is one day after handing in, capped at one minute before now so it
                    // does not lie in the future.
                    sendback = std::min(now - 60, submit + 86400);
                } else if (index < corrected + submitted) {
                    status = QStringLiteral("4");
                    handedIn = submit;
                }
                store.exec("INSERT INTO hand_in (assignment_id, student_id, status, score, assign_time, submit_time, "
                           "sendback_time) VALUES (?, ?, ?, ?, ?, ?, ?)",
                           {text(a, "id"), text(c, "id"), status, score, start, handedIn, sendback});
                ++index;
            }
        }
        return true;
    });
}

void AnswerActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    // All four actions need sign-in. The list is packed, confirm and submit reply as JSON, and
    // downloadAnswerZip is raw so it can stream the zip itself.
    server.addAction(QStringLiteral("TeacherAssignment.action?getStuAsmList"), A::SignedIn, E::Packed, stuAsmList);
    server.addRawAction(QStringLiteral("TeacherAssignment.action?downloadAnswerZip"), A::SignedIn, downloadAnswer);
    server.addAction(QStringLiteral("TeacherAssignment.action?confirmDownloadStuAsm"), A::SignedIn, E::Json,
                     confirmDownload);
    server.addAction(QStringLiteral("TeacherAssignment.action?submitAnswerZip"), A::SignedIn, E::Json, submitAnswer);
}
