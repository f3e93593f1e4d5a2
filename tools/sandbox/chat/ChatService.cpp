/*
 * Runs a WebSocket chat server on localhost on its own thread. ChatService owns the thread;
 * start(), stop() and post() reach the ChatServer living there through blocking queued calls. A
 * connection must send an "auth" frame with a token within kSignInMs. After that it sends "send"
 * frames: text goes straight through, while image or voice is announced with a size and followed
 * by one binary frame. Each message is checked against the ChatDirectory, stored in the ChatStore
 * and pushed to recipients who are online. Each user has at most one live connection.
 */
#include "ChatService.h"

#include "platform/WholeNumber.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace {

// The largest number of messages fetched from the store in one round of deliver().
constexpr int kDeliveryPage = 200;

// A number of a client's frame (which may say anything) goes through
// Numbers::wholeNumber: none when it lies outside 64 bits.
using Numbers::wholeNumber;

// An id as text: a string as it is, a number as its digits ("" past 64 bits).
QString jsonText(const QJsonValue &v)
{
    if (v.isDouble()) {
        const std::optional<qint64> n = wholeNumber(v);
        // A non-integral or out-of-range number becomes an empty id, which then matches no user or
        // discussion.
        return n ? QString::number(*n) : QString();
    }
    return v.toString();
}

bool isPicture(const QByteArray &data)
{
    // Accepts data that starts with a PNG or a JPEG signature; nothing beyond the first bytes is
    // checked.
    return data.startsWith("\x89PNG\r\n\x1a\n") || data.startsWith("\xff\xd8\xff");
}

bool isVoice(const QByteArray &data)
{
    return data.startsWith("#!AMR\n");
}

} // namespace

// The server side, living on the service's thread.
class ChatServer : public QObject
{
public:
    ChatServer(const ChatDirectory &directory, const ChatToken &tokens, ChatStore &store,
               std::function<void(const QString &)> log)
        : m_directory(directory), m_tokens(tokens), m_store(store), m_log(std::move(log)),
          m_server(QStringLiteral("tc-sandbox chat"), QWebSocketServer::NonSecureMode, this)
    {
        // Caps how many accepted connections the server queues before accept() takes them.
        m_server.setMaxPendingConnections(64);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, this, [this] { accept(); });
    }

    bool listen(quint16 port, QString *error)
    {
        // Binds to the loopback address only; port 0 lets the system choose, and port() reports
        // the result.
        if (m_server.listen(QHostAddress::LocalHost, port))
            return true;
        *error = m_server.errorString();
        return false;
    }
    quint16 port() const { return m_server.serverPort(); }

    void close()
    {
        m_server.close();
        // The keys are copied first because abort() can trigger drop(), which edits m_peers during
        // the loop.
        const QList<QWebSocket *> sockets = m_peers.keys();
        for (QWebSocket *socket : sockets)
            socket->abort();
        qDeleteAll(sockets);
        m_peers.clear();
        m_online.clear();
    }

    // Checks, stores and delivers a message; the reason it was refused, or
    // nothing.
    std::optional<QString> post(ChatStore::Message m, qint64 *seq = nullptr, qint64 *time = nullptr)
    {
        QStringList recipients;
        // Recipients are filled only when check passes; the message is stored once for all of
        // them.
        if (const std::optional<QString> refused = check(m, &recipients))
            return refused;
        const std::optional<ChatStore::Message> stored = m_store.post(m, recipients);
        if (!stored)
            return QStringLiteral("not stored");
        if (seq)
            *seq = stored->seq;
        if (time)
            *time = stored->time;
        say(QStringLiteral("%1 → %2 (%3)").arg(m.sender, m.target, m.kind));
        // Only recipients who are online get a delivery now. deliver() sends everything the
        // connection has not had yet, not just this message.
        for (const QString &user : recipients)
            if (QWebSocket *socket = m_online.value(user))
                deliver(socket);
        return std::nullopt;
    }

private:
    // An image or voice message announced by a "send" frame, waiting for a binary frame of exactly
    // `size` bytes.
    struct Awaiting
    {
        ChatStore::Message message;
        QString ref;
        qint64 size = 0;
    };
    struct Peer
    {
        QString user; // empty until signed in
        // The seq of the last message sent on this connection; deliver() continues after it.
        qint64 lastSent = 0;
        std::optional<Awaiting> awaiting;
    };

    void say(const QString &line)
    {
        if (m_log)
            m_log(QStringLiteral("chat: ") + line);
    }

    std::optional<QString> check(const ChatStore::Message &m, QStringList *recipients) const
    {
        if (!m_directory.hasUser(m.sender))
            return QStringLiteral("unknown sender");
        if (m.kind == QLatin1String("text")) {
            // Text is checked by character count against kMaxTextLength, and blank text is
            // refused.
            if (m.text.trimmed().isEmpty() || m.text.size() > ChatService::kMaxTextLength)
                return QStringLiteral("bad text");
        } else if (m.kind == QLatin1String("image")) {
            if (!isPicture(m.media))
                return QStringLiteral("pictures must be PNG or JPEG");
        } else if (m.kind == QLatin1String("voice")) {
            if (!isVoice(m.media))
                return QStringLiteral("voice must be an AMR file");
        } else {
            return QStringLiteral("unknown kind");
        }
        // Applies to every kind; text messages carry no media here, so they pass.
        if (m.media.size() > ChatService::kMaxMessageBytes)
            return QStringLiteral("too large");
        if (m.conversationType == 1) {
            // Type 1 is a private message: the target must be a known user other than the sender.
            if (!m_directory.hasUser(m.target) || m.target == m.sender)
                return QStringLiteral("unknown recipient");
            *recipients = {m.target};
            return std::nullopt;
        }
        if (m.conversationType == 2) {
            const ChatDirectory::Discussion *d = m_directory.discussion(m.target);
            if (!d || !d->members.contains(m.sender))
                return QStringLiteral("not a member");
            *recipients = d->members;
            recipients->removeAll(m.sender);
            return std::nullopt;
        }
        return QStringLiteral("unknown conversation type");
    }

    void accept()
    {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            // Frames above kMaxMessageBytes are refused by the socket itself, before onText or
            // onBinary runs.
            socket->setMaxAllowedIncomingMessageSize(quint64(ChatService::kMaxMessageBytes));
            m_peers.insert(socket, Peer{});
            QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                             [this, socket](const QString &frame) { onText(socket, frame); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                             [this, socket](const QByteArray &data) { onBinary(socket, data); });
            QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { drop(socket); });
            // A connection that does not sign in soon is closed.
            QTimer::singleShot(ChatService::kSignInMs, socket, [this, socket] {
                if (m_peers.contains(socket) && m_peers.value(socket).user.isEmpty())
                    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("sign in first"));
            });
        }
    }

    void drop(QWebSocket *socket)
    {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end())
            return;
        // The m_online entry is removed only if it still points at this socket. A kicked
        // connection closing late therefore leaves its user's newer connection in place.
        if (!it->user.isEmpty() && m_online.value(it->user) == socket) {
            m_online.remove(it->user);
            say(QStringLiteral("%1 left").arg(it->user));
        }
        m_peers.erase(it);
        socket->deleteLater();
    }

    static void send(QWebSocket *socket, const QJsonObject &frame)
    {
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }

    void onText(QWebSocket *socket, const QString &text)
    {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end())
            return;
        // A frame that is not a JSON object gives an empty object and an empty type. Before
        // sign-in that closes the connection; after sign-in it is ignored.
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        const QString type = frame.value(QStringLiteral("type")).toString();
        if (it->user.isEmpty()) {
            if (type == QLatin1String("auth"))
                signIn(socket, frame.value(QStringLiteral("token")).toString());
            else
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("sign in first"));
            return;
        }
        // Any text frame after an announcement cancels it, because media must come as the very
        // next frame.
        if (it->awaiting) {
            // The announced media never came.
            send(socket, failed(it->awaiting->ref, QStringLiteral("media missing")));
            it->awaiting.reset();
        }
        if (type == QLatin1String("send"))
            onSend(socket, frame);
        else if (type == QLatin1String("ack"))
            m_store.acknowledge(it->user, jsonText(frame.value(QStringLiteral("id"))).toLongLong());
    }

    void signIn(QWebSocket *socket, const QString &token)
    {
        QString user;
        const ChatToken::Verdict verdict = m_tokens.verify(token, QDateTime::currentSecsSinceEpoch(), &user);
        // A valid token for a user missing from the directory is refused the same way as a bad
        // token, though the log line tells them apart.
        if (verdict != ChatToken::Verdict::Valid || !m_directory.hasUser(user)) {
            say(QStringLiteral("refused a token (%1)")
                    .arg(verdict == ChatToken::Verdict::Valid ? QStringLiteral("unknown user")
                                                              : ChatToken::verdictName(verdict)));
            send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("auth-failed")},
                                     {QStringLiteral("reason"), QStringLiteral("token-incorrect")}});
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("token incorrect"));
            return;
        }
        if (QWebSocket *earlier = m_online.value(user)) {
            say(QStringLiteral("%1 signed in elsewhere; the earlier connection ends").arg(user));
            send(earlier, QJsonObject{{QStringLiteral("type"), QStringLiteral("kicked")}});
            m_online.remove(user);
            // The earlier peer goes back to not signed in, so any non-auth frame it sends before
            // closing closes it instead of acting as the user.
            m_peers[earlier].user.clear();
            earlier->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("signed in elsewhere"));
        }
        m_peers[socket].user = user;
        m_online.insert(user, socket);
        say(QStringLiteral("%1 signed in").arg(user));

        QJsonArray discussions;
        for (const ChatDirectory::Discussion &d : m_directory.discussionsOf(user))
            discussions.append(QJsonObject{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name}});
        QJsonArray contacts;
        for (const QString &id : m_directory.contactsOf(user))
            contacts.append(
                QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), m_directory.users.value(id).name}});
        send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("auth-ok")},
                                 {QStringLiteral("userId"), user},
                                 {QStringLiteral("discussions"), discussions},
                                 {QStringLiteral("contacts"), contacts}});
        // Runs after auth-ok, so the client has its discussions and contacts before queued
        // messages arrive.
        deliver(socket);
    }

    static QJsonObject failed(const QString &ref, const QString &reason)
    {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("send-failed")},
                           {QStringLiteral("ref"), ref},
                           {QStringLiteral("reason"), reason}};
    }

    void onSend(QWebSocket *socket, const QJsonObject &frame)
    {
        Peer &peer = m_peers[socket];
        ChatStore::Message m;
        // The sender is the connection's user, never what the frame says.
        m.sender = peer.user;
        m.conversationType = frame.value(QStringLiteral("conversationType")).toInt();
        m.target = jsonText(frame.value(QStringLiteral("targetId")));
        m.kind = frame.value(QStringLiteral("kind")).toString();
        m.text = frame.value(QStringLiteral("text")).toString();
        // A negative duration becomes 0 and anything above 3600 becomes 3600.
        m.duration = std::clamp(frame.value(QStringLiteral("duration")).toInt(), 0, 3600);
        const QString ref = jsonText(frame.value(QStringLiteral("ref")));
        if (m.kind == QLatin1String("image") || m.kind == QLatin1String("voice")) {
            // A size that is missing, not whole or outside 64 bits counts as 0 and is refused as a
            // bad size.
            const qint64 size = wholeNumber(frame.value(QStringLiteral("size"))).value_or(0);
            if (size <= 0 || size > ChatService::kMaxMessageBytes) {
                send(socket, failed(ref, QStringLiteral("bad size")));
                return;
            }
            m.text.clear();
            // A new announcement replaces one still waiting on this peer.
            peer.awaiting = Awaiting{m, ref, size};
            return;
        }
        finishSend(socket, m, ref);
    }

    void onBinary(QWebSocket *socket, const QByteArray &data)
    {
        const auto it = m_peers.find(socket);
        if (it == m_peers.end() || it->user.isEmpty() || !it->awaiting)
            return; // not announced: ignored
        // The announcement is copied and cleared before checking, so a wrong size also ends the
        // wait.
        Awaiting awaiting = *it->awaiting;
        it->awaiting.reset();
        if (data.size() != awaiting.size) {
            send(socket, failed(awaiting.ref, QStringLiteral("size differs")));
            return;
        }
        awaiting.message.media = data;
        finishSend(socket, awaiting.message, awaiting.ref);
    }

    void finishSend(QWebSocket *socket, const ChatStore::Message &m, const QString &ref)
    {
        qint64 seq = 0, time = 0;
        if (const std::optional<QString> refused = post(m, &seq, &time)) {
            say(QStringLiteral("refused a message from %1: %2").arg(m.sender, *refused));
            send(socket, failed(ref, *refused));
            return;
        }
        // The sender gets a "sent" frame only if its connection is still in m_peers.
        if (m_peers.contains(socket))
            send(socket, QJsonObject{{QStringLiteral("type"), QStringLiteral("sent")},
                                     {QStringLiteral("ref"), ref},
                                     {QStringLiteral("id"), QString::number(seq)},
                                     {QStringLiteral("time"), time}});
    }

    // Sends the user's waiting messages that this connection has not had.
    void deliver(QWebSocket *socket)
    {
        Peer &peer = m_peers[socket];
        for (;;) {
            // Fetches pages until one comes back empty. Each page starts after peer.lastSent,
            // which moves to each message's seq as it is sent.
            const QList<ChatStore::Message> page = m_store.pending(peer.user, peer.lastSent, kDeliveryPage);
            if (page.isEmpty())
                return;
            // Recounted for each page, so `left` is what remains after each message: with 3
            // pending, the frames carry 2, 1 and 0.
            int left = m_store.pendingCount(peer.user, peer.lastSent);
            for (const ChatStore::Message &m : page) {
                --left;
                QJsonObject frame{{QStringLiteral("type"), QStringLiteral("message")},
                                  {QStringLiteral("id"), QString::number(m.seq)},
                                  {QStringLiteral("time"), m.time},
                                  {QStringLiteral("conversationType"), m.conversationType},
                                  // A private message is filed under its sender.
                                  {QStringLiteral("targetId"), m.conversationType == 1 ? m.sender : m.target},
                                  {QStringLiteral("senderId"), m.sender},
                                  {QStringLiteral("kind"), m.kind},
                                  {QStringLiteral("left"), left}};
                if (m.kind == QLatin1String("text"))
                    frame.insert(QStringLiteral("text"), m.text);
                if (m.kind == QLatin1String("voice"))
                    frame.insert(QStringLiteral("duration"), m.duration);
                if (!m.media.isEmpty())
                    frame.insert(QStringLiteral("size"), qint64(m.media.size()));
                send(socket, frame);
                // The binary media follows its text frame at once, and the frame's "size" lets the
                // client pair the two.
                if (!m.media.isEmpty())
                    socket->sendBinaryMessage(m.media);
                peer.lastSent = m.seq;
            }
        }
    }

    const ChatDirectory &m_directory;
    const ChatToken &m_tokens;
    ChatStore &m_store;
    std::function<void(const QString &)> m_log;
    QWebSocketServer m_server;
    QHash<QWebSocket *, Peer> m_peers;
    QHash<QString, QWebSocket *> m_online;
};

ChatService::ChatService(ChatDirectory directory, const ChatToken &tokens, std::shared_ptr<ChatStore> store,
                         std::function<void(const QString &)> log)
    : m_directory(std::move(directory)), m_tokens(tokens), m_store(std::move(store)), m_log(std::move(log))
{
    m_thread.setObjectName(QStringLiteral("chat-service"));
}

ChatService::~ChatService()
{
    stop();
}

bool ChatService::start(quint16 port, QString *error)
{
    if (m_server)
        return true;
    // The thread must run before the blocking calls below, or they would never return; start()
    // must not be called from m_thread itself.
    m_thread.start();
    auto *server = new ChatServer(m_directory, m_tokens, *m_store, m_log);
    // The ChatServer is created here and moved to the service thread, so its signals and timers
    // run there.
    server->moveToThread(&m_thread);
    bool ok = false;
    QString why;
    QMetaObject::invokeMethod(
        server, [server, port, &ok, &why] { ok = server->listen(port, &why); }, Qt::BlockingQueuedConnection);
    if (!ok) {
        // The server is deleted on its own thread, then the thread is stopped, so a later start()
        // can run it again.
        QMetaObject::invokeMethod(
            server, [server] { delete server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        if (error)
            *error = why;
        return false;
    }
    m_server = server;
    QMetaObject::invokeMethod(
        server, [this, server] { m_port = server->port(); }, Qt::BlockingQueuedConnection);
    return true;
}

void ChatService::stop()
{
    if (!m_server)
        return;
    // Clearing m_server first makes a second stop(), including the one in the destructor, return
    // at once.
    ChatServer *server = std::exchange(m_server, nullptr);
    QMetaObject::invokeMethod(
        server,
        [server] {
            // Closing and deleting run on the service thread, where the sockets live.
            server->close();
            delete server;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_port = 0;
}

QString ChatService::url() const
{
    // Shows port 0 while the service is not running.
    return QStringLiteral("ws://127.0.0.1:%1").arg(m_port);
}

bool ChatService::post(const ChatStore::Message &message)
{
    bool ok = false;
    if (!m_server) {
        // Not running: checked and stored quietly by a server that is not listening.
        ChatServer offline(m_directory, m_tokens, *m_store, {});
        return !offline.post(message).has_value();
    }
    ChatServer *server = m_server;
    // Blocks the caller until the service thread has checked and stored the message.
    QMetaObject::invokeMethod(
        server, [server, message, &ok] { ok = !server->post(message).has_value(); }, Qt::BlockingQueuedConnection);
    return ok;
}
