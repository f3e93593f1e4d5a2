#pragma once
#include <QString>
#include <QUrl>

class TCateLibMode;

// What a tap on a library item opens, by its file type (the suffix
// lower-cased): "mp4", "mov" and "mp3" play in the movie player, "jpg" shows
// in the picture viewer, "html" opens the web page; any other type opens
// nothing.
struct LibOpenAction
{
    enum class Kind { Nothing, Movie, Picture, WebPage, Alert };
    Kind kind = Kind::Nothing;
    QUrl url;               // Movie, WebPage
    QString path;           // Picture
    QString message;        // Alert
    bool localPage = false; // a WebPage on a local file

    bool operator==(const LibOpenAction &other) const = default;
};

namespace LibItemOpening {

// The item's online address: its `fileUrl` read tolerantly (what is escaped
// stays as it is; blanks and Chinese get escaped), and only for http and
// https with a host. Invalid for anything else.
QUrl onlineUrl(const TCateLibMode &item);

// Opening from the local file at `localPath`. A file that is gone shows
// "该资源不支持在线播放". "html" opens the online page, or the local file when
// `htmlFromFile` (the favourites and downloads lists).
LibOpenAction local(const TCateLibMode &item, const QString &localPath, bool htmlFromFile = false);
// Opening online. No usable address shows "不支持在线播放请下载至本地"; a picture
// opens nothing online.
LibOpenAction online(const TCateLibMode &item);
// A download that finds the item's file already there opens it: media and
// pictures from the file, nothing for pages or other types.
LibOpenAction alreadyDownloaded(const TCateLibMode &item, const QString &localPath);

inline const QString kFileGone = QStringLiteral("该资源不支持在线播放");
inline const QString kNoAddress = QStringLiteral("不支持在线播放请下载至本地");

} // namespace LibItemOpening
