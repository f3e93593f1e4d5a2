#include "HandInActions.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QJsonArray>

namespace {

const char *const kSchema = "CREATE TABLE IF NOT EXISTS hand_in ("
                            "assignment_id TEXT NOT NULL, child_id TEXT NOT NULL, status TEXT NOT NULL, "
                            "score TEXT NOT NULL DEFAULT '0', assign_time INTEGER NOT NULL DEFAULT 0, "
                            "begin_answer INTEGER NOT NULL DEFAULT 0, end_answer INTEGER NOT NULL DEFAULT 0, "
                            "begin_submit INTEGER NOT NULL DEFAULT 0, end_submit INTEGER NOT NULL DEFAULT 0, "
                            "begin_sendback INTEGER NOT NULL DEFAULT 0, end_sendback INTEGER NOT NULL DEFAULT 0, "
                            "PRIMARY KEY (assignment_id, child_id))";

// The statuses handed out in turn, so that every class shows each kind of tile.
const char *const kStatuses[] = {"4", "8", "0", "5", "9", "2", "10", "6", "1", "7", "3"};
constexpr int kStatusCount = int(sizeof(kStatuses) / sizeof(kStatuses[0]));

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

qint64 number(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toLongLong();
}

std::optional<SandboxStore::Row> teachersAssignment(SandboxServer::Call &call, const QString &id,
                                                    const QString &classId)
{
    return call.store.one("SELECT a.id, a.class_id, a.create_time FROM assignment a JOIN class c ON c.id = a.class_id "
                          "WHERE a.id = ? AND c.teacher_id = ? AND (? = '' OR a.class_id = ?)",
                          {id, call.teacherId, classId, classId});
}

// One row per child of the class, and one child of another class.
void makeRows(SandboxStore &store, const SandboxStore::Row &assignment)
{
    const QString id = text(assignment, "id");
    const QString classId = text(assignment, "class_id");
    const qint64 created = number(assignment, "create_time");
    QList<QString> children;
    for (const auto &row : store.query("SELECT id FROM child WHERE class_id = ? ORDER BY position", {classId}))
        children.append(text(row, "id"));
    if (const auto stranger =
            store.one("SELECT id FROM child WHERE class_id <> ? ORDER BY class_id, position LIMIT 1", {classId}))
        children.append(text(*stranger, "id"));

    const int offset = int(id.toLongLong() % kStatusCount);
    store.transaction([&] {
        for (int p = 0; p < children.size(); ++p) {
            const QString status = QString::fromLatin1(kStatuses[(p + offset) % kStatusCount]);
            const int n = status.toInt();
            const qint64 beginAnswer = created + 3600 * (p + 1);
            const qint64 endAnswer = beginAnswer + 1800;
            const qint64 beginSubmit = n >= 4 ? endAnswer + 60 : 0;
            const qint64 beginSendback = n >= 8 ? beginSubmit + 86400 : 0;
            store.exec("INSERT OR IGNORE INTO hand_in (assignment_id, child_id, status, score, assign_time, "
                       "begin_answer, end_answer, begin_submit, end_submit, begin_sendback, end_sendback) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, children.at(p), status, n >= 8 ? QString::number(1 + p % 5) : QStringLiteral("0"), created,
                        beginAnswer, endAnswer, beginSubmit, beginSubmit ? beginSubmit + 5 : 0, beginSendback,
                        beginSendback ? beginSendback + 5 : 0});
        }
        return true;
    });
}

// getStuAsmList&assignmentId=&classId=: the hand-in list of one of the
// teacher's assignments of that class.
QJsonObject handInList(SandboxServer::Call &call)
{
    const QString id = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    const auto assignment = teachersAssignment(call, id, classId.isEmpty() ? QStringLiteral("-") : classId);
    if (!assignment)
        return SandboxServer::reply("10002");
    if (!call.store.one("SELECT child_id FROM hand_in WHERE assignment_id = ? LIMIT 1", {id}))
        makeRows(call.store, *assignment);

    QJsonArray list;
    for (const auto &row : call.store.query("SELECT h.* FROM hand_in h LEFT JOIN child c ON c.id = h.child_id "
                                            "WHERE h.assignment_id = ? ORDER BY c.class_id <> ?, c.position",
                                            {id, classId})) {
        const QString child = text(row, "child_id");
        const int status = text(row, "status").toInt();
        const auto time = [&row](const char *column) { return QString::number(number(row, column)); };
        list.append(QJsonObject{
            {QStringLiteral("stuId"), child},
            {QStringLiteral("statusId"), text(row, "status")},
            {QStringLiteral("assignTime"), time("assign_time")},
            {QStringLiteral("beginAnswerTime"), time("begin_answer")},
            {QStringLiteral("endAnswerTime"), time("end_answer")},
            {QStringLiteral("beginSubmitTime"), time("begin_submit")},
            {QStringLiteral("endSubmitTime"), time("end_submit")},
            {QStringLiteral("beginSendbackTime"), time("begin_sendback")},
            {QStringLiteral("endSendbackTime"), time("end_sendback")},
            {QStringLiteral("fileUrl"), status >= 4 ? QStringLiteral("answers/%1/%2.zip").arg(id, child) : QString()},
            {QStringLiteral("score"), text(row, "score")},
        });
    }
    return SandboxServer::reply("0", {{QStringLiteral("assignList"), list}});
}

// deleteAssignment (form fields tokenId, asmId): drops one of the teacher's
// assignments from the lists; "ok", or "fail" for any other id.
QJsonObject deleteAssignment(SandboxServer::Call &call)
{
    const QString id = call.form.value(QStringLiteral("asmId"));
    if (id.isEmpty() || !teachersAssignment(call, id, QString()))
        return QJsonObject{{QStringLiteral("result"), QStringLiteral("fail")}};
    call.store.transaction([&call, &id] {
        call.store.exec("DELETE FROM hand_in WHERE assignment_id = ?", {id});
        return call.store.exec("DELETE FROM assignment WHERE id = ?", {id}) == 1;
    });
    return QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}};
}

} // namespace

void HandInActions::seed(SandboxStore &store)
{
    store.exec(kSchema);
}

void HandInActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("TeacherAssignment.action?getStuAsmList"), A::SignedIn, E::Packed, handInList);
    server.addAction(QStringLiteral("TeacherAssignment.action?deleteAssignment"), A::SignedIn, E::Json,
                     deleteAssignment);
}
