#include "library/LibRowKeys.h"

#include <QHash>

namespace LibRowKeys {

QStringList of(const QStringList &ids)
{
    QStringList keys;
    keys.reserve(ids.size());
    QHash<QString, int> seen;
    for (const QString &id : ids) {
        if (id.isEmpty()) {
            keys.append(QString()); // a row without an id is not followed
            continue;
        }
        const int before = seen[id]++;
        keys.append(before == 0 ? id : id + QLatin1Char('\n') + QString::number(before));
    }
    return keys;
}

} // namespace LibRowKeys
