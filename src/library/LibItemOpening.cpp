/*
 * Turns a library item's file suffix and its paths into an action for the screen: play, show, open
 * a page, alert, or nothing. typeOf sorts the suffix into four kinds; local, online and
 * alreadyDownloaded each map those kinds differently, and local hands pages to online unless the
 * page is to be opened from the file.
 */
#include "library/LibItemOpening.h"

#include "library/TCateLibMode.h"

#include <QFileInfo>

namespace LibItemOpening {

namespace {

enum class Type { Media, Picture, Page, Other };

Type typeOf(const TCateLibMode &item)
{
    // The match is exact after lower-casing: "MP4" is media, but "jpeg" or "htm" count as Other.
    const QString suffix = item.fileSuffix.text().toLower();
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("mov") || suffix == QLatin1String("mp3"))
        return Type::Media;
    if (suffix == QLatin1String("jpg"))
        return Type::Picture;
    if (suffix == QLatin1String("html"))
        return Type::Page;
    return Type::Other;
}

LibOpenAction alert(const QString &message)
{
    LibOpenAction a;
    a.kind = LibOpenAction::Kind::Alert;
    a.message = message;
    return a;
}

LibOpenAction withUrl(LibOpenAction::Kind kind, const QUrl &url)
{
    LibOpenAction a;
    a.kind = kind;
    a.url = url;
    return a;
}

LibOpenAction picture(const QString &path)
{
    LibOpenAction a;
    a.kind = LibOpenAction::Kind::Picture;
    a.path = path;
    return a;
}

} // namespace

QUrl onlineUrl(const TCateLibMode &item)
{
    const QString text = item.fileUrl.text().trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

LibOpenAction local(const TCateLibMode &item, const QString &localPath, bool htmlFromFile)
{
    // The file's presence is checked before its type, so a missing file of any type gives the
    // alert.
    if (localPath.isEmpty() || !QFileInfo::exists(localPath))
        return alert(kFileGone);
    switch (typeOf(item)) {
    case Type::Media:
        return withUrl(LibOpenAction::Kind::Movie, QUrl::fromLocalFile(localPath));
    case Type::Picture:
        return picture(localPath);
    case Type::Page:
        if (htmlFromFile) {
            LibOpenAction a = withUrl(LibOpenAction::Kind::WebPage, QUrl::fromLocalFile(localPath));
            a.localPage = true;
            return a;
        }
        // The page opens online, which may itself give the no-address alert.
        return online(item);
    case Type::Other:
        break;
    }
    // Other types fall through to the default action, whose kind is Nothing.
    return {};
}

LibOpenAction online(const TCateLibMode &item)
{
    const QUrl url = onlineUrl(item);
    // The empty URL from onlineUrl fails both tests and gives the alert.
    if (!url.isValid() || url.isEmpty())
        return alert(kNoAddress);
    switch (typeOf(item)) {
    case Type::Media:
        return withUrl(LibOpenAction::Kind::Movie, url);
    case Type::Page:
        return withUrl(LibOpenAction::Kind::WebPage, url);
    // Pictures and other types open nothing online, even with a valid address.
    case Type::Picture:
    case Type::Other:
        break;
    }
    return {};
}

LibOpenAction alreadyDownloaded(const TCateLibMode &item, const QString &localPath)
{
    // The file is not checked for existence here, unlike in local.
    switch (typeOf(item)) {
    case Type::Media:
        return withUrl(LibOpenAction::Kind::Movie, QUrl::fromLocalFile(localPath));
    case Type::Picture:
        return picture(localPath);
    case Type::Page:
    case Type::Other:
        break;
    }
    return {};
}

} // namespace LibItemOpening
