/*
 * Turns the page's calls into signals. The button flags become booleans, and each sent message is
 * logged by byte size only before the fixed answer is returned.
 */
#include "communication/ui/NoticeBridge.h"

#include <QJsonDocument>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcNoticeBridge, "tc.communication.notice.bridge")
}

void NoticeBridge::showButtons(int add, int publish, int remove)
{
    Q_EMIT buttonsRequested(add != 0, publish != 0, remove != 0);
}

QString NoticeBridge::send(const QJsonValue &data)
{
    const QByteArray text = QJsonDocument::fromVariant(data.toVariant()).toJson(QJsonDocument::Compact);
    qCInfo(lcNoticeBridge) << "message from the page:"
                           << (data.isString() ? data.toString().toUtf8().size() : text.size()) << "bytes";
    Q_EMIT messageReceived();
    return answer();
}
