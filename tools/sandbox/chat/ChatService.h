#pragma once
#include "ChatDirectory.h"
#include "ChatStore.h"
#include "ChatToken.h"

#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class ChatServer;

// The sandbox's chat service: a web-socket server on 127.0.0.1 that runs on
// a thread of its own. JSON text frames carry the protocol, media travel as
// binary frames (see tools/sandbox/README.md).
//
// A connection signs in with a token it can verify and that has not
// expired; the user it names is the sender of everything that connection
// sends, whatever a frame says. Frames are capped at kMaxMessageBytes and
// only PNG or JPEG pictures and AMR voice files are taken. Messages wait in
// the store until each recipient confirms them, so a user who was offline
// gets them, in order, at the next connection. A second sign-in of the
// same user ends the first connection with "kicked".
class ChatService
{
public:
    static constexpr qint64 kMaxMessageBytes = 10 * 1024 * 1024;
    static constexpr int kMaxTextLength = 5000;
    static constexpr int kSignInMs = 10000;

    // `log` gets one line per event (never a token or message text).
    ChatService(ChatDirectory directory, const ChatToken &tokens, std::shared_ptr<ChatStore> store,
                std::function<void(const QString &)> log = {});
    ~ChatService();
    ChatService(const ChatService &) = delete;
    ChatService &operator=(const ChatService &) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port) on the service's
    // thread; false (and an error text) when it cannot.
    bool start(quint16 port, QString *error = nullptr);
    void stop();
    quint16 port() const { return m_port; }
    QString url() const; // "ws://127.0.0.1:PORT"

    // Posts a message as `message.sender` (demo data, tests): stored and
    // delivered like one sent over a connection. False for a sender, target
    // or kind the service would refuse.
    bool post(const ChatStore::Message &message);

    const ChatDirectory &directory() const { return m_directory; }
    ChatStore &store() { return *m_store; }

private:
    ChatDirectory m_directory;
    ChatToken m_tokens;
    std::shared_ptr<ChatStore> m_store;
    std::function<void(const QString &)> m_log;
    QThread m_thread;
    ChatServer *m_server = nullptr;
    quint16 m_port = 0;
};
