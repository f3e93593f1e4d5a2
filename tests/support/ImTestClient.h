#pragma once
#include "platform/ImKit.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <mutex>

class ImWebSocketService;

// A chat client of its own for tests (a parent, or the teacher on another
// device): the kit's web-socket service with a listener that keeps what
// arrives. Safe to read from the test's thread.
class ImTestClient : private ImServiceListener
{
public:
    explicit ImTestClient(const QUrl &service);
    ~ImTestClient() override;

    // Connects and waits for the outcome: "success:<user id>",
    // "tokenIncorrect" or "error:<status>". The service always gives one (an
    // error once its own handshake time is over), so there is no limit here.
    QString connectWith(const QString &token);
    void logout();

    // Sends and returns the number given to the message.
    qint64 send(ImMessage message);
    qint64 sendText(int conversationType, const QString &targetId, const QString &text);

    QList<ImMessage> received() const;
    QList<int> statuses() const;
    QStringList sent() const;     // service ids of the messages taken
    QList<qint64> failed() const; // numbers of the messages refused
    // What serviceReceived answers (false: "not kept", so not confirmed).
    void setKeeps(bool keeps);

private:
    void serviceStatusChanged(int status) override;
    bool serviceReceived(const QList<ImMessage> &messages, int left) override;
    void serviceSent(qint64 messageId, const QString &messageUId, qint64 sentTime) override;
    void serviceSendFailed(qint64 messageId, int error) override;

    std::unique_ptr<ImWebSocketService> m_service;
    mutable std::mutex m_mutex;
    QString m_outcome;
    QList<ImMessage> m_received;
    QList<int> m_statuses;
    QStringList m_sent;
    QList<qint64> m_failed;
    bool m_keeps = true;
    qint64 m_next = 1;
};
