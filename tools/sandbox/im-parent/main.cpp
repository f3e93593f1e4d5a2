// tc-im-parent: a parent's chat client for the sandbox's chat service, in a
// terminal. Shows incoming messages and sends typed lines.
//   tc-im-parent --service ws://127.0.0.1:PORT --token TOKEN [--to ID] [--save DIR]
// The token comes from `tc-sandbox --data DIR --parent-token CHILD_ID` (or
// the TC_IM_TOKEN environment variable).
#include "ParentConsole.h"

#include "platform/im/ImWebSocketService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tc-im-parent"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A parent's chat client for the sandbox\n\n") +
                                     ParentConsole::help());
    parser.addHelpOption();
    const QCommandLineOption serviceOption(QStringLiteral("service"), QStringLiteral("The chat service address."),
                                           QStringLiteral("URL"));
    const QCommandLineOption tokenOption(QStringLiteral("token"), QStringLiteral("The parent's chat token."),
                                         QStringLiteral("TOKEN"));
    const QCommandLineOption toOption(QStringLiteral("to"), QStringLiteral("Whom to write to first."),
                                      QStringLiteral("ID"));
    const QCommandLineOption saveOption(QStringLiteral("save"),
                                        QStringLiteral("Folder to keep received pictures and voice in."),
                                        QStringLiteral("DIR"));
    parser.addOptions({serviceOption, tokenOption, toOption, saveOption});
    parser.process(app);

    const QUrl url(parser.value(serviceOption));
    QString token = parser.value(tokenOption);
    if (token.isEmpty())
        token = qEnvironmentVariable("TC_IM_TOKEN");
    if (!ImWebSocketService::isServiceUrl(url) || token.isEmpty()) {
        std::fprintf(stderr,
                     "usage: tc-im-parent --service ws://127.0.0.1:PORT --token TOKEN [--to ID] [--save DIR]\n");
        return 2;
    }
    QString saveDir;
    if (parser.isSet(saveOption)) {
        saveDir = QDir(parser.value(saveOption)).absolutePath();
        QDir().mkpath(saveDir);
    }
    ParentConsole console(url, saveDir);
    console.start(token, parser.value(toOption));
    return app.exec();
}
