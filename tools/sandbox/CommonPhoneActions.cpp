/*
 * Registers signed-in actions that send and check four-digit codes for unbinding and binding the
 * teacher's phone. Codes are stored in check_code by teacher, purpose and phone. sendCode writes
 * them with INSERT OR REPLACE and prints them through SandboxServer::say. takeCode removes the
 * teacher's codes for that purpose once one matches. A send must come before its check. Binding
 * then writes teacher.phone in the same transaction as the taken-number check and the code check.
 */
#include "CommonPhoneActions.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Purpose values that keep unbind and bind codes apart in check_code.
const QString kUnbind = QStringLiteral("unbind");
const QString kBind = QStringLiteral("bind");

bool isMobileNumber(const QString &phone)
{
    // Requires eleven digits starting with 13, 15, 17 or 18, anchored at both ends, so a number
    // with a leading + or a 16 prefix fails.
    static const QRegularExpression mobile(QStringLiteral("^((13[0-9])|(17[0-9])|(15[0-9])|(18[0-9]))\\d{8}$"));
    return mobile.match(phone).hasMatch();
}

// Empty when the teacher has no row or no phone. An empty parameter never reaches the comparison,
// because isMobileNumber rejects it first.
QString boundPhone(SandboxServer::Call &call)
{
    const auto row = call.store.one("SELECT phone FROM teacher WHERE id = ?", {call.teacherId});
    return row ? row->value(QStringLiteral("phone")).toString() : QString();
}

// Any teacher's row counts, her own included, so binding the number she already has answers 10009.
bool phoneTaken(SandboxServer::Call &call, const QString &phone)
{
    return call.store.one("SELECT id FROM teacher WHERE phone = ?", {phone}).has_value();
}

QJsonObject sendCode(SandboxServer::Call &call, const QString &purpose, const QString &phone)
{
    // A uniform value from 0 to 9999, zero-padded to four digits: 42 becomes 0042.
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(10000), 4, 10, QLatin1Char('0'));
    // exec must report one written row; otherwise the answer is 10001 and no code is printed.
    if (call.store.exec("INSERT OR REPLACE INTO check_code (teacher_id, purpose, phone, code) VALUES (?, ?, ?, ?)",
                        {call.teacherId, purpose, phone, code}) != 1)
        return SandboxServer::reply("10001");
    SandboxServer::say(QStringLiteral("check code for %1: %2").arg(phone, code));
    return SandboxServer::reply("0");
}

// True when code is the one last sent for this purpose to this number; the
// code is used up then.
bool takeCode(SandboxServer::Call &call, const QString &purpose, const QString &phone, const QString &code)
{
    const auto row = call.store.one("SELECT code FROM check_code WHERE teacher_id = ? AND purpose = ? AND phone = ?",
                                    {call.teacherId, purpose, phone});
    // An empty code is refused before the comparison. A wrong code leaves the stored one in place
    // for another try.
    if (!row || code.isEmpty() || row->value(QStringLiteral("code")).toString() != code)
        return false;
    // Deletes by teacher and purpose only, so her codes for the same purpose sent to other numbers
    // are removed too.
    call.store.exec("DELETE FROM check_code WHERE teacher_id = ? AND purpose = ?", {call.teacherId, purpose});
    return true;
}

// sendUnbindCellPhoneCheckCode&phone=: only to the number bound now.
QJsonObject sendUnbindCode(SandboxServer::Call &call)
{
    const QString phone = call.param(QStringLiteral("phone"));
    // The number must be well formed and equal to the bound one; a valid number she has not bound
    // answers 10002.
    if (!isMobileNumber(phone) || phone != boundPhone(call))
        return SandboxServer::reply("10002");
    return sendCode(call, kUnbind, phone);
}

QJsonObject checkUnbindCode(SandboxServer::Call &call)
{
    const QString phone = call.param(QStringLiteral("phone"));
    // Checking the unbind code only uses it up; teacher.phone is not changed here.
    if (!isMobileNumber(phone) || !takeCode(call, kUnbind, phone, call.param(QStringLiteral("checkCode"))))
        return SandboxServer::reply("10002");
    return SandboxServer::reply("0");
}

// sendBindCellPhoneCheckCode&phone=: "10009" when any account has the number.
QJsonObject sendBindCode(SandboxServer::Call &call)
{
    const QString phone = call.param(QStringLiteral("phone"));
    if (!isMobileNumber(phone))
        return SandboxServer::reply("10002");
    // Checked before any code is stored. bindCode checks again because the number may be taken
    // between the two calls.
    if (phoneTaken(call, phone))
        return SandboxServer::reply("10009");
    return sendCode(call, kBind, phone);
}

QJsonObject bindCode(SandboxServer::Call &call)
{
    const QString phone = call.param(QStringLiteral("phone"));
    if (!isMobileNumber(phone))
        return SandboxServer::reply("10002");
    const char *result = "10001";
    // result changes only on the two refusals, so a failing UPDATE keeps 10001. The taken-number
    // check runs before takeCode, so a 10009 leaves her code stored.
    const bool bound = call.store.transaction([&] {
        if (phoneTaken(call, phone)) {
            result = "10009";
            return false;
        }
        if (!takeCode(call, kBind, phone, call.param(QStringLiteral("checkCode")))) {
            result = "10002";
            return false;
        }
        return call.store.exec("UPDATE teacher SET phone = ? WHERE id = ?", {phone, call.teacherId}) == 1;
    });
    return SandboxServer::reply(bound ? "0" : result);
}

} // namespace

// All four actions require a signed-in teacher and answer in JSON.
void CommonPhoneActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("Common.action?sendUnbindCellPhoneCheckCode"), A::SignedIn, E::Json,
                     sendUnbindCode);
    server.addAction(QStringLiteral("Common.action?checkUnbindCellPhoneCheckCode"), A::SignedIn, E::Json,
                     checkUnbindCode);
    server.addAction(QStringLiteral("Common.action?sendBindCellPhoneCheckCode"), A::SignedIn, E::Json, sendBindCode);
    server.addAction(QStringLiteral("Common.action?bindCellPhoneCheckCode"), A::SignedIn, E::Json, bindCode);
}
