/*
 * Registers four signed-in JSON actions of Common.action around the teacher row. Each handler
 * finds the teacher through call.teacherId and answers through SandboxServer::reply: code 0 with
 * extra fields, 10002 for input it refuses, and 10001 when the teacher row is missing or a store
 * write does not take. Portrait upload and password change update the teacher row. The unread
 * count and camera list build their answer from the store.
 */
#include "CommonActions.h"

#include "CameraClips.h"
#include "NoticePages.h"
#include "PasswordHash.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QJsonArray>

#include <httplib.h>

namespace {

// Reads a column, named in Latin-1, as text.
QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// getInitAllMessageCount: the teacher's stored notices she has not read.
QJsonObject messageCount(SandboxServer::Call &call)
{
    return SandboxServer::reply(
        "0", {{QStringLiteral("notificationCount"), NoticePages::unreadCount(call.store, call.teacherId)}});
}

// getCameraList: the cameras of the teacher's school, all viewable. Ids go
// out as numbers, as the school's server sends them.
QJsonObject cameraList(SandboxServer::Call &call)
{
    QJsonArray cameras;
    // The join through teacher limits the cameras to her school. Ordering by position and then id
    // keeps the order fixed even when positions tie.
    const auto rows = call.store.query("SELECT c.id, c.name, c.class_id, c.school_id FROM camera c "
                                       "JOIN teacher t ON t.school_id = c.school_id WHERE t.id = ? "
                                       "ORDER BY c.position, c.id",
                                       {call.teacherId});
    for (const auto &row : rows) {
        // The id stays a number in cameraId and is passed as a number to CameraClips::url. Class
        // and school ids are sent as text.
        const qint64 id = row.value(QStringLiteral("id")).toLongLong();
        cameras.append(QJsonObject{
            {QStringLiteral("cameraId"), id},
            {QStringLiteral("cameraUrl"), CameraClips::url(call.server, id)},
            {QStringLiteral("clsId"), text(row, "class_id")},
            {QStringLiteral("schoolId"), text(row, "school_id")},
            {QStringLiteral("cameraName"), text(row, "name")},
        });
    }
    // canView is 1 for every call; it does not depend on the rows.
    return SandboxServer::reply("0", {{QStringLiteral("canView"), 1}, {QStringLiteral("cameraList"), cameras}});
}

// submitPortraitFile: one multipart part "uploadFile" holding a PNG or JPEG
// picture (whatever its declared name and type).
QJsonObject submitPortrait(SandboxServer::Call &call)
{
    const std::string field = "uploadFile";
    // Needs exactly one part named uploadFile; none or several answer 10002.
    if (call.request.files.count(field) != 1)
        return SandboxServer::reply("10002");
    const QByteArray data = QByteArray::fromStdString(call.request.get_file_value(field).content);
    // Portraits::save decides whether the bytes are a usable picture. An empty name means it
    // refused them.
    const QString file = Portraits::save(call.server, call.teacherId, data);
    if (file.isEmpty())
        return SandboxServer::reply("10002");

    // The old name is read before the update, so it is removed only after the new one is stored.
    // If the update does not change exactly one row, the new file is removed instead and the old
    // one stays.
    const auto old = call.store.one("SELECT portrait_file FROM teacher WHERE id = ?", {call.teacherId});
    if (call.store.exec("UPDATE teacher SET portrait_file = ? WHERE id = ?", {file, call.teacherId}) != 1) {
        Portraits::remove(call.server, file);
        return SandboxServer::reply("10001");
    }
    if (old)
        Portraits::remove(call.server, text(*old, "portrait_file"));
    return SandboxServer::reply("0", {
                                         {QStringLiteral("portraitUrl"), Portraits::url(call.server, file, false)},
                                         {QStringLiteral("thumbPortraitUrl"), Portraits::url(call.server, file, true)},
                                     });
}

// changePwd: "changePwdResult" 0 changed, 1 current password wrong, 2 the
// two new passwords differ.
QJsonObject changePassword(SandboxServer::Call &call)
{
    // Without a teacher row, nothing is checked and the answer is 10001.
    const auto row = call.store.one("SELECT pwd_salt, pwd_hash FROM teacher WHERE id = ?", {call.teacherId});
    if (!row)
        return SandboxServer::reply("10001");
    const QString newPassword = call.param(QStringLiteral("newPwd1"));
    int result = 0;
    // Checks run in order. A wrong current password gives 1 even when the new passwords also
    // differ, and a mismatch gives 2; neither writes anything.
    if (!PasswordHash::verify(call.param(QStringLiteral("oldPwd")),
                              row->value(QStringLiteral("pwd_salt")).toByteArray(),
                              row->value(QStringLiteral("pwd_hash")).toByteArray())) {
        result = 1;
    } else if (newPassword != call.param(QStringLiteral("newPwd2"))) {
        result = 2;
    } else {
        // Each change gets a fresh salt. derive hashes the new password with it, and both columns
        // are updated in one statement.
        const QByteArray salt = PasswordHash::newSalt();
        if (call.store.exec("UPDATE teacher SET pwd_salt = ?, pwd_hash = ? WHERE id = ?",
                            {salt, PasswordHash::derive(newPassword, salt), call.teacherId}) != 1)
            return SandboxServer::reply("10001");
    }
    // The check's outcome travels in changePwdResult under code 0, so results 1 and 2 are not
    // error codes.
    return SandboxServer::reply("0", {{QStringLiteral("changePwdResult"), result}});
}

} // namespace

void CommonActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("Common.action?getInitAllMessageCount"), A::SignedIn, E::Json, messageCount);
    server.addAction(QStringLiteral("Common.action?getCameraList"), A::SignedIn, E::Json, cameraList);
    server.addAction(QStringLiteral("Common.action?submitPortraitFile"), A::SignedIn, E::Json, submitPortrait);
    server.addAction(QStringLiteral("Common.action?changePwd"), A::SignedIn, E::Json, changePassword);
}
