/*
 * Fills assignment records from list entries and keeps the two download flags as the texts "1" and
 * "0". fromListEntry copies only the listKeys fields into a fresh record, so the flags that the
 * constructor sets survive.
 */
#include "assignments/AsmMode.h"

namespace {
const QString kOn = QStringLiteral("1");
const QString kOff = QStringLiteral("0");
} // namespace

AsmMode::AsmMode()
{
    isDown = kOff;
    isDowning = kOff;
}

QString AsmMode::tableName()
{
    return QStringLiteral("assignmentList");
}

QStringList AsmMode::listKeys()
{
    // mid(2) drops the first two declared fields, the flags, so this depends on their staying
    // first. The static list is computed once.
    static const QStringList keys = staticFieldNames().mid(2);
    return keys;
}

void AsmMode::setDown(bool value)
{
    isDown = value ? kOn : kOff;
}

void AsmMode::setDowning(bool value)
{
    isDowning = value ? kOn : kOff;
}

QSharedPointer<AsmMode> AsmMode::fromListEntry(const QJsonObject &entry)
{
    QJsonObject wanted;
    for (const QString &key : listKeys()) {
        const auto it = entry.constFind(key);
        if (it != entry.constEnd())
            wanted.insert(key, it.value());
    }
    auto record = QSharedPointer<AsmMode>::create();
    record->fillFromJson(wanted);
    return record;
}
