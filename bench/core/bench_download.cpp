// A file download over loopback: time beside `curl -o`, and how much the
// process grows while a large file streams into its place.
#include "../BenchSupport.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <memory>
#include <thread>

namespace {

// Serves every path as the given file, streamed from disk in pieces, so the
// server adds little to the process's memory.
class FileServer
{
public:
    // The path is turned into the local file-name encoding once and kept as a std::string, because
    // every request reopens the file by this name.
    explicit FileServer(const QString &path) : m_path(QFile::encodeName(path).toStdString())
    {
        // Connections that stay idle are closed after one second.
        m_server.set_keep_alive_timeout(1);
        m_server.Get(R"(/.*)", [this](const httplib::Request &, httplib::Response &res) {
            // Each request opens its own handle, so requests never share a file position; the
            // releaser below closes it when the response ends, and a missing file answers 404.
            std::FILE *fp = std::fopen(m_path.c_str(), "rb");
            if (!fp) {
                res.status = 404;
                return;
            }
            // The size comes from seeking to the end; the provider seeks again before every read,
            // so this position is never relied on afterwards.
            std::fseek(fp, 0, SEEK_END);
            const auto size = size_t(std::ftell(fp));
            res.set_content_provider(
                size, "application/zip",
                [fp](size_t offset, size_t length, httplib::DataSink &sink) {
                    // One 256 KiB buffer per server thread, reused across requests, keeps the
                    // server's memory flat however large the file is; each call sends at most that
                    // much of the requested length.
                    static thread_local std::vector<char> buffer(256 * 1024);
                    std::fseek(fp, long(offset), SEEK_SET);
                    const size_t n = std::fread(buffer.data(), 1, std::min(length, buffer.size()), fp);
                    // Returning false when nothing was read or the client stopped taking data ends
                    // the response instead of looping on it.
                    return n > 0 && sink.write(buffer.data(), n);
                },
                [fp](bool) { std::fclose(fp); });
        });
        // Binds to a free port on the loopback address; that port goes into url(), and listening
        // then runs on its own thread so the constructor returns.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FileServer()
    {
        // stop() has to come first: join() alone would wait forever on the thread blocked in
        // listening.
        m_server.stop();
        m_thread.join();
    }
    QString url() const
    {
        // Every path is answered with the file, so only the port matters; the rest of the URL has
        // the shape of the app's package download.
        return QStringLiteral(
                   "http://127.0.0.1:%1/velmora/mobile/TeacherAssignment.action?downloadQuestionZip&tokenId=t")
            .arg(m_port);
    }

private:
    std::string m_path;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

bool makeFile(const QString &path, qint64 megabytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // The fixed start makes each call write the same bytes; each 4-byte word is the state after
    // three shift-and-xor steps.
    quint32 x = 2463534242u;
    for (qint64 m = 0; m < megabytes; ++m) {
        for (qsizetype i = 0; i < block.size(); i += 4) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            std::memcpy(block.data() + i, &x, 4);
        }
        // A short write counts as failure, so a disk that fills up ends the benchmark instead of
        // timing a smaller file.
        if (f.write(block) != block.size())
            return false;
    }
    return true;
}

bool download(const QString &url, const QString &target)
{
    // Runs the app's download inside a nested event loop until one of its callbacks quits it; only
    // the success callback sets the result.
    bool ok = false;
    QEventLoop loop;
    RequestOperation::download(QUrl(url), target)
        ->onSuccess([&](RequestOperation *, const QByteArray &) {
            ok = true;
            loop.quit();
        })
        ->onFailure([&](RequestOperation *, const RequestError &e) {
            QTextStream(stderr) << "download failed: " << e.localizedDescription << '\n';
            loop.quit();
        })
        ->start();
    loop.exec();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    QTemporaryDir dir;
    AppSettings::instance().home = dir.path();
    // Quick runs time 8 MB and measure memory on 16 MB; full runs use 100 MB and 300 MB.
    const qint64 timedMb = quick ? 8 : 100, memoryMb = quick ? 16 : 300;
    const int runs = bench::pairsFor(quick);

    const QString source = dir.filePath(QStringLiteral("source.bin"));
    if (!makeFile(source, timedMb))
        return 1;
    {
        FileServer server(source);
        const QString target = dir.filePath(QStringLiteral("ours.zip"));
        bool ok = true;
        // The download comes before `&& ok`, so it still runs after an earlier failure while `ok`
        // stays false once any run fails.
        const bench::Paired p = bench::pairedMs(
            runs, [&] { ok = download(server.url(), target) && ok; },
            [&] {
                ok = bench::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                         dir.filePath(QStringLiteral("curl.zip")), server.url()}) &&
                     ok;
            });
        // Only our file's size is checked: in a quick run it must be 8 × 1024 × 1024 = 8388608
        // bytes.
        if (!ok || QFileInfo(target).size() != timedMb * 1024 * 1024)
            return 1;
        bench::row(QStringLiteral("download %1 MB over loopback (ms)").arg(timedMb), p, 0);
    }

    // The source is rewritten at the larger size; the first server has already gone with its
    // block.
    if (!makeFile(source, memoryMb))
        return 1;
    FileServer server(source);
    const QString target = dir.filePath(QStringLiteral("large.zip"));
    // Growth is the peak resident set during the download less the resident set just before it,
    // both in KiB; resetting the peak first keeps earlier peaks out of the figure.
    const qint64 before = bench::statusKb("VmRSS");
    bench::resetPeakRss();
    if (!download(server.url(), target))
        return 1;
    const qint64 peak = bench::statusKb("VmHWM");
    // KiB divided by 1024 gives MB: a peak 15360 KiB above the start shows as 15.0.
    bench::row(QStringLiteral("download %1 MB: process growth (MB, aim < 20)").arg(memoryMb),
               double(peak - before) / 1024.0);
    return 0;
}
