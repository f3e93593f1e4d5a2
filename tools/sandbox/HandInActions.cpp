#include "HandInActions.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QJsonObject>

namespace {

std::optional<SandboxStore::Row> teachersAssignment(SandboxServer::Call &call, const QString &id)
{
    return call.store.one("SELECT a.id FROM assignment a JOIN class c ON c.id = a.class_id "
                          "WHERE a.id = ? AND c.teacher_id = ?",
                          {id, call.teacherId});
}

// deleteAssignment (form fields tokenId, asmId): drops one of the teacher's
// assignments from the lists; "ok", or "fail" for any other id.
QJsonObject deleteAssignment(SandboxServer::Call &call)
{
    const QString id = call.form.value(QStringLiteral("asmId"));
    if (id.isEmpty() || !teachersAssignment(call, id))
        return QJsonObject{{QStringLiteral("result"), QStringLiteral("fail")}};
    call.store.transaction([&call, &id] {
        call.store.exec("DELETE FROM hand_in WHERE assignment_id = ?", {id});
        return call.store.exec("DELETE FROM assignment WHERE id = ?", {id}) == 1;
    });
    return QJsonObject{{QStringLiteral("result"), QStringLiteral("ok")}};
}

} // namespace

void HandInActions::seed(SandboxStore &)
{
    // The hand-in table is the answer actions' (AnswerActions::seed).
}

void HandInActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("TeacherAssignment.action?deleteAssignment"), A::SignedIn, E::Json,
                     deleteAssignment);
}
