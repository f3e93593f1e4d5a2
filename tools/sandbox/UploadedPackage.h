#pragma once
#include <QByteArray>
#include <optional>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>

// A composer's upload as the sandbox checks it: a zip of at most 10
// entries, one JSON file under `jsonName` ("msg.json" or "noti.json") and
// the pictures "0.png" … "8.png", numbered without gaps, each a real PNG;
// at most 50 MB unpacked. The JSON is one object of exactly the expected
// keys, all strings, whose "imageSize" is the number of pictures.
struct UploadedPackage
{
    QJsonObject json;
    QList<QImage> pictures; // in number order

    static constexpr qint64 kMaxBody = qint64(20) * 1024 * 1024;
    static constexpr qint64 kMaxUnpacked = qint64(50) * 1024 * 1024;
    static constexpr int kMaxEntries = 10;

    // Nothing (and `why` says what) when anything is off.
    static std::optional<UploadedPackage> read(const QByteArray &zip, const QString &jsonName, const QStringList &keys,
                                               QString *why);
};
