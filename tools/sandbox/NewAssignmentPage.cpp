/*
 * Serves the web page where a signed-in teacher creates an assignment. A plain request gets a form
 * listing the teacher's classes and a fresh form key. A POST to "?createasm" is checked against
 * the teacher's classes, passed to create(), then answered with a 303 to a confirmation page that
 * tells the app through window.bridge. create() enters the assignment, one hand-in row per child
 * and the form key in one transaction, then writes the question package, removing those rows again
 * if that write fails. seed() must create the form-key table before create() is given a key, and
 * install() registers the handler.
 */
#include "NewAssignmentPage.h"

#include "IdCounters.h"
#include "QuestionPackages.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <httplib.h>

namespace {

const QString kPath = QStringLiteral("/velmora/vlteacreateasmaction");
// Seconds in a day, 86400, used for the delayed start and the deadline.
constexpr qint64 kDay = 24 * 3600;

// Each form the page hands out carries a key of its own; the assignment a
// key made is remembered, so that the form sent again (a double tap on 发布,
// the browser's resending) makes nothing more.
const char *const kFormSchema = "CREATE TABLE IF NOT EXISTS new_assignment_form ("
                                "form_key TEXT PRIMARY KEY, assignment_id TEXT NOT NULL)";

QString newFormKey()
{
    // Two 64-bit values from the system generator, each zero-padded to 16 hex digits, give a
    // 32-character key.
    QRandomGenerator *random = QRandomGenerator::system();
    return QStringLiteral("%1%2")
        .arg(random->generate64(), 16, 16, QLatin1Char('0'))
        .arg(random->generate64(), 16, 16, QLatin1Char('0'));
}

// One stylesheet inlined into every page sendPage builds.
const char *const kStyle = R"css(
body { font-family: sans-serif; margin: 0; padding: 16px; background: #fff7f2; color: #333; }
h1 { font-size: 20px; color: #fe7472; margin: 0 0 12px; }
label { display: block; margin: 12px 0 4px; font-size: 15px; }
input[type=text], select, textarea { width: 100%; box-sizing: border-box; font-size: 15px; padding: 8px;
  border: 1px solid #ddd; border-radius: 6px; background: #fff; }
textarea { height: 90px; }
.row { display: flex; align-items: center; gap: 8px; margin-top: 12px; }
button { margin-top: 18px; width: 100%; padding: 12px; font-size: 17px; color: #fff; background: #fe7472;
  border: 0; border-radius: 8px; }
.note { color: #888; font-size: 13px; margin-top: 10px; }
)css";

void sendPage(httplib::Response &res, const QString &title, const QString &body)
{
    // Only the title is escaped here; the body is inserted as HTML, so callers must escape
    // anything taken from data.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\">"
                                        "<title>%1</title><style>%2</style></head><body>%3</body></html>\n")
                             .arg(title.toHtmlEscaped(), QString::fromUtf8(kStyle), body);
    res.status = 200;
    // no-store keeps the browser from showing a cached form whose key was already used.
    res.set_header("Cache-Control", "no-store");
    res.set_content(html.toUtf8().toStdString(), "text/html;charset=UTF-8");
}

void signedOut(httplib::Response &res)
{
    sendPage(res, QStringLiteral("发布新任务"), QStringLiteral("<h1>您已下线</h1><p>请重新登录后再发布任务。</p>"));
}

// Renders the create form, with message shown above it when non-empty. Each call makes a new form
// key, so a form shown again after an error counts as a new submission.
void form(SandboxServer::Call &call, httplib::Response &res, const QString &teacherId, const QString &message)
{
    QString classes;
    for (const auto &row :
         call.store.query("SELECT id, name FROM class WHERE teacher_id = ? ORDER BY position, id", {teacherId})) {
        classes += QStringLiteral("<option value=\"%1\">%2</option>")
                       .arg(row.value(QStringLiteral("id")).toString().toHtmlEscaped(),
                            row.value(QStringLiteral("name")).toString().toHtmlEscaped());
    }
    // The caller's tokenId is carried into the POST as a hidden field.
    const QString token = call.param(QStringLiteral("tokenId")).toHtmlEscaped();
    const QString error = message.isEmpty() ? QString() : QStringLiteral("<p class=\"note\">%1</p>").arg(message);
    const QString key = newFormKey();
    // The relative action resolves against the page's own path, and the type options 5, 6 and 4
    // are the values create() accepts.
    sendPage(res, QStringLiteral("发布新任务"),
             QStringLiteral("<h1>发布新任务</h1>%1"
                            "<form method=\"post\" action=\"vlteacreateasmaction?createasm\">"
                            "<input type=\"hidden\" name=\"tokenId\" value=\"%2\">"
                            "<input type=\"hidden\" name=\"formKey\" value=\"%4\">"
                            "<label for=\"name\">任务名称</label>"
                            "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"40\" required>"
                            "<label for=\"classId\">班级</label><select id=\"classId\" name=\"classId\">%3</select>"
                            "<label for=\"type\">任务类型</label><select id=\"type\" name=\"type\">"
                            "<option value=\"5\">独立完成</option><option value=\"6\">家长协助</option>"
                            "<option value=\"4\">广播</option></select>"
                            "<label for=\"text\">任务内容</label>"
                            "<textarea id=\"text\" name=\"text\" maxlength=\"500\"></textarea>"
                            "<div class=\"row\"><input type=\"checkbox\" id=\"later\" name=\"later\" value=\"1\">"
                            "<label for=\"later\" style=\"margin:0\">三天后发布（预发布）</label></div>"
                            "<button type=\"submit\" id=\"publish\">发布</button></form>"
                            "<p class=\"note\">附件（图片、儿歌、活动指导和家长须知）由系统自动生成。</p>")
                 .arg(error, token, classes, key));
}

// The confirmation page needs no sign-in, because the redirect after a POST lands here.
void confirmation(httplib::Response &res)
{
    // One message to the app through its bridge, once the bridge is up.
    sendPage(res, QStringLiteral("发布成功"),
             QStringLiteral("<h1>发布成功</h1><p>任务已发布，页面即将关闭。</p><p class=\"note\" id=\"ack\"></p>"
                            "<script>"
                            "(function () {"
                            "  var sent = false;"
                            "  function send() {"
                            "    if (sent || !window.bridge) return;"
                            "    sent = true;"
                            "    window.bridge.send({ event: \"assignmentCreated\" }, function (reply) {"
                            "      document.getElementById(\"ack\").textContent = reply;"
                            "    });"
                            "  }"
                            "  document.addEventListener(\"bridgeready\", send);"
                            "  send();"
                            "})();"
                            "</script>"));
}

void handle(SandboxServer::Call &call, httplib::Response &res)
{
    const std::string &target = call.request.target;
    const size_t q = target.find('?');
    // Everything after the first '?' is the action name, e.g. "createasm" or
    // "getcreateasmmsgpage".
    const std::string query = q == std::string::npos ? std::string() : target.substr(q + 1);
    // Checked before sign-in, so the redirect target always renders.
    if (query == "getcreateasmmsgpage") {
        confirmation(res);
        return;
    }
    const QString teacherId = call.server.signedInTeacher(call);
    if (teacherId.isEmpty()) {
        signedOut(res);
        return;
    }
    // rfind with position 0 is a prefix test. Anything but a POST whose query starts with
    // "createasm" gets the empty form.
    if (call.request.method != "POST" || query.rfind("createasm", 0) != 0) {
        form(call, res, teacherId, {});
        return;
    }
    const QString classId = call.param(QStringLiteral("classId"));
    // A class that is missing or belongs to another teacher leaves id empty, and the form returns
    // with the message.
    const bool ownClass =
        call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, teacherId}).has_value();
    bool repeated = false;
    const QString id = ownClass ? NewAssignmentPage::create(call.store, call.server.dataDir(), classId,
                                                            call.param(QStringLiteral("name")).trimmed(),
                                                            call.param(QStringLiteral("type")),
                                                            call.param(QStringLiteral("text")).trimmed(),
                                                            call.param(QStringLiteral("later")) == QLatin1String("1"),
                                                            call.param(QStringLiteral("formKey")), &repeated)
                                : QString();
    if (id.isEmpty()) {
        form(call, res, teacherId, QStringLiteral("请填写任务名称并选择班级和类型。"));
        return;
    }
    SandboxServer::say(repeated ? QStringLiteral("form of assignment %1 sent again: nothing created").arg(id)
                                : QStringLiteral("created assignment %1 for class %2").arg(id, classId));
    // The 303 makes the browser fetch the confirmation with GET, so reloading it does not send the
    // form again.
    res.status = 303;
    res.set_header("Location", "vlteacreateasmaction?getcreateasmmsgpage");
}

} // namespace

// Returns the new assignment id, or the earlier one when formKey was already used, with *repeated
// set only in that case. Returns an empty string on invalid input or any failure. repeated may be
// null.
QString NewAssignmentPage::create(SandboxStore &store, const QString &dataDir, const QString &classId,
                                  const QString &name, const QString &type, const QString &text, bool publishLater,
                                  const QString &formKey, bool *repeated)
{
    static const QStringList types{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    if (repeated)
        *repeated = false;
    // Sizes count UTF-16 units, matching the form's maxlength of 40 and 500.
    if (name.isEmpty() || name.size() > 40 || text.size() > 500 || !types.contains(type))
        return {};
    QString id;
    bool again = false;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const bool ok = store.transaction([&] {
        // The key is looked up inside the transaction, so a resent form returns the earlier id
        // without inserting anything or writing a package again.
        if (!formKey.isEmpty()) {
            if (const auto made =
                    store.one("SELECT assignment_id FROM new_assignment_form WHERE form_key = ?", {formKey})) {
                id = made->value(QStringLiteral("assignment_id")).toString();
                again = true;
                return true;
            }
        }
        const qint64 next = IdCounters::next(store, IdCounters::Kind::Assignment);
        if (next <= 0)
            return false;
        id = QString::number(next);
        // With publishLater the start is three days ahead, and the deadline is always 7 days after
        // start: now T gives start T + 259200 and finish T + 864000.
        const qint64 start = publishLater ? now + 3 * kDay : now;
        if (store.exec("INSERT INTO assignment (id, class_id, name, type, task_text, create_time, start_time, "
                       "finish_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       {id, classId, name, type, text, now, start, start + 7 * kDay}) != 1)
            return false;
        // Every child of the class is on its hand-in list, none handed in yet.
        if (store.exec("INSERT INTO hand_in (assignment_id, student_id, status, assign_time) "
                       "SELECT ?, id, '1', ? FROM child WHERE class_id = ?",
                       {id, start, classId}) < 0)
            return false;
        // An empty key skips the record, so such submissions are never recognised as repeats.
        return formKey.isEmpty() ||
               store.exec("INSERT INTO new_assignment_form (form_key, assignment_id) VALUES (?, ?)", {formKey, id}) ==
                   1;
    });
    if (!ok)
        return {};
    if (again) {
        if (repeated)
            *repeated = true;
        return id;
    }
    // The package uses the name as its text when no text was given. A failed write removes the
    // key, the hand-in rows and the assignment in a separate transaction, so nothing half-made
    // remains.
    if (!QuestionPackages::write(dataDir, {id, name, text.isEmpty() ? name : text, false})) {
        store.transaction([&store, &id] {
            store.exec("DELETE FROM new_assignment_form WHERE assignment_id = ?", {id});
            store.exec("DELETE FROM hand_in WHERE assignment_id = ?", {id});
            return store.exec("DELETE FROM assignment WHERE id = ?", {id}) == 1;
        });
        return {};
    }
    return id;
}

void NewAssignmentPage::seed(SandboxStore &store)
{
    // The new_assignment_form table must exist before create() is called with a non-empty form
    // key.
    store.exec(kFormSchema);
}

void NewAssignmentPage::install(SandboxServer &server)
{
    // Every request to kPath, GET or POST and with any query, goes to handle.
    server.addPage(kPath, handle);
}
