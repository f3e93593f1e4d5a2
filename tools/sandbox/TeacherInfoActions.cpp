/*
 * Serves the TeacherInfo.action endpoints for the signed-in teacher: her school and classes, the
 * children of one of her classes, and her phone. Each handler reads the store with bound
 * parameters and builds the reply with SandboxServer::reply, where "0" is the success code.
 * children() is shared by the first two handlers, so both list children with the same fields and
 * order. install() registers all three handlers as SignedIn, so each can rely on call.teacherId.
 */
#include "TeacherInfoActions.h"

#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QJsonObject>

namespace {

// A column missing from the row gives an invalid QVariant, so the result is an empty string rather
// than a failure.
QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// getTeacherInfoV2: "schoolId", "schoolName" and "classList", each class
// with "classId", "className" and "studentList".
QJsonObject teacherInfo(SandboxServer::Call &call)
{
    // The school is reached through the teacher's school_id; when no school row matches, the reply
    // still succeeds, with empty schoolId and schoolName.
    const auto school = call.store.one("SELECT s.id, s.name FROM school s JOIN teacher t ON t.school_id = s.id "
                                       "WHERE t.id = ?",
                                       {call.teacherId});
    QJsonArray classes;
    // Classes come out by position, with id breaking ties; a teacher with no classes gets an empty
    // classList.
    const auto rows =
        call.store.query("SELECT id, name FROM class WHERE teacher_id = ? ORDER BY position, id", {call.teacherId});
    for (const auto &cls : rows) {
        classes.append(QJsonObject{
            {QStringLiteral("classId"), text(cls, "id")},
            {QStringLiteral("className"), text(cls, "name")},
            {QStringLiteral("studentList"), TeacherInfoActions::children(call.store, call.server, text(cls, "id"))},
        });
    }
    return SandboxServer::reply("0", {
                                         {QStringLiteral("schoolId"), school ? text(*school, "id") : QString()},
                                         {QStringLiteral("schoolName"), school ? text(*school, "name") : QString()},
                                         {QStringLiteral("classList"), classes},
                                     });
}

// getUsersStudentList&classId=: the chat partners of one of the teacher's
// classes; a class that is not hers is refused as bad input.
QJsonObject usersStudentList(SandboxServer::Call &call)
{
    const QString classId = call.param(QStringLiteral("classId"));
    // The class must belong to call.teacherId; an unknown classId and another teacher's class both
    // get "10002", so the answer does not show whether the class exists.
    if (!call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, call.teacherId}))
        return SandboxServer::reply("10002");
    return SandboxServer::reply(
        "0", {{QStringLiteral("studentList"), TeacherInfoActions::children(call.store, call.server, classId)}});
}

QJsonObject cellPhone(SandboxServer::Call &call)
{
    // A teacher row that is missing or has no phone gives an empty cellPhone with code "0".
    const auto row = call.store.one("SELECT phone FROM teacher WHERE id = ?", {call.teacherId});
    return SandboxServer::reply("0", {{QStringLiteral("cellPhone"), row ? text(*row, "phone") : QString()}});
}

} // namespace

QJsonArray TeacherInfoActions::children(SandboxStore &store, const SandboxServer &server, const QString &classId)
{
    QJsonArray list;
    // The join with class puts the class id and name on every child; children come out by
    // position, then id.
    const auto rows = store.query("SELECT c.id, c.name, c.gender, c.portrait_file, k.id AS class_id, "
                                  "k.name AS class_name FROM child c JOIN class k ON k.id = c.class_id "
                                  "WHERE c.class_id = ? ORDER BY c.position, c.id",
                                  {classId});
    for (const auto &row : rows) {
        list.append(QJsonObject{
            {QStringLiteral("studentId"), text(row, "id")},
            {QStringLiteral("studentName"), text(row, "name")},
            {QStringLiteral("portraitUrl"), Portraits::url(server, text(row, "portrait_file"), false)},
            {QStringLiteral("gender"), text(row, "gender")},
            {QStringLiteral("classId"), text(row, "class_id")},
            {QStringLiteral("className"), text(row, "class_name")},
        });
    }
    return list;
}

void TeacherInfoActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    // Only this action is Packed; the other two answer as plain Json.
    server.addAction(QStringLiteral("TeacherInfo.action?getTeacherInfoV2"), A::SignedIn, E::Packed, teacherInfo);
    server.addAction(QStringLiteral("TeacherInfo.action?getUsersStudentList"), A::SignedIn, E::Json, usersStudentList);
    server.addAction(QStringLiteral("TeacherInfo.action?getCellPhone"), A::SignedIn, E::Json, cellPhone);
}
