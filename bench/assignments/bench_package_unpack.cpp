// Unpacking a question package: the app's whole-or-nothing unpacking (the
// strict unpacker into a staging folder, then the rename) beside `unzip -q`,
// and the longest stall of the main thread while a package unpacks on the
// worker.
//   tc-bench-package-unpack [--quick]
// Full: a 50 MB package of 200 mixed entries; --quick: 5 MB of 20.
#include "../BenchSupport.h"
#include "assignments/QuestionPackage.h"
#include "support/Fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

void row(const char *figure, const QString &ours, const QString &anchor, const QString &ratio)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", figure, qPrintable(ours), qPrintable(anchor), qPrintable(ratio));
    std::fflush(stdout);
}

// Mixed entries: a third incompressible (pictures, sound), a third text, a
// third half-and-half; sizes spread around the mean.
QList<Fixtures::ZipEntry> entries(int count, qint64 totalBytes)
{
    QRandomGenerator rng(88);
    QList<Fixtures::ZipEntry> list;
    const qint64 mean = totalBytes / count;
    const QByteArray words = "小朋友们一起数一数 count the stars and draw the moon, ";
    for (int i = 0; i < count; ++i) {
        const qint64 size = mean / 2 + qint64(rng.bounded(quint32(mean)));
        QByteArray data(size, Qt::Uninitialized);
        const int kind = i % 3;
        for (qint64 at = 0; at < size; at += 4) {
            const bool random = kind == 0 || (kind == 2 && at < size / 2);
            const quint32 v = random ? rng.generate() : quint32(0);
            for (int b = 0; b < 4 && at + b < size; ++b)
                data[at + b] = random ? char(v >> (8 * b)) : words[(at + b) % words.size()];
        }
        const QString name = kind == 0   ? QStringLiteral("res/picture_%1.png").arg(i)
                             : kind == 1 ? QStringLiteral("q1/page_%1.html").arg(i)
                                         : QStringLiteral("res/sound_%1.mp3").arg(i);
        list.append(Fixtures::ZipEntry::file(name, data));
    }
    list.prepend(Fixtures::ZipEntry::file(QStringLiteral("88.json"), "{\"questionList\":[]}"));
    return list;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int count = quick ? 20 : 200;
    const qint64 bytes = (quick ? 5 : 50) * 1024 * 1024;
    const int runs = quick ? 1 : 5;

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("assignmet_88"));
    QDir().mkpath(folder);
    QuestionPackage::Paths paths{folder, folder + QStringLiteral("/88.zip"), folder + QStringLiteral("/88"),
                                 folder + QStringLiteral("/88.unpacking")};
    if (!Fixtures::writeZip(paths.package, entries(count, bytes))) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }

    std::vector<std::pair<double, double>> pairs;
    for (int i = 0; i < runs; ++i) {
        QDir(paths.unpacked).removeRecursively();
        QElapsedTimer t;
        t.start();
        if (!QuestionPackage::unpack(paths)) {
            std::fprintf(stderr, "unpacking failed\n");
            return 1;
        }
        const double ours = t.nsecsElapsed() / 1e6;

        const QString target = dir.filePath(QStringLiteral("unzip"));
        QDir(target).removeRecursively();
        t.restart();
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-q"), QStringLiteral("-o"), paths.package, QStringLiteral("-d"), target});
        if (!unzip.waitForFinished(120000) || unzip.exitCode() != 0) {
            std::fprintf(stderr, "unzip failed: %s\n", unzip.readAllStandardError().constData());
            return 1;
        }
        pairs.emplace_back(ours, t.nsecsElapsed() / 1e6);
    }
    bench::row(QString::fromUtf8(quick ? "unpack 5 MB / 20 entries (ms)" : "unpack 50 MB / 200 entries (ms)"),
               bench::fromPairs(pairs));

    // The longest gap between ticks of a 1 ms timer on the main thread while
    // the package unpacks on the worker.
    QDir(paths.unpacked).removeRecursively();
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] { longest = std::max(longest, sinceTick.restart()); });
    bool done = false;
    sinceTick.start();
    tick.start();
    QuestionPackage::unpackInBackground(paths, [&](bool) { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    row("main-thread stall while unpacking (ms)", QString::number(longest), QStringLiteral("-"), QStringLiteral("-"));
    return 0;
}
