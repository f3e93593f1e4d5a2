#include "ImTypes.h"

QString ImMessage::summary() const
{
    switch (kind) {
    case ImMessageKind::Image:
        return QStringLiteral("[图片]");
    case ImMessageKind::Voice:
        return QStringLiteral("[语音]");
    case ImMessageKind::Text:
        break;
    }
    return content;
}

QString ImMessage::kindName(ImMessageKind kind)
{
    switch (kind) {
    case ImMessageKind::Image:
        return QStringLiteral("image");
    case ImMessageKind::Voice:
        return QStringLiteral("voice");
    case ImMessageKind::Text:
        break;
    }
    return QStringLiteral("text");
}

bool ImMessage::kindFromName(const QString &name, ImMessageKind *kind)
{
    if (name == QLatin1String("text"))
        *kind = ImMessageKind::Text;
    else if (name == QLatin1String("image"))
        *kind = ImMessageKind::Image;
    else if (name == QLatin1String("voice"))
        *kind = ImMessageKind::Voice;
    else
        return false;
    return true;
}
