#pragma once
#include "chat/ChatService.h"

#include <QCommandLineOption>
#include <QString>
#include <memory>
#include <optional>

class QCommandLineParser;
class SandboxServer;
class SandboxStore;

// The sandbox's chat: its options (--im-port, --parent-token), the token
// secret, the directory of teachers and parents built from the demo school,
// the demo messages, the getChatToken action and the chat service itself.
class ChatSandbox
{
public:
    // How long issued tokens stay good.
    static constexpr qint64 kTeacherTokenSeconds = 24 * 3600;
    static constexpr qint64 kParentTokenSeconds = 7 * 24 * 3600;

    void addOptions(QCommandLineParser &parser);
    // Loads (or makes) the secret and the chat store in `dataDir`.
    bool setUp(SandboxStore &store, const QString &dataDir, QString *error);
    // With --parent-token: prints a token for that child's parents; the
    // exit code, or nothing when the option was not given.
    std::optional<int> printParentTokenIfAsked(const QCommandLineParser &parser) const;
    // The getChatToken action.
    void install(SandboxServer &server) const;
    // Starts the service on --im-port and prints its address.
    bool start(const QCommandLineParser &parser, QString *error);

    // Everyone of the demo school, their discussions and contacts.
    static ChatDirectory directoryFrom(SandboxStore &store);
    // A few messages from two parents, made once per data folder.
    static void seedDemoMessages(ChatService &service);

private:
    QCommandLineOption m_portOption{QStringLiteral("im-port"),
                                    QStringLiteral("Port of the chat service on 127.0.0.1 (0: any free port)."),
                                    QStringLiteral("N"), QStringLiteral("0")};
    QCommandLineOption m_parentOption{QStringLiteral("parent-token"),
                                      QStringLiteral("Print a chat token for the parents of child ID and exit."),
                                      QStringLiteral("ID")};
    std::unique_ptr<ChatToken> m_tokens;
    std::unique_ptr<ChatService> m_service;
};
