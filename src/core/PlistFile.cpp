/*
 * Converts between QVariant trees and XML property lists through libplist, and reads and writes
 * them as files. Writing builds a libplist tree from the bottom up, and a single value that cannot
 * be represented fails the whole conversion; PlistPtr frees any containers already built. Reading
 * walks the tree back and leaves out entries it cannot read instead of failing. Writes go through
 * AtomicFile. A file that is missing, empty or unparsable reads as an invalid QVariant.
 */
#include "core/PlistFile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLoggingCategory>
#include "platform/AtomicFile.h"
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include <plist/plist.h>

namespace {

Q_LOGGING_CATEGORY(lcPlist, "tc.files.plist")

// Property-list dates count seconds from 2001-01-01 UTC.
constexpr qint64 kPlistEpoch = 978307200;

struct PlistDeleter
{
    // Lets unique_ptr free a libplist node together with the subtree hanging under it.
    void operator()(void *node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Declared ahead because mapToNode, listToNode and toNode call one another recursively.
plist_t toNode(const QVariant &value);

plist_t mapToNode(const QVariantMap &map)
{
    PlistPtr dict(plist_new_dict());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        plist_t item = toNode(it.value());
        // When a child fails, PlistPtr frees the dictionary built so far and the failure is passed
        // up.
        if (!item)
            return nullptr;
        // The dictionary takes ownership of `item`, which is freed together with it.
        plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), item);
    }
    return dict.release();
}

plist_t listToNode(const QVariantList &list)
{
    PlistPtr array(plist_new_array());
    for (const QVariant &v : list) {
        plist_t item = toNode(v);
        if (!item)
            return nullptr;
        plist_array_append_item(array.get(), item);
    }
    return array.release();
}

plist_t toNode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return mapToNode(value.toMap());
    case QMetaType::QVariantHash: {
        // The hash is copied into a map, so its keys go in sorted order, as a map's do.
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return mapToNode(map);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return listToNode(value.toList());
    case QMetaType::QString:
        return plist_new_string(value.toString().toUtf8().constData());
    case QMetaType::Nullptr: // a JSON null: kept as empty text, so the key stays
        return plist_new_string("");
    case QMetaType::Bool:
        return plist_new_bool(value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
        // These types are stored as their 64-bit two's complement, so -1 is kept as all ones.
        // fromNode reads those bits back as -1.
        return plist_new_uint(static_cast<uint64_t>(value.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // A value above the qint64 maximum has no signed reading, so it cannot be written.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return nullptr;
        return plist_new_uint(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(value.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return nullptr;
        // These are milliseconds from the 2001 epoch. Seconds round towards minus infinity so the
        // microsecond part stays non-negative: ms = -1500 gives sec = -2 and 500,000 microseconds.
        const qint64 ms = dt.toMSecsSinceEpoch() - kPlistEpoch * 1000;
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        // Dates whose seconds do not fit in int32, about 68 years either side of the epoch, are
        // refused.
        if (sec < std::numeric_limits<int32_t>::min() || sec > std::numeric_limits<int32_t>::max())
            return nullptr;
        return plist_new_date(static_cast<int32_t>(sec), static_cast<int32_t>((ms - sec * 1000) * 1000));
    }
    case QMetaType::QByteArray: {
        const QByteArray data = value.toByteArray();
        return plist_new_data(data.constData(), static_cast<uint64_t>(data.size()));
    }
    case QMetaType::QJsonValue:
    case QMetaType::QJsonObject:
    case QMetaType::QJsonArray: {
        // A JSON null stays as empty text, the same as the Nullptr case above.
        if (value.typeId() == QMetaType::QJsonValue && value.toJsonValue().isNull())
            return plist_new_string("");
        // Other JSON values are turned into plain variants and converted again.
        const QVariant plain = value.typeId() == QMetaType::QJsonValue ? value.toJsonValue().toVariant()
                               : value.typeId() == QMetaType::QJsonObject
                                   ? QVariant(value.toJsonObject().toVariantMap())
                                   : QVariant(value.toJsonArray().toVariantList());
        // Guards the recursion: if the conversion gives back a JSON type, the value is refused
        // instead of looping.
        if (plain.typeId() == QMetaType::QJsonValue || plain.typeId() == QMetaType::QJsonObject ||
            plain.typeId() == QMetaType::QJsonArray)
            return nullptr;
        return toNode(plain);
    }
    default:
        // Any other type, an invalid QVariant included, makes the whole tree unwritable.
        return nullptr;
    }
}

QVariant fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iter = nullptr;
        // The iterator is freed with std::free after the walk, and each key is freed as it is
        // read.
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char *key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            // A null key marks the end of the dictionary.
            if (!key) {
                break;
            }
            const QVariant v = item ? fromNode(item) : QVariant();
            // Entries whose value cannot be read are left out, so the rest of the dictionary still
            // loads.
            if (v.isValid())
                map.insert(QString::fromUtf8(key), v);
            std::free(key);
        }
        std::free(iter);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) {
            const QVariant v = fromNode(plist_array_get_item(node, i));
            // Unreadable items are dropped, so later items move up one place.
            if (v.isValid())
                list << v;
        }
        return list;
    }
    case PLIST_STRING: {
        // Read in place, up to its first NUL byte: a string holding one (a
        // damaged file) makes the copying getter abort the process.
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return s ? QString::fromUtf8(s, static_cast<qsizetype>(strnlen(s, length))) : QString();
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // The library keeps a whole number in 64 bits, one below zero as its
        // two's complement; one above 2^63 - 1 written without a sign it marks
        // as 16 bytes long, where a 64-bit number of the same bits is 8. Such
        // a number fits no qlonglong and counts as unreadable. Only bits with
        // the top one set can be either.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // For example, the all-ones bits: written as -1, they compare equal to a fresh 8-byte node
        // and read back as -1. Written without a sign, the 16-byte node differs and the value is
        // dropped.
        if (u > uint64_t(std::numeric_limits<qint64>::max())) {
            const PlistPtr sameBits(plist_new_uint(u));
            if (!plist_compare_node_value(node, static_cast<plist_t>(sameBits.get())))
                return QVariant();
        }
        return static_cast<qlonglong>(u);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Microseconds are truncated to milliseconds: sec = 1 and usec = 500,000 give
        // 978,307,201,500 ms since 1970.
        return QDateTime::fromMSecsSinceEpoch((kPlistEpoch + sec) * 1000 + usec / 1000, Qt::UTC);
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        // The library hands over its own copy of the bytes, which is freed here once QByteArray
        // has copied it.
        const QByteArray bytes(data, static_cast<qsizetype>(length));
        std::free(data);
        return bytes;
    }
    default:
        return QVariant();
    }
}

} // namespace

std::optional<QByteArray> PlistFile::toXml(const QVariant &root)
{
    PlistPtr node(toNode(root));
    // When toNode cannot represent any part of the value, the result is none and nothing is
    // written.
    if (!node)
        return std::nullopt;
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node.get(), &xml, &length);
    if (!xml)
        return std::nullopt;
    QByteArray bytes(xml, static_cast<qsizetype>(length));
    // The XML buffer belongs to the library and is freed with its own call after it is copied.
    plist_to_xml_free(xml);
    return bytes;
}

QVariant PlistFile::fromXml(const QByteArray &xml)
{
    // Empty input, and input too long for the parser's 32-bit length, give an invalid QVariant.
    if (xml.isEmpty() || xml.size() > std::numeric_limits<uint32_t>::max())
        return QVariant();
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), static_cast<uint32_t>(xml.size()), &root);
    if (!root)
        return QVariant();
    // Owns the parsed tree only for the walk; the variant fromNode returns keeps no pointer into
    // it.
    PlistPtr owner(root);
    return fromNode(root);
}

QVariant PlistFile::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QVariant();
    // A file that cannot be opened reads as invalid, the same as a damaged one.
    return fromXml(file.readAll());
}

bool PlistFile::write(const QString &path, const QVariant &root)
{
    const auto xml = toXml(root);
    if (!xml) {
        qCWarning(lcPlist) << "value cannot be written as a property list:" << path;
        return false;
    }
    // AtomicFile writes the bytes, and its result is returned unchanged.
    return AtomicFile::write(path, *xml);
}
