/*
 * Receives the page's messages through the web channel, counts them, logs and signals only their
 * byte size, and returns a fixed acknowledgement string. Strings are measured as UTF-8 bytes, and
 * objects and arrays as compact JSON text.
 */
#include "assignments/ui/NewTaskBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcBridge, "tc.assignments.bridge")

qsizetype sizeOf(const QJsonValue &data)
{
    if (data.isString())
        return data.toString().toUtf8().size();
    if (data.isObject())
        return QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact).size();
    if (data.isArray())
        return QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact).size();
    // Numbers, booleans and null count as 0 bytes.
    return 0;
}
} // namespace

QString NewTaskBridge::acknowledgement()
{
    return QStringLiteral("已收到");
}

QString NewTaskBridge::send(const QJsonValue &data)
{
    const qsizetype size = sizeOf(data);
    ++m_messages;
    qCInfo(lcBridge).noquote() << QStringLiteral("我返回的数据: %1 字节").arg(size);
    // The signal carries the same size that was just logged.
    Q_EMIT messageReceived(size);
    return acknowledgement();
}
