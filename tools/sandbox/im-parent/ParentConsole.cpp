/*
 * Runs a terminal chat client on an ImWebSocketService. The constructor makes the service and
 * registers this object as its listener. start watches standard input and connects with the token,
 * and each complete input line is then either sent to the current partner or run as a slash
 * command. Incoming events arrive through the listener overrides, which print messages, save media
 * and fill m_names from the roster. Lines from both threads go through print, which g_printLock
 * serializes. m_partner comes from --to, /to or /group, or else from the first roster contact or
 * the first private sender.
 */
#include "ParentConsole.h"

#include "platform/im/ImAmrCodec.h"
#include "platform/im/ImMedia.h"
#include "platform/im/ImWebSocketService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex g_printLock;

// Text from other users as the terminal gets it: control characters (a
// terminal's escape sequences among them) are shown as "?".
QString printable(const QString &text)
{
    // Other_Control covers the C0 and C1 control characters, escape and newline among them, so
    // text with a newline between "a" and "b" prints as "a?b" on one line.
    QString out = text;
    for (QChar &c : out)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return out;
}

} // namespace

ParentConsole::ParentConsole(const QUrl &service, const QString &saveDir)
    : m_service(std::make_unique<ImWebSocketService>(service)), m_saveDir(saveDir)
{
    m_service->setListener(this);
}

ParentConsole::~ParentConsole()
{
    m_service.reset(); // stops the service's thread before the listener goes
}

QString ParentConsole::help()
{
    return QStringLiteral("Type a line to send it. Commands:\n"
                          "  /to ID          write to another user (e.g. the teacher 100001)\n"
                          "  /group ID       write into a discussion (e.g. d201)\n"
                          "  /picture FILE   send a PNG or JPEG picture\n"
                          "  /voice FILE     send an AMR voice file\n"
                          "  /help           this text\n"
                          "  /quit           leave");
}

void ParentConsole::start(const QString &token, const QString &partner)
{
    m_partner = partner;
    // The notifier signals on this object's thread whenever standard input has bytes, and readLine
    // reads them then.
    m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_stdin, &QSocketNotifier::activated, this, &ParentConsole::readLine);
    ImKitService::ConnectCallbacks callbacks;
    callbacks.success = [this](const QString &userId) {
        print(QStringLiteral("connected as %1; writing to %2. /help lists the commands.")
                  .arg(userId, m_partner.isEmpty() ? QStringLiteral("nobody yet (use /to ID)") : nameOf(m_partner)));
    };
    // Both connection failures exit with status 1. invokeMethod queues the exit to the application
    // object's thread when the callback runs on another thread.
    callbacks.error = [](int status) {
        std::fprintf(stderr, "tc-im-parent: cannot connect (status %d)\n", status);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    };
    callbacks.tokenIncorrect = [] {
        std::fprintf(stderr, "tc-im-parent: the service refused the token\n");
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    };
    m_service->connect(QString(), token, callbacks);
}

void ParentConsole::readLine()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // End of input (zero bytes) or a read error stops watching standard input and quits.
    if (n <= 0) {
        m_stdin->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // Bytes after the last newline wait in pending for the next read. Reading "hel" and then "lo",
    // newline, "/quit", newline handles "hello" and then "/quit".
    static QByteArray pending;
    pending.append(buffer, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!line.isEmpty())
            handle(line);
    }
}

void ParentConsole::handle(const QString &line)
{
    if (!line.startsWith(QLatin1Char('/'))) {
        // Plain text needs a partner. The message takes the next local id and the current
        // conversation type.
        if (m_partner.isEmpty()) {
            print(QStringLiteral("nobody to write to: /to ID first"));
            return;
        }
        ImMessage m;
        m.messageId = m_nextId++;
        m.conversationType = m_partnerType;
        m.targetId = m_partner;
        m.content = line;
        m_service->sendMessage(m);
        return;
    }
    // "/to 100001" splits into the command "/to" and the argument "100001". A known command
    // without an argument, or an unknown command, prints the help.
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1).trimmed();
    if (command == QLatin1String("/quit")) {
        QCoreApplication::quit();
    } else if (command == QLatin1String("/to") && !argument.isEmpty()) {
        m_partner = argument;
        m_partnerType = ImConversationType::Private;
        print(QStringLiteral("writing to %1").arg(nameOf(argument)));
    } else if (command == QLatin1String("/group") && !argument.isEmpty()) {
        m_partner = argument;
        m_partnerType = ImConversationType::Discussion;
        print(QStringLiteral("writing into %1").arg(nameOf(argument)));
    } else if (command == QLatin1String("/picture") && !argument.isEmpty()) {
        sendFile(ImMessageKind::Image, argument);
    } else if (command == QLatin1String("/voice") && !argument.isEmpty()) {
        sendFile(ImMessageKind::Voice, argument);
    } else {
        print(help());
    }
}

void ParentConsole::sendFile(ImMessageKind kind, const QString &path)
{
    QFile file(path);
    // The partner, readability and size are checked before the file is read; the content is
    // checked after. Any failure prints a line and sends nothing.
    if (m_partner.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > ImMedia::kMaxBytes) {
        print(QStringLiteral("cannot send %1").arg(path));
        return;
    }
    ImMessage m;
    m.messageId = m_nextId++;
    m.conversationType = m_partnerType;
    m.targetId = m_partner;
    m.kind = kind;
    m.media = file.readAll();
    if (!ImMedia::acceptable(kind, m.media)) {
        print(kind == ImMessageKind::Image ? QStringLiteral("pictures must be PNG or JPEG")
                                           : QStringLiteral("voice must be an AMR file"));
        return;
    }
    // Only voice messages carry a duration, which is taken from the AMR data.
    if (kind == ImMessageKind::Voice)
        m.duration = ImAmrCodec::durationSeconds(m.media);
    m_service->sendMessage(m);
}

void ParentConsole::print(const QString &line)
{
    // Listener callbacks print from the service's thread while input handling prints on the main
    // thread. The lock keeps each line whole, and the flush shows it at once.
    std::lock_guard lock(g_printLock);
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString ParentConsole::nameOf(const QString &id) const
{
    const QString name = m_names.value(id);
    // Example: id 100001 with the roster name Teacher gives "Teacher (100001)", and an id not in
    // the roster is shown bare.
    return name.isEmpty() ? id : QStringLiteral("%1 (%2)").arg(name, id);
}

void ParentConsole::serviceStatusChanged(int status)
{
    // Signing in elsewhere ends this client with status 1; a lost or restored connection only
    // prints a line.
    if (status == ImConnectionStatus::KickedOffByOtherClient) {
        print(QStringLiteral("signed in elsewhere; leaving"));
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    } else if (status == ImConnectionStatus::NetworkUnavailable) {
        print(QStringLiteral("connection lost; trying again"));
    } else if (status == ImConnectionStatus::Connected) {
        print(QStringLiteral("connected again"));
    }
}

bool ParentConsole::serviceReceived(const QList<ImMessage> &messages, int)
{
    for (const ImMessage &m : messages) {
        const QString time = QDateTime::fromMSecsSinceEpoch(m.sentTime).toString(QStringLiteral("MM-dd HH:mm"));
        const QString where = m.conversationType == ImConversationType::Discussion
                                  ? QStringLiteral(" in %1").arg(nameOf(m.targetId))
                                  : QString();
        QString body = m.kind == ImMessageKind::Text ? m.content : m.summary();
        if (m.kind == ImMessageKind::Voice)
            body += QStringLiteral(" %1''").arg(m.duration);
        const QString suffix = ImMedia::fileSuffix(m.kind, m.media);
        // Media is written only when the kind has a file suffix and a save folder was given.
        // Example: the id "42" with the suffix png becomes DIR/42.png, and an id that does not
        // parse as a number is replaced by the current time in milliseconds.
        if (!suffix.isEmpty() && !m_saveDir.isEmpty()) {
            // Named by the service's id, which is checked to be digits.
            bool digits = false;
            m.messageUId.toLongLong(&digits);
            const QString path = QDir(m_saveDir).filePath(QStringLiteral("%1.%2").arg(
                digits ? m.messageUId : QString::number(QDateTime::currentMSecsSinceEpoch()), suffix));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write(m.media) == m.media.size())
                body += QStringLiteral(" saved to %1").arg(path);
        }
        // Sender, place and body all pass through printable before they reach the terminal.
        print(QStringLiteral("[%1] %2%3: %4")
                  .arg(time, printable(nameOf(m.senderUserId)), printable(where), printable(body)));
        // While there is no partner, the first private sender becomes the one that typed lines go
        // to.
        if (m_partner.isEmpty() && m.conversationType == ImConversationType::Private)
            m_partner = m.senderUserId;
    }
    return true;
}

void ParentConsole::serviceSent(qint64, const QString &messageUId, qint64)
{
    print(QStringLiteral("(sent, #%1)").arg(messageUId));
}

void ParentConsole::serviceSendFailed(qint64, int error)
{
    print(QStringLiteral("(not sent, error %1)").arg(error));
}

// Discussion ids and contact ids share m_names, so nameOf resolves both, and a later insert of the
// same id replaces its name.
void ParentConsole::serviceRoster(const QList<ImDiscussion> &discussions, const QList<ImUserInfo> &contacts)
{
    for (const ImDiscussion &d : discussions)
        m_names.insert(d.discussionId, d.discussionName);
    for (const ImUserInfo &c : contacts)
        m_names.insert(c.userId, c.name);
    // The first contact becomes the partner only when none is set yet.
    if (m_partner.isEmpty() && !contacts.isEmpty())
        m_partner = contacts.first().userId;
}
