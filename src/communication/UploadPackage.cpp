/*
 * Builds, packs and addresses the upload package of a class-circle post or a notice.
 * classCirclePost and notice fill a Contents (paths, entry names, JSON) on the calling thread;
 * pack turns it into files in the staging folder and then a zip, stopping at the first failure and
 * naming that step in the Result. packAsync runs pack on a worker thread and hands the Result back
 * on the main thread. Deletion goes only through removeFolder, which requires the folder to lie
 * inside the per-user folder; pack calls it first, so a Contents pointing elsewhere fails at
 * "folder".
 */
#include "communication/UploadPackage.h"

#include "core/ApiUrl.h"
#include "core/StringHelper.h"
#include "platform/AtomicFile.h"
#include "platform/Dispatch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <zip.h>
#include <zlib.h>

namespace {
Q_LOGGING_CATEGORY(lcPackage, "tc.communication.package")

// A file this packing wrote, still a plain file (not replaced by a link).
bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink();
}

bool addEntry(zipFile zf, const QString &name, const QByteArray &bytes)
{
    zip_fileinfo info{};
    // The Unix mode goes in the upper 16 bits of the external attributes, where unzip tools read
    // it for Unix-made entries.
    info.external_fa = 0100644u << 16; // a regular file, rw-r--r--
    const QByteArray encoded = name.toUtf8();
    // The negative window bits ask for raw deflate as zip entries need; the last argument requests
    // Zip64 fields only when the entry reaches 0xffffffff bytes, the 32-bit size limit.
    if (zipOpenNewFileInZip4_64(zf, encoded.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                3 << 8 /* made on Unix */, 1 << 11 /* UTF-8 names */,
                                bytes.size() >= 0xffffffffLL) != ZIP_OK)
        return false;
    // An empty file becomes an entry with no data, and the write call is skipped.
    const bool written =
        bytes.isEmpty() || zipWriteInFileInZip(zf, bytes.constData(), unsigned(bytes.size())) == ZIP_OK;
    // The entry is closed even after a failed write, so the zip handle is left ready for zipClose;
    // both outcomes must succeed.
    return zipCloseFileInZip(zf) == ZIP_OK && written;
}

} // namespace

QString UploadPackage::dayName(const QDate &day)
{
    // Eight digits, year then month then day, used for the notice folder and the zip name.
    return day.toString(QStringLiteral("yyyyMMdd"));
}

QString UploadPackage::classCircleFolder(int type)
{
    return StringHelper::GetClassCirclePath(QString::number(type));
}

QString UploadPackage::noticeFolder(const QDate &day)
{
    return StringHelper::GetClassNotiNews(dayName(day));
}

UploadPackage::Contents UploadPackage::classCirclePost(const QString &classId, int type, const QString &content,
                                                       const QList<QImage> &pictures)
{
    Contents contents;
    contents.kind = Kind::ClassCirclePost;
    contents.userFolder = StringHelper::getUserPath();
    contents.folder = classCircleFolder(type);
    contents.jsonFileName = QStringLiteral("NewMes.json");
    contents.jsonEntryName = QStringLiteral("msg.json");
    // The leading "/" is stripped by pack when it places the zip in the staging folder; type 2
    // gives "/2.zip" and a file "2.zip".
    contents.zipName = QStringLiteral("/%1.zip").arg(type);
    // imageSize counts every picture passed in; pack fails on any null or unsavable picture, so a
    // package that is sent has exactly that many images.
    contents.json = QJsonObject{{QStringLiteral("classId"), classId},
                                {QStringLiteral("type"), QString::number(type)},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("imageSize"), QString::number(pictures.size())}};
    contents.pictures = pictures;
    return contents;
}

UploadPackage::Contents UploadPackage::notice(const QString &classIdList, const QString &title, const QString &content,
                                              const QList<QImage> &pictures, const QDate &day)
{
    Contents contents;
    contents.kind = Kind::Notice;
    contents.userFolder = StringHelper::getUserPath();
    contents.folder = noticeFolder(day);
    contents.jsonFileName = QStringLiteral("NewNot.json");
    contents.jsonEntryName = QStringLiteral("noti.json");
    contents.zipName = QLatin1Char('/') + dayName(day) + QStringLiteral(".zip");
    contents.json = QJsonObject{{QStringLiteral("classIdList"), classIdList},
                                {QStringLiteral("title"), title},
                                {QStringLiteral("content"), content},
                                {QStringLiteral("imageSize"), QString::number(pictures.size())}};
    contents.pictures = pictures;
    return contents;
}

QString UploadPackage::noticeBody(const QString &typed)
{
    QString html = typed;
    // "&" is escaped first so the entities added next are not escaped again: "a<b" becomes
    // "a&lt;b", not "a&amp;lt;b".
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    html.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    html.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // Newlines are converted last so that the "<br>" tags are not themselves escaped.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

bool UploadPackage::removeFolder(const QString &userFolder, const QString &folder)
{
    // The per-user folder itself is refused too, so its contents can never be wiped as a staging
    // folder.
    if (userFolder.isEmpty() || folder.isEmpty() || !StringHelper::isInside(userFolder, folder) ||
        QDir::cleanPath(userFolder) == QDir::cleanPath(folder)) {
        qCWarning(lcPackage) << "refused to remove a staging folder outside the per-user folder";
        return false;
    }
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QFile::remove(folder); // the link goes, never what it points at
    // A missing folder counts as removed, so the first packing into a fresh folder passes step 1.
    if (!info.exists())
        return true;
    return QDir(folder).removeRecursively();
}

UploadPackage::Result UploadPackage::pack(const Contents &contents)
{
    Result result;
    // Each failure returns a copy of the result with ok still false and failedStep naming the
    // step.
    auto fail = [&result](const char *step) {
        result.failedStep = QString::fromLatin1(step);
        qCWarning(lcPackage) << "packing failed at" << step;
        return result;
    };

    // 1. An empty staging folder, so that nothing of an earlier package is left.
    if (!removeFolder(contents.userFolder, contents.folder) || !QDir().mkpath(contents.folder) ||
        !QFileInfo(contents.folder).isDir() || QFileInfo(contents.folder).isSymLink())
        return fail("folder");
    const QDir folder(contents.folder);

    // 2. The JSON file.
    struct Written
    {
        QString entry, path;
    };
    // Records entry name and path in write order, the JSON file first and then the pictures, which
    // fixes the zip's entry order: msg.json, 0.png, 1.png and so on.
    QList<Written> written;
    const QString jsonPath = folder.filePath(contents.jsonFileName);
    if (!AtomicFile::write(jsonPath, QJsonDocument(contents.json).toJson(QJsonDocument::Indented)))
        return fail("json");
    written.append({contents.jsonEntryName, jsonPath});

    // 3. The pictures, numbered from 0 in order.
    for (int i = 0; i < contents.pictures.size(); ++i) {
        QByteArray png;
        // Each picture is encoded as PNG into memory first, so a failed save leaves no partial
        // file before AtomicFile writes it.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QString name = QStringLiteral("%1.png").arg(i);
        const QString path = folder.filePath(name);
        if (contents.pictures.at(i).isNull() || !contents.pictures.at(i).save(&buffer, "PNG") ||
            !AtomicFile::write(path, png))
            return fail("pictures");
        written.append({name, path});
    }

    // 4. The zip, made anew from exactly the files written above.
    result.zipPath = folder.filePath(contents.zipName.mid(1));
    if (QFileInfo::exists(result.zipPath) || QFileInfo(result.zipPath).isSymLink())
        QFile::remove(result.zipPath);
    // APPEND_STATUS_CREATE starts a new archive; any earlier file or link at this path was removed
    // just above.
    zipFile zf = zipOpen64(QFile::encodeName(result.zipPath).constData(), APPEND_STATUS_CREATE);
    if (!zf)
        return fail("zip");
    bool zipped = true;
    // Only the files recorded in step 2 and 3 go in; the first file that is not a regular file or
    // cannot be read stops the loop, but the zip is still closed below.
    for (const Written &file : std::as_const(written)) {
        QFile in(file.path);
        if (!isRegularFile(file.path) || !in.open(QIODevice::ReadOnly)) {
            zipped = false;
            break;
        }
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError || !addEntry(zf, file.entry, bytes)) {
            zipped = false;
            break;
        }
        result.entries.append(file.entry);
    }
    // zipClose runs whatever happened in the loop, releasing the handle before a failure is
    // reported.
    if (zipClose(zf, nullptr) != ZIP_OK || !zipped)
        return fail("zip");
    // The zip is read back into memory for the upload; an empty read counts as a failure.
    QFile zip(result.zipPath);
    if (!isRegularFile(result.zipPath) || !zip.open(QIODevice::ReadOnly))
        return fail("zip");
    result.zip = zip.readAll();
    if (result.zip.isEmpty())
        return fail("zip");
    result.ok = true;
    return result;
}

void UploadPackage::packAsync(const Contents &contents, const QObject *guard, std::function<void(const Result &)> done)
{
    // A null guard yields a null QPointer, so `done` is then never called.
    const QPointer<const QObject> alive(guard); // made and read on the main thread only
    (void)QtConcurrent::run([contents, alive, done] {
        const Result result = pack(contents);
        // The guard is checked on the main thread, where the guard's deletion also happens, just
        // before `done` runs.
        Dispatch::onMain([alive, done, result] {
            if (alive)
                done(result);
        });
    });
}

QUrl UploadPackage::uploadUrl(Kind kind)
{
    const ApiUrl url = kind == Kind::ClassCirclePost
                           ? ApiUrl::action(QStringLiteral("Common"), QStringLiteral("sendClassSnsMessage"))
                           : ApiUrl::action(QStringLiteral("TeacherCommon"), QStringLiteral("sendNotification"));
    // The upload flag is appended to the action URL as given.
    return ApiUrl(url).literal(QStringLiteral("&useUploadFile=1")).url();
}

QString UploadPackage::sendingStatus(Kind kind)
{
    return kind == Kind::ClassCirclePost ? QStringLiteral("发布中...") : QStringLiteral("正在发布");
}
