// Downloading a question package the way the assignment list does it
// (streamed into the package file, progress reported to the download
// register) beside `curl -o`, and how much the process grows meanwhile.
//   tc-bench-package-download [--quick]
// Full: a 200 MB package; --quick: 20 MB. The package is served by a child
// process (this program with --serve), so the server's memory is not ours.
#include "../BenchSupport.h"
#include "assignments/AsmList.h"
#include "assignments/AsmMode.h"
#include "assignments/QuestionPackageDownloads.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <cstdio>
#include <memory>

namespace {

// Prints a row in the same tab-separated form as bench::textRow, taking the figure as a C string.
void row(const char *figure, const QString &ours, const QString &anchor, const QString &ratio)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", figure, qPrintable(ours), qPrintable(anchor), qPrintable(ratio));
    std::fflush(stdout);
}

// Resident set in KiB from the VmRSS line; 0 when the file cannot be read or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Serves `file` for every downloadQuestionZip request, streamed with its
// length; prints the port, then serves until killed.
int serve(const QString &file)
{
    // The ".*" pattern matches any path. Each request opens its own handle, which the shared
    // pointer keeps alive as long as the content provider does.
    httplib::Server server;
    const qint64 size = QFileInfo(file).size();
    server.Get(".*", [&](const httplib::Request &, httplib::Response &res) {
        auto in = std::make_shared<QFile>(file);
        in->open(QIODevice::ReadOnly);
        res.set_content_provider(size_t(size), "application/zip",
                                 [in](size_t offset, size_t length, httplib::DataSink &sink) {
                                     in->seek(qint64(offset));
                                     // Reads up to 256 KiB at the requested offset. An empty read
                                     // or a failed write returns false and ends the response.
                                     const QByteArray chunk = in->read(qint64(std::min<size_t>(length, 256 * 1024)));
                                     return !chunk.isEmpty() && sink.write(chunk.constData(), size_t(chunk.size()));
                                 });
    });
    // Binds a free loopback port and prints it as the first line for the parent to read, then
    // blocks serving until it is killed.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::printf("%d\n", port);
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Child mode takes exactly the flag and the file path.
    if (argc == 3 && QByteArray(argv[1]) == "--serve")
        return serve(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const qint64 bytes = qint64(quick ? 20 : 200) * 1024 * 1024;

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("served.zip"));
    {
        QFile out(source);
        out.open(QIODevice::WriteOnly);
        // A fixed seed gives the same bytes on every run.
        QRandomGenerator rng(7);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 done = 0; done < bytes; done += block.size()) {
            rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            out.write(block);
        }
    }

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), source});
    // Waits up to 10 s for the child's port line.
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.readLine().trimmed().toInt());
    AppSettings::instance().server = base;
    AppSettings::instance().home = dir.path();
    Helper::shared().tokenId = QStringLiteral("bench");

    AsmMode record;
    record.assignmentId = QStringLiteral("88");
    record.classId = QStringLiteral("5");
    const QUrl url = AsmList::packageUrl(record);
    const QString target = dir.filePath(QStringLiteral("88.zip"));

    // Warm up the request layer, then measure.
    HttpClient::manager();
    // Baseline taken before the first download. The sampler adds a reading every 5 ms, but only
    // while events are handled, which the download loop does.
    const qint64 before = residentKiB();
    qint64 peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] { peak = std::max(peak, residentKiB()); });
    sampler.start(5);
    QuestionPackageDownloads &downloads = QuestionPackageDownloads::shared();
    // Removes the old target so the size check sees only this download. The file is registered
    // under 88 while it runs and removed after. Returns milliseconds, or -1 when the request
    // failed or the file size is not bytes.
    const auto ours = [&] {
        bool finished = false, ok = false;
        QFile::remove(target);
        QElapsedTimer t;
        t.start();
        RequestOperation *op = RequestOperation::download(url, target);
        // Progress goes both into op->progress as a fraction and to the download register; an
        // unknown length (expected 0 or less) counts as 0.
        op->onDownloadProgress([op](qint64, qint64 read, qint64 expected) {
              op->progress = expected > 0 ? double(read) / double(expected) : 0;
              QuestionPackageDownloads::shared().reportProgress(QStringLiteral("88"), read, expected);
          })
            ->onSuccess([&](RequestOperation *, const QByteArray &) { ok = finished = true; })
            ->onFailure([&](RequestOperation *, const RequestError &) { finished = true; });
        downloads.add(QStringLiteral("88"), op);
        op->start();
        // Blocks until an event arrives instead of spinning, until success or failure sets
        // finished.
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double ms = t.nsecsElapsed() / 1e6;
        downloads.remove(QStringLiteral("88"));
        return ok && QFileInfo(target).size() == bytes ? ms : -1.0;
    };
    // The first download alone for the process's growth, then in turn with
    // `curl`, several pairs.
    const double first = ours();
    sampler.stop();
    // One last reading catches growth after the sampler's final tick.
    peak = std::max(peak, residentKiB());
    if (first < 0) {
        std::fprintf(stderr, "the download failed\n");
        return 1;
    }
    // The sampler is stopped, so these runs time only. A -1 from either side marks the pair
    // failed, and the row then shows "failed".
    const bench::Paired p = bench::paired(bench::pairsFor(quick), ours, [&] {
        QElapsedTimer t;
        t.start();
        const bool ok = bench::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                            dir.filePath(QStringLiteral("c.zip")), url.toString()});
        return ok ? t.nsecsElapsed() / 1e6 : -1.0;
    });
    // Stops the child server before the rows are printed.
    server.kill();
    server.waitForFinished();

    bench::row(QString::fromUtf8(quick ? "download 20 MB package (ms)" : "download 200 MB package (ms)"), p, 0);
    // Growth in KiB over 1024: 51200 KiB of growth prints 50.0.
    row("process growth while streaming (MB)", QString::number((peak - before) / 1024.0, 'f', 1), QStringLiteral("-"),
        QStringLiteral("-"));
    return 0;
}
