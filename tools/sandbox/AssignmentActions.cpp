/*
 * Keeps the assignment table and each assignment's question package, and serves the teacher's
 * assignment list and package downloads. seed creates the table and inserts the demo assignments
 * when it is empty. It also deletes packages whose version mark differs, then writes every missing
 * package. Small packages are written at once; large ones are written on a background thread whose
 * future is kept in g_making. downloadPackage waits on that future before opening the file, and
 * finishSeeding waits for all of them. The hand-in counts in the list come from the hand_in table
 * filled by AnswerActions.
 */
#include "AssignmentActions.h"

#include "NewAssignmentPage.h"
#include "QuestionPackages.h"
#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

#include <httplib.h>

#include <future>
#include <memory>
#include <mutex>

namespace {

// status defaults to "1". submitted and corrected hold the demo hand-in counts that
// AnswerActions::seed reads, and a non-zero large makes seed write the package in the background.
const char *const kSchema = "CREATE TABLE IF NOT EXISTS assignment ("
                            "id TEXT PRIMARY KEY, class_id TEXT NOT NULL, name TEXT NOT NULL, "
                            "type TEXT NOT NULL, task_text TEXT NOT NULL DEFAULT '', "
                            "create_time INTEGER NOT NULL, start_time INTEGER NOT NULL, "
                            "finish_time INTEGER NOT NULL, status TEXT NOT NULL DEFAULT '1', "
                            "submitted INTEGER NOT NULL DEFAULT 0, corrected INTEGER NOT NULL DEFAULT 0, "
                            "large INTEGER NOT NULL DEFAULT 0)";

constexpr qint64 kDay = 24 * 3600;

// What the packages hold; a different mark in the packages folder makes
// them anew.
const QByteArray kPackageVersion = QByteArrayLiteral("2");

struct DemoAssignment
{
    const char *id;
    const char *classId;
    const char *name;
    const char *type;
    const char *text;
    // Both day counts are measured from the moment of seeding; startsInDays 0 makes the start
    // equal the creation time.
    int createdDaysAgo;
    int startsInDays; // > 0: pre-published
    // The hand-ins seeded at first start: the first `corrected` children
    // sent back, the next `submitted` handed in.
    int submitted;
    int corrected;
    bool large;
};

const QList<DemoAssignment> &demoAssignments()
{
    // Fields follow DemoAssignment's order. For "5001": created 150 days ago, starting at once, 2
    // children sent back and 4 more handed in.
    static const QList<DemoAssignment> list{
        {"5001", "201", "认识四季", "5", "请孩子说一说四个季节各有什么特点，并画出最喜欢的季节。", 150, 0, 4, 2, false},
        {"5002", "201", "亲子手工：纸盘小鱼", "6", "请家长和孩子一起用纸盘做一条小鱼，拍照上传。", 75, 0, 3, 1, false},
        {"5003", "201", "听儿歌《小星星》", "4", "请孩子听一听儿歌《小星星》，跟着唱一唱。", 20, 0, 0, 5, true},
        {"5004", "201", "周末观察：月亮的样子", "5", "请孩子在周末晚上观察月亮，说说月亮像什么。", 2, 5, 0, 0, false},
        {"5101", "202", "数一数：1到10", "5", "请孩子数一数家里的勺子、碗和杯子各有几个。", 120, 0, 5, 3, false},
        {"5102", "202", "和爸爸妈妈一起读绘本", "6", "请家长陪孩子读一本绘本，说说故事里发生了什么。", 45, 0, 2, 2,
         false},
        {"5103", "202", "安全小知识", "4", "请孩子听一听过马路的安全小知识。", 10, 0, 0, 4, false},
        {"5104", "202", "种一颗豆子", "6", "请家长和孩子一起种一颗豆子，每天观察它的变化。", 1, 3, 0, 0, false},
    };
    return list;
}

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

// Packages being made in the background, by assignment id.
std::mutex g_makingLock;
// seed adds entries and nothing removes them, so a finished future stays in the map and later
// waits on it return at once.
QHash<QString, std::shared_future<bool>> g_making;

void waitForPackage(const QString &id)
{
    std::shared_future<bool> making;
    {
        std::lock_guard lock(g_makingLock);
        // The future is copied under the lock and waited on outside it, so a long wait does not
        // block others using the map. An id never made in the background gives an invalid future
        // and no wait.
        making = g_making.value(id);
    }
    if (making.valid())
        making.wait();
}

QString sizeText(qint64 bytes)
{
    if (bytes <= 0)
        return {};
    // Below 1 MiB, sizes are rounded up to whole KiB: 1500 bytes gives "2K". From 1 MiB up, one
    // decimal is shown: 1572864 bytes gives "1.5M". Zero or less gives an empty string.
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1K").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1M").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

// The package's size as the list shows it; the large demo package may
// still be in the making.
QString packageSize(const QString &dataDir, const SandboxStore::Row &row)
{
    const QFileInfo file(QuestionPackages::path(dataDir, text(row, "id")));
    if (file.exists())
        return sizeText(file.size());
    // While a large package is still being written, the list shows a fixed "20.0M"; any other
    // missing package shows no size.
    return row.value(QStringLiteral("large")).toInt() ? QStringLiteral("20.0M") : QString();
}

bool isTeachersClass(SandboxServer::Call &call, const QString &classId)
{
    return call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, call.teacherId})
        .has_value();
}

// iosgetTeaAsmList&classId=&startTime=&endTime= (milliseconds): the class's
// assignments created inside the window, newest first.
QJsonObject assignmentList(SandboxServer::Call &call)
{
    const QString classId = call.param(QStringLiteral("classId"));
    if (!isTeachersClass(call, classId))
        return SandboxServer::reply("10002");
    // The window arrives in milliseconds while create_time is stored in seconds. Integer division
    // drops the fraction, and BETWEEN includes both ends.
    const qint64 from = call.param(QStringLiteral("startTime")).toLongLong() / 1000;
    const qint64 to = call.param(QStringLiteral("endTime")).toLongLong() / 1000;
    // The counts follow the stored hand-ins: handed in is status "4" or
    // later, marked "8" or later.
    const auto rows = call.store.query(
        "SELECT a.*, "
        "(SELECT COUNT(*) FROM hand_in h WHERE h.assignment_id = a.id AND CAST(h.status AS INTEGER) >= 4) "
        "AS handed_in, "
        "(SELECT COUNT(*) FROM hand_in h WHERE h.assignment_id = a.id AND CAST(h.status AS INTEGER) >= 8) "
        "AS marked "
        "FROM assignment a WHERE a.class_id = ? AND a.create_time BETWEEN ? AND ? "
        "ORDER BY a.create_time DESC, a.id",
        {classId, from, to});
    QJsonArray list;
    for (const auto &row : rows) {
        const QString id = text(row, "id");
        const qint64 created = row.value(QStringLiteral("create_time")).toLongLong();
        list.append(QJsonObject{
            {QStringLiteral("assignmentId"), id},
            {QStringLiteral("assignmentName"), text(row, "name")},
            {QStringLiteral("assignmentType"), text(row, "type")},
            {QStringLiteral("createTime"), QString::number(created)},
            {QStringLiteral("startTime"), text(row, "start_time")},
            {QStringLiteral("finishTime"), text(row, "finish_time")},
            {QStringLiteral("subjectId"), QStringLiteral("1")},
            {QStringLiteral("textbookId"), QStringLiteral("11")},
            {QStringLiteral("chapterId"), QStringLiteral("111")},
            {QStringLiteral("sectionId"), QStringLiteral("1111")},
            {QStringLiteral("classId"), classId},
            {QStringLiteral("assignTime"), QString::number(created)},
            {QStringLiteral("statusId"), text(row, "status")},
            // The school's server sends the counts as numbers.
            {QStringLiteral("submittedCount"), row.value(QStringLiteral("handed_in")).toInt()},
            {QStringLiteral("correctedCount"), row.value(QStringLiteral("marked")).toInt()},
            {QStringLiteral("assignmentZipSize"), packageSize(call.server.dataDir(), row)},
        });
    }
    return SandboxServer::reply("0", {{QStringLiteral("assignList"), list}});
}

// downloadQuestionZip&assignmentId=&classId=: the package, streamed with its
// length, only for the assignment's own class (one of the teacher's).
void downloadPackage(SandboxServer::Call &call, httplib::Response &res)
{
    const QString id = call.param(QStringLiteral("assignmentId"));
    const QString classId = call.param(QStringLiteral("classId"));
    // The assignment must belong to the given class, and the class to the signed-in teacher;
    // either failure answers 404.
    const bool known =
        isTeachersClass(call, classId) &&
        call.store.one("SELECT id FROM assignment WHERE id = ? AND class_id = ?", {id, classId}).has_value();
    if (!known) {
        res.status = 404;
        res.set_content("no such assignment", "text/plain");
        return;
    }
    // A large package may still be in the making, so the request waits until the background write
    // has finished before it looks for the file.
    waitForPackage(id);
    auto file = std::make_shared<QFile>(QuestionPackages::path(call.server.dataDir(), id));
    if (!file->open(QIODevice::ReadOnly)) {
        res.status = 404;
        res.set_content("no package", "text/plain");
        return;
    }
    SandboxServer::sendZip(res, file);
}

} // namespace

void AssignmentActions::seed(SandboxStore &store, const QString &dataDir)
{
    store.exec(kSchema);
    NewAssignmentPage::seed(store);
    if (!store.one("SELECT id FROM assignment LIMIT 1")) {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        store.transaction([&store, now] {
            for (const DemoAssignment &a : demoAssignments()) {
                // Demo times are relative to seeding. For "5004": created 2 days and one hour ago,
                // starting 5 days ahead, finishing 7 days after the start.
                const qint64 created = now - a.createdDaysAgo * kDay - 3600;
                const qint64 start = a.startsInDays > 0 ? now + a.startsInDays * kDay : created;
                store.exec("INSERT INTO assignment (id, class_id, name, type, task_text, create_time, start_time, "
                           "finish_time, submitted, corrected, large) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           {QString::fromUtf8(a.id), QString::fromUtf8(a.classId), QString::fromUtf8(a.name),
                            QString::fromUtf8(a.type), QString::fromUtf8(a.text), created, start, start + 7 * kDay,
                            a.submitted, a.corrected, a.large ? 1 : 0});
            }
            return true;
        });
    }
    // Packages of an older sandbox lack the attachments added since: they are made anew.
    const QDir packages(QFileInfo(QuestionPackages::path(dataDir, QStringLiteral("x"))).path());
    QFile version(packages.filePath(QStringLiteral("version")));
    // A missing or different version file deletes every *.zip in the folder and writes the current
    // mark, so the loop below rebuilds every package.
    if (!version.open(QIODevice::ReadOnly) || version.readAll() != kPackageVersion) {
        version.close();
        QDir().mkpath(packages.path());
        for (const QString &name : packages.entryList({QStringLiteral("*.zip")}, QDir::Files))
            QFile::remove(packages.filePath(name));
        if (version.open(QIODevice::WriteOnly | QIODevice::Truncate))
            version.write(kPackageVersion);
    }
    version.close();
    // Only assignments without a package on disk are written; small packages exist before seed
    // returns.
    for (const auto &row : store.query("SELECT id, name, task_text, large FROM assignment")) {
        const QuestionPackages::Content content{text(row, "id"), text(row, "name"), text(row, "task_text"),
                                                row.value(QStringLiteral("large")).toInt() != 0};
        if (QFile::exists(QuestionPackages::path(dataDir, content.assignmentId)))
            continue;
        if (!content.large) {
            QuestionPackages::write(dataDir, content);
            continue;
        }
        // The lock guards the map against waitForPackage and finishSeeding. The lambda copies
        // dataDir and content, so the thread does not use the loop's variables. Keeping the shared
        // future in g_making also keeps std::async's state alive; if the last reference were
        // dropped, its destructor would block until the write finished.
        std::lock_guard lock(g_makingLock);
        g_making.insert(content.assignmentId, std::async(std::launch::async, [dataDir, content] {
                                                  return QuestionPackages::write(dataDir, content);
                                              }).share());
    }
}

void AssignmentActions::finishSeeding()
{
    // The map is copied under the lock and every background package is waited on outside it.
    QHash<QString, std::shared_future<bool>> making;
    {
        std::lock_guard lock(g_makingLock);
        making = g_making;
    }
    for (const std::shared_future<bool> &package : std::as_const(making))
        package.wait();
}

void AssignmentActions::install(SandboxServer &server)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    // The list is packed and the download is raw so it can stream the file; NewAssignmentPage then
    // adds its own actions.
    server.addAction(QStringLiteral("TeacherAssignment.action?iosgetTeaAsmList"), A::SignedIn, E::Packed,
                     assignmentList);
    server.addRawAction(QStringLiteral("TeacherAssignment.action?downloadQuestionZip"), A::SignedIn, downloadPackage);
    NewAssignmentPage::install(server);
}
