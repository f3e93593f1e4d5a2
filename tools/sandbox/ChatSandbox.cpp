/*
 * Wires the chat service into the sandbox. setUp() creates the token issuer and the service, and
 * printParentTokenIfAsked(), install() and start() rely on both, so setUp() must succeed before
 * any of them runs. directoryFrom() builds the users, contacts and one parents' discussion per
 * class from the sandbox store's teacher, child and class tables. seedDemoMessages() posts the
 * demo conversation once, guarded by a flag in the chat store.
 */
#include "ChatSandbox.h"

#include "SandboxServer.h"
#include "SandboxStore.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>

#include <cstdio>

namespace {

QString text(const SandboxStore::Row &row, const char *column)
{
    return row.value(QString::fromLatin1(column)).toString();
}

} // namespace

void ChatSandbox::addOptions(QCommandLineParser &parser)
{
    parser.addOption(m_portOption);
    parser.addOption(m_parentOption);
}

bool ChatSandbox::setUp(SandboxStore &store, const QString &dataDir, QString *error)
{
    // Each failure returns at once, with error filled by the call that failed.
    const std::optional<QByteArray> secret = ChatToken::loadOrCreateSecret(dataDir, error);
    if (!secret)
        return false;
    m_tokens = std::make_unique<ChatToken>(*secret);
    auto chatStore = std::make_shared<ChatStore>();
    if (!chatStore->open(QDir(dataDir).filePath(QStringLiteral("chat.db")), error))
        return false;
    m_service = std::make_unique<ChatService>(directoryFrom(store), *m_tokens, chatStore,
                                              [](const QString &line) { SandboxServer::say(line); });
    seedDemoMessages(*m_service);
    return true;
}

std::optional<int> ChatSandbox::printParentTokenIfAsked(const QCommandLineParser &parser) const
{
    if (!parser.isSet(m_parentOption))
        return std::nullopt;
    const QString child = parser.value(m_parentOption);
    const ChatDirectory &directory = m_service->directory();
    // The child must be known and belong to at least one discussion, which in directoryFrom()
    // means the child is in some class.
    if (!directory.hasUser(child) || directory.discussionsOf(child).isEmpty()) {
        std::fprintf(stderr, "tc-sandbox: no child with id %s\n", qPrintable(child));
        return 1;
    }
    // Expires kParentTokenSeconds from now, which is seven days.
    const QString token = m_tokens->issue(child, QDateTime::currentSecsSinceEpoch() + kParentTokenSeconds);
    std::printf("%s\n", qPrintable(token));
    std::fflush(stdout);
    return 0;
}

void ChatSandbox::install(SandboxServer &server) const
{
    // The lambda keeps a raw pointer to the issuer, so this ChatSandbox must outlive the server's
    // handling of requests.
    const ChatToken *tokens = m_tokens.get();
    server.addAction(QStringLiteral("Common.action?getChatToken"), SandboxServer::Access::SignedIn,
                     SandboxServer::Encoding::Json, [tokens](SandboxServer::Call &call) {
                         const QString token =
                             tokens->issue(call.teacherId, QDateTime::currentSecsSinceEpoch() + kTeacherTokenSeconds);
                         return SandboxServer::reply("0", {{QStringLiteral("token"), token}});
                     });
}

bool ChatSandbox::start(const QCommandLineParser &parser, QString *error)
{
    bool ok = false;
    const uint port = parser.value(m_portOption).toUInt(&ok);
    // toUInt fails on text that is not a number, and values above 65535 are rejected. 0 passes and
    // means any free port.
    if (!ok || port > 65535) {
        *error = QStringLiteral("--im-port takes a port number");
        return false;
    }
    if (!m_service->start(quint16(port), error))
        return false;
    SandboxServer::say(QStringLiteral("chat service on %1").arg(m_service->url()));
    return true;
}

ChatDirectory ChatSandbox::directoryFrom(SandboxStore &store)
{
    ChatDirectory directory;
    for (const auto &row : store.query("SELECT id, name FROM teacher ORDER BY id"))
        directory.addUser(text(row, "id"), text(row, "name"));
    for (const auto &row : store.query("SELECT id, name FROM child ORDER BY class_id, position, id"))
        directory.addUser(text(row, "id"), text(row, "name") + QStringLiteral("家长"));
    for (const auto &cls : store.query("SELECT id, name, teacher_id FROM class ORDER BY position, id")) {
        const QString teacher = text(cls, "teacher_id");
        QStringList members{teacher};
        for (const auto &child :
             store.query("SELECT id FROM child WHERE class_id = ? ORDER BY position, id", {text(cls, "id")})) {
            const QString id = text(child, "id");
            members.append(id);
            // The teacher and each child of the class become each other's contacts.
            directory.addContact(id, teacher);
            directory.addContact(teacher, id);
        }
        // The discussion id is "d" plus the class id. Class 201, for example, gives "d201", the
        // target of the demo group messages.
        directory.addDiscussion(QStringLiteral("d") + text(cls, "id"), text(cls, "name") + QStringLiteral("家长群"),
                                members);
    }
    return directory;
}

void ChatSandbox::seedDemoMessages(ChatService &service)
{
    const QString flag = QStringLiteral("demo-messages");
    // The flag lives in the chat store, so the messages are posted once per data folder.
    if (service.store().flag(flag))
        return;
    struct Demo
    {
        const char *sender;
        int type;
        const char *target;
        const char *text;
        int minutesAgo;
    };
    const Demo demo[] = {
        {"300101", 1, "100001", "李老师您好，子涵这两天有点咳嗽，麻烦您提醒他多喝水，谢谢！", 180},
        {"300102", 1, "100001", "老师好，欣怡明天上午要去打疫苗，请假半天。", 120},
        {"300101", 2, "d201", "各位家长好，周五的亲子运动会需要准备运动鞋吗？", 90},
        {"300102", 2, "d201", "需要的，通知里写了穿运动服和运动鞋。", 80},
        {"300102", 1, "100001", "谢谢老师！", 70},
    };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const Demo &d : demo) {
        ChatStore::Message m;
        m.sender = QString::fromLatin1(d.sender);
        m.conversationType = d.type;
        m.target = QString::fromLatin1(d.target);
        m.kind = QStringLiteral("text");
        m.text = QString::fromUtf8(d.text);
        // The sent time is set back from now. For example, 180 minutes gives now minus 10,800,000
        // ms.
        m.time = now - qint64(d.minutesAgo) * 60 * 1000;
        service.post(m);
    }
    // The flag is set only after every demo message has been posted.
    service.store().setFlag(flag);
}
