#pragma once
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>
#include <optional>

// One picture of the device's photo library: an image file of the library
// folder. A small value; the pictures themselves are read from the file when
// asked for, so a list of assets stays cheap.
class Asset
{
public:
    Asset() = default;

    // The asset of an image file, or nothing when the file is missing or
    // is not a picture Qt can read.
    static std::optional<Asset> fromFile(const QString &path);

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString fileName() const;
    QDateTime modified() const { return m_modified; }
    // Size of the picture as shown (after the camera's orientation tag).
    QSize originalSize() const { return m_size; }

    // The library address of the asset, in the phone's form
    // "assets-library://asset/asset.PNG?id=<file name>&ext=PNG": callers tell
    // photos by the address ending in "JPG" or "PNG" and look the asset up
    // again by it (PhotoLibrary::assetForUrl).
    QUrl url() const;
    // "JPG" for .jpg/.jpeg files, otherwise the file suffix in capitals.
    QString extension() const;

    // The whole picture at its original size; null when the file has gone.
    QImage fullImage() const;
    // The picture scaled down, proportions kept, to fit within 640 × 640.
    QImage aspectRatioThumbnail() const;
    // The picture scaled down, proportions kept, to fit the device's screen.
    QImage fullScreenImage() const;
    // The picture scaled down (never up), proportions kept, to fit `bound`.
    QImage imageFittingIn(const QSize &bound) const;

    bool operator==(const Asset &other) const { return m_path == other.m_path; }

private:
    QString m_path;
    QSize m_size;
    QDateTime m_modified;
};
