/*
 * A test chat client. It owns a web-socket service and registers itself as that service's
 * listener. The listener callbacks and the getters share m_mutex, and the getters return copies.
 * connectWith clears a shared outcome, starts the connect, and polls until a callback fills the
 * outcome in. send gives messages the numbers 1, 2, 3 and so on.
 */
#include "ImTestClient.h"

#include "platform/im/ImWebSocketService.h"

#include <QTest>

ImTestClient::ImTestClient(const QUrl &service) : m_service(std::make_unique<ImWebSocketService>(service))
{
    // The listener is set before any connect, so no status or message event is missed.
    m_service->setListener(this);
}

ImTestClient::~ImTestClient()
{
    // m_service is declared first, so by default it would be destroyed last. Resetting it here
    // destroys the service, which calls back into this object, while the mutex and the lists still
    // exist.
    m_service.reset();
}

QString ImTestClient::connectWith(const QString &token)
{
    {
        std::lock_guard lock(m_mutex);
        // Cleared so the outcome of an earlier connect is not taken for this one.
        m_outcome.clear();
    }
    ImKitService::ConnectCallbacks callbacks;
    // The callbacks write under the mutex, as the listener methods do.
    auto note = [this](const QString &outcome) {
        std::lock_guard lock(m_mutex);
        m_outcome = outcome;
    };
    callbacks.success = [note](const QString &userId) { note(QStringLiteral("success:") + userId); };
    callbacks.error = [note](int status) { note(QStringLiteral("error:%1").arg(status)); };
    callbacks.tokenIncorrect = [note] { note(QStringLiteral("tokenIncorrect")); };
    m_service->connect(QString(), token, callbacks);
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_outcome.isEmpty())
                return m_outcome;
        }
        // qWait processes events while waiting, so callbacks delivered through the event loop can
        // still arrive; the loop polls every 5 ms.
        QTest::qWait(5);
    }
}

void ImTestClient::logout()
{
    m_service->logout();
}

qint64 ImTestClient::send(ImMessage message)
{
    {
        std::lock_guard lock(m_mutex);
        // The number is taken under the mutex, so concurrent sends get distinct numbers. failed()
        // lists the same numbers.
        message.messageId = m_next++;
    }
    m_service->sendMessage(message);
    return message.messageId;
}

qint64 ImTestClient::sendText(int conversationType, const QString &targetId, const QString &text)
{
    ImMessage m;
    m.conversationType = conversationType;
    m.targetId = targetId;
    m.content = text;
    return send(m);
}

QList<ImMessage> ImTestClient::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

QList<int> ImTestClient::statuses() const
{
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

QStringList ImTestClient::sent() const
{
    std::lock_guard lock(m_mutex);
    return m_sent;
}

QList<qint64> ImTestClient::failed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

void ImTestClient::setKeeps(bool keeps)
{
    std::lock_guard lock(m_mutex);
    m_keeps = keeps;
}

void ImTestClient::serviceStatusChanged(int status)
{
    std::lock_guard lock(m_mutex);
    m_statuses.append(status);
}

bool ImTestClient::serviceReceived(const QList<ImMessage> &messages, int)
{
    std::lock_guard lock(m_mutex);
    m_received += messages;
    // The return value tells the service whether the batch is kept. After setKeeps(false) it
    // answers false.
    return m_keeps;
}

void ImTestClient::serviceSent(qint64, const QString &messageUId, qint64)
{
    std::lock_guard lock(m_mutex);
    m_sent.append(messageUId);
}

void ImTestClient::serviceSendFailed(qint64 messageId, int)
{
    std::lock_guard lock(m_mutex);
    m_failed.append(messageId);
}
