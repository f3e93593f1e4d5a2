// The answer exchange under load:
//  - the download queue fetching, unpacking and filing N answer packages
//    beside `curl` fetching and `unzip` unpacking the same packages one
//    after the other (the two in turn, several pairs, new children each
//    pair), with the longest stall of the main thread while the queue runs;
//  - unpacking one large package beside `unzip -q`;
//  - filing a package of 500 items;
//  - packing a marked child with five photos and three voice comments (time
//    and the process's growth);
//  - an upload the server reads slowly, longer than the 10 s time-out,
//    which must go through while bytes flow.
//   tc-bench-answer-exchange [--quick]
// Full: 10 × 20 MB, 50 MB, 12 MP photos, a 50 MB upload at 4 MB/s;
// --quick: 3 × 2 MB, 5 MB, 1 MP photos, a 2 MB upload at 1 MB/s.
#include "../BenchSupport.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "marking/AnswerFiling.h"
#include "marking/AnswerPackage.h"
#include "marking/MarkedPackage.h"
#include "marking/Mp3Encoder.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/DownloadHelp.h"
#include "marking/ui/NoticeDelegate.h"
#include "marking/ui/comitTaskDelegate.h"
#include "platform/AppSettings.h"
#include "session/ModifyMode.h"
#include "support/Fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

// Prints one tab-separated ROW line with the figure, our value, the anchor's value and the ratio,
// and flushes at once so whatever reads the output sees each figure as soon as it is measured;
// figures with no anchor pass "-" for the last two fields.
void row(const char *figure, const QString &ours, const QString &anchor, const QString &ratio)
{
    std::printf("ROW\t%s\t%s\t%s\t%s\n", figure, qPrintable(ours), qPrintable(anchor), qPrintable(ratio));
    std::fflush(stdout);
}

// Fixed-point text with `decimals` places, e.g. num(1234.567) gives "1234.6" and num(1234.567, 0)
// gives "1235".
QString num(double v, int decimals = 1)
{
    return QString::number(v, 'f', decimals);
}

// Reads the current resident size in KiB from the VmRSS line of /proc/self/status, e.g. "VmRSS:\t
// 123456 kB" becomes "\t  123456 kB" after mid(6), "123456 kB" after trimming, and 123456 after
// the split; gives 0 when the file cannot be opened or has no such line.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Fills the array with 32-bit words from a generator seeded with `seed`, so the same seed always
// gives the same bytes; random words do not compress, which keeps zip sizes close to `bytes`.
QByteArray noise(qint64 bytes, quint32 seed)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
    return data;
}

// One question "q" with `items` answer entries: entry 1 is of type "2" and names the media file
// q/photo.bin, every other entry is of type "1" with text, and each gets its own number and
// createTime.
QJsonObject answerJson(const QString &asmId, const QString &stuId, int items)
{
    QJsonArray list;
    for (int i = 1; i <= items; ++i)
        list.append(QJsonObject{{QStringLiteral("answerItem"),
                                 i == 1 ? QStringLiteral("q/photo.bin") : QStringLiteral("第%1条回答").arg(i)},
                                {QStringLiteral("answerNum"), QString::number(i)},
                                {QStringLiteral("answerType"), i == 1 ? QStringLiteral("2") : QStringLiteral("1")},
                                {QStringLiteral("createTime"), QString::number(1700000000 + i)},
                                {QStringLiteral("cycleNum"), QStringLiteral("0")},
                                {QStringLiteral("isPiGai"), QStringLiteral("0")}});
    return {{QStringLiteral("assignmentId"), asmId},
            {QStringLiteral("studentId"), stuId},
            {QStringLiteral("beginSendbackTime"), QStringLiteral("0")},
            {QStringLiteral("answerList"), QJsonArray{QJsonObject{{QStringLiteral("questionId"), QStringLiteral("q")},
                                                                  {QStringLiteral("studentScore"), QStringLiteral("0")},
                                                                  {QStringLiteral("answerItemList"), list}}}}};
}

// A package of `megabytes` of incompressible media and a small answer JSON.
bool writePackage(const QString &path, const QString &stuId, int megabytes, int items = 3)
{
    // The media entry holds `megabytes` << 20 bytes, e.g. 20 gives 20,971,520; its seed is the
    // child's id as a number, so each child's package differs (a non-numeric id gives seed 0).
    return Fixtures::writeZip(
        path,
        {Fixtures::ZipEntry::file(QStringLiteral("88.json"),
                                  QJsonDocument(answerJson(QStringLiteral("88"), stuId, items)).toJson()),
         Fixtures::ZipEntry::file(QStringLiteral("q/photo.bin"), noise(qint64(megabytes) << 20, stuId.toUInt()))});
}

// Takes both the download and the upload callbacks; the finish callbacks set the flags that the
// waits poll, and `last` keeps the latest upload status so the upload's outcome can be judged from
// its text.
class Hub : public NoticeDelegate, public comitTaskDelegate
{
public:
    void showDownloadStatus(const QString &) override {}
    void downloadFinish() override { downloadsDone = true; }
    void showComitStatus(const QString &text) override { last = text; }
    void comitFinish() override { uploadsDone = true; }
    bool downloadsDone = false, uploadsDone = false;
    QString last;
};

// The longest gap between ticks of a 5 ms timer on the main thread.
class StallMeter
{
public:
    StallMeter()
    {
        // The first tick only starts the clock; each later tick records the gap since the previous
        // one, e.g. ticks at 0, 5 and 45 ms give a worst gap of 40 ms, so anything well over 5 ms
        // is time the main thread spent away from its event loop.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                m_worst = std::max(m_worst, m_clock.restart());
            else
                m_clock.start();
        });
        m_timer.start(5);
    }
    qint64 worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// Takes the flag by reference so that changes made by callbacks during processEvents are seen;
// waiting for events, at most 50 ms a time, blocks instead of spinning.
void waitUntil(const bool &flag)
{
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    const int packages = quick ? 3 : 10;
    const int packageMb = quick ? 2 : 20;
    const int bigMb = quick ? 5 : 50;
    // The photos are photoSide wide and three quarters of that high; with quick, 1000 × 750.
    const int photoSide = quick ? 1000 : 4000; // 12 MP at 4000 × 3000
    const int uploadMb = quick ? 2 : 50;
    const int uploadRate = quick ? 1 : 4; // MB/s the server reads

    QTemporaryDir dir;
    // The home folder, token, user, class and user database are set before any queue or package
    // code below runs.
    AppSettings::instance().home = dir.filePath(QStringLiteral("home"));
    Helper::shareHelper().tokenId = QStringLiteral("bench");
    Helper::shareHelper().userName = QStringLiteral("bench");
    ModifyMode::shared().selectedClassId = QStringLiteral("5");
    DataBase::sharedDataBase().createDataBaseWithUserName(QStringLiteral("bench"));

    // ---- the server: packages by studentId, uploads read at a fixed rate
    const QString served = dir.filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    httplib::Server server;
    std::atomic<qint64> uploaded{0};
    // Any GET that is not a package download gets a bare success answer; a download returns
    // served/<studentId>.zip whole, and a missing file gives an empty body.
    server.Get(".*", [&](const httplib::Request &req, httplib::Response &res) {
        if (req.target.find("downloadAnswerZip") == std::string::npos) {
            res.set_content("{\"errorCode\":\"0\"}", "application/json");
            return;
        }
        const QString stuId = QString::fromStdString(req.get_param_value("studentId"));
        QFile file(QStringLiteral("%1/%2.zip").arg(served, stuId));
        file.open(QIODevice::ReadOnly);
        res.set_content(file.readAll().toStdString(), "application/zip");
    });
    // Throttles the upload by reading each chunk, working out when `got` bytes are due at
    // uploadRate MB/s and sleeping until then: at 4 MB/s, after 8 MiB due is 8,388,608 × 1000 /
    // 4,194,304 = 2000 ms, so at 1500 ms elapsed it sleeps 500 ms; the full 50 MB therefore takes
    // about 12.5 s.
    server.Post(".*", [&](const httplib::Request &, httplib::Response &res, const httplib::ContentReader &reader) {
        qint64 got = 0;
        QElapsedTimer clock;
        clock.start();
        reader([&](const char *, size_t length) {
            got += qint64(length);
            const qint64 due = got * 1000 / (qint64(uploadRate) << 20);
            if (due > clock.elapsed())
                std::this_thread::sleep_for(std::chrono::milliseconds(due - clock.elapsed()));
            return true;
        });
        uploaded = got;
        res.set_content("{\"errorCode\":\"0\"}", "application/json");
    });
    // A free loopback port is picked, and the server listens on its own thread so the main thread
    // stays free to run Qt's event loop for the queue and the uploads.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    AppSettings::instance().server = base;

    // ---- downloads through the queue beside curl + unzip, in turn
    Hub hub;
    DownloadHelp &help = DownloadHelp::shareDownloadHelp();
    help.setdelegate(&hub);
    qint64 stall = 0;
    std::vector<std::pair<double, double>> exchange;
    for (int pair = 0; pair < bench::pairsFor(quick); ++pair) {
        // New children each pair, so that nothing is found in place already.
        const int first = 100 + 100 * pair;
        for (int i = 0; i < packages; ++i)
            writePackage(QStringLiteral("%1/%2.zip").arg(served).arg(first + i), QString::number(first + i), packageMb);
        // Queues every download, then runs events until the queue is empty; the meter is built
        // inside so it measures only this run, and the stall kept is the worst over all pairs.
        const auto ours = [&] {
            StallMeter meter;
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < packages; ++i) {
                auto stu = QSharedPointer<StuAsmMode>::create();
                stu->stuId = QString::number(first + i);
                stu->stuName = stu->stuId;
                stu->statusId = QStringLiteral("5");
                help.downLoadStuAssignment(stu, QStringLiteral("88"));
            }
            while (help.downloadCount() > 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            stall = std::max(stall, meter.worst());
            return t.nsecsElapsed() / 1e6;
        };
        // Each package is fetched into the same c.zip, overwriting the last, then unpacked into
        // curl/<id>; any failed tool run marks the whole side as -1.
        const auto anchor = [&] {
            // unzip makes the last folder of -d only.
            QDir().mkpath(dir.filePath(QStringLiteral("curl")));
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < packages; ++i) {
                const QString zip = dir.filePath(QStringLiteral("c.zip"));
                const QString url =
                    QStringLiteral("%1/velmora/mobile/TeacherAssignment.action?downloadAnswerZip&studentId=%2")
                        .arg(base)
                        .arg(first + i);
                if (!bench::run(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), zip, url}) ||
                    !bench::run(QStringLiteral("unzip"),
                                {QStringLiteral("-q"), QStringLiteral("-o"), zip, QStringLiteral("-d"),
                                 dir.filePath(QStringLiteral("curl/%1").arg(first + i))}))
                    return -1.0;
            }
            return t.nsecsElapsed() / 1e6;
        };
        exchange.push_back(bench::inTurn(pair, ours, anchor));
        // Removes this pair's served packages and the curl output, so files do not pile up on disk
        // from pair to pair.
        for (int i = 0; i < packages; ++i)
            QFile::remove(QStringLiteral("%1/%2.zip").arg(served).arg(first + i));
        QDir(dir.filePath(QStringLiteral("curl"))).removeRecursively();
    }
    bench::row(QStringLiteral("fetch, unpack and file %1 x %2 MB (ms)").arg(packages).arg(packageMb),
               bench::fromPairs(exchange), 0);
    // The stall has no anchor to compare with, hence the dashes.
    row("longest main-thread stall while the queue runs (ms)", QString::number(stall), QStringLiteral("-"),
        QStringLiteral("-"));

    // ---- unpacking one large package
    const QString big = dir.filePath(QStringLiteral("big.zip"));
    writePackage(big, QStringLiteral("7"), bigMb);
    // Each side first removes its output folder, so every run unpacks into an empty folder; a
    // failed unpack records -1 instead of a time.
    const bench::Paired unpack = bench::paired(
        bench::pairsFor(quick),
        [&] {
            QDir(dir.filePath(QStringLiteral("ours"))).removeRecursively();
            QElapsedTimer clock;
            clock.start();
            const bool ok = AnswerPackage::unpack(big, dir.filePath(QStringLiteral("ours")), QStringLiteral("7"));
            return ok ? clock.nsecsElapsed() / 1e6 : -1.0;
        },
        [&] {
            QDir(dir.filePath(QStringLiteral("theirs"))).removeRecursively();
            QDir().mkpath(dir.filePath(QStringLiteral("theirs")));
            QElapsedTimer clock;
            clock.start();
            const bool ok =
                bench::run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-o"), big,
                                                     QStringLiteral("-d"), dir.filePath(QStringLiteral("theirs"))});
            return ok ? clock.nsecsElapsed() / 1e6 : -1.0;
        });
    bench::row(QStringLiteral("unpack a %1 MB package (ms)").arg(bigMb), unpack, 0);

    // One timer reused by the three sections below, each restarting it just before the call it
    // times.
    QElapsedTimer t;
    // ---- filing 500 items
    {
        // The 500-item answer is written before the timer starts, so only AnswerFiling::file into
        // the shared database is timed.
        const QString folder = dir.filePath(QStringLiteral("filing"));
        QDir().mkpath(folder);
        QFile json(folder + QStringLiteral("/88.json"));
        json.open(QIODevice::WriteOnly);
        json.write(QJsonDocument(answerJson(QStringLiteral("88"), QStringLiteral("9"), 500)).toJson());
        json.close();
        StuAsmMode stu;
        stu.stuId = QStringLiteral("9");
        stu.statusId = QStringLiteral("4");
        t.restart();
        AnswerFiling::file(QStringLiteral("88"), stu, folder, DataBase::sharedDataBase());
        row("file 500 items (ms)", num(t.nsecsElapsed() / 1e6), QStringLiteral("-"), QStringLiteral("-"));
    }

    // ---- packing five photos and three voice comments
    {
        MarkedPackage::Job job;
        job.asmId = QStringLiteral("88");
        job.stuId = QStringLiteral("11");
        job.answerFolder = dir.filePath(QStringLiteral("pack"));
        job.markingFolder = job.answerFolder + QStringLiteral("/11_c");
        job.packagePath = job.answerFolder + QStringLiteral("/11_c.zip");
        job.score = QStringLiteral("3");
        QDir().mkpath(job.markingFolder + QStringLiteral("/q"));
        for (int i = 1; i <= 5; ++i) {
            // Each photo is a gradient with 400 rectangles of random colour, seeded by i, saved as
            // PNG, so the images are repeatable yet do not shrink to almost nothing.
            QImage photo(photoSide, photoSide * 3 / 4, QImage::Format_RGB32);
            QPainter p(&photo);
            QLinearGradient sky(0, 0, photoSide, photoSide);
            sky.setColorAt(0, QColor(40 * i, 120, 200));
            sky.setColorAt(1, QColor(250, 220 - 30 * i, 90));
            p.fillRect(photo.rect(), sky);
            QRandomGenerator rng{quint32(i)};
            for (int k = 0; k < 400; ++k)
                p.fillRect(QRect(rng.bounded(photoSide), rng.bounded(photoSide), 60, 40), QColor(rng.generate()));
            p.end();
            photo.save(QStringLiteral("%1/q/%2.cmimg").arg(job.markingFolder).arg(i), "PNG");
        }
        // 44100 × 2 × 20 = 1,764,000 bytes, i.e. 882,000 16-bit samples: 20 s of one channel at
        // 44.1 kHz, a 440 Hz sine at amplitude 8000.
        QByteArray pcm(44100 * 2 * 20, Qt::Uninitialized); // 20 s of a tone
        auto *samples = reinterpret_cast<qint16 *>(pcm.data());
        for (int s = 0; s < pcm.size() / 2; ++s)
            samples[s] = qint16(8000 * std::sin(s * 2 * M_PI * 440 / 44100));
        // When encoding gives no result, 320 KiB of noise stands in so that the three voice files
        // are still written.
        const QByteArray mp3 = Mp3Encoder::encodePcm(pcm).value_or(noise(320 * 1024, 3));
        for (int i = 6; i <= 8; ++i) {
            QFile voice(QStringLiteral("%1/q/%2.cmaud").arg(job.markingFolder).arg(i));
            voice.open(QIODevice::WriteOnly);
            voice.write(mp3);
        }
        // Working-list entries are numbered 1–8, the same numbers as the five photo and three
        // voice files.
        for (int i = 1; i <= 8; ++i)
            job.workingList.append(QVariantMap{{QStringLiteral("answerNum"), QString::number(i)},
                                               {QStringLiteral("answerItem"), QStringLiteral("q/%1").arg(i)},
                                               {QStringLiteral("createTime"), QString::number(1700000000 + i)}});
        // A second thread reads the resident size every 5 ms while packing runs; only that thread
        // writes `peak`, so load-then-store keeps the highest reading, and growth is peak minus
        // before in MiB.
        const qint64 before = residentKiB();
        std::atomic<qint64> peak{before};
        std::atomic<bool> packing{true};
        std::thread sampler([&] {
            while (packing) {
                peak = std::max(peak.load(), residentKiB());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        t.restart();
        const bool packed = MarkedPackage::pack(job);
        const double packMs = t.nsecsElapsed() / 1e6;
        packing = false;
        sampler.join();
        // The MP figure is photoSide² × 0.75 / 1e6, e.g. 4000 gives 12.00.
        row(qPrintable(QStringLiteral("pack 5 photos of %1 MP and 3 MP3s (ms)")
                           .arg(photoSide * photoSide * 0.75 / 1e6, 0, 'f', 2)),
            packed ? num(packMs, 0) : QStringLiteral("failed"), QStringLiteral("-"), QStringLiteral("-"));
        row("process growth while packing (MB)", num((peak - before) / 1024.0), QStringLiteral("-"),
            QStringLiteral("-"));
    }

    // ---- a slow upload longer than the time-out
    {
        auto stu = QSharedPointer<StuAsmMode>::create();
        stu->stuId = QStringLiteral("12");
        stu->stuName = QStringLiteral("12");
        stu->statusId = QStringLiteral("7");
        // The answer folder and the marking folder both come from StringHelper for assignment 88,
        // this child and "5".
        const QString folder = StringHelper::getStuAsmDictrity(QStringLiteral("88"), stu->stuId, QStringLiteral("5"));
        const QString marking = StringHelper::getSaveZipFile(QStringLiteral("88"), stu->stuId, QStringLiteral("5"));
        QDir().mkpath(marking + QStringLiteral("/q"));
        // A large answer of the child's, which the package carries (a
        // numbered comment file the working list does not name is left out).
        QFile clip(marking + QStringLiteral("/q/photo.bin"));
        clip.open(QIODevice::WriteOnly);
        clip.write(noise(qint64(uploadMb) << 20, 5));
        clip.close();
        // The child's own answers, which every sent-back package carries.
        QDir().mkpath(folder);
        QFile answers(folder + QStringLiteral("/88.json"));
        answers.open(QIODevice::WriteOnly);
        answers.write(QJsonDocument(answerJson(QStringLiteral("88"), stu->stuId, 1)).toJson());
        answers.close();
        // Waits for comitFinish, then judges success by whether the last status text contains the
        // fixed success phrase; on failure the row shows that text.
        ComitTask &task = ComitTask::shareComit();
        task.setDelegate(&hub);
        t.restart();
        task.uploadZipFile(QStringLiteral("88"), stu);
        waitUntil(hub.uploadsDone);
        const double ms = t.nsecsElapsed() / 1e6;
        const bool ok = hub.last.contains(QStringLiteral("上成功"));
        row(qPrintable(QStringLiteral("upload %1 MB read at %2 MB/s (s)").arg(uploadMb).arg(uploadRate)),
            ok ? num(ms / 1000.0) : QStringLiteral("failed: ") + hub.last, QStringLiteral("-"), QStringLiteral("-"));
    }

    // The server is stopped first so that listen returns and the thread can be joined before the
    // server goes out of scope.
    server.stop();
    serving.join();
    return 0;
}
