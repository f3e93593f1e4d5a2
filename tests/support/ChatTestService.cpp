/*
 * Runs a chat service inside the test process. The constructor makes a random token secret, opens
 * a store in the temporary folder, builds the service over the school directory and starts it. A
 * failure at the store or at the start leaves m_service null. Lines the service logs go to a
 * shared log, which log() copies out under its mutex.
 */
#include "ChatTestService.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <mutex>

struct ChatTestLog
{
    mutable std::mutex mutex;
    QStringList lines;
};

ChatDirectory ChatTestService::school()
{
    ChatDirectory d;
    d.addUser(QStringLiteral("100001"), QStringLiteral("李老师"));
    d.addUser(QStringLiteral("501"), QStringLiteral("王小明家长"));
    d.addUser(QStringLiteral("502"), QStringLiteral("李小红家长"));
    d.addUser(QStringLiteral("601"), QStringLiteral("张小华家长"));
    d.addDiscussion(QStringLiteral("d5"), QStringLiteral("大一班家长群"),
                    {QStringLiteral("100001"), QStringLiteral("501"), QStringLiteral("502")});
    d.addDiscussion(QStringLiteral("d6"), QStringLiteral("中二班家长群"),
                    {QStringLiteral("100001"), QStringLiteral("601")});
    // Each parent and the teacher get each other as contacts, in both directions.
    for (const char *child : {"501", "502", "601"}) {
        d.addContact(QString::fromLatin1(child), QStringLiteral("100001"));
        d.addContact(QStringLiteral("100001"), QString::fromLatin1(child));
    }
    return d;
}

ChatTestService::ChatTestService() : m_log(std::make_shared<ChatTestLog>())
{
    QByteArray secret(ChatToken::kSecretBytes, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(secret.data()), ChatToken::kSecretBytes / 4);
    m_tokens = std::make_unique<ChatToken>(secret);
    auto store = std::make_shared<ChatStore>();
    if (!store->open(m_dir.filePath(QStringLiteral("chat.db"))))
        return;
    // The callback holds only a weak pointer, so it does not keep the log alive. A line that
    // arrives after the log is gone is dropped.
    std::weak_ptr<ChatTestLog> log = m_log;
    m_service = std::make_unique<ChatService>(school(), *m_tokens, store, [log](const QString &line) {
        if (const auto keep = log.lock()) {
            std::lock_guard lock(keep->mutex);
            keep->lines.append(line);
        }
    });
    // After a failed start m_service is null, so isRunning reports false; isRunning also checks
    // the port the service reports.
    if (!m_service->start(0))
        m_service.reset();
}

ChatTestService::~ChatTestService()
{
    if (m_service)
        m_service->stop();
}

QString ChatTestService::tokenFor(const QString &userId, qint64 seconds) const
{
    return m_tokens->issue(userId, QDateTime::currentSecsSinceEpoch() + seconds);
}

QStringList ChatTestService::log() const
{
    std::lock_guard lock(m_log->mutex);
    return m_log->lines;
}
