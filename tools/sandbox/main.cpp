// tc-sandbox: a small stateful stand-in for the school's server, with demo
// data, listening on 127.0.0.1 only.
//   tc-sandbox --port N --data DIR [--clips DIR] [--im-port N]
//   tc-sandbox --data DIR --parent-token CHILD_ID
//   tc-sandbox --make-clips DIR
//   tc-sandbox --make-photos DIR
// Port 0 picks a free port. The state lives in DIR/sandbox.db, made with the
// demo school on first start. The cameras' clips live in the clips folder
// (beside the binary unless given); the build writes them with
// --make-clips, and a start writes any that are missing. --make-photos
// draws a few photos for the app's photo library (its --photos folder).
#include "AnswerActions.h"
#include "AdministrationActions.h"
#include "AdministrationDemo.h"
#include "AdministrationPages.h"
#include "AssignmentActions.h"
#include "CameraClips.h"
#include "CameraLive.h"
#include "ChatSandbox.h"
#include "ClassCircleActions.h"
#include "ClassCircleChanges.h"
#include "ClassCircleDemo.h"
#include "CommonActions.h"
#include "CommonPhoneActions.h"
#include "ComposerActions.h"
#include "DemoData.h"
#include "HandInActions.h"
#include "IdCounters.h"
#include "NoticePages.h"
#include "LibraryActions.h"
#include "Portraits.h"
#include "SandboxServer.h"
#include "SandboxStore.h"
#include "TeacherInfoActions.h"
#include "TeacherLoginActions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QScopeGuard>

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
    const QCommandLineOption clipsOption(QStringLiteral("clips"), QStringLiteral("Folder of the cameras' clips."),
                                         QStringLiteral("DIR"), CameraClips::defaultFolder());
    const QCommandLineOption makeClipsOption(QStringLiteral("make-clips"),
                                             QStringLiteral("Write the demo cameras' clips into DIR and exit."),
                                             QStringLiteral("DIR"));
    parser.addOption(portOption);
    parser.addOption(dataOption);
    parser.addOption(clipsOption);
    parser.addOption(makeClipsOption);
    const QCommandLineOption makePhotosOption(QStringLiteral("make-photos"),
                                              QStringLiteral("Draw a few demo photos into DIR and exit."),
                                              QStringLiteral("DIR"));
    parser.addOption(makePhotosOption);
    ChatSandbox chat;
    chat.addOptions(parser);
    parser.process(app);

    if (parser.isSet(makeClipsOption)) {
        // The demo school's cameras, from a store that lives in memory only.
        SandboxStore demo;
        QString error;
        if (!demo.open(QStringLiteral(":memory:"), &error) || !DemoData::seedIfEmpty(demo) ||
            !CameraClips::makeMissing(demo, parser.value(makeClipsOption), &error)) {
            std::fprintf(stderr, "tc-sandbox: cannot make the clips: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }

    if (parser.isSet(makePhotosOption)) {
        if (!ClassCircleDemo::drawMissingPhotos(parser.value(makePhotosOption))) {
            std::fprintf(stderr, "tc-sandbox: cannot draw the photos into %s\n",
                         qPrintable(parser.value(makePhotosOption)));
            return 1;
        }
        return 0;
    }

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
    if (!AdministrationActions::prepare(store, &error)) {
        std::fprintf(stderr, "tc-sandbox: cannot prepare the database: %s\n", qPrintable(error));
        return 1;
    }
    SandboxServer server(store, dataDir);
    if (DemoData::seedIfEmpty(store))
        SandboxServer::say(QStringLiteral("created the demo data in %1").arg(dataDir));
    if (!chat.setUp(store, dataDir, &error)) {
        std::fprintf(stderr, "tc-sandbox: chat: %s\n", qPrintable(error));
        return 1;
    }
    if (const std::optional<int> exitCode = chat.printParentTokenIfAsked(parser))
        return *exitCode;
    AdministrationDemo::seedIfEmpty(store, server);
    const QString clips = QDir(parser.value(clipsOption)).absolutePath();
    if (!CameraClips::makeMissing(store, clips, &error))
        SandboxServer::say(QStringLiteral("no camera clips: %1").arg(error));
    LibraryActions library(store, dataDir);

    AssignmentActions::seed(store, dataDir);
    // However the program ends from here on, its packages are whole first.
    const auto packagesMade = qScopeGuard([] { AssignmentActions::finishSeeding(); });
    AnswerActions::seed(store);
    HandInActions::seed(store);

    TeacherLoginActions::install(server);
    TeacherInfoActions::install(server);
    CommonActions::install(server);
    CommonPhoneActions::install(server);
    Portraits::install(server);
    chat.install(server);
    AssignmentActions::install(server);
    AnswerActions::install(server);
    library.install(server);
    if (!ClassCircleActions::install(server, store)) {
        std::fprintf(stderr, "tc-sandbox: cannot set up the class circle: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    ClassCircleChanges::install(server);
    if (!NoticePages::install(server, store) || !ComposerActions::install(server, store)) {
        std::fprintf(stderr, "tc-sandbox: cannot set up the notices: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    // Every table that ids are given for exists from here on.
    if (!IdCounters::install(store, dataDir)) {
        std::fprintf(stderr, "tc-sandbox: cannot set up the id counters: %s\n", qPrintable(store.lastError()));
        return 1;
    }
    AdministrationActions::install(server);
    AdministrationPages::install(server);
    CameraClips::install(server, clips);
    // The live camera's segments come and go while it runs, in the data
    // folder ("live", emptied when the stream starts).
    const auto liveCamera = store.one("SELECT name FROM camera WHERE id = ?", {CameraClips::kLiveCameraId});
    std::unique_ptr<CameraLive> live;
    if (liveCamera) {
        live = std::make_unique<CameraLive>(QDir(dataDir).filePath(QStringLiteral("live")), CameraClips::kLiveCameraId,
                                            liveCamera->value(QStringLiteral("name")).toString());
        live->install(server);
    }
    HandInActions::install(server);

    if (!server.bind(quint16(port))) {
        std::fprintf(stderr, "tc-sandbox: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    if (!chat.start(parser, &error)) {
        std::fprintf(stderr, "tc-sandbox: chat: %s\n", qPrintable(error));
        return 1;
    }
    SandboxServer::say(DemoData::banner());
    SandboxServer::say(QStringLiteral("listening on %1").arg(server.baseUrl()));
    library.startSeeding();
    return server.run() ? 0 : 1;
}
