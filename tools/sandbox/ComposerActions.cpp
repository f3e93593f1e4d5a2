/*
 * Takes the two composer uploads. Each handler takes the zip from the single multipart part and
 * has UploadedPackage unpack its JSON file and pictures. It then checks that every class named
 * belongs to the signed-in teacher, and only after that stores anything. A class-circle post takes
 * its id from IdCounters. The post and its picture rows are written in one store transaction, and
 * the PNG files and thumbnails go into the data folder. A notice is handed whole to
 * NoticePages::store. A refused package answers "10002", a store failure "10001", and success "0".
 */
#include "ComposerActions.h"

#include "NoticePages.h"
#include "IdCounters.h"
#include "SandboxServer.h"
#include "SandboxStore.h"
#include "UploadedPackage.h"

#include <QDateTime>
#include <QDir>
#include <QSet>

#include <httplib.h>

namespace {

// Subfolder of the data folder for post pictures. IdCounters scans a folder of this same name for
// post ids in file names, so the two names must agree.
const QString kCircleFolder = QStringLiteral("classcircle");

// The one part "uploadFile", or nothing.
std::optional<QByteArray> uploadedZip(SandboxServer::Call &call)
{
    const std::string field = "uploadFile";
    // There must be exactly one file part, and it must be named uploadFile. An extra part or a
    // differently named one is treated as no upload at all.
    if (call.request.files.size() != 1 || call.request.files.count(field) != 1)
        return std::nullopt;
    const std::string &content = call.request.get_file_value(field).content;
    // A part above UploadedPackage::kMaxBody also yields nothing, so the caller logs it as "no
    // part" rather than with a reason from read.
    if (content.size() > size_t(UploadedPackage::kMaxBody))
        return std::nullopt;
    return QByteArray::fromStdString(content);
}

bool isHerClass(SandboxServer::Call &call, const QString &classId)
{
    // An empty id is refused before any query. Otherwise the class row must exist with this
    // teacher as its teacher_id.
    return !classId.isEmpty() &&
           call.store.one("SELECT id FROM class WHERE id = ? AND teacher_id = ?", {classId, call.teacherId});
}

// sendClassSnsMessage&tokenId=&useUploadFile=1: "msg.json" with classId,
// type (0–2), content and imageSize.
QJsonObject sendPost(SandboxServer::Call &call)
{
    const auto zip = uploadedZip(call);
    QString why;
    // read gets the JSON file's name and the keys it must hold. On failure, why holds the reason
    // that is logged below.
    const auto package = zip ? UploadedPackage::read(*zip, QStringLiteral("msg.json"),
                                                     {QStringLiteral("classId"), QStringLiteral("type"),
                                                      QStringLiteral("content"), QStringLiteral("imageSize")},
                                                     &why)
                             : std::nullopt;
    if (!package) {
        SandboxServer::say(QStringLiteral("class-circle post refused: %1").arg(zip ? why : QStringLiteral("no part")));
        return SandboxServer::reply("10002");
    }
    const QString classId = package->json.value(QStringLiteral("classId")).toString();
    const QString type = package->json.value(QStringLiteral("type")).toString();
    const QString content = package->json.value(QStringLiteral("content")).toString();
    // type must be exactly the string "0", "1" or "2". Any other text is refused even if toInt
    // would read it as one of these numbers.
    if (!isHerClass(call, classId) ||
        (type != QLatin1String("0") && type != QLatin1String("1") && type != QLatin1String("2")))
        return SandboxServer::reply("10002");
    // The teacher's name is copied into the post row as creator_name. A missing teacher row counts
    // as a store failure (10001), not a bad request.
    const auto teacher = call.store.one("SELECT name FROM teacher WHERE id = ?", {call.teacherId});
    if (!teacher)
        return SandboxServer::reply("10001");

    const QDir folder(QDir(call.server.dataDir()).filePath(kCircleFolder));
    // The result of mkpath is not checked here. A folder that cannot be made shows up as a failed
    // save below, which makes the transaction return false.
    QDir().mkpath(folder.path());
    bool stored = true;
    const bool ok = call.store.transaction([&] {
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // next must run inside this transaction, as IdCounters requires. A result of 0 or less
        // means the counter failed.
        const qint64 id = IdCounters::next(call.store, IdCounters::Kind::Post);
        if (id <= 0 ||
            call.store.exec(
                "INSERT INTO cc_post (id, class_id, creator_id, creator_name, portrait_file, content, "
                "type, created_at) VALUES (?, ?, ?, ?, '', ?, ?, ?)",
                {id, classId, call.teacherId, teacher->value(QStringLiteral("name")), content, type.toInt(), now}) != 1)
            return false;
        for (int i = 0; i < package->pictures.size(); ++i) {
            // For example, post 5001's second picture is post5001_1.png and its thumbnail is
            // post5001_1_t.png. The "post<id>_" prefix is what IdCounters matches when it rebuilds
            // its counter from files.
            const QString file = QStringLiteral("post%1_%2.png").arg(id).arg(i);
            const QString thumb = QStringLiteral("post%1_%2_t.png").arg(id).arg(i);
            const QImage &picture = package->pictures.at(i);
            // The thumbnail fits within 200×200 and keeps its shape: 800×600 becomes 200×150, and
            // a 100×50 picture is scaled up to 200×100. Once any save fails, stored stays false
            // and the transaction returns false.
            stored &= picture.save(folder.filePath(file), "PNG") &&
                      picture.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          .save(folder.filePath(thumb), "PNG");
            if (!stored ||
                call.store.exec("INSERT INTO cc_image (post_id, position, file, thumb_file) VALUES (?, ?, ?, ?)",
                                {id, i, file, thumb}) != 1)
                return false;
        }
        return true;
    });
    if (!ok)
        return SandboxServer::reply("10001");
    SandboxServer::say(
        QStringLiteral("class-circle post with %1 picture(s) in class %2").arg(package->pictures.size()).arg(classId));
    return SandboxServer::reply("0");
}

// sendNotification&tokenId=&useUploadFile=1: "noti.json" with classIdList,
// title, content and imageSize.
QJsonObject sendNotice(SandboxServer::Call &call)
{
    const auto zip = uploadedZip(call);
    QString why;
    const auto package = zip ? UploadedPackage::read(*zip, QStringLiteral("noti.json"),
                                                     {QStringLiteral("classIdList"), QStringLiteral("title"),
                                                      QStringLiteral("content"), QStringLiteral("imageSize")},
                                                     &why)
                             : std::nullopt;
    if (!package) {
        SandboxServer::say(QStringLiteral("notice refused: %1").arg(zip ? why : QStringLiteral("no part")));
        return SandboxServer::reply("10002");
    }
    // classIdList is one comma-separated string: "201,202" gives two ids. An empty string gives
    // one empty id, which isHerClass then refuses.
    const QStringList classes = package->json.value(QStringLiteral("classIdList")).toString().split(QLatin1Char(','));
    const QString title = package->json.value(QStringLiteral("title")).toString();
    // The title must be 1 to 128 QString units long, and no class may be listed twice. "201,201"
    // has two entries but a set of one, so it is refused.
    if (title.isEmpty() || title.size() > 128 || QSet<QString>(classes.begin(), classes.end()).size() != classes.size())
        return SandboxServer::reply("10002");
    // A single class that is not the teacher's refuses the whole notice before anything is stored.
    for (const QString &classId : classes)
        if (!isHerClass(call, classId))
            return SandboxServer::reply("10002");
    // NoticePages::store writes the notice with its classes and pictures. An id of 0 or less means
    // it failed.
    const qint64 id = NoticePages::store(call.store, call.server, call.teacherId, classes, title,
                                         package->json.value(QStringLiteral("content")).toString(), package->pictures);
    if (id <= 0)
        return SandboxServer::reply("10001");
    SandboxServer::say(QStringLiteral("notice %1 to class(es) %2").arg(id).arg(classes.join(QLatin1Char(','))));
    return SandboxServer::reply("0");
}

} // namespace

// The store argument is not used, and the result is always true.
bool ComposerActions::install(SandboxServer &server, SandboxStore &)
{
    using A = SandboxServer::Access;
    using E = SandboxServer::Encoding;
    server.addAction(QStringLiteral("Common.action?sendClassSnsMessage"), A::SignedIn, E::Json, sendPost);
    server.addAction(QStringLiteral("TeacherCommon.action?sendNotification"), A::SignedIn, E::Json, sendNotice);
    return true;
}
