/*
 * Serves the teacher's notices from four tables: notice holds each notice, notice_class the
 * classes it went to with a read count, notice_image its pictures in order, and notice_read the
 * notices the teacher has read. install() must run first: it creates the tables, adds demo rows
 * and registers the picture folder and the page. store() and unreadCount() then work on the same
 * tables from elsewhere. One handler, page(), answers every request: a POST with deleteId removes
 * a notice, a noticeId shows one notice and marks it read, and anything else lists her notices.
 * Every page is one HTML string built by sendPage(), with the teacher's text escaped as it goes
 * in.
 */
#include "NoticePages.h"

#include "IdCounters.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QUrl>

#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

// The subfolder of the server's data directory where store() writes notice pictures; install()
// serves it under kPrefix.
const QString kFolder = u"notice"_s;
const QString kPrefix = u"/velmora/notice/"_s;

// Reads a column of a query row as text, so numbers such as read_count and the child count come
// out as digits for the page.
QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

QString esc(const QString &value)
{
    return value.toHtmlEscaped();
}

// A notice body as the app sends it: the typed text with "&", "<" and ">"
// written as entities and line breaks as "<br>". Read back to the text, it
// is written out escaped once, so "A &amp; B" reads "A & B" and any other
// markup in the body shows as text.
QString bodyHtml(const QString &content)
{
    // Worked example: the stored "x&lt;y<br>z" reads back as "x<y", a line break and "z", and is
    // written out again as "x&lt;y<br>z".
    QString text = content;
    text.replace(u"<br>"_s, u"\n"_s);
    text.replace(u"&lt;"_s, u"<"_s);
    text.replace(u"&gt;"_s, u">"_s);
    // "&amp;" is turned back last, so a typed "&lt;" stored as "&amp;lt;" comes back as the text
    // "&lt;" and not as "<".
    text.replace(u"&amp;"_s, u"&"_s);
    QString html = text.toHtmlEscaped();
    html.replace(u"\n"_s, u"<br>"_s);
    return html;
}

// A text as a script literal.
QString js(const QString &value)
{
    // JSON-encodes the value inside a one-element array and strips the brackets, which leaves a
    // quoted, escaped string. "</" becomes "<\/" so the text cannot close the surrounding script
    // element: a</b gives "a<\/b" with its quotes.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1)
        .replace(u"</"_s, u"<\\/"_s);
}

QString listAddress(const QString &token)
{
    // The address is relative to the current page, and the token is percent-encoded so a token
    // holding "&" or "=" cannot break the query.
    return u"vlteachernotification?teachernotification&tokenId="_s +
           QString::fromLatin1(QUrl::toPercentEncoding(token));
}

void sendPage(httplib::Response &res, const QString &title, const QString &body, const QString &script)
{
    // Only the title is escaped here; body and script go in as given, so callers escape their own
    // parts of the body.
    const QString html =
        u"<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>%1</title><style>"
        "body{font-family:'WenQuanYi Micro Hei',sans-serif;margin:0;color:#333;background:#f7f7f7}"
        "a{color:inherit;text-decoration:none}.n{display:block;background:#fff;margin:8px;padding:10px;"
        "border-radius:8px}.t{font-size:16px;font-weight:bold;color:#333}.d{font-size:12px;color:#999;margin-top:4px}"
        ".c{font-size:12px;color:#5a9a00;margin-top:4px}.r{color:#fe7472}h1{font-size:18px;color:#fe7472;margin:12px}"
        ".b{background:#fff;margin:8px;padding:12px;border-radius:8px;line-height:1.6}.b img{max-width:100%;"
        "display:block;margin-top:8px}.e{text-align:center;color:#999;margin-top:40px}</style>"
        "<script>%3</script></head><body>%2</body></html>"_s.arg(esc(title), body, script);
    res.status = 200;
    res.set_content(html.toUtf8().toStdString(), "text/html;charset=UTF-8");
}

QString classesLine(SandboxStore &store, qint64 noticeId)
{
    QStringList parts;
    // parents counts every child of the class, so "已读 2/25" reads as the notice's read count over
    // the class's children; classes follow their position, then their id.
    for (const auto &row : store.query("SELECT k.name, n.read_count, (SELECT COUNT(*) FROM child c WHERE "
                                       "c.class_id = k.id) AS parents FROM notice_class n JOIN class k ON "
                                       "k.id = n.class_id WHERE n.notice_id = ? ORDER BY k.position, k.id",
                                       {noticeId}))
        parts << u"%1 <span class=\"r\">已读 %2/%3</span>"_s.arg(esc(text(row, "name")), text(row, "read_count"),
                                                                 text(row, "parents"));
    // Classes are separated by a full-width space.
    return parts.join(u"　"_s);
}

QString day(const SandboxStore::Row &row)
{
    // created_at holds seconds since the epoch, shown as a local date.
    return QDateTime::fromSecsSinceEpoch(row.value(u"created_at"_s).toLongLong()).toString(u"yyyy-MM-dd"_s);
}

void page(SandboxServer::Call &call, httplib::Response &res)
{
    // An empty teacher id means no one is signed in, and the page shows the signed-out message
    // with no script.
    const QString teacherId = call.server.signedInTeacher(call);
    if (teacherId.isEmpty()) {
        sendPage(res, u"通知"_s, u"<p class=\"e\">登录已失效，请重新登录</p>"_s, {});
        return;
    }
    const QString token = call.param(u"tokenId"_s);
    const QString list = listAddress(token);

    // A notice's deleteNotification() posts deleteId.
    if (call.request.method == "POST" && call.query.contains(u"deleteId"_s)) {
        const QString id = call.query.value(u"deleteId"_s);
        if (call.store.one("SELECT id FROM notice WHERE id = ? AND teacher_id = ?", {id, teacherId})) {
            call.store.transaction([&] {
                // The class, image and read rows go before the notice row. Zero removed child rows
                // are accepted, but the notice row must be exactly one, otherwise the lambda
                // reports failure.
                return call.store.exec("DELETE FROM notice_class WHERE notice_id = ?", {id}) >= 0 &&
                       call.store.exec("DELETE FROM notice_image WHERE notice_id = ?", {id}) >= 0 &&
                       call.store.exec("DELETE FROM notice_read WHERE notice_id = ?", {id}) >= 0 &&
                       call.store.exec("DELETE FROM notice WHERE id = ?", {id}) == 1;
            });
            SandboxServer::say(u"notice %1 deleted"_s.arg(id));
        }
        res.status = 200;
        res.set_content("{\"errorCode\":\"0\"}", "application/json");
        return;
    }

    if (call.query.contains(u"noticeId"_s)) {
        // Matching teacher_id as well means an id belonging to another teacher gets the same "not
        // found" page as an unknown id.
        const auto notice = call.store.one("SELECT id, title, content, created_at FROM notice WHERE id = ? AND "
                                           "teacher_id = ?",
                                           {call.query.value(u"noticeId"_s), teacherId});
        if (!notice) {
            sendPage(res, u"通知"_s, u"<p class=\"e\">通知不存在</p>"_s, u"jsFunctionIsShowADDFabuDel(0, 0, 0);"_s);
            return;
        }
        // notice_read's primary key (notice_id, teacher_id) and INSERT OR IGNORE stop a second
        // visit from adding a second read row.
        const qint64 id = notice->value(u"id"_s).toLongLong();
        // Opening a notice is reading it.
        call.store.exec("INSERT OR IGNORE INTO notice_read (notice_id, teacher_id) VALUES (?, ?)", {id, teacherId});
        // Shows the title, day, classes with read counts, then the body through bodyHtml, so only
        // its line breaks survive as markup.
        QString body = u"<h1>%1</h1><div class=\"b\"><div class=\"d\">%2</div><div class=\"c\">%3</div>"
                       "<p>%4</p>"_s.arg(esc(text(*notice, "title")), day(*notice), classesLine(call.store, id),
                                         bodyHtml(text(*notice, "content")));
        // Pictures are shown in stored position order, each addressed under kPrefix, for example
        // /velmora/notice/notice12_0.png.
        for (const auto &image :
             call.store.query("SELECT file FROM notice_image WHERE notice_id = ? ORDER BY position", {id}))
            body += u"<img src=\"%1\" alt=\"\">"_s.arg(esc(kPrefix + text(image, "file")));
        body += u"</div>"_s;
        // The delete address is the list address plus deleteId, for example
        // "…&tokenId=abc&deleteId=12", so the POST carries the same tokenId as the page.
        const QString here = list + u"&deleteId="_s + QString::number(id);
        // deleteNotification() starts the POST, returns 'deleting' at once, and replaces the page
        // with the list when the reply arrives, so Back does not lead to the deleted notice.
        const QString script = u"jsFunctionIsShowADDFabuDel(0, 0, 1);"
                               "function deleteNotification() {"
                               "  fetch(%1, {method: 'POST'}).then(function () { location.replace(%2); });"
                               "  return 'deleting';"
                               "}"_s.arg(js(here), js(list));
        sendPage(res, text(*notice, "title"), body, script);
        return;
    }

    QString body;
    // Newest first; notices made in the same second show the higher id first.
    const auto notices = call.store.query(
        "SELECT id, title, created_at FROM notice WHERE teacher_id = ? ORDER BY created_at DESC, id DESC", {teacherId});
    for (const auto &notice : notices) {
        const qint64 id = notice.value(u"id"_s).toLongLong();
        body +=
            u"<a class=\"n\" href=\"%1\"><div class=\"t\">%2</div><div class=\"d\">%3</div>"
            "<div class=\"c\">%4</div></a>"_s.arg(esc(list + u"&noticeId="_s + QString::number(id)),
                                                  esc(text(notice, "title")), day(notice), classesLine(call.store, id));
    }
    // With no notices, the body becomes a "no notices yet" message instead.
    if (notices.isEmpty())
        body = u"<p class=\"e\">还没有通知</p>"_s;
    sendPage(res, u"通知"_s, body, u"jsFunctionIsShowADDFabuDel(1, 0, 0);"_s);
}

bool createTables(SandboxStore &store)
{
    // A negative exec result is failure; the && chain stops at the first failed statement, and
    // install() then fails.
    return store.exec("CREATE TABLE IF NOT EXISTS notice (id INTEGER PRIMARY KEY, teacher_id TEXT NOT NULL, "
                      "title TEXT NOT NULL, content TEXT NOT NULL, created_at INTEGER NOT NULL)") >= 0 &&
           store.exec("CREATE TABLE IF NOT EXISTS notice_class (notice_id INTEGER NOT NULL, class_id TEXT NOT NULL, "
                      "read_count INTEGER NOT NULL DEFAULT 0)") >= 0 &&
           store.exec("CREATE TABLE IF NOT EXISTS notice_image (notice_id INTEGER NOT NULL, position INTEGER NOT "
                      "NULL, file TEXT NOT NULL)") >= 0 &&
           // The notices the teacher has read: opened on the page, or sent herself.
           store.exec("CREATE TABLE IF NOT EXISTS notice_read (notice_id INTEGER NOT NULL, teacher_id TEXT NOT NULL, "
                      "PRIMARY KEY (notice_id, teacher_id))") >= 0;
}

// Two notices for every teacher, both unread by her: one to her first
// class, read by a few parents, and an older one to all her classes.
bool seedIfEmpty(SandboxStore &store)
{
    // Any existing notice, seeded or sent, skips seeding, so demo rows appear only in an empty
    // table.
    if (store.one("SELECT id FROM notice LIMIT 1"))
        return true;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return store.transaction([&store, now] {
        // Seed ids start at 7001 and rise by two for each teacher with a class: the first such
        // teacher gets 7001 and 7002, the next 7003 and 7004.
        qint64 id = 7001;
        for (const auto &teacher : store.query("SELECT id FROM teacher ORDER BY id")) {
            const auto classes = store.query("SELECT id FROM class WHERE teacher_id = ? ORDER BY position, id",
                                             {teacher.value(u"id"_s)});
            // A teacher without classes gets no notices and uses no ids.
            if (classes.isEmpty())
                continue;
            // The older notice, dated two days back, goes to all her classes with read_count 2;
            // its content already uses the stored "<br>" form that bodyHtml expects.
            store.exec("INSERT INTO notice (id, teacher_id, title, content, created_at) VALUES (?, ?, ?, ?, ?)",
                       {id, teacher.value(u"id"_s), u"元旦放假通知"_s,
                        u"各位家长：<br>元旦放假三天，1月4日照常入园。<br>请注意孩子的安全。"_s, now - 2 * 86400});
            for (const auto &cls : classes)
                store.exec("INSERT INTO notice_class (notice_id, class_id, read_count) VALUES (?, ?, ?)",
                           {id, cls.value(u"id"_s), 2});
            ++id;
            // The newer notice, dated an hour back, goes only to the first class by position, with
            // read_count 3. No notice_read rows are written, so both notices count as unread.
            store.exec(
                "INSERT INTO notice (id, teacher_id, title, content, created_at) VALUES (?, ?, ?, ?, ?)",
                {id, teacher.value(u"id"_s), u"本周五开放日"_s, u"欢迎家长周五上午九点来园参观。"_s, now - 3600});
            store.exec("INSERT INTO notice_class (notice_id, class_id, read_count) VALUES (?, ?, ?)",
                       {id, classes.first().value(u"id"_s), 3});
            ++id;
        }
        return true;
    });
}

} // namespace

// Writes the notice, its class rows with read_count 0, her read row and its pictures in one store
// transaction. Returns the new id, or 0 when any step fails.
qint64 NoticePages::store(SandboxStore &store, const SandboxServer &server, const QString &teacherId,
                          const QStringList &classIds, const QString &title, const QString &content,
                          const QList<QImage> &pictures)
{
    // Pictures go to <data>/notice, which is created here before the transaction if it is missing.
    const QDir folder(QDir(server.dataDir()).filePath(kFolder));
    QDir().mkpath(folder.path());
    qint64 id = 0;
    const bool ok = store.transaction([&] {
        // The id is drawn inside the transaction; a non-positive id counts as failure.
        id = IdCounters::next(store, IdCounters::Kind::Notice);
        if (id <= 0 || store.exec("INSERT INTO notice (id, teacher_id, title, content, created_at) VALUES "
                                  "(?, ?, ?, ?, ?)",
                                  {id, teacherId, title, content, QDateTime::currentSecsSinceEpoch()}) != 1)
            return false;
        for (const QString &classId : classIds)
            if (store.exec("INSERT INTO notice_class (notice_id, class_id, read_count) VALUES (?, ?, 0)",
                           {id, classId}) != 1)
                return false;
        // She wrote it: it is no unread notice of hers.
        if (store.exec("INSERT INTO notice_read (notice_id, teacher_id) VALUES (?, ?)", {id, teacherId}) != 1)
            return false;
        for (int i = 0; i < pictures.size(); ++i) {
            // Picture files are named by notice and position: the second picture of notice 12 is
            // notice12_1.png. Each file is written as PNG before its row is inserted.
            const QString file = u"notice%1_%2.png"_s.arg(id).arg(i);
            if (!pictures.at(i).save(folder.filePath(file), "PNG") ||
                store.exec("INSERT INTO notice_image (notice_id, position, file) VALUES (?, ?, ?)", {id, i, file}) != 1)
                return false;
        }
        return true;
    });
    // id was set inside the lambda, so a failed transaction has to be mapped to 0 here.
    return ok ? id : 0;
}

int NoticePages::unreadCount(SandboxStore &store, const QString &teacherId)
{
    // A notice is unread when no notice_read row pairs it with her; teacherId is bound twice, once
    // for each placeholder.
    const auto row = store.one("SELECT COUNT(*) AS unread FROM notice n WHERE n.teacher_id = ? AND NOT EXISTS "
                               "(SELECT 1 FROM notice_read r WHERE r.notice_id = n.id AND r.teacher_id = ?)",
                               {teacherId, teacherId});
    // A failed query reads as zero unread.
    return row ? row->value(u"unread"_s).toInt() : 0;
}

bool NoticePages::install(SandboxServer &server, SandboxStore &store)
{
    // The tables must exist before seeding, and a failure of either step stops the page from being
    // registered.
    if (!createTables(store) || !seedIfEmpty(store))
        return false;
    server.addFiles(kPrefix, kFolder);
    // The page is registered under /velmora/ and also under a doubled slash, so a path starting
    // "//velmora/" reaches the same handler.
    for (const QString &base : {u"/velmora/"_s, u"//velmora/"_s})
        server.addPage(base + u"vlteachernotification"_s, page);
    return true;
}
