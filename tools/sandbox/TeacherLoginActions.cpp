/*
 * Handles teacher sign-in: it checks the account and password from the form body against the
 * stored salt and hash, then replaces the teacher's session with a new random token. The store
 * keeps only SandboxServer::tokenHash of the token; the plain token goes back to the app once, in
 * tokenId. The reply uses resultCode 1 for success and 0 for failure, each with a msg.
 */
#include "TeacherLoginActions.h"

#include "PasswordHash.h"
#include "SandboxServer.h"
#include "SandboxStore.h"
#include "Portraits.h"

#include <QRandomGenerator>

#include <httplib.h>

namespace {

QString newToken()
{
    // Eight 32-bit words from the system generator make 32 random bytes, which become a
    // 64-character hex token.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// iosLogin: the fields "account" and "pwd" of the form body (never the
// query). The answer carries "resultCode" and "msg" instead of "errorCode".
QJsonObject signIn(SandboxServer::Call &call)
{
    const QString account = call.form.value(QStringLiteral("account"));
    const QString password = call.form.value(QStringLiteral("pwd"));
    const auto teacher = call.store.one("SELECT id, name, pwd_salt, pwd_hash, portrait_file FROM teacher "
                                        "WHERE account = ?",
                                        {account});
    // Empty fields, an unknown account and a wrong password all get the same answer, so a caller
    // cannot tell which check failed.
    if (account.isEmpty() || password.isEmpty() || !teacher ||
        !PasswordHash::verify(password, teacher->value(QStringLiteral("pwd_salt")).toByteArray(),
                              teacher->value(QStringLiteral("pwd_hash")).toByteArray())) {
        return {{QStringLiteral("resultCode"), 0}, {QStringLiteral("msg"), QStringLiteral("账号或密码错误")}};
    }

    // One session per teacher: signing in again ends the earlier one, whose
    // token then meets "10005" (signed in elsewhere).
    const QString teacherId = teacher->value(QStringLiteral("id")).toString();
    const QString token = newToken();
    // Both statements run in one transaction. If the insert does not change exactly one row, the
    // lambda returns false, the delete is rolled back and the old session stays usable.
    const bool stored = call.store.transaction([&] {
        call.store.exec("DELETE FROM session WHERE teacher_id = ?", {teacherId});
        return call.store.exec("INSERT INTO session (token_hash, teacher_id) VALUES (?, ?)",
                               {SandboxServer::tokenHash(token), teacherId}) == 1;
    });
    // A failed transaction gets resultCode 0 with a different message from a bad password, and no
    // token is handed out.
    if (!stored)
        return {{QStringLiteral("resultCode"), 0}, {QStringLiteral("msg"), QStringLiteral("服务器异常")}};

    const QString portrait = teacher->value(QStringLiteral("portrait_file")).toString();
    // The portrait appears twice: the full picture (false) and the thumbnail (true), both built
    // from the same stored file.
    return {
        {QStringLiteral("resultCode"), 1},
        {QStringLiteral("msg"), QStringLiteral("登录成功")},
        {QStringLiteral("tokenId"), token},
        {QStringLiteral("userId"), teacherId},
        {QStringLiteral("userName"), teacher->value(QStringLiteral("name")).toString()},
        {QStringLiteral("portraitUrl"), Portraits::url(call.server, portrait, false)},
        {QStringLiteral("thumbPortraitUrl"), Portraits::url(call.server, portrait, true)},
    };
}

} // namespace

void TeacherLoginActions::install(SandboxServer &server)
{
    // Registered for Anyone because the caller has no token yet; this is the action that hands one
    // out.
    server.addAction(QStringLiteral("TeacherLogin.action?iosLogin"), SandboxServer::Access::Anyone,
                     SandboxServer::Encoding::Json, signIn);
}
