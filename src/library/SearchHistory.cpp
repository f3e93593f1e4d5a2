/*
 * Reads, updates and stores the recent search keys kept in the user defaults. added is the pure
 * list rule, and add wraps it with a read and a write. fromStored accepts each shape the stored
 * value may take. clear stores empty text, which fromStored reads back as no history.
 */
#include "library/SearchHistory.h"

#include "platform/UserDefaults.h"

namespace SearchHistory {

QStringList fromStored(const QVariant &stored)
{
    if (!stored.isValid())
        return {};
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (stored.typeId() == QMetaType::QVariantList) {
        QStringList keys;
        for (const QVariant &entry : stored.toList())
            if (entry.canConvert<QString>())
                keys.append(entry.toString());
        return keys;
    }
    if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray) {
        const QString text = stored.toString();
        return text.isEmpty() ? QStringList() : QStringList{text};
    }
    return {};
}

QStringList added(QStringList history, const QString &key)
{
    if (key.isEmpty())
        return history;
    // At the limit, an existing key is removed to make room; otherwise the oldest entry goes. For
    // example, 8 keys plus a new ninth drops the last, and the new key goes first.
    if (history.size() >= kLimit) {
        if (history.contains(key))
            history.removeAll(key);
        else
            history.removeLast();
    } else {
        history.removeAll(key);
    }
    history.prepend(key);
    // A list stored by anything else may hold more; it never grows past
    // the limit here.
    while (history.size() > kLimit)
        history.removeLast();
    return history;
}

QStringList read(const UserDefaults &defaults)
{
    return fromStored(defaults.value(kKey));
}

void write(UserDefaults &defaults, const QStringList &history)
{
    defaults.setValue(kKey, history);
    defaults.synchronize();
}

QStringList add(UserDefaults &defaults, const QString &key)
{
    const QStringList history = added(read(defaults), key);
    // An empty key leaves the store untouched.
    if (!key.isEmpty())
        write(defaults, history);
    return history;
}

void clear(UserDefaults &defaults)
{
    defaults.setValue(kKey, QString());
    defaults.synchronize();
}

qreal panelHeight(qsizetype n)
{
    if (n <= 0)
        return 0.0625;
    return n <= 4 ? 0.2125 : 0.31875;
}

} // namespace SearchHistory
