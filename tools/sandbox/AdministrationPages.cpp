/*
 * Serves two HTML pages for the app's web views from the same tables the administration actions
 * use: a monthly attendance grid of the signed-in teacher's classes and one child's record card.
 * Both build their markup as strings and hand it to sendPage, which wraps it in a shared page with
 * styles and always answers status 200, even for error pages. install registers each page under
 * two path prefixes.
 */
#include "AdministrationPages.h"

#include "AdministrationActions.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDate>
#include <QHash>

#include <httplib.h>

using namespace Qt::StringLiterals;

namespace {

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// Every value from the database passes through here before going into markup, since sendPage
// inserts the body as given.
QString esc(const QString &value)
{
    return value.toHtmlEscaped();
}

void sendPage(httplib::Response &res, const QString &title, const QString &body)
{
    // Only the title is escaped here; the body must already be escaped by the caller.
    const QString html =
        QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                       "<title>%1</title><style>"
                       "body{font-family:'WenQuanYi Micro Hei',sans-serif;margin:12px;color:#333;background:#f7f7f7}"
                       "h1{font-size:18px;color:#fe7472}h2{font-size:16px;margin:16px 0 6px}"
                       "table{border-collapse:collapse;background:#fff;font-size:12px}"
                       "td,th{border:1px solid #ddd;padding:3px 4px;text-align:center;white-space:nowrap}"
                       "th.name,td.name{text-align:left}.p{color:#5a9a00}.a{color:#fe7472}.l{color:#5a78d0}"
                       ".card{background:#fff;border-radius:8px;padding:12px}.card img{width:64px;height:64px;"
                       "border-radius:32px;float:right}dt{color:#888;font-size:12px;margin-top:8px}dd{margin:0}"
                       "</style></head><body>%2</body></html>")
            .arg(esc(title), body);
    res.status = 200;
    res.set_content(html.toUtf8().toStdString(), "text/html;charset=UTF-8");
}

// The month of the teacher's classes: one table per class, a row per child,
// a column per day up to today, the counts at the end.
void monthPage(SandboxServer::Call &call, httplib::Response &res)
{
    // Without a signed-in teacher the page asks to sign in again instead of listing classes.
    const QString teacherId = call.server.signedInTeacher(call);
    if (teacherId.isEmpty()) {
        sendPage(res, QStringLiteral("按月查看"), QStringLiteral("<h1>请重新登录</h1>"));
        return;
    }
    const QDate today = QDate::currentDate();
    // Columns run from the first of the current month through today, so early in the month the
    // table is narrow.
    const QDate first(today.year(), today.month(), 1);
    QString body = QStringLiteral("<h1>%1年%2月 到园记录</h1>").arg(today.year()).arg(today.month());
    const auto classes =
        call.store.query("SELECT id, name FROM class WHERE teacher_id = ? ORDER BY position, id", {teacherId});
    for (const auto &cls : classes) {
        body += QStringLiteral("<h2>%1</h2><table><tr><th class=\"name\">姓名</th>").arg(esc(text(cls, "name")));
        for (QDate day = first; day <= today; day = day.addDays(1))
            body += QStringLiteral("<th>%1</th>").arg(day.day());
        body += QStringLiteral("<th>到园</th><th>请假</th></tr>");
        const auto children = call.store.query("SELECT id, name FROM child WHERE class_id = ? ORDER BY position, id",
                                               {cls.value(u"id"_s)});
        for (const auto &child : children) {
            QHash<QString, QString> statuses;
            // The day >= comparison works on text because "yyyyMMdd" strings sort in date order.
            const auto marks = call.store.query("SELECT day, status FROM attendance WHERE child_id = ? AND day >= ?",
                                                {child.value(u"id"_s), first.toString(u"yyyyMMdd"_s)});
            // Marks are keyed by day string so each column below looks its day up in the hash.
            for (const auto &mark : marks)
                statuses.insert(text(mark, "day"), text(mark, "status"));
            int present = 0, leave = 0;
            body += QStringLiteral("<tr><td class=\"name\">%1</td>").arg(esc(text(child, "name")));
            for (QDate day = first; day <= today; day = day.addDays(1)) {
                const QString status = statuses.value(day.toString(u"yyyyMMdd"_s));
                // Example: marks "1", "2", "3" on three days show a tick, a cross and the leave
                // character, and give counts 1 and 1; days without a mark show an empty cell.
                present += status == u"1"_s;
                leave += status == u"3"_s;
                body += status == u"1"_s   ? QStringLiteral("<td class=\"p\">✓</td>")
                        : status == u"2"_s ? QStringLiteral("<td class=\"a\">✗</td>")
                        : status == u"3"_s ? QStringLiteral("<td class=\"l\">假</td>")
                                           : QStringLiteral("<td></td>");
            }
            body += QStringLiteral("<td>%1</td><td>%2</td></tr>").arg(present).arg(leave);
        }
        body += QStringLiteral("</table>");
    }
    sendPage(res, QStringLiteral("按月查看"), body);
}

// One child's record, for a child of the class named in the address.
void childPage(SandboxServer::Call &call, httplib::Response &res)
{
    const QString classId = call.param(QStringLiteral("classId"));
    const QString childId = call.param(QStringLiteral("userId"));
    // The child is only looked up when the query carries a viewuserrelatedinfo key; without it, or
    // when the child is not in the named class, the not-found page is sent.
    const auto child = call.query.contains(QStringLiteral("viewuserrelatedinfo"))
                           ? call.store.one("SELECT c.id, c.name, c.gender, c.portrait_file, k.name AS class_name, r.* "
                                            "FROM child c JOIN class k ON k.id = c.class_id "
                                            "LEFT JOIN student_record r ON r.child_id = c.id "
                                            "WHERE c.id = ? AND c.class_id = ?",
                                            {childId, classId})
                           : std::nullopt;
    if (!child) {
        sendPage(res, QStringLiteral("学生详情"), QStringLiteral("<h1>未找到该学生</h1>"));
        return;
    }
    // Labels paired with the student_record columns, in the same order as
    // AdministrationActions::recordColumns.
    static const QList<QPair<const char *, const char *>> rows{
        {"主号码", "main_phone"},  {"生日", "birthday"},      {"爸爸", "father_phone"},
        {"妈妈", "mother_phone"},  {"爷爷", "ffather_phone"}, {"奶奶", "fmother_phone"},
        {"外公", "mfather_phone"}, {"外婆", "mmother_phone"}, {"其他", "other"},
    };
    QString body = QStringLiteral("<div class=\"card\">");
    // Portraits::url is called with false here, where the list replies pass true; an empty result
    // leaves the card without a picture.
    const QString portrait = Portraits::url(call.server, text(*child, "portrait_file"), false);
    if (!portrait.isEmpty())
        body += QStringLiteral("<img src=\"%1\" alt=\"\">").arg(esc(portrait));
    // gender "2" selects the first label; any other value, including empty, selects the second.
    body += QStringLiteral("<h1>%1</h1><div>%2 · %3</div><dl>")
                .arg(esc(text(*child, "name")), esc(text(*child, "class_name")),
                     text(*child, "gender") == u"2"_s ? QStringLiteral("女") : QStringLiteral("男"));
    for (const auto &[label, column] : rows) {
        const QString value = text(*child, column);
        // Empty columns, including those of a child without a record row, show a dash.
        body += QStringLiteral("<dt>%1</dt><dd>%2</dd>")
                    .arg(QString::fromUtf8(label), value.isEmpty() ? QStringLiteral("—") : esc(value));
    }
    body += QStringLiteral("</dl></div>");
    sendPage(res, QStringLiteral("学生详情"), body);
}

} // namespace

void AdministrationPages::install(SandboxServer &server)
{
    // The app asks for them after a double slash; a browser may not.
    for (const QString &base : {QStringLiteral("/velmora/"), QStringLiteral("//velmora/")}) {
        // Each page is registered under both prefixes, four routes in all, both served by the same
        // handler.
        server.addPage(base + QStringLiteral("vlmasterattend"), monthPage);
        server.addPage(base + QStringLiteral("vlparentmobilepage"), childPage);
    }
}
