// Unpacking: a package of many files into a fresh folder and over the files
// of an earlier unpacking, beside `unzip`; a 1.9 MB packed teacher-information
// reply unpacked and parsed, and what the main thread waits meanwhile.
#include "../BenchSupport.h"
#include "support/Fixtures.h"
#include "core/Reply.h"
#include "core/StringHelper.h"
#include "core/Utilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Text-like content that packs about as well as answer JSON and pictures mixed.
QByteArray content(int n, int size)
{
    // Appends until `size` is reached and then truncates, because the last append overshoots;
    // every file therefore ends at exactly `size` bytes.
    QByteArray out;
    out.reserve(size);
    // Seeding with `n` gives each file different content; on about one step in three the state's
    // decimal digits are appended, otherwise a fixed phrase of Chinese and English.
    quint32 x = 2463534242u + quint32(n);
    while (out.size() < size) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        out += (x % 3 == 0) ? QByteArray::number(x) : QByteArray("作业答案 answer ");
    }
    out.truncate(size);
    return out;
}

QJsonObject teacherInformation(int children)
{
    // 20 classes of `children / 20` children each: 11000 gives 550 per class, 3000 gives 150, and
    // a remainder below 20 is dropped.
    QJsonArray classes;
    for (int c = 0; c < 20; ++c) {
        QJsonArray list;
        // Student ids are c × 10000 + i, distinct while a class has fewer than 10000 children.
        for (int i = 0; i < children / 20; ++i)
            list.append(
                QJsonObject{{QStringLiteral("studentId"), QString::number(c * 10000 + i)},
                            {QStringLiteral("studentName"), QStringLiteral("小朋友%1").arg(i)},
                            {QStringLiteral("portraitUrl"),
                             QStringLiteral("http://127.0.0.1/velmora/upload/portrait/%1_%2.jpg").arg(c).arg(i)},
                            {QStringLiteral("gender"), QString::number(i % 2)},
                            {QStringLiteral("classId"), QString::number(c)},
                            {QStringLiteral("className"), QStringLiteral("大%1班").arg(c)}});
        classes.append(QJsonObject{{QStringLiteral("classId"), QString::number(c)},
                                   {QStringLiteral("className"), QStringLiteral("大%1班").arg(c)},
                                   {QStringLiteral("studentList"), list}});
    }
    return QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                       {QStringLiteral("schoolId"), QStringLiteral("1")},
                       {QStringLiteral("schoolName"), QStringLiteral("向阳花幼儿园")},
                       {QStringLiteral("classList"), classes}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const int runs = bench::pairsFor(quick);
    QTemporaryDir dir;
    // Quick runs pack 100 files, full runs 1000, each 32 KiB and spread over ten folders by i %
    // 10, so 1000 files are 32000 KiB unpacked.
    const int files = quick ? 100 : 1000;
    QList<Fixtures::ZipEntry> entries;
    for (int i = 0; i < files; ++i)
        entries << Fixtures::ZipEntry::file(QStringLiteral("q%1/answer_%2.dat").arg(i % 10).arg(i),
                                            content(i, 32 * 1024));
    const QString zip = dir.filePath(QStringLiteral("package.zip"));
    if (!Fixtures::writeZip(zip, entries))
        return 1;
    // Each side unpacks into its own folder, so one side's files never change the other's work.
    const QString ours = dir.filePath(QStringLiteral("ours")), theirs = dir.filePath(QStringLiteral("unzip"));
    // -o overwrites without asking and -q keeps it quiet, so the command line never stops to wait
    // for input.
    const auto unzipCli = [&] {
        bench::run(QStringLiteral("unzip"),
                   {QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("-d"), theirs});
    };

    const bench::Paired fresh = bench::pairedMs(
        runs,
        [&] {
            // Both sides remove their folder first, so every run unpacks into a new folder.
            QDir(ours).removeRecursively();
            Utilities::unzipFile(zip, ours);
        },
        [&] {
            QDir(theirs).removeRecursively();
            unzipCli();
        });
    bench::row(QStringLiteral("unzip %1 files into a new folder (ms)").arg(files), fresh, 1);
    // No removal here: each run overwrites the files left by the run before, starting with those
    // of the last strict-free fresh run.
    const bench::Paired over = bench::pairedMs(
        runs, [&] { Utilities::unzipFile(zip, ours); }, unzipCli);
    bench::row(QStringLiteral("unzip %1 files over existing ones (ms)").arg(files), over, 1);
    const bench::Paired strict = bench::pairedMs(
        runs,
        [&] {
            QDir(ours).removeRecursively();
            // A failed strict unpack aborts the benchmark, so no failed run is ever timed.
            if (!Utilities::unzipFileStrict(zip, ours))
                qFatal("strict unzip failed");
        },
        [&] {
            QDir(theirs).removeRecursively();
            unzipCli();
        });
    bench::row(QStringLiteral("strict unzip %1 files into a new folder (ms)").arg(files), strict, 1);

    // A teacher-information reply of about 1.9 MB, near the most the app
    // unpacks (0.5 MB in quick runs).
    const QByteArray json = QJsonDocument(teacherInformation(quick ? 3000 : 11000)).toJson(QJsonDocument::Compact);
    // A reply over StringHelper::kMaxUnpackedBytes aborts, keeping the figure within what the app
    // accepts.
    if (json.size() > StringHelper::kMaxUnpackedBytes)
        qFatal("the reply is larger than the app unpacks");
    const QByteArray packed = Fixtures::gzip(json);
    const QString plist = dir.filePath(QStringLiteral("t_teaInfo.plist"));
    // Median over `runs` of unpacking and parsing the gzip data; a failed decode aborts rather
    // than being timed.
    const double decode = bench::medianMs(runs, [&] {
        if (!Reply::packedJson(packed))
            qFatal("reply not decoded");
    });
    // The size is shown in decimal MB with one digit: 1900000 bytes shows as 1.9.
    bench::row(QStringLiteral("unpack and parse a %1 MB reply (ms)").arg(double(json.size()) / 1e6, 0, 'f', 1), decode);

    // The same and the file written, on a worker as the home screen does it.
    QEventLoop loop;
    // A 1 ms timer records the longest gap between its ticks; while the worker runs, a gap well
    // above 1 ms means the main thread's event loop was held up.
    QElapsedTimer gap;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    QFutureWatcher<Reply::StoredReply> watcher;
    // The watcher's finished signal quits the loop, so loop.exec() returns once the worker's
    // result is ready.
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    gap.start();
    tick.start();
    // The worker unpacks, parses and writes the plist file; the timer is already running, so the
    // first gap counts from the start of the job.
    watcher.setFuture(QtConcurrent::run([&] { return Reply::packedJsonStored(packed, plist); }));
    loop.exec();
    // A result that was not written fails the run, so the wait figure is only printed for a
    // complete job.
    if (!watcher.result().written)
        return 1;
    bench::row(QStringLiteral("teacher information on the worker: longest main-thread wait (ms, aim <= 50)"), longest);
    return 0;
}
