// tc-sandbox: a small stateful stand-in for the school's server, with demo
// data, listening on 127.0.0.1 only.
//   tc-sandbox --port N --data DIR
// Port 0 picks a free port. The state lives in DIR/sandbox.db, made with the
// demo school on first start.
#include "AssignmentActions.h"
#include "CommonActions.h"
#include "CommonPhoneActions.h"
#include "DemoData.h"
#include "LibraryActions.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"
#include "TeacherInfoActions.h"
#include "TeacherLoginActions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Demo pictures and clips are drawn with fonts, which need a GUI
    // application; the server never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tc-sandbox"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sandbox server for the teacher client"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the sandbox's state."),
                                        QStringLiteral("DIR"));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535 || !parser.isSet(dataOption)) {
        std::fprintf(stderr, "usage: tc-sandbox --port N --data DIR\n");
        return 2;
    }
    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "tc-sandbox: cannot create %s\n", qPrintable(dataDir));
        return 1;
    }

    SandboxStore store;
    QString error;
    if (!store.open(QDir(dataDir).filePath(QStringLiteral("sandbox.db")), &error)) {
        std::fprintf(stderr, "tc-sandbox: cannot open the database: %s\n", qPrintable(error));
        return 1;
    }
    if (DemoData::seedIfEmpty(store))
        SandboxServer::say(QStringLiteral("created the demo data in %1").arg(dataDir));
    LibraryActions library(store, dataDir);

    AssignmentActions::seed(store, dataDir);

    SandboxServer server(store, dataDir);
    TeacherLoginActions::install(server);
    TeacherInfoActions::install(server);
    CommonActions::install(server);
    CommonPhoneActions::install(server);
    Portraits::install(server);
    AssignmentActions::install(server);
    library.install(server);

    if (!server.bind(quint16(port))) {
        std::fprintf(stderr, "tc-sandbox: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    SandboxServer::say(DemoData::banner());
    SandboxServer::say(QStringLiteral("listening on %1").arg(server.baseUrl()));
    return server.run() ? 0 : 1;
}
