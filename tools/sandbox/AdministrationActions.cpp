/*
 * Answers the class-administration actions of TeacherCommon.action from the sandbox's database, as
 * JSON replies of the form SandboxServer::reply builds. install registers one handler per verb,
 * each signed-in only. Every handler first checks that the class or child belongs to
 * call.teacherId through isTeachersClass or classOfTeachersChild, and answers "10002" otherwise.
 * The student_record and attendance tables that prepare creates are shared: the record actions and
 * the password reset write student_record, and the attendance actions read and write attendance,
 * keyed by child id and a "yyyyMMdd" day. prepare must run before any action is served.
 */
#include "AdministrationActions.h"

#include "PasswordHash.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDate>
#include <QJsonArray>
#include <QRandomGenerator>

#include <httplib.h>

namespace {

// Reads a column of a query row as a string, so every JSON value and every comparison below works
// on text.
QString text(const SandboxStore::Row &row, const QString &column)
{
    return row.value(column).toString();
}

// Lets the calls below pass column names as plain literals.
QString text(const SandboxStore::Row &row, const char *column)
{
    return text(row, QString::fromLatin1(column));
}

// The statuses setStatus accepts. "0" is never stored: attendanceRecords sends it only for a child
// with no mark that day.
const QStringList kStatuses{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};

// manegeClsUsers&classId=: the children of one of the teacher's classes.
QJsonObject classUsers(SandboxServer::Call &call)
{
    // An empty or missing classId fails isTeachersClass before any query runs.
    const QString classId = call.param(QStringLiteral("classId"));
    if (!AdministrationActions::isTeachersClass(call.store, call.teacherId, classId))
        return SandboxServer::reply("10002");
    QJsonArray users;
    // Ordered by position, then id, so children with the same position keep a stable order between
    // calls.
    const auto rows = call.store.query("SELECT id, name, portrait_file FROM child WHERE class_id = ? "
                                       "ORDER BY position, id",
                                       {classId});
    for (const auto &row : rows) {
        // The thumbnail address is built by Portraits::url with true as its last argument, as in
        // every list reply here.
        users.append(QJsonObject{
            {QStringLiteral("userId"), text(row, "id")},
            {QStringLiteral("userName"), text(row, "name")},
            {QStringLiteral("thumbPortraitUrl"), Portraits::url(call.server, text(row, "portrait_file"), true)},
        });
    }
    return SandboxServer::reply("0", {{QStringLiteral("userList"), users}});
}

// editClsUser&userId=: the child's record; empty values are left out, as
// the school's server does.
QJsonObject editClassUser(SandboxServer::Call &call)
{
    // The ownership check goes through the child's class, so a child of another teacher's class
    // gets "10002" like an unknown id.
    const QString childId = call.param(QStringLiteral("userId"));
    if (AdministrationActions::classOfTeachersChild(call.store, call.teacherId, childId).isEmpty())
        return SandboxServer::reply("10002");
    // The LEFT JOIN still finds a child that has no student_record row yet; then every record
    // column is empty and only the three fixed keys go out.
    const auto child = call.store.one("SELECT c.id, c.name, c.portrait_file, r.* FROM child c "
                                      "LEFT JOIN student_record r ON r.child_id = c.id WHERE c.id = ?",
                                      {childId});
    // Answers "10002" if the child is not found by the second query even though the ownership
    // check passed.
    if (!child)
        return SandboxServer::reply("10002");
    QJsonObject record{
        {QStringLiteral("userId"), text(*child, "id")},
        {QStringLiteral("userName"), text(*child, "name")},
        {QStringLiteral("thumbPortraitUrl"), Portraits::url(call.server, text(*child, "portrait_file"), true)},
    };
    // Keys come from recordColumns, so the reply's key names and the save's parameter names are
    // the same set.
    for (const auto &[key, column] : AdministrationActions::recordColumns()) {
        const QString value = text(*child, column);
        if (!value.isEmpty())
            record.insert(key, value);
    }
    return SandboxServer::reply("0", record);
}

// Accepts only a real "yyyy-MM-dd" day that is not in the future; an unparsable string gives an
// invalid QDate and fails.
bool isBirthday(const QString &value)
{
    const QDate day = QDate::fromString(value, QStringLiteral("yyyy-MM-dd"));
    return day.isValid() && day <= QDate::currentDate();
}

// saveUserInfo&userId=&<key>=…: stores the keys sent, nothing else.
QJsonObject saveUserInfo(SandboxServer::Call &call)
{
    // Only keys present in the query are touched: a key sent with an empty value clears that
    // column, a key left out keeps its stored value.
    const QString childId = call.param(QStringLiteral("userId"));
    if (AdministrationActions::classOfTeachersChild(call.store, call.teacherId, childId).isEmpty())
        return SandboxServer::reply("10002");
    QList<QPair<QString, QString>> sent; // column, value
    for (const auto &[key, column] : AdministrationActions::recordColumns()) {
        // mainPhone is never written by this action, even when sent.
        if (key == QLatin1String("mainPhone") || !call.query.contains(key))
            continue;
        const QString value = call.query.value(key).trimmed();
        // Any one bad value rejects the whole request before anything is written: more than 40
        // characters after trimming, or a non-empty birthDay that isBirthday refuses.
        if (value.size() > 40 || (key == QLatin1String("birthDay") && !value.isEmpty() && !isBirthday(value)))
            return SandboxServer::reply("10002");
        // Pairs are collected first so validation finishes before the write begins.
        sent.append({column, value});
    }
    const bool ok = call.store.transaction([&] {
        // Makes sure the child has a record row, so the UPDATEs below always have a row to hit; an
        // existing row is left as it is.
        call.store.exec("INSERT OR IGNORE INTO student_record (child_id) VALUES (?)", {childId});
        for (const auto &[column, value] : sent) {
            // Column names come from the fixed table above, never from the request.
            const QByteArray sql = "UPDATE student_record SET " + column.toLatin1() + " = ? WHERE child_id = ?";
            // A failing statement ends the loop and hands false to transaction; the request is
            // then answered with "10001".
            if (call.store.exec(sql.constData(), {value, childId}) < 0)
                return false;
        }
        return true;
    });
    // With no keys sent the transaction only ensures the row exists and the reply is still "0".
    return SandboxServer::reply(ok ? "0" : "10001");
}

// reSetPassword&userId=: a new six-digit password for the child's account,
// kept as a digest and printed like the check codes.
QJsonObject resetPassword(SandboxServer::Call &call)
{
    // Only a child of one of the teacher's classes can have its password reset.
    const QString childId = call.param(QStringLiteral("userId"));
    if (AdministrationActions::classOfTeachersChild(call.store, call.teacherId, childId).isEmpty())
        return SandboxServer::reply("10002");
    // bounded(1000000) gives 0 to 999999, padded to six digits: 42 becomes "000042".
    const QString password =
        QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // A fresh salt per reset, stored next to the digest that PasswordHash::derive makes from the
    // password and that salt.
    const QByteArray salt = PasswordHash::newSalt();
    const bool ok = call.store.transaction([&] {
        call.store.exec("INSERT OR IGNORE INTO student_record (child_id) VALUES (?)", {childId});
        // Success requires exactly one updated row; the INSERT OR IGNORE above guarantees the row
        // exists.
        return call.store.exec("UPDATE student_record SET pwd_salt = ?, pwd_hash = ? WHERE child_id = ?",
                               {salt, PasswordHash::derive(password, salt), childId}) == 1;
    });
    if (!ok)
        return SandboxServer::reply("10001");
    // The plain password is only printed and sent back here; the store keeps just the salt and
    // digest.
    SandboxServer::say(QStringLiteral("new password for %1: %2").arg(childId, password));
    return SandboxServer::reply("0", {{QStringLiteral("newPass"), password}});
}

// getAttendClsRecords&classId=&day=: every child of the class with its
// status that day ("0" when none is set) and the day's counts.
QJsonObject attendanceRecords(SandboxServer::Call &call)
{
    // day must be eight "yyyyMMdd" characters naming a day not after today, checked by
    // isDayUpToToday.
    const QString classId = call.param(QStringLiteral("classId"));
    const QString day = call.param(QStringLiteral("day"));
    if (!AdministrationActions::isTeachersClass(call.store, call.teacherId, classId) ||
        !AdministrationActions::isDayUpToToday(day))
        return SandboxServer::reply("10002");
    // The day condition sits in the JOIN, not in WHERE, so children without a mark that day still
    // come back with a null status.
    const auto rows = call.store.query("SELECT c.id, c.name, c.portrait_file, a.status FROM child c "
                                       "LEFT JOIN attendance a ON a.child_id = c.id AND a.day = ? "
                                       "WHERE c.class_id = ? ORDER BY c.position, c.id",
                                       {day, classId});
    QJsonArray list;
    int attended = 0, askedOff = 0;
    for (const auto &row : rows) {
        // Example: three children marked "1", "3" and nothing give statuses "1", "3", "0", so
        // attendedCount 1, askOffCount 1, sum 3; "2" counts in neither.
        const QString status = text(row, "status").isEmpty() ? QStringLiteral("0") : text(row, "status");
        attended += status == QLatin1String("1");
        askedOff += status == QLatin1String("3");
        list.append(QJsonObject{
            {QStringLiteral("userId"), text(row, "id")},
            {QStringLiteral("userName"), text(row, "name")},
            {QStringLiteral("thumbPortraitUrl"), Portraits::url(call.server, text(row, "portrait_file"), true)},
            {QStringLiteral("status"), status},
        });
    }
    // The counts go out as numbers, as the school's server sends them.
    return SandboxServer::reply("0", {{QStringLiteral("attendedCount"), attended},
                                      {QStringLiteral("sum"), int(rows.size())},
                                      {QStringLiteral("askOffCount"), askedOff},
                                      {QStringLiteral("attendClsRecordList"), list}});
}

// Sets the status of the children on the day, all or none: "1" when one of
// them is not in the class.
QJsonObject setStatus(SandboxServer::Call &call, const QStringList &childIds)
{
    // classId, day and status come from the query; only the child ids differ between the single
    // and batch actions.
    const QString classId = call.param(QStringLiteral("classId"));
    const QString day = call.param(QStringLiteral("day"));
    const QString status = call.param(QStringLiteral("status"));
    if (!AdministrationActions::isTeachersClass(call.store, call.teacherId, classId) ||
        !AdministrationActions::isDayUpToToday(day) || !kStatuses.contains(status))
        return SandboxServer::reply("10002");
    // An empty id list answers "1" without touching the store.
    if (childIds.isEmpty())
        return SandboxServer::reply("1");
    const bool ok = call.store.transaction([&] {
        for (const QString &childId : childIds) {
            // A child outside the named class makes the transaction report failure and the whole
            // request answers "1".
            if (!call.store.one("SELECT id FROM child WHERE id = ? AND class_id = ?", {childId, classId}))
                return false;
            // The (child_id, day) primary key makes this replace an earlier mark for that day
            // rather than add a second one.
            if (call.store.exec("INSERT OR REPLACE INTO attendance (child_id, day, status) VALUES (?, ?, ?)",
                                {childId, day, status}) < 0)
                return false;
        }
        return true;
    });
    return SandboxServer::reply(ok ? "0" : "1");
}

QJsonObject setSingleStatus(SandboxServer::Call &call)
{
    // A missing userId gives a one-element list holding an empty id, which fails the class check
    // and answers "1".
    return setStatus(call, {call.param(QStringLiteral("userId"))});
}

QJsonObject setBatchStatus(SandboxServer::Call &call)
{
    // The isEmpty test is needed because splitting an empty string gives one empty element, not an
    // empty list; "a,,b" still yields an empty id that fails the class check.
    const QString ids = call.param(QStringLiteral("userIds"));
    return setStatus(call, ids.isEmpty() ? QStringList() : ids.split(QLatin1Char(',')));
}

} // namespace

// Each pair is a JSON key and its student_record column. saveUserInfo splices these column names
// into SQL, so only names from this list may ever reach it.
const QList<QPair<QString, QString>> &AdministrationActions::recordColumns()
{
    // Built on first call and kept for the program's life, so the returned reference stays valid.
    static const QList<QPair<QString, QString>> columns{
        {QStringLiteral("mainPhone"), QStringLiteral("main_phone")},
        {QStringLiteral("birthDay"), QStringLiteral("birthday")},
        {QStringLiteral("fatherPhone"), QStringLiteral("father_phone")},
        {QStringLiteral("motherPhone"), QStringLiteral("mother_phone")},
        {QStringLiteral("fFatherPhone"), QStringLiteral("ffather_phone")},
        {QStringLiteral("fMotherPhone"), QStringLiteral("fmother_phone")},
        {QStringLiteral("mFatherPhone"), QStringLiteral("mfather_phone")},
        {QStringLiteral("mMotherPhone"), QStringLiteral("mmother_phone")},
        {QStringLiteral("other"), QStringLiteral("other")},
    };
    return columns;
}

bool AdministrationActions::prepare(SandboxStore &store, QString *error)
{
    // The record columns default to empty strings, which editClassUser treats as unset; pwd_salt
    // and pwd_hash stay null until a reset.
    const bool ok = store.exec("CREATE TABLE IF NOT EXISTS student_record ("
                               "child_id TEXT PRIMARY KEY, main_phone TEXT NOT NULL DEFAULT '', "
                               "birthday TEXT NOT NULL DEFAULT '', father_phone TEXT NOT NULL DEFAULT '', "
                               "mother_phone TEXT NOT NULL DEFAULT '', ffather_phone TEXT NOT NULL DEFAULT '', "
                               "fmother_phone TEXT NOT NULL DEFAULT '', mfather_phone TEXT NOT NULL DEFAULT '', "
                               "mmother_phone TEXT NOT NULL DEFAULT '', other TEXT NOT NULL DEFAULT '', "
                               "pwd_salt BLOB, pwd_hash BLOB)") >= 0 &&
                    store.exec("CREATE TABLE IF NOT EXISTS attendance ("
                               "child_id TEXT NOT NULL, day TEXT NOT NULL, status TEXT NOT NULL, "
                               "PRIMARY KEY (child_id, day))") >= 0;
    // The && stops at the first failed CREATE; error may be null when the caller does not want the
    // message.
    if (!ok && error)
        *error = store.lastError();
    return ok;
}

bool AdministrationActions::isTeachersClass(SandboxStore &store, const QString &teacherId, const QString &classId)
{
    // An empty classId answers false without a query.
    return !classId.isEmpty() &&
           store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, teacherId}).has_value();
}

QString AdministrationActions::classOfTeachersChild(SandboxStore &store, const QString &teacherId,
                                                    const QString &childId)
{
    // Joining class gives the child's class only when that class's teacher_id matches, so a
    // foreign or unknown child gives an empty string.
    const auto row = store.one("SELECT c.class_id FROM child c JOIN class k ON k.id = c.class_id "
                               "WHERE c.id = ? AND k.teacher_id = ?",
                               {childId, teacherId});
    return row ? text(*row, "class_id") : QString();
}

bool AdministrationActions::isDayUpToToday(const QString &day)
{
    // The length test limits the day to exactly eight characters before the parsed date is
    // accepted.
    const QDate date = QDate::fromString(day, QStringLiteral("yyyyMMdd"));
    return day.size() == 8 && date.isValid() && date <= QDate::currentDate();
}

void AdministrationActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    // Every verb is reached as "TeacherCommon.action?" followed by the verb, requires a signed-in
    // teacher and answers JSON.
    const auto add = [&server](const char *verb, SandboxServer::JsonHandler handler) {
        server.addAction(QStringLiteral("TeacherCommon.action?") + QLatin1String(verb), A::SignedIn, E::Json,
                         std::move(handler));
    };
    add("manegeClsUsers", classUsers);
    add("editClsUser", editClassUser);
    add("saveUserInfo", saveUserInfo);
    add("reSetPassword", resetPassword);
    add("getAttendClsRecords", attendanceRecords);
    add("setSingleStatus", setSingleStatus);
    add("setBatchStatus", setBatchStatus);
}
