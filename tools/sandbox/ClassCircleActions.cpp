/*
 * Serves the class circle feed. install() creates and seeds the demo tables, draws any missing
 * pictures, serves the picture files under kPrefix and registers refresh(). refresh() resolves
 * which of the teacher's classes to show and reads one page of posts newest first. It continues
 * from the last post of the previous page, recorded in g_pageEnds, and falls back to an offset.
 * post() turns each row into JSON with its images, likes, comments and the creator's portrait.
 */
#include "ClassCircleActions.h"

#include "ClassCircleDemo.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QJsonArray>
#include <mutex>
#include <optional>

namespace {

const QString kSubdir = QStringLiteral("classcircle");
const QString kPrefix = QStringLiteral("/velmora/classcircle/");
constexpr int kPageSize = 10;

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// How long ago, as a feed shows it.
QString ago(qint64 created, qint64 now)
{
    // A creation time in the future counts as 0 seconds. For example, 7200 seconds gives the
    // two-hours form, and from 30 days on a month-day date is shown.
    const qint64 seconds = std::max<qint64>(0, now - created);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QStringLiteral("%1分钟前").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1小时前").arg(seconds / 3600);
    if (seconds < 30 * 86400)
        return QStringLiteral("%1天前").arg(seconds / 86400);
    return QDateTime::fromSecsSinceEpoch(created).toString(QStringLiteral("MM-dd"));
}

QString fileUrl(const SandboxServer &server, const QString &file)
{
    // An empty file name gives an empty URL rather than the bare prefix.
    return file.isEmpty() ? QString() : server.baseUrl() + kPrefix + file;
}

QJsonObject post(SandboxServer::Call &call, const SandboxStore::Row &row, qint64 now)
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    QJsonArray images, favours, comments;
    for (const auto &image :
         call.store.query("SELECT file, thumb_file FROM cc_image WHERE post_id = ? ORDER BY position", {id}))
        images.append(QJsonObject{{QStringLiteral("thumbImagePath"), fileUrl(call.server, text(image, "thumb_file"))},
                                  {QStringLiteral("imagePath"), fileUrl(call.server, text(image, "file"))}});
    bool favoured = false;
    for (const auto &favour :
         call.store.query("SELECT user_id, user_name FROM cc_favour WHERE post_id = ? ORDER BY position", {id})) {
        // The post counts as favoured when any favour row belongs to the calling teacher.
        favoured |= text(favour, "user_id") == call.teacherId;
        favours.append(QJsonObject{{QStringLiteral("favourUserName"), text(favour, "user_name")}});
    }
    for (const auto &comment : call.store.query("SELECT id, user_name, target_id, target_name, comment FROM cc_comment "
                                                "WHERE post_id = ? ORDER BY created_at, id",
                                                {id}))
        comments.append(QJsonObject{{QStringLiteral("messageCommentId"), text(comment, "id")},
                                    {QStringLiteral("commentUserName"), text(comment, "user_name")},
                                    {QStringLiteral("targetUserName"), text(comment, "target_name")},
                                    {QStringLiteral("targetUserId"), text(comment, "target_id")},
                                    {QStringLiteral("comment"), text(comment, "comment")}});

    // The teacher's portrait is the one she uploaded; parents' are demo files.
    QString portrait = fileUrl(call.server, text(row, "portrait_file"));
    const QString creator = text(row, "creator_id");
    // When the creator is a teacher, her current portrait replaces the post's stored portrait
    // file.
    if (const auto teacher = call.store.one("SELECT portrait_file FROM teacher WHERE id = ?", {creator}))
        portrait = Portraits::url(call.server, text(*teacher, "portrait_file"), false);
    return QJsonObject{
        {QStringLiteral("messageId"), QString::number(id)},
        {QStringLiteral("content"), text(row, "content")},
        {QStringLiteral("favourList"), favours},
        {QStringLiteral("creatorPortraitUrl"), portrait},
        {QStringLiteral("creatorName"), text(row, "creator_name")},
        {QStringLiteral("imageList"), images},
        {QStringLiteral("hasBeenFavoured"), favoured ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("commentList"), comments},
        {QStringLiteral("creatorId"), creator},
        {QStringLiteral("createTime"), ago(row.value(QStringLiteral("created_at")).toLongLong(), now)},
        {QStringLiteral("messageType"), text(row, "type")},
    };
}

// Where each page of a feed ended: the last post a page showed, per
// teacher, class and type. A page starts after the post the page before it
// ended with, so a post deleted meanwhile does not make the next page skip
// one (paging by offset would).
struct PageEnd
{
    // Creation time and id of a page's last post, the same pair the feed is sorted by.
    qint64 createdAt = 0;
    qint64 id = 0;
};
// Requests may be handled at the same time, so every access to g_pageEnds takes this mutex.
std::mutex g_pageEndsMutex;
// Keyed by the feed string (teacher/class/type), then by page index.
QHash<QString, QHash<int, PageEnd>> g_pageEnds;

// refreshClassSnsMessage&classId=&messageType=&pageIndex=&existMessageIdList=:
// one page of ten posts of one of the teacher's classes, newest first,
// of one type ("-1": all). The list of pages loaded is not needed here.
QJsonObject refresh(SandboxServer::Call &call)
{
    const QString classId = call.param(QStringLiteral("classId"));
    // Before she picks a class (or with "所有班级") the feed is all of her
    // classes' posts, so the demo never answers an ordinary visit with an
    // error that empties the feed.
    QVariantList classes;
    // An empty class, or the all-classes choice, covers every class the teacher owns.
    if (classId.isEmpty() || classId == QStringLiteral("所有班级")) {
        for (const auto &row : call.store.query("SELECT id FROM class WHERE teacher_id = ?", {call.teacherId}))
            classes << row.value(QStringLiteral("id"));
    } else if (call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, call.teacherId})) {
        classes << classId;
    }
    // A class that is unknown or belongs to another teacher answers 10002.
    if (classes.isEmpty())
        return SandboxServer::reply("10002");
    bool typeOk = false, pageOk = false;
    const int type = call.param(QStringLiteral("messageType")).toInt(&typeOk);
    const int page = call.param(QStringLiteral("pageIndex")).toInt(&pageOk);
    // Type -1 means all types. Anything below it, a negative page, or a non-number is rejected.
    if (!typeOk || !pageOk || page < 0 || type < -1)
        return SandboxServer::reply("10002");
    // The key uses classId as sent, so an empty class and the all-classes choice keep separate
    // page ends even though they show the same posts.
    const QString feed = call.teacherId + QLatin1Char('/') + classId + QLatin1Char('/') + QString::number(type);
    std::optional<PageEnd> after;
    {
        const std::lock_guard lock(g_pageEndsMutex);
        QHash<int, PageEnd> &ends = g_pageEnds[feed];
        // Page 0 restarts the feed and drops the ends recorded earlier. A later page continues
        // from the end of the page just before it, when that end is known.
        if (page == 0)
            ends.clear();
        else if (ends.contains(page - 1))
            after = ends.value(page - 1);
    }
    // One placeholder per class. For example, 3 classes give "?,?,?,", which chopped becomes
    // "?,?,?".
    QByteArray sql = "SELECT id, creator_id, creator_name, portrait_file, content, type, created_at FROM cc_post "
                     "WHERE class_id IN (" +
                     QByteArray("?,").repeated(classes.size()).chopped(1) + ") AND (? = -1 OR type = ?) ";
    QVariantList args = classes;
    // The type is bound twice, once for each placeholder in (? = -1 OR type = ?).
    args << type << type;
    if (after) {
        // Matches the ORDER BY, so posts sharing a creation time are split by id. After a page
        // that ended at (1000, 42), the next page starts with posts older than 1000, or at 1000
        // with an id below 42.
        sql += "AND (created_at < ? OR (created_at = ? AND id < ?)) ";
        args << after->createdAt << after->createdAt << after->id;
    }
    sql += "ORDER BY created_at DESC, id DESC LIMIT ?";
    args << kPageSize;
    // Without a recorded end (page 0, or a page whose predecessor was never loaded), the offset is
    // used instead. Page 3, for example, skips 30 posts.
    if (!after) {
        sql += " OFFSET ?";
        args << qint64(page) * kPageSize;
    }
    const auto rows = call.store.query(sql.constData(), args);
    // An empty page records no end, so a request for the page after it falls back to the offset.
    if (!rows.isEmpty()) {
        const std::lock_guard lock(g_pageEndsMutex);
        g_pageEnds[feed].insert(page, PageEnd{rows.last().value(QStringLiteral("created_at")).toLongLong(),
                                              rows.last().value(QStringLiteral("id")).toLongLong()});
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray posts;
    for (const auto &row : rows)
        posts.append(post(call, row, now));
    return SandboxServer::reply("0", {{QStringLiteral("classId"), classId},
                                      {QStringLiteral("userId"), call.teacherId},
                                      {QStringLiteral("clsMsgInfoList"), posts}});
}

} // namespace

bool ClassCircleActions::install(SandboxServer &server, SandboxStore &store)
{
    // If any step fails, install() returns false and nothing is registered.
    if (!ClassCircleDemo::createTables(store) || !ClassCircleDemo::seedIfEmpty(store) ||
        !ClassCircleDemo::drawMissingPictures(QDir(server.dataDir()).filePath(kSubdir)))
        return false;
    server.addFiles(kPrefix, kSubdir);
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("Common.action?refreshClassSnsMessage"), A::SignedIn, E::Json, refresh);
    return true;
}
