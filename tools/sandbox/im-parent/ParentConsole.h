#pragma once
#include "platform/ImKit.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <memory>

class ImWebSocketService;
class QSocketNotifier;

// The parent's side of a chat in a terminal: shows what arrives and sends
// each typed line to the current partner. Lines starting with "/" are
// commands (see help()).
class ParentConsole : public QObject, private ImServiceListener
{
    Q_OBJECT
public:
    ParentConsole(const QUrl &service, const QString &saveDir);
    ~ParentConsole() override;

    void start(const QString &token, const QString &partner);
    static QString help();

private:
    void readLine();
    void handle(const QString &line);
    void sendFile(ImMessageKind kind, const QString &path);
    void print(const QString &line);
    QString nameOf(const QString &id) const;

    // ImServiceListener (on the service's thread; printing is thread-safe).
    void serviceStatusChanged(int status) override;
    bool serviceReceived(const QList<ImMessage> &messages, int left) override;
    void serviceSent(qint64 messageId, const QString &messageUId, qint64 sentTime) override;
    void serviceSendFailed(qint64 messageId, int error) override;
    void serviceRoster(const QList<ImDiscussion> &discussions, const QList<ImUserInfo> &contacts) override;

    std::unique_ptr<ImWebSocketService> m_service;
    QSocketNotifier *m_stdin = nullptr;
    QString m_saveDir;
    QString m_partner;
    int m_partnerType = ImConversationType::Private;
    qint64 m_nextId = 1;
    QHash<QString, QString> m_names; // written on the service's thread before any message
};
