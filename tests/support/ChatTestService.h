#pragma once
#include "chat/ChatService.h"

#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// The sandbox's chat service, in-process on loopback, with a small school:
// teacher 100001 "李老师"; class 5 with the children 501 "王小明" and 502
// "李小红", class 6 with 601 "张小华"; the discussions "d5" and "d6" of each
// class with its teacher and parents. Tokens are signed with a fresh random
// secret.
class ChatTestService
{
public:
    ChatTestService();
    ~ChatTestService();

    bool isRunning() const { return m_service != nullptr && m_service->port() != 0; }
    QUrl url() const { return QUrl(m_service->url()); }
    ChatService &service() { return *m_service; }
    const ChatToken &tokens() const { return *m_tokens; }
    // A token for `userId` that stays good for `seconds` (negative: expired).
    QString tokenFor(const QString &userId, qint64 seconds = 3600) const;
    // What the service logged, in order.
    QStringList log() const;

    static ChatDirectory school();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ChatToken> m_tokens;
    std::unique_ptr<ChatService> m_service;
    std::shared_ptr<struct ChatTestLog> m_log;
};
