// tc-bench-video OUT.mp4 | --quick
//
// Prints how many frames a second a segment encodes (the test pattern, 640 x
// 480, on two cores: live recording needs 30), then records three one-second
// segments of the test pattern with the video recorder (silent without a
// sound server), joins them into OUT.mp4 and prints the join's time and
// frames. --quick writes into a temporary folder and encodes fewer frames.
#include "marking/Mp4Writer.h"
#include "marking/TestPatternSource.h"
#include "marking/ui/SBCaptureToolKit.h"
#include "marking/ui/SBVideoRecorder.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "support/MediaProbe.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <sched.h>

namespace {

QTextStream out(stdout);

void row(const QString &figure, const QString &ours, const QString &anchor = QStringLiteral("-"),
         const QString &ratio = QStringLiteral("-"))
{
    out << "ROW\t" << figure << '\t' << ours << '\t' << anchor << '\t' << ratio << Qt::endl;
}

// Frames a second that a segment writer encodes on at most two cores.
double encodingFps(const QString &dir, int frames)
{
    cpu_set_t all, two;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
    QList<QImage> pictures;
    for (int i = 0; i < 30; ++i)
        pictures << TestPatternSource::frameAt(i * 33);
    Mp4Writer writer;
    Mp4Writer::Options options;
    options.timeBaseDen = 30;
    QElapsedTimer t;
    t.start();
    bool ok = writer.open(QDir(dir).filePath(QStringLiteral("fps.mp4")), options);
    for (int i = 0; ok && i < frames; ++i)
        ok = writer.writeImage(pictures[i % pictures.size()], i);
    ok = ok && writer.finish();
    const double seconds = t.nsecsElapsed() / 1e9;
    sched_setaffinity(0, sizeof all, &all);
    return ok ? frames / seconds : -1;
}

struct Joined : SBVideoRecorderDelegate
{
    int finished = 0;
    QUrl merged;
    bool mergedDone = false;
    void didFinishRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &, double, double, const QString &) override
    {
        ++finished;
    }
    void didFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder *, const QUrl &url) override
    {
        merged = url;
        mergedDone = true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool quick = args.contains(QStringLiteral("--quick"));
    QTemporaryDir tmp;
    const QString output = quick ? tmp.filePath(QStringLiteral("joined.mp4")) : args.value(0);
    if (output.isEmpty()) {
        QTextStream(stderr) << "usage: tc-bench-video OUT.mp4 | --quick\n";
        return 2;
    }

    const double fps = encodingFps(tmp.path(), quick ? 60 : 300);
    row(QStringLiteral("segment encoding, frames per second on 2 cores (live needs 30)"),
        fps < 0 ? QStringLiteral("failed") : QString::number(fps, 'f', 1));

    // The recorder writes under a home folder of its own.
    AppSettings::instance().home = tmp.filePath(QStringLiteral("home"));
    UserDefaults::standard().reload();
    UserDefaults::standard().setValue(QStringLiteral("__videoTimekey"), QStringLiteral("1"));
    SBVideoRecorder recorder;
    Joined joined;
    recorder.setDelegate(&joined);
    for (int i = 0; i < 3; ++i) {
        recorder.startRecordingToOutputFileURL(QUrl::fromLocalFile(SBCaptureToolKit::getVideoSaveFilePathString()));
        if (!QTest::qWaitFor([&] { return joined.finished > i; }, 10000)) {
            QTextStream(stderr) << "a segment did not finish\n";
            return 1;
        }
    }
    row(QStringLiteral("segments recorded"), QString::number(recorder.getVideoCount()));
    row(QStringLiteral("pictures dropped while recording"), QString::number(recorder.droppedFrames()));

    QElapsedTimer t;
    t.start();
    recorder.mergeVideoFiles();
    if (!QTest::qWaitFor([&] { return joined.mergedDone; }, 120000) || joined.merged.isEmpty()) {
        QTextStream(stderr) << "the join failed\n";
        return 1;
    }
    const double joinMs = t.nsecsElapsed() / 1e6;
    QFile::remove(output);
    if (!QFile::copy(joined.merged.toLocalFile(), output)) {
        QTextStream(stderr) << "cannot write " << output << '\n';
        return 1;
    }
    const MediaProbe probe = MediaProbe::of(output);
    row(QStringLiteral("join of 3 one-second segments, ms"), QString::number(joinMs, 'f', 0));
    row(QStringLiteral("joined picture"), QStringLiteral("%1x%2").arg(probe.width).arg(probe.height));
    row(QStringLiteral("joined frames"), QString::number(probe.videoFrames));
    row(QStringLiteral("joined sound, s"), QString::number(probe.audioSeconds, 'f', 2));
    return 0;
}
