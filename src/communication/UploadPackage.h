#pragma once
#include <QByteArray>
#include <QDate>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// The package a composer hands to the server: a JSON file and its pictures
// written into a staging folder of the per-user folder, packed into one zip
// beside them, and uploaded as the only part ("uploadFile") of a multipart
// POST. Two kinds share the steps: the class-circle post (staging folder
// CCMessage/<type>, "NewMes.json" packed as "msg.json", "/<type>.zip") and
// the notice (NotiNews/<yyyyMMdd>, "NewNot.json" packed as "noti.json",
// "/<yyyyMMdd>.zip").
//
// The steps run in order, each on the result of the one before; any failed
// step stops the packing, so a partial package never goes out. Packing
// touches no shared state and may run on a worker thread.
class UploadPackage
{
public:
    enum class Kind { ClassCirclePost, Notice };

    // What one packing writes. Made on the main thread (the paths read the
    // session's user name), then packed anywhere.
    struct Contents
    {
        Kind kind = Kind::ClassCirclePost;
        QString userFolder;    // the per-user folder the staging folder must lie in
        QString folder;        // the staging folder
        QString jsonFileName;  // "NewMes.json" / "NewNot.json"
        QString jsonEntryName; // "msg.json" / "noti.json"
        QString zipName;       // "/2.zip" / "/20261214.zip", the upload part's file name too
        QJsonObject json;      // every value a string
        QList<QImage> pictures;
    };

    // A class-circle post of `type` (0 photos, 1 timetable, 2 recipes).
    static Contents classCirclePost(const QString &classId, int type, const QString &content,
                                    const QList<QImage> &pictures);
    // A notice of `day`; `content` is already the HTML body (noticeBody()).
    static Contents notice(const QString &classIdList, const QString &title, const QString &content,
                           const QList<QImage> &pictures, const QDate &day);

    // The staging folder of a post type / of a day.
    static QString classCircleFolder(int type);
    static QString noticeFolder(const QDate &day);
    static QString dayName(const QDate &day); // "yyyyMMdd"

    // The notice body as the parents' page shows it: "&", "<" and ">" written
    // as entities, then every "\n" as "<br>".
    static QString noticeBody(const QString &typed);

    // Removes a staging folder with everything in it, but only when it lies
    // inside `userFolder`; a missing folder counts as removed.
    static bool removeFolder(const QString &userFolder, const QString &folder);

    struct Result
    {
        bool ok = false;
        QString failedStep; // "folder", "json", "pictures", "zip" when not ok
        QString zipPath;
        QByteArray zip;      // the bytes to upload
        QStringList entries; // the zip's entry names, in order
    };

    // The four steps: empty the staging folder and create it anew; write the
    // JSON file (indented, UTF-8, atomically); write every picture as
    // "<i>.png" (atomically); build the zip from exactly the files written,
    // each a regular file, and read it back.
    static Result pack(const Contents &contents);
    // pack() on a worker thread; `done` runs on the main thread with the
    // result, unless `guard` is gone by then.
    static void packAsync(const Contents &contents, const QObject *guard, std::function<void(const Result &)> done);

    // The server action the package goes to, with the session's token.
    static QUrl uploadUrl(Kind kind);
    // The overlay text while the upload runs.
    static QString sendingStatus(Kind kind);
};
