// A large library download over loopback through the list's download
// runner: time beside `curl -o`, how much the process grows, and how often
// the ring is told of progress in its busiest second.
#include "../BenchSupport.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "library/LibDownloadRunner.h"
#include "library/LibraryFiles.h"
#include "platform/AppSettings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <httplib.h>
#include <thread>

namespace {

// Answers every request with `size` made-up bytes, made piece by piece, so
// the server adds next to nothing to the process's memory.
class StreamServer
{
public:
    explicit StreamServer(qint64 size)
    {
        m_server.set_keep_alive_timeout(1);
        m_server.Get(R"(/.*)", [size](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(size_t(size), "audio/mpeg",
                                     [](size_t offset, size_t length, httplib::DataSink &sink) {
                                         static thread_local std::vector<char> buffer(256 * 1024);
                                         const size_t n = std::min(length, buffer.size());
                                         for (size_t i = 0; i < n; ++i)
                                             buffer[i] = char((offset + i) * 2654435761u >> 24);
                                         return sink.write(buffer.data(), n);
                                     });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~StreamServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const qint64 megabytes = quick ? 16 : 200;
    const qint64 size = megabytes * 1024 * 1024;
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    Helper::shareHelper().userName = QStringLiteral("bench");
    Helper::shareHelper().tokenId = QStringLiteral("t");
    StreamServer server(size);
    AppSettings::instance().server = server.base();

    auto item = QSharedPointer<TCateLibMode>::create();
    item->libId = QStringLiteral("1");
    item->fileMd5 = QStringLiteral("big");
    item->fileSuffix = QStringLiteral("mp4");

    QObject screen;
    LibDownloadRunner runner(&screen);
    // When the ring is told, in ms from the first run's start.
    std::vector<qint64> announced;
    QElapsedTimer clock;
    QObject::connect(&runner, &LibDownloadRunner::progressed, &runner, [&] { announced.push_back(clock.elapsed()); });
    bool ok = false;
    QEventLoop loop;
    QObject::connect(&runner, &LibDownloadRunner::finished, &loop, [&](const QString &, bool done) {
        ok = done;
        loop.quit();
    });

    const qint64 before = bench::statusKb("VmRSS");
    bench::resetPeakRss();
    clock.start();
    runner.start(item);
    loop.exec();
    const double ours = double(clock.nsecsElapsed()) / 1e6;
    const qint64 peak = bench::statusKb("VmHWM");
    // The most the ring is told in any one second of the first run (a
    // short download is not stretched to a second).
    std::size_t busiestSecond = 0;
    for (std::size_t i = 0, j = 0; i < announced.size(); ++i) {
        while (announced[i] - announced[j] >= 1000)
            ++j;
        busiestSecond = std::max(busiestSecond, i - j + 1);
    }
    if (!ok || QFileInfo(LibraryFiles::localPath(*item)).size() != size)
        return 1;

    const QString url =
        server.base() + QStringLiteral("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=t&&libId=1");
    // The time: the first download beside `curl`, then more pairs in turn.
    std::vector<std::pair<double, double>> pairs;
    const auto curl = [&] {
        QElapsedTimer t;
        t.start();
        const bool fetched = bench::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                                 home.filePath(QStringLiteral("curl.bin")), url});
        return fetched ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };
    const auto again = [&] {
        QFile::remove(LibraryFiles::localPath(*item));
        QElapsedTimer t;
        t.start();
        runner.start(item);
        loop.exec();
        return ok ? double(t.nsecsElapsed()) / 1e6 : -1.0;
    };
    pairs.emplace_back(ours, curl());
    for (int i = 1; i < bench::pairsFor(quick); ++i)
        pairs.push_back(bench::inTurn(i, again, curl));
    bench::row(QStringLiteral("download %1 MB into the library folder (ms)").arg(megabytes), bench::fromPairs(pairs),
               0);
    bench::row(QStringLiteral("download %1 MB: process growth (MB)").arg(megabytes), double(peak - before) / 1024.0);
    bench::row(QStringLiteral("ring updates in the busiest second (aim <= 10)"), double(busiestSecond), std::nullopt,
               0);
    return 0;
}
