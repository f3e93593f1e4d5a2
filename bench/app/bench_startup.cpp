// Cold start: from starting the process to the first drawn sign-in screen,
// beside a bare Qt window started the same way; what linking the web engine
// costs a bare window; and how long the shown window stays blank.
#include "../BenchSupport.h"
#include "FirstFrame.h"
#include "app/ui/AppDelegate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kLaunchWaitMs = 1000;

struct Start
{
    double frameMs = 0; // process start to first frame
    double blankMs = 0; // window shown to first frame
    double rssMb = 0;
};

// In a child of the app's kind, the probe waits for the sign-in screen.
void installProbe()
{
    if (!qEnvironmentVariableIsSet("TC_BENCH_PROBE_APP"))
        return;
    qApp->installEventFilter(new firstframe::Probe([](QWidget *w) {
        for (QObject *o = w; o; o = o->parent())
            if (QByteArray(o->metaObject()->className()) == "LoginPageViewController")
                return true;
        return false;
    }));
}
Q_COREAPP_STARTUP_FUNCTION(installProbe)

std::optional<Start> startOnce(const QString &program, const QStringList &args, bool app)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (app)
        env.insert(QStringLiteral("TC_BENCH_PROBE_APP"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const qint64 t0 = firstframe::nowNs();
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "FRAME") {
            Start s;
            s.frameMs = double(f[1].toLongLong() - t0) / 1e6;
            s.blankMs = f[2].toLongLong() > 0 ? double(f[1].toLongLong() - f[2].toLongLong()) / 1e6 : 0;
            s.rssMb = double(f[3].toLongLong()) / 1024.0;
            return s;
        }
    }
    QTextStream(stderr) << "no frame from " << program << ' ' << args.join(QLatin1Char(' ')) << '\n';
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child-bare")
        return firstframe::bareWindow(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--child-app") {
        // The app itself, with the rest of the command line as its options.
        argv[1] = argv[0];
        return AppDelegate::run(argc - 1, argv + 1);
    }

    QCoreApplication app(argc, argv);
    const int runs = bench::quick(argc, argv) ? 1 : 5;
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare = QFileInfo(self).dir().filePath(QStringLiteral("tc-bare-window"));
    QTemporaryDir home;

    // The bare window, the same linked with everything, and the app start in
    // turn, several rounds; each figure beside the bare window of its round.
    std::vector<std::pair<double, double>> started, blank, linked, memory;
    for (int i = 0; i < runs; ++i) {
        const auto anchor = startOnce(bare, {}, false);
        const auto withAll = startOnce(self, {QStringLiteral("--child-bare")}, false);
        // A fresh home: no remembered account, so the sign-in screen waits.
        const auto ours = startOnce(self,
                                    {QStringLiteral("--child-app"), QStringLiteral("--home"), home.path(),
                                     QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")},
                                    true);
        if (!anchor || !withAll || !ours)
            return 1;
        started.emplace_back(ours->frameMs - kLaunchWaitMs, anchor->frameMs);
        blank.emplace_back(ours->blankMs, 0);
        linked.emplace_back(withAll->frameMs, anchor->frameMs);
        memory.emplace_back(withAll->rssMb, anchor->rssMb);
    }
    bench::row(QStringLiteral("start to drawn sign-in screen, less the %1 ms launch wait (ms, aim <= 1.5x)")
                   .arg(kLaunchWaitMs),
               bench::fromPairs(started), 0);
    bench::row(QStringLiteral("shown window blank before the sign-in screen (ms)"), bench::fromPairs(blank).ours,
               std::nullopt, 0);
    bench::row(QStringLiteral("bare window linked with the web engine: start (ms)"), bench::fromPairs(linked), 0);
    bench::row(QStringLiteral("bare window linked with the web engine: memory (MB)"), bench::fromPairs(memory), 0);
    return 0;
}
