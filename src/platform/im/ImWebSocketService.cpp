/*
 * Runs the instant-messaging service over a WebSocket on a thread of its own. ImWebSocketService
 * forwards each call by queued invocation to an ImSocketWorker moved onto m_thread, and the worker
 * owns the socket, the timers and all connection state. On connect the worker sends an auth frame
 * and waits kHandshakeMs for auth-ok; after a first success it reconnects with delays that double
 * from one to thirty seconds. Incoming text frames are dispatched by type, and a media message is
 * announced by a text frame followed by one binary frame with its bytes. Received messages are
 * batched, and each batch is acknowledged by its last id once the listener accepts it. Sent
 * messages stay in m_inFlight until a sent or send-failed frame comes back, or until the
 * connection ends.
 */
#include "ImWebSocketService.h"

#include "platform/Dispatch.h"
#include "platform/WholeNumber.h"
#include "platform/im/ImMedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>
#include <QTimer>
#include <QWebSocket>

#include <optional>

Q_LOGGING_CATEGORY(lcImSocket, "tc.platform.im.socket")

namespace {

// Reconnect delays start at one second and double up to thirty, before scaling: 1, 2, 4, 8, 16,
// then 30 seconds.
constexpr int kFirstRetryMs = 1000;
constexpr int kLastRetryMs = 30000;
// Incoming messages are handed on in batches of at most this many.
constexpr int kBatch = 200;
// Ids and names from the service longer than this are not taken.
constexpr int kMaxIdLength = 128;

// A number of a frame as a whole number of 64 bits; none when it lies
// outside them (a frame is outside input: such a number makes its field
// unusable, never an undefined cast). A value that is no number reads as 0.
std::optional<qint64> number(const QJsonObject &o, const char *key)
{
    return Numbers::wholeNumber(o.value(QLatin1String(key)));
}

// A time of a frame in milliseconds since 1970; none when it does not fit 64
// bits or lies outside the times the kit reads (ImTime::isReadable).
std::optional<qint64> frameTime(const QJsonObject &o)
{
    const std::optional<qint64> ms = number(o, "time");
    // A number that does not fit and one beyond kMaxMs both give none, so callers treat either as
    // a malformed time.
    return ms && ImTime::isReadable(*ms) ? ms : std::nullopt;
}

// An id or name: a string as it is, a number as its digits; "" for a number
// that does not fit 64 bits (no id is that).
QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A JSON number goes through the 64-bit check, so 1e30 gives an empty string, which
    // plausibleId then rejects.
    if (v.isDouble()) {
        const std::optional<qint64> n = number(o, key);
        return n ? QString::number(*n) : QString();
    }
    // Anything that is neither a string nor a number (null, a bool, an object) reads as empty.
    return v.toString();
}

bool plausibleId(const QString &id)
{
    // An empty id, or one longer than 128 characters, is refused; exactly 128 passes.
    return !id.isEmpty() && id.size() <= kMaxIdLength;
}

} // namespace

// The socket side of the service, living on the service's thread.
class ImSocketWorker : public QObject
{
public:
    explicit ImSocketWorker(const QUrl &url) : m_url(url)
    {
        // Both timers fire once: the handshake timer per socket, the retry timer per lost
        // connection.
        m_handshake.setSingleShot(true);
        m_retry.setSingleShot(true);
        QObject::connect(&m_handshake, &QTimer::timeout, this, [this] {
            qCInfo(lcImSocket) << "no answer to the sign-in; closing";
            // Handled as a socket end, so a first attempt reports failure and an established
            // connection schedules a retry.
            socketEnded(m_socket);
        });
        QObject::connect(&m_retry, &QTimer::timeout, this, [this] { openSocket(); });
    }

    // Set by a blocking call from the service's thread. It may be null, so every report checks it.
    ImServiceListener *listener = nullptr;

    void connectWith(const QString &appKey, const QString &token, ImKitService::ConnectCallbacks callbacks)
    {
        // Any earlier socket is dropped first, and its in-flight messages fail with Lost before
        // the new credentials apply.
        dropSocket(ImSendError::Lost);
        m_retry.stop();
        m_appKey = appKey;
        m_token = token;
        m_callbacks = std::move(callbacks);
        // m_pendingConnect marks that the callbacks still await an answer. m_everConnected stays
        // false until a sign-in succeeds, so a failing first attempt does not retry.
        m_pendingConnect = true;
        m_everConnected = false;
        m_retryMs = kFirstRetryMs;
        m_ended = false;
        openSocket();
    }

    void logout()
    {
        // m_ended keeps socketEnded from retrying; only the next connectWith clears it.
        m_ended = true;
        m_pendingConnect = false;
        m_callbacks = {};
        m_retry.stop();
        dropSocket(ImSendError::Lost);
    }

    void send(const ImMessage &m)
    {
        // Offline, the message fails at once with NotConnected and is never put in flight.
        if (!m_online || !m_socket) {
            if (listener)
                listener->serviceSendFailed(m.messageId, ImSendError::NotConnected);
            return;
        }
        // ref carries the kit's message id, so the confirmation can be matched back to it.
        QJsonObject frame{{QStringLiteral("type"), QStringLiteral("send")},
                          {QStringLiteral("ref"), QString::number(m.messageId)},
                          {QStringLiteral("conversationType"), m.conversationType},
                          {QStringLiteral("targetId"), m.targetId},
                          {QStringLiteral("kind"), ImMessage::kindName(m.kind)}};
        if (m.kind == ImMessageKind::Text) {
            frame.insert(QStringLiteral("text"), m.content);
        } else {
            // For media the text frame announces the byte count, and the bytes follow straight
            // after as one binary frame, the order the receiving side also expects.
            frame.insert(QStringLiteral("size"), qint64(m.media.size()));
            if (m.kind == ImMessageKind::Voice)
                frame.insert(QStringLiteral("duration"), m.duration);
        }
        // Put in flight before sending, so any socket end from here on fails it with Lost.
        m_inFlight.insert(m.messageId);
        sendJson(frame);
        if (m.kind != ImMessageKind::Text)
            m_socket->sendBinaryMessage(m.media);
    }

    void shutdown()
    {
        // Called by the service's destructor just before the worker is deleted; unlike logout it
        // leaves m_pendingConnect as it is.
        m_ended = true;
        m_callbacks = {};
        m_retry.stop();
        dropSocket(ImSendError::Lost);
    }

private:
    friend class ImWebSocketService; // readFrames

    void openSocket()
    {
        // Each attempt starts with no socket, failing anything still in flight.
        dropSocket(ImSendError::Lost);
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // Leaves room for the largest media body plus 64 KiB, so a frame carrying full-size media
        // is accepted.
        m_socket->setMaxAllowedIncomingMessageSize(quint64(ImMedia::kMaxBytes) + 64 * 1024);
        QWebSocket *socket = m_socket;
        // Each handler captures its own socket and ignores signals once a newer socket has
        // replaced it.
        QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
            if (socket != m_socket)
                return;
            sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("auth")},
                                 {QStringLiteral("token"), m_token},
                                 {QStringLiteral("appKey"), m_appKey}});
        });
        QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) {
            if (socket == m_socket)
                onText(frame);
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &data) {
            if (socket == m_socket)
                onBinary(data);
        });
        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { socketEnded(socket); });
        // An error that leaves the socket connecting or connected is left to the disconnected
        // signal; only an error that leaves it unconnected ends it here.
        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                         [this, socket](QAbstractSocket::SocketError) {
                             if (socket->state() == QAbstractSocket::UnconnectedState)
                                 socketEnded(socket);
                         });
        // A network time-out, like a request's: not shortened with the app's waits.
        m_handshake.start(ImWebSocketService::kHandshakeMs);
        socket->open(m_url);
    }

    // Closes the socket without reporting anything.
    void dropSocket(int inFlightError)
    {
        // Resets all per-connection state: the handshake timer, the online flag, a half-received
        // media message and the batch not yet handed on, which goes unacknowledged.
        m_handshake.stop();
        m_online = false;
        m_awaiting.reset();
        m_batch.clear();
        failInFlight(inFlightError);
        if (!m_socket)
            return;
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        // Disconnected before abort, so the socket's own disconnected signal cannot come back into
        // socketEnded. deleteLater is used because this may run inside one of the socket's
        // signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }

    void failInFlight(int error)
    {
        // Swapped out first, so a listener that sends again during the loop starts a fresh set.
        const QSet<qint64> ids = std::exchange(m_inFlight, {});
        if (listener)
            for (qint64 id : ids)
                listener->serviceSendFailed(id, error);
    }

    // The socket closed or could not open.
    void socketEnded(QWebSocket *socket)
    {
        // Signals from a dropped socket, or a second end of the same socket, are ignored.
        if (!socket || socket != m_socket)
            return;
        dropSocket(ImSendError::Lost);
        if (m_ended)
            return;
        // The checks run in order: an ended worker says nothing, a first attempt reports through
        // the error callback, a worker that never signed in stays quiet, and only an established
        // connection retries.
        if (m_pendingConnect) {
            // The first connection did not stand: tell the caller once.
            m_pendingConnect = false;
            auto error = std::move(m_callbacks.error);
            m_callbacks = {};
            if (error)
                error(ImConnectionStatus::NetworkUnavailable);
            return;
        }
        if (!m_everConnected)
            return;
        if (listener)
            listener->serviceStatusChanged(ImConnectionStatus::NetworkUnavailable);
        // The delay doubles after each use, so the first retry waits one second and the sixth and
        // later ones thirty.
        m_retry.start(Dispatch::scaled(m_retryMs));
        m_retryMs = std::min(m_retryMs * 2, kLastRetryMs);
    }

    void end(int status)
    {
        // Used for a kick and for a refused token: no retry follows, and the listener hears the
        // status once.
        m_ended = true;
        m_retry.stop();
        dropSocket(ImSendError::Lost);
        if (listener)
            listener->serviceStatusChanged(status);
    }

    void sendJson(const QJsonObject &frame)
    {
        // With no socket the frame is dropped without a report.
        if (m_socket)
            m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    void onText(const QString &frameText)
    {
        if (m_awaiting) {
            // The announced media did not come: drop that message; it comes
            // again with the next connection, as it is not confirmed.
            qCWarning(lcImSocket) << "media frame missing for message" << m_awaiting->messageUId;
            m_awaiting.reset();
        }
        // Invalid JSON, or JSON that is not an object, gives an empty object; its empty type
        // matches nothing, so the frame is ignored.
        const QJsonObject frame = QJsonDocument::fromJson(frameText.toUtf8()).object();
        const QString type = frame.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("message"))
            onMessage(frame);
        else if (type == QLatin1String("sent"))
            onSent(frame);
        else if (type == QLatin1String("send-failed"))
            onSendFailed(frame);
        else if (type == QLatin1String("auth-ok"))
            onSignedIn(frame);
        else if (type == QLatin1String("auth-failed"))
            onRefused();
        else if (type == QLatin1String("kicked"))
            end(ImConnectionStatus::KickedOffByOtherClient);
    }

    void onSignedIn(const QJsonObject &frame)
    {
        // Sign-in is answered: the handshake timer stops and the retry delay goes back to one
        // second.
        m_handshake.stop();
        const QString userId = text(frame, "userId");
        m_online = true;
        m_retryMs = kFirstRetryMs;
        QList<ImDiscussion> discussions;
        // Entries with a missing, empty or overlong id are skipped; names are cut to 128
        // characters instead of refused.
        for (const QJsonValue &v : frame.value(QStringLiteral("discussions")).toArray()) {
            const QJsonObject d = v.toObject();
            const QString id = text(d, "id");
            if (plausibleId(id))
                discussions.append({id, text(d, "name").left(kMaxIdLength)});
        }
        QList<ImUserInfo> contacts;
        for (const QJsonValue &v : frame.value(QStringLiteral("contacts")).toArray()) {
            const QJsonObject c = v.toObject();
            const QString id = text(c, "id");
            if (plausibleId(id))
                contacts.append({id, text(c, "name").left(kMaxIdLength), QString()});
        }
        if (listener)
            listener->serviceRoster(discussions, contacts);
        // The first sign-in answers the connect callback; a sign-in after a reconnect is reported
        // as Connected instead.
        if (m_pendingConnect) {
            m_pendingConnect = false;
            m_everConnected = true;
            // The callback is moved out and the set cleared before the call, so no callback can
            // run twice.
            auto success = std::move(m_callbacks.success);
            m_callbacks = {};
            if (success)
                success(userId);
        } else if (listener) {
            listener->serviceStatusChanged(ImConnectionStatus::Connected);
        }
    }

    void onRefused()
    {
        qCInfo(lcImSocket) << "the service refused the token";
        // During the first connect the refusal goes to tokenIncorrect and nothing retries; later
        // it ends the connection with the TokenIncorrect status.
        if (m_pendingConnect) {
            m_pendingConnect = false;
            m_ended = true;
            auto refused = std::move(m_callbacks.tokenIncorrect);
            m_callbacks = {};
            // The socket is dropped before the callback runs, so the caller sees the connection
            // already closed.
            dropSocket(ImSendError::Lost);
            if (refused)
                refused();
            return;
        }
        end(ImConnectionStatus::TokenIncorrect);
    }

    void onMessage(const QJsonObject &frame)
    {
        // A number that does not fit its field (an id, the time, the size)
        // makes the frame malformed.
        ImMessage m;
        m.messageUId = text(frame, "id");
        const std::optional<qint64> sent = frameTime(frame);
        m.sentTime = sent.value_or(0);
        m.conversationType = frame.value(QStringLiteral("conversationType")).toInt();
        m.targetId = text(frame, "targetId");
        m.senderUserId = text(frame, "senderId");
        // The voice length is held to 0 to 3600 seconds, whatever the frame says.
        m.duration = std::clamp(frame.value(QStringLiteral("duration")).toInt(), 0, 3600);
        const std::optional<qint64> size = number(frame, "size");
        // left counts the messages still to come after this one; a negative value reads as 0.
        const int left = std::max(0, frame.value(QStringLiteral("left")).toInt());
        const bool known = ImMessage::kindFromName(frame.value(QStringLiteral("kind")).toString(), &m.kind);
        const bool valid = known && plausibleId(m.messageUId) && plausibleId(m.targetId) &&
                           plausibleId(m.senderUserId) &&
                           (m.conversationType == ImConversationType::Private ||
                            m.conversationType == ImConversationType::Discussion) &&
                           sent && size && *size >= 0 && *size <= ImMedia::kMaxBytes;
        if (m.kind == ImMessageKind::Text)
            m.content = frame.value(QStringLiteral("text")).toString();
        else
            m.content = m.summary();
        if (!valid) {
            qCWarning(lcImSocket) << "a malformed message was left out";
            if (plausibleId(m.messageUId))
                acknowledge(m.messageUId); // it would come back malformed
            return;
        }
        // A media message with bytes waits in m_awaiting for the next binary frame; a size of 0 is
        // taken at once, with no bytes.
        if (m.kind != ImMessageKind::Text && *size > 0) {
            m_awaiting = m;
            m_awaitingLeft = left;
            m_awaitingSize = *size;
            return;
        }
        take(m, left);
    }

    void onBinary(const QByteArray &data)
    {
        if (!m_awaiting) {
            qCWarning(lcImSocket) << "an unannounced media frame was ignored";
            return;
        }
        ImMessage m = *m_awaiting;
        m_awaiting.reset();
        // A frame of the wrong length still delivers the message, but with no media.
        if (data.size() == m_awaitingSize)
            m.media = data; // checked by kind when stored
        take(m, m_awaitingLeft);
    }

    void take(const ImMessage &m, int left)
    {
        m_batch.append(m);
        // Batches fill while more messages follow: for 451 messages whose first frame says left
        // 450, batches of 200, 200 and 51 go out.
        if (left > 0 && m_batch.size() < kBatch)
            return;
        const QList<ImMessage> batch = std::exchange(m_batch, {});
        // Only the batch's last id is acknowledged, and only when the listener accepts the batch;
        // a refusal leaves the whole batch unacknowledged.
        if (listener && listener->serviceReceived(batch, left))
            acknowledge(batch.last().messageUId);
    }

    void acknowledge(const QString &uid)
    {
        sendJson(QJsonObject{{QStringLiteral("type"), QStringLiteral("ack")}, {QStringLiteral("id"), uid}});
    }

    void onSent(const QJsonObject &frame)
    {
        // toLongLong gives 0 for a ref that is not digits.
        const qint64 ref = text(frame, "ref").toLongLong();
        // A confirmation whose time is unreadable counts as none: the
        // message stays in flight, and fails when the connection ends.
        const std::optional<qint64> sent = frameTime(frame);
        if (!sent) {
            qCWarning(lcImSocket) << "a malformed confirmation was left out";
            return;
        }
        // A confirmation for a message not in flight, whether already failed or unknown, is
        // dropped, so each message is reported once.
        if (!m_inFlight.remove(ref))
            return;
        if (listener)
            listener->serviceSent(ref, text(frame, "id"), *sent);
    }

    void onSendFailed(const QJsonObject &frame)
    {
        const qint64 ref = text(frame, "ref").toLongLong();
        // As with confirmations, only a message still in flight is reported, and only once.
        if (!m_inFlight.remove(ref))
            return;
        qCInfo(lcImSocket) << "the service refused message" << ref << frame.value(QStringLiteral("reason")).toString();
        if (listener)
            listener->serviceSendFailed(ref, ImSendError::Refused);
    }

    QUrl m_url;
    QString m_appKey;
    QString m_token;
    ImKitService::ConnectCallbacks m_callbacks;
    bool m_pendingConnect = false;
    bool m_everConnected = false;
    bool m_online = false;
    bool m_ended = false;
    int m_retryMs = kFirstRetryMs;
    QWebSocket *m_socket = nullptr;
    QTimer m_handshake{this};
    QTimer m_retry{this};
    QSet<qint64> m_inFlight;
    // The announced media message whose binary frame is awaited; m_awaitingLeft and m_awaitingSize
    // belong to it.
    std::optional<ImMessage> m_awaiting;
    int m_awaitingLeft = 0;
    qint64 m_awaitingSize = 0;
    // Messages received but not yet handed to the listener.
    QList<ImMessage> m_batch;
};

ImWebSocketService::ImWebSocketService(const QUrl &url) : m_url(url)
{
    m_thread.setObjectName(QStringLiteral("im-socket"));
    m_worker = new ImSocketWorker(url);
    // The timers are children of the worker, so they move to the thread with it; from here on the
    // worker is reached only through invokeMethod.
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ImWebSocketService::~ImWebSocketService()
{
    ImSocketWorker *worker = m_worker;
    // Blocking, so the socket is closed and the worker deleted on its own thread before that
    // thread stops.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->shutdown();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void ImWebSocketService::readFrames(const QList<std::pair<bool, QByteArray>> &frames, ImServiceListener *listener)
{
    // A throwaway worker with no socket runs recorded frames through the same parsing; with no
    // socket, acknowledgements go nowhere.
    ImSocketWorker worker{QUrl()};
    worker.listener = listener;
    for (const auto &[isText, frame] : frames) {
        if (isText)
            worker.onText(QString::fromUtf8(frame));
        else
            worker.onBinary(frame);
    }
}

bool ImWebSocketService::isServiceUrl(const QUrl &url)
{
    // Only ws and wss addresses that have a host pass.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("ws") || url.scheme() == QLatin1String("wss"));
}

void ImWebSocketService::setListener(ImServiceListener *listener)
{
    ImKitService::setListener(listener);
    ImSocketWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker, listener] { worker->listener = listener; }, Qt::BlockingQueuedConnection);
}

void ImWebSocketService::connect(const QString &appKey, const QString &token, ConnectCallbacks callbacks)
{
    ImSocketWorker *worker = m_worker;
    // Queued: the call returns at once, and the outcome comes through the callbacks on the
    // worker's thread.
    QMetaObject::invokeMethod(
        worker, [worker, appKey, token, callbacks] { worker->connectWith(appKey, token, callbacks); },
        Qt::QueuedConnection);
}

void ImWebSocketService::logout()
{
    ImSocketWorker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->logout(); }, Qt::QueuedConnection);
}

void ImWebSocketService::sendMessage(const ImMessage &message)
{
    ImSocketWorker *worker = m_worker;
    // The message is captured by value into the queued call, so the caller may change or drop it
    // after the call returns.
    QMetaObject::invokeMethod(
        worker, [worker, message] { worker->send(message); }, Qt::QueuedConnection);
}
