#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

// XML property-list files (libplist). Values map as: dictionary ↔ QVariantMap
// (QVariantHash is written too), array ↔ QVariantList (QStringList is written
// too), string ↔ QString, integer ↔ qlonglong, real ↔ double, boolean ↔ bool,
// date ↔ QDateTime (UTC), data ↔ QByteArray. JSON values are written as their
// variant form; a JSON null (also as a variant holding nullptr) is written as
// an empty string, so a reply is kept with every key.
class PlistFile
{
public:
    PlistFile() = delete;

    // The file's root value; an invalid QVariant when the file is missing,
    // unreadable or not a well-formed XML property list.
    static QVariant read(const QString &path);
    // Replaces the file as a whole: a complete temporary file is written in
    // the same folder and then takes the file's place, so readers see either
    // the old file or the new one. Fails, keeping the old file, when the
    // folder is missing or not writable, the path is a folder, or a value
    // cannot be held by a property list (an invalid value, an integer beyond
    // the signed 64-bit range, a non-text key).
    static bool write(const QString &path, const QVariant &root);

    static std::optional<QByteArray> toXml(const QVariant &root);
    static QVariant fromXml(const QByteArray &xml);
};
