/*
 * Lists and looks up the pictures directly inside one folder. pictureSuffixes narrows a fixed list
 * of raster suffixes to those the installed Qt image plugins can read, and works that out once per
 * process. assets filters the folder's plain readable files by those suffixes, keeps what
 * Asset::fromFile accepts and sorts it. assetForUrl turns the id of an assets-library URL into one
 * file of the folder, after checks that it cannot lead out of it.
 */
#include "platform/PhotoLibrary.h"

#include "platform/AppSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QUrlQuery>
#include <algorithm>

Q_LOGGING_CATEGORY(lcPhotos, "tc.platform.photos")

PhotoLibrary::PhotoLibrary(const QString &folder) : m_folder(folder)
{}

// photosDir is read once, here; later changes to the setting do not reach an existing library.
PhotoLibrary::PhotoLibrary() : PhotoLibrary(AppSettings::instance().photosDir)
{}

QStringList PhotoLibrary::pictureSuffixes()
{
    static const QStringList suffixes = [] {
        // Raster picture formats only; vector and document formats are no photos.
        const QStringList wanted = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("webp"),
                                    QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("heic"),
                                    QStringLiteral("heif")};
        // The result depends on the image plugins present, so heic, for one, is left out where no
        // plugin reads it.
        const QList<QByteArray> supported = QImageReader::supportedImageFormats();
        QStringList out;
        for (const QString &s : wanted)
            if (supported.contains(s.toLatin1()))
                out << s;
        return out;
    }();
    return suffixes;
}

QList<Asset> PhotoLibrary::assets() const
{
    QList<Asset> out;
    if (m_folder.isEmpty())
        return out;
    const QDir dir(m_folder);
    if (!dir.exists())
        return out;
    const QStringList suffixes = pictureSuffixes();
    // Files with NoSymLinks leaves out sub-folders and links, and without QDir::Hidden hidden
    // files stay out; NoSort because the order is set below.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Readable, QDir::NoSort);
    for (const QFileInfo &info : files) {
        // The suffix is lowered first, so IMG.JPG counts as jpg.
        if (!suffixes.contains(info.suffix().toLower()))
            continue;
        if (auto asset = Asset::fromFile(info.absoluteFilePath()))
            out << *asset;
        else
            qCDebug(lcPhotos) << "not a readable picture:" << info.fileName();
    }
    // Newer first; equal times fall back to name, so a.jpg comes before b.jpg when both were
    // modified at the same moment.
    std::stable_sort(out.begin(), out.end(), [](const Asset &a, const Asset &b) {
        if (a.modified() != b.modified())
            return a.modified() > b.modified();
        return a.fileName() < b.fileName();
    });
    return out;
}

std::optional<Asset> PhotoLibrary::assetForUrl(const QUrl &url) const
{
    if (m_folder.isEmpty() || url.scheme() != QLatin1String("assets-library") || url.host() != QLatin1String("asset"))
        return std::nullopt;
    // Fully decoded, so an id such as a%2Fb arrives as a/b and is caught by the slash check below.
    const QString name = QUrlQuery(url).queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    // The name must be one plain entry of the folder, nothing that walks out of it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return std::nullopt;
    const QDir dir(m_folder);
    const QFileInfo info(dir.absoluteFilePath(name));
    if (!info.exists() || info.isSymLink() || !pictureSuffixes().contains(info.suffix().toLower()))
        return std::nullopt;
    // Canonical paths resolve any link in the folder's own path; the resolved file's parent must
    // be that folder, and an empty base means the folder is gone.
    const QString base = QFileInfo(dir.absolutePath()).canonicalFilePath();
    const QString resolved = info.canonicalFilePath();
    if (base.isEmpty() || QFileInfo(resolved).absolutePath() != base)
        return std::nullopt;
    return Asset::fromFile(info.absoluteFilePath());
}
