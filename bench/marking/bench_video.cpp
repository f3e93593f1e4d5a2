// tc-bench-video [--quick] [OUT.mp4]
//
// Encodes the test pattern (640 x 480, 30 frames a second, with silent
// stereo sound) as a segment writer does, on two cores, beside `ffmpeg`
// encoding the same pictures with the same settings (libx264, the writer's
// preset, a picture group of two seconds, AAC at 96 kbit/s), once with one
// encoder thread and once with its default threads; the two in turn, several
// pairs. Then records three one-second segments of the test pattern with the
// video recorder (silent without a sound server), joins them (into OUT.mp4
// when given) beside `ffmpeg` cutting and encoding the same segments the
// same way, and prints the join's time and frames. --quick encodes fewer
// frames, one pair.
#include "../BenchSupport.h"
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
#include <QStandardPaths>
#include <QTextStream>
#include <sched.h>
#include <vector>

namespace {

// The pictures are cycled by frame index, so frame i uses picture i % 30.
constexpr int kPictures = 30; // distinct pictures, repeated
// Audio samples per channel for one picture at 30 frames a second.
constexpr int kSamplesPerFrame = Mp4Writer::kSampleRate / 30;

// Runs `fn` on at most two of the process's cores; a child started meanwhile
// inherits the same two.
template <typename Fn> auto onTwoCores(Fn fn)
{
    // Takes the first two CPUs in the current mask, or one if only one is available. The original
    // mask is restored after `fn` returns.
    cpu_set_t all, two;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    sched_setaffinity(0, sizeof two, &two);
    const auto result = fn();
    sched_setaffinity(0, sizeof all, &all);
    return result;
}

// Milliseconds a segment writer takes for `frames` pictures with their sound.
double oursMs(const QString &dir, const QList<QImage> &pictures, int frames)
{
    // Only timeBaseDen is changed from the defaults, so frame i is written at timestamp i in a
    // 1/30 base. The timer covers open, every frame, and finish.
    Mp4Writer writer;
    Mp4Writer::Options options;
    options.timeBaseDen = 30;
    // One frame's worth of interleaved silence, reused for every frame.
    const std::vector<qint16> silence(size_t(kSamplesPerFrame) * Mp4Writer::kChannels, 0);
    QElapsedTimer t;
    t.start();
    bool ok = writer.open(QDir(dir).filePath(QStringLiteral("ours.mp4")), options);
    // Stops at the first failed write. Any failure, including in finish, makes the result -1.
    for (int i = 0; ok && i < frames; ++i)
        ok = writer.writeImage(pictures[i % pictures.size()], i) && writer.writeAudio(silence.data(), kSamplesPerFrame);
    ok = ok && writer.finish();
    return ok ? t.nsecsElapsed() / 1e6 : -1;
}

// Milliseconds `ffmpeg` takes for the same pictures (raw, in `raw`) and as
// much silence, with the writer's settings; `threads` "1" or "auto".
double ffmpegMs(const QString &ffmpeg, const QString &raw, const QString &out, int frames, const QString &threads)
{
    // Default options, so the size, frame rate and preset match the writer's defaults.
    const Mp4Writer::Options options;
    // -stream_loop -1 repeats the 30 raw pictures without end, and -frames:v and -t cut video and
    // silence to the same length. For example, 300 frames at 30 a second gives -t 10.000, and -g
    // becomes 60, a two-second picture group.
    const QStringList args{QStringLiteral("-nostdin"),
                           QStringLiteral("-loglevel"),
                           QStringLiteral("error"),
                           QStringLiteral("-y"),
                           QStringLiteral("-stream_loop"),
                           QStringLiteral("-1"),
                           QStringLiteral("-f"),
                           QStringLiteral("rawvideo"),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("bgra"),
                           QStringLiteral("-s"),
                           QStringLiteral("%1x%2").arg(options.width).arg(options.height),
                           QStringLiteral("-framerate"),
                           QString::number(options.frameRate),
                           QStringLiteral("-i"),
                           raw,
                           QStringLiteral("-f"),
                           QStringLiteral("lavfi"),
                           QStringLiteral("-i"),
                           QStringLiteral("anullsrc=r=%1:cl=stereo").arg(Mp4Writer::kSampleRate),
                           QStringLiteral("-frames:v"),
                           QString::number(frames),
                           QStringLiteral("-t"),
                           QString::number(double(frames) / options.frameRate, 'f', 3),
                           QStringLiteral("-c:v"),
                           QStringLiteral("libx264"),
                           QStringLiteral("-preset"),
                           options.preset,
                           QStringLiteral("-g"),
                           QString::number(options.frameRate * 2),
                           QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"),
                           QStringLiteral("-c:a"),
                           QStringLiteral("aac"),
                           QStringLiteral("-b:a"),
                           QStringLiteral("96k"),
                           QStringLiteral("-threads"),
                           threads,
                           out};
    QElapsedTimer t;
    t.start();
    // The time includes starting the process; a failed run yields -1.
    if (!bench::run(ffmpeg, args))
        return -1;
    return t.nsecsElapsed() / 1e6;
}

// Counts finished segments and records the merged file. mergedDone is cleared before each merge so
// that every join waits for its own callback.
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
    // Unlike the marking bench, an empty but set variable is kept as it is.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QStringList rest = args;
    // Whatever remains after removing --quick is taken as the output path, and more than one
    // remaining argument exits with 2.
    const bool quick = rest.removeAll(QStringLiteral("--quick")) > 0;
    QTemporaryDir tmp;
    if (rest.size() > 1) {
        QTextStream(stderr) << "usage: tc-bench-video [--quick] [OUT.mp4]\n";
        return 2;
    }
    const QString output = rest.isEmpty() ? tmp.filePath(QStringLiteral("joined.mp4")) : rest.first();

    const int frames = quick ? 60 : 300;
    QList<QImage> pictures;
    QFile raw(tmp.filePath(QStringLiteral("pictures.raw")));
    if (!raw.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < kPictures; ++i) {
        pictures << TestPatternSource::frameAt(i * 33);
        // The pictures are written back to back into one raw file, which ffmpegMs then loops as
        // its video input.
        raw.write(reinterpret_cast<const char *>(pictures.last().constBits()), pictures.last().sizeInBytes());
    }
    raw.close();
    const QString figure = QStringLiteral("encode %1 frames 640x480 with sound on 2 cores (ms), ffmpeg %2").arg(frames);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    double oursMedian = -1;
    // Without ffmpeg, ours runs once on two cores and the single time is printed as text.
    if (ffmpeg.isEmpty()) {
        oursMedian = onTwoCores([&] { return oursMs(tmp.path(), pictures, frames); });
        bench::textRow(figure.arg(QStringLiteral("missing")), QString::number(oursMedian, 'f', 1));
    } else {
        // One round with one encoder thread and one with default threads. oursMedian ends up
        // holding ours' figure from the default-threads round.
        for (const QString &threads : {QStringLiteral("1"), QStringLiteral("auto")}) {
            const bench::Paired p = onTwoCores([&] {
                return bench::paired(
                    bench::pairsFor(quick), [&] { return oursMs(tmp.path(), pictures, frames); },
                    [&] {
                        return ffmpegMs(ffmpeg, raw.fileName(), tmp.filePath(QStringLiteral("ffmpeg.mp4")), frames,
                                        threads);
                    });
            });
            bench::row(figure.arg(threads == QLatin1String("1") ? QStringLiteral("one thread")
                                                                : QStringLiteral("default threads")),
                       p);
            // The row is still printed before exiting with 1.
            if (!p.ok)
                return 1;
            oursMedian = p.ours;
        }
    }
    // Frames per second is frames divided by seconds; for example, 300 frames in 5000 ms gives
    // 60.0. A value of -1 or 0 shows as failed.
    bench::textRow(QStringLiteral("segment encoding, frames per second on 2 cores (live needs 30)"),
                   oursMedian <= 0 ? QStringLiteral("failed") : QString::number(frames / (oursMedian / 1000), 'f', 1));

    // The recorder writes under a home folder of its own.
    AppSettings::instance().home = tmp.filePath(QStringLiteral("home"));
    // Reloads the defaults after the home folder changes, before the key is set.
    UserDefaults::standard().reload();
    UserDefaults::standard().setValue(QStringLiteral("__videoTimekey"), QStringLiteral("1"));
    SBVideoRecorder recorder;
    Joined joined;
    recorder.setDelegate(&joined);
    // Records three segments one after another. Each wait runs the event loop for up to 10 s until
    // the finish callback count passes i.
    for (int i = 0; i < 3; ++i) {
        recorder.startRecordingToOutputFileURL(QUrl::fromLocalFile(SBCaptureToolKit::getVideoSaveFilePathString()));
        if (!QTest::qWaitFor([&] { return joined.finished > i; }, 10000)) {
            QTextStream(stderr) << "a segment did not finish\n";
            return 1;
        }
    }
    bench::textRow(QStringLiteral("segments recorded"), QString::number(recorder.getVideoCount()));
    bench::textRow(QStringLiteral("pictures dropped while recording"), QString::number(recorder.droppedFrames()));

    // The join (decoded, cut to a square, encoded again with the writer's
    // settings) beside `ffmpeg` doing the same to the same segments, in turn.
    QStringList segments;
    // Sums the segment durations; if that total is not positive, one second per segment is
    // assumed, which fixes the length of ffmpeg's silent track.
    double seconds = 0;
    for (const SBVideoData &segment : recorder.videoFileDataArray()) {
        segments << segment.fileURL.toLocalFile();
        seconds += segment.duration;
    }
    if (seconds <= 0)
        seconds = double(segments.size());
    // Waits up to 120 s for the merge callback. A timeout or an empty URL yields -1.
    const auto oursJoin = [&] {
        joined.mergedDone = false;
        QElapsedTimer t;
        t.start();
        recorder.mergeVideoFiles();
        if (!QTest::qWaitFor([&] { return joined.mergedDone; }, 120000) || joined.merged.isEmpty())
            return -1.0;
        return t.nsecsElapsed() / 1e6;
    };
    // Returns 0 without ffmpeg, so the pairing still gets a value for each round.
    const auto ffmpegJoin = [&] {
        if (ffmpeg.isEmpty())
            return 0.0;
        const Mp4Writer::Options options;
        // The square's side is the smaller dimension; for example, 640 by 480 gives 480.
        const int side = std::min(options.width, options.height);
        QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                         QStringLiteral("-y")};
        QString graph;
        // For each input, the video is scaled up to cover the square, cropped to it, resampled to
        // the writer's frame rate, and given square pixels, under the label v0, v1 and so on.
        for (int i = 0; i < segments.size(); ++i) {
            args << QStringLiteral("-i") << segments[i];
            graph += QStringLiteral("[%1:v]scale=%2:%2:force_original_aspect_ratio=increase,crop=%2:%2,fps=%3,"
                                    "setsar=1[v%1];")
                         .arg(i)
                         .arg(side)
                         .arg(options.frameRate);
        }
        for (int i = 0; i < segments.size(); ++i)
            graph += QStringLiteral("[v%1]").arg(i);
        // Concatenates the labelled streams in input order, video only. The silence comes from the
        // lavfi input added next, whose index equals the segment count, which is why the map below
        // uses that number.
        graph += QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(segments.size());
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t")
             << QString::number(seconds, 'f', 3) << QStringLiteral("-i")
             << QStringLiteral("anullsrc=r=%1:cl=stereo").arg(Mp4Writer::kSampleRate)
             << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map") << QStringLiteral("[v]")
             << QStringLiteral("-map") << QStringLiteral("%1:a").arg(segments.size()) << QStringLiteral("-c:v")
             << QStringLiteral("libx264") << QStringLiteral("-preset") << options.preset << QStringLiteral("-g")
             << QString::number(options.frameRate * 2) << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
             << QStringLiteral("-threads") << QStringLiteral("1") << QStringLiteral("-c:a") << QStringLiteral("aac")
             << QStringLiteral("-b:a") << QStringLiteral("96k") << QStringLiteral("-movflags")
             << QStringLiteral("+faststart") << tmp.filePath(QStringLiteral("ffmpeg-joined.mp4"));
        QElapsedTimer t;
        t.start();
        return bench::run(ffmpeg, args) ? t.nsecsElapsed() / 1e6 : -1.0;
    };
    // Both joins run pairsFor(quick) times, in turn.
    const bench::Paired join = bench::paired(bench::pairsFor(quick), oursJoin, ffmpegJoin);
    if (!join.ok) {
        QTextStream(stderr) << "the join failed\n";
        return 1;
    }
    // The existing output is removed first because QFile::copy fails when the destination already
    // exists.
    QFile::remove(output);
    if (!QFile::copy(joined.merged.toLocalFile(), output)) {
        QTextStream(stderr) << "cannot write " << output << '\n';
        return 1;
    }
    // Probes the copied output, so the figures below describe the file that was actually written.
    const MediaProbe probe = MediaProbe::of(output);
    if (ffmpeg.isEmpty())
        bench::textRow(QStringLiteral("join of %1 one-second segments (ms), ffmpeg missing").arg(segments.size()),
                       QString::number(join.ours, 'f', 0));
    else
        bench::row(QStringLiteral("join of %1 one-second segments (ms), ffmpeg one thread").arg(segments.size()), join,
                   0);
    bench::textRow(QStringLiteral("joined picture"), QStringLiteral("%1x%2").arg(probe.width).arg(probe.height));
    bench::textRow(QStringLiteral("joined frames"), QString::number(probe.videoFrames));
    bench::textRow(QStringLiteral("joined sound, s"), QString::number(probe.audioSeconds, 'f', 2));
    return 0;
}
