#pragma once
#include "platform/Asset.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

// The device's photo library: the picture files directly inside one folder
// (by default AppSettings::photosDir). Sub-folders, hidden files and
// symbolic links are not part of it.
//
// Order: newest first, by the files' modification time, as a phone's camera
// roll shows the latest photos first; files of the same time by name.
class PhotoLibrary
{
public:
    explicit PhotoLibrary(const QString &folder);
    PhotoLibrary(); // over AppSettings::instance().photosDir

    QString folder() const { return m_folder; }
    // Every readable picture of the folder, in library order. Empty when the
    // folder is not set or does not exist.
    QList<Asset> assets() const;

    // The asset behind a library address (Asset::url). Nothing when the
    // address is not one of this library's, names no file directly inside
    // the folder, or the file is gone or no longer a picture.
    std::optional<Asset> assetForUrl(const QUrl &url) const;

    // File suffixes (lower case) taken as pictures.
    static QStringList pictureSuffixes();

private:
    QString m_folder;
};
