/*
 * Registers the teacher's class-circle write actions as signed-in JSON actions under
 * Common.action. Every post action first resolves messageId through ownClassPost, which finds the
 * post only when its class belongs to the signed-in teacher, so a bad id, a foreign class or a
 * missing post all end in 10002 before anything is written. Favours and comments are stored by
 * post id with the teacher's name read from the teacher table. Multi-row changes run inside
 * store.transaction, and a failed write answers 10001.
 */
#include "ClassCircleChanges.h"

#include "IdCounters.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>

namespace {

using Row = SandboxStore::Row;

// The post named by `messageId`, when it lies in one of the teacher's classes.
std::optional<Row> ownClassPost(SandboxServer::Call &call)
{
    // toLongLong with ok rejects an empty or non-numeric id: "abc" or "" gives ok false, and no
    // query runs.
    bool ok = false;
    const qint64 id = call.param(QStringLiteral("messageId")).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The join with class and the teacher_id filter make a post in another teacher's class look
    // the same as a missing one: one() returns no row in both cases.
    return call.store.one("SELECT p.id, p.creator_id FROM cc_post p JOIN class c ON c.id = p.class_id "
                          "WHERE p.id = ? AND c.teacher_id = ?",
                          {id, call.teacherId});
}

// This is the name stored with her favours and comments; it is an empty string when no teacher row
// matches.
QString teacherName(SandboxServer::Call &call)
{
    const auto row = call.store.one("SELECT name FROM teacher WHERE id = ?", {call.teacherId});
    return row ? row->value(QStringLiteral("name")).toString() : QString();
}

qint64 idOf(const Row &row)
{
    return row.value(QStringLiteral("id")).toLongLong();
}

// favourMessage&messageId=: her favour, once per post.
QJsonObject favour(SandboxServer::Call &call)
{
    const auto post = ownClassPost(call);
    if (!post)
        return SandboxServer::reply("10002");
    const qint64 id = idOf(*post);
    const QString name = teacherName(call);
    // The duplicate check and the insert share one transaction. An existing favour by her name
    // returns true, so the answer is 0 and no second row is added.
    const bool ok = call.store.transaction([&] {
        if (call.store.one("SELECT post_id FROM cc_favour WHERE post_id = ? AND user_name = ?", {id, name}))
            return true;
        // The next position is one past the highest on the post. With favours at 0 and 2, the new
        // one gets 3; on a post with no favours, COALESCE turns the NULL maximum into -1, giving
        // 0.
        const auto last = call.store.one("SELECT COALESCE(MAX(position), -1) + 1 AS next FROM cc_favour "
                                         "WHERE post_id = ?",
                                         {id});
        const qint64 position = last ? last->value(QStringLiteral("next")).toLongLong() : 0;
        return call.store.exec("INSERT INTO cc_favour (post_id, user_id, user_name, position) VALUES (?, ?, ?, ?)",
                               {id, call.teacherId, name, position}) == 1;
    });
    return SandboxServer::reply(ok ? "0" : "10001");
}

// unFavourMessage&messageId=: every favour of hers on the post goes.
QJsonObject unFavour(SandboxServer::Call &call)
{
    const auto post = ownClassPost(call);
    if (!post)
        return SandboxServer::reply("10002");
    // This matches by id or by name, so favours stored under her name with another user id are
    // removed too. Deleting nothing still answers 0, because only a negative exec result counts as
    // failure.
    const int changed = call.store.exec("DELETE FROM cc_favour WHERE post_id = ? AND (user_id = ? OR user_name = ?)",
                                        {idOf(*post), call.teacherId, teacherName(call)});
    return SandboxServer::reply(changed >= 0 ? "0" : "10001");
}

// commentMessage&messageId=&targetUserId=0&comment=: her comment on the post,
// with a new id.
QJsonObject comment(SandboxServer::Call &call)
{
    const auto post = ownClassPost(call);
    const QString text = call.param(QStringLiteral("comment"));
    // Only top-level comments are accepted. Any targetUserId other than the literal 0, including
    // an absent one, is refused, and so is an empty comment.
    if (!post || text.isEmpty() || call.param(QStringLiteral("targetUserId")) != QLatin1String("0"))
        return SandboxServer::reply("10002");
    qint64 newId = 0;
    // The id is counted in the transaction that stores the comment.
    const bool ok = call.store.transaction([&] {
        // After every comment the post has (demo comments may lie ahead of now).
        const auto latest =
            call.store.one("SELECT COALESCE(MAX(created_at), 0) AS t FROM cc_comment WHERE post_id = ?", {idOf(*post)});
        // created_at is either now or one second after the post's latest comment, whichever is
        // later. If the latest is at 2000 and now is 1500, the comment gets 2001, which keeps it
        // last in time order.
        const qint64 at = std::max(QDateTime::currentSecsSinceEpoch(),
                                   (latest ? latest->value(QStringLiteral("t")).toLongLong() : 0) + 1);
        // The counter value must be positive; zero or less fails the transaction and answers
        // 10001.
        newId = IdCounters::next(call.store, IdCounters::Kind::Comment);
        return newId > 0 &&
               call.store.exec("INSERT INTO cc_comment (id, post_id, user_id, user_name, target_id, target_name, "
                               "comment, created_at) VALUES (?, ?, ?, ?, '0', '', ?, ?)",
                               {newId, idOf(*post), call.teacherId, teacherName(call), text, at}) == 1;
    });
    if (!ok)
        return SandboxServer::reply("10001");
    // The new id is sent back as a string.
    return SandboxServer::reply("0", {{QStringLiteral("messageCommentId"), QString::number(newId)}});
}

// deleteClsMsg&messageId=: her own post, with its pictures, favours and comments.
QJsonObject deletePost(SandboxServer::Call &call)
{
    const auto post = ownClassPost(call);
    // Only the post's creator may delete it, so a parent's post in her class answers 10002.
    // creator_id is compared with teacherId as text.
    if (!post || post->value(QStringLiteral("creator_id")).toString() != call.teacherId)
        return SandboxServer::reply("10002");
    const qint64 id = idOf(*post);
    const bool ok = call.store.transaction([&] {
        // Children are removed first and the post last. The && chain stops at the first failing
        // step, and the final DELETE must remove exactly one row.
        return call.store.exec("DELETE FROM cc_image WHERE post_id = ?", {id}) >= 0 &&
               call.store.exec("DELETE FROM cc_favour WHERE post_id = ?", {id}) >= 0 &&
               call.store.exec("DELETE FROM cc_comment WHERE post_id = ?", {id}) >= 0 &&
               call.store.exec("DELETE FROM cc_post WHERE id = ?", {id}) == 1;
    });
    return SandboxServer::reply(ok ? "0" : "10001");
}

// deleteClsMsgComment&messageCommentId=: her comment, or any under her post.
QJsonObject deleteComment(SandboxServer::Call &call)
{
    bool ok = false;
    const qint64 id = call.param(QStringLiteral("messageCommentId")).toLongLong(&ok);
    if (!ok)
        return SandboxServer::reply("10002");
    // She may delete a comment she wrote, or any comment under a post she created, but only in her
    // own classes. teacherId is bound once per placeholder, three times.
    const auto row = call.store.one("SELECT m.id FROM cc_comment m JOIN cc_post p ON p.id = m.post_id "
                                    "JOIN class c ON c.id = p.class_id "
                                    "WHERE m.id = ? AND c.teacher_id = ? AND (m.user_id = ? OR p.creator_id = ?)",
                                    {id, call.teacherId, call.teacherId, call.teacherId});
    if (!row)
        return SandboxServer::reply("10002");
    return SandboxServer::reply(call.store.exec("DELETE FROM cc_comment WHERE id = ?", {id}) == 1 ? "0" : "10001");
}

} // namespace

// All five handlers rely on call.teacherId for their ownership checks.
void ClassCircleChanges::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("Common.action?favourMessage"), A::SignedIn, E::Json, favour);
    server.addAction(QStringLiteral("Common.action?unFavourMessage"), A::SignedIn, E::Json, unFavour);
    server.addAction(QStringLiteral("Common.action?commentMessage"), A::SignedIn, E::Json, comment);
    server.addAction(QStringLiteral("Common.action?deleteClsMsg"), A::SignedIn, E::Json, deletePost);
    server.addAction(QStringLiteral("Common.action?deleteClsMsgComment"), A::SignedIn, E::Json, deleteComment);
}
