/*
 * Exercises the video side of marking inside a temporary home: how segment and merge files are
 * named in the videos folder, which leftovers start-up removes, which paths count as inside that
 * folder, joining segments into one square movie, the segment encoder's dropping and abandonment,
 * turning a tap on the preview into a camera point, and the two media length sliders. writeMovie
 * makes the input movies with Mp4Writer, and MediaProbe reads results back. initTestCase must run
 * first, as every later path and setting hangs off the home it sets. All tests share one videos
 * folder, so each gives its files names of its own.
 */
#include "marking/MediaSettings.h"
#include "marking/Mp4Writer.h"
#include "marking/PointOfInterest.h"
#include "marking/SegmentEncoder.h"
#include "marking/TestPatternSource.h"
#include "marking/VideoFiles.h"
#include "marking/VideoJoiner.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "support/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A movie of the test pattern at `size` for `seconds`, at 30 frames a
// second, with a tone unless `silent`.
bool writeMovie(const QString &path, QSize size, double seconds, bool silent = false)
{
    Mp4Writer writer;
    Mp4Writer::Options options;
    options.width = size.width();
    options.height = size.height();
    // With a time base of 1/30 s, the frame index i passed to writeImage below is its own
    // timestamp.
    options.timeBaseDen = 30;
    if (!writer.open(path, options))
        return false;
    // Rounded, so 0.5 s gives 15 frames and 1.0 s gives 30.
    const int frames = int(std::lround(seconds * 30));
    // The pattern is asked for at i * 1000 / 30 ms in integer division, so frame 1 is the picture
    // at 33 ms.
    for (int i = 0; i < frames; ++i)
        if (!writer.writeImage(TestPatternSource::frameAt(i * 1000 / 30), i))
            return false;
    if (!silent) {
        // Interleaved stereo at 44100 Hz: 1.0 s holds 44100 sample pairs, 88200 values.
        std::vector<qint16> pcm(size_t(seconds * 44100) * 2);
        for (size_t i = 0; i < pcm.size() / 2; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = qint16(6000 * std::sin(2 * M_PI * 330 * double(i) / 44100));
        // The count passed is of sample pairs, not of single values.
        writer.writeAudio(pcm.data(), int(pcm.size() / 2));
    }
    writer.padAudioTo(seconds);
    return writer.finish();
}

} // namespace

class TestVideoFiles : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the whole home, videos included, goes when the run
    // ends.
    QTemporaryDir m_home;
    QString videos() const { return VideoFiles::folderPath(); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Home is set before UserDefaults reloads and before the folder is made, so the folder
        // check below and the later settings checks work from the temporary home.
        AppSettings::instance().home = m_home.path();
        UserDefaults::standard().reload();
        QVERIFY(VideoFiles::createFolderIfNotExist());
        QCOMPARE(videos(), m_home.filePath(u"Documents/videos"_s));
    }

    // Two names in the same second never collide, on disk or handed out.
    void namesTakenInTheSameSecond()
    {
        const QDateTime t(QDate(2024, 3, 5), QTime(9, 8, 7));
        // The name is the time as year, month, day, hour, minute and second: 2024-03-05 09:08:07
        // gives 20240305090807.mp4.
        const QString first = VideoFiles::newSegmentPath(t);
        QCOMPARE(QFileInfo(first).fileName(), u"20240305090807.mp4"_s);
        QCOMPARE(QFileInfo(first).absolutePath(), videos());
        // The first name was never written to disk, yet the second call gets the "-1" suffix, so
        // names already handed out count as taken.
        QCOMPARE(QFileInfo(VideoFiles::newSegmentPath(t)).fileName(), u"20240305090807-1.mp4"_s);
        // A file already there from an earlier run.
        const QDateTime u(QDate(2024, 3, 5), QTime(9, 8, 8));
        // An empty file for 09:08:08 stands for a video from an earlier run; only the disk knows
        // of it.
        QFile old(QDir(videos()).filePath(u"20240305090808.mp4"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QCOMPARE(QFileInfo(VideoFiles::newSegmentPath(u)).fileName(), u"20240305090808-1.mp4"_s);
        // Merge names put "merge" after the time, so the segment names already taken for the same
        // second do not clash and the first merge gets no counter.
        QCOMPARE(QFileInfo(VideoFiles::newMergePath(t)).fileName(), u"20240305090807merge.mp4"_s);
        QCOMPARE(QFileInfo(VideoFiles::newMergePath(t)).fileName(), u"20240305090807merge-1.mp4"_s);
    }

    // A segment's hidden unfinished file left by a killed run goes at
    // start-up; finished videos stay.
    void leftoversGoAtStartUp()
    {
        QDir dir(videos());
        // Opening for writing creates each file empty.
        for (const QString &name : {u".20240305090809.mp4.part"_s, u"20240305090810.mp4"_s}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // The return counts the files removed: only the hidden one.
        QCOMPARE(VideoFiles::removeLeftovers(), 1);
        QVERIFY(!dir.exists(u".20240305090809.mp4.part"_s));
        QVERIFY(dir.exists(u"20240305090810.mp4"_s));
        QVERIFY(dir.remove(u"20240305090810.mp4"_s));
    }

    void onlyTheVideosFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        // Each path is appended to the folder path: a name with spaces and non-ASCII letters lies
        // inside; ".." steps out to the parent; an empty string leaves the folder itself, which
        // does not count as inside.
        QTest::newRow("segment") << u"/a b 视频.mp4"_s << true;
        QTest::newRow("climbs out") << u"/../x.mp4"_s << false;
        QTest::newRow("the folder itself") << QString() << false;
        QTest::newRow("elsewhere") << u"/../../Library/x.mp4"_s << false;
    }
    void onlyTheVideosFolder()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(VideoFiles::isInFolder(videos() + path), inside);
    }

    // Segments of different sizes and shapes, one without sound: one square
    // of the smaller of the largest width and height, 30 frames a second,
    // each segment for its own length, sound all along, index first.
    void joinsIntoOneSquare()
    {
        const QString a = QDir(videos()).filePath(u"a.mp4"_s), b = QDir(videos()).filePath(u"b.mp4"_s),
                      c = QDir(videos()).filePath(u"c.mp4"_s), out = QDir(videos()).filePath(u"out.mp4"_s);
        // Inputs: 640 x 480 for 1 s with sound, 320 x 240 for 0.5 s silent, 240 x 320 for 0.5 s
        // with sound. The largest width is 640 and the largest height 480, so the square side is
        // the smaller, 480.
        QVERIFY(writeMovie(a, {640, 480}, 1.0));
        QVERIFY(writeMovie(b, {320, 240}, 0.5, true));
        QVERIFY(writeMovie(c, {240, 320}, 0.5));
        // Checks the helper itself: 1 s at 30 frames a second gives 30 frames, with sound.
        const MediaProbe pa = MediaProbe::of(a);
        QVERIFY(pa.ok);
        QCOMPARE(pa.videoFrames, 30);
        QVERIFY(pa.hasAudio);

        // A path that does not exist sits among the inputs; it is skipped and the join still
        // succeeds.
        const VideoJoiner::Result r = VideoJoiner::join({a, u"/nonexistent.mp4"_s, b, c}, out);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.side, 480);
        const MediaProbe p = MediaProbe::of(out);
        QVERIFY(p.ok);
        QCOMPARE(QSize(p.width, p.height), QSize(480, 480));
        QCOMPARE(p.videoCodec, u"h264"_s);
        QCOMPARE(p.audioCodec, u"aac"_s);
        // 30 + 15 + 15 frames, which at 30 a second is the 2.0 s checked next.
        QCOMPARE(p.videoFrames, 60);
        QVERIFY2(std::abs(p.seconds - 2.0) < 0.1, qPrintable(QString::number(p.seconds)));
        // Sound runs the full 2.0 s although the middle segment had none.
        QVERIFY2(std::abs(p.audioSeconds - 2.0) < 0.1, qPrintable(QString::number(p.audioSeconds)));
        QVERIFY(p.fastStart);
        QVERIFY(!QFileInfo::exists(QDir(videos()).filePath(u".out.mp4.part"_s)));
    }

    // Nothing usable: a failure, and nothing left at the output.
    void failedJoinLeavesNothing()
    {
        const QString broken = QDir(videos()).filePath(u"broken.mp4"_s), out = QDir(videos()).filePath(u"none.mp4"_s);
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a movie");
        f.close();
        // The only input is text under an .mp4 name, so the join must fail with a message.
        const VideoJoiner::Result r = VideoJoiner::join({broken}, out);
        QVERIFY(!r.ok);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(!QFileInfo::exists(QDir(videos()).filePath(u".none.mp4.part"_s)));
    }

    // A lagging encoder drops pictures instead of queueing them without
    // bound; the file still ends whole with sound as long as its pictures.
    void segmentDropsWhenLagging()
    {
        const QString path = QDir(videos()).filePath(u"lag.mp4"_s);
        // Atomic, as the finish callback may run on another thread than the one polling below.
        std::atomic<int> done{0};
        std::atomic<bool> ok{false};
        {
            SegmentEncoder encoder(path, QSize(), 2);
            int pushed = 0;
            // Sixty frames 33 ms apart cover about 2 s, the length later given to finish.
            for (int i = 0; i < 60; ++i)
                pushed += encoder.pushFrame(TestPatternSource::frameAt(i * 33), i * 33) ? 1 : 0;
            QVERIFY(encoder.droppedFrames() > 0);
            // pushFrame returns false for each dropped frame, so pushed and dropped together
            // account for all 60.
            QCOMPARE(pushed + encoder.droppedFrames(), 60);
            encoder.finish(2.0, [&](bool good, const QString &) {
                ok = good;
                ++done;
            });
            // Waits, running events, until the callback has run once; the encoder is destroyed
            // only when the block closes after that.
            QTRY_COMPARE(done.load(), 1);
        }
        QVERIFY(ok);
        QVERIFY(!QFileInfo::exists(QDir(videos()).filePath(u".lag.mp4.part"_s)));
        const MediaProbe p = MediaProbe::of(path);
        QVERIFY(p.hasAudio);
        QVERIFY2(std::abs(p.audioSeconds - 2.0) < 0.1, qPrintable(QString::number(p.audioSeconds)));
    }

    // A segment abandoned before its end leaves no file.
    void abandonedSegmentLeavesNothing()
    {
        const QString path = QDir(videos()).filePath(u"gone.mp4"_s);
        {
            // Destroyed at the block's end without finish ever being called.
            SegmentEncoder encoder(path);
            QVERIFY(encoder.pushFrame(TestPatternSource::frameAt(0), 0));
        }
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(!QFileInfo::exists(QDir(videos()).filePath(u".gone.mp4.part"_s)));
    }

    void pointOfInterest_data()
    {
        using G = PointOfInterest::Gravity;
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<int>("gravity");
        QTest::addColumn<QSizeF>("aperture");
        QTest::addColumn<QPointF>("expected");
        // A 300 x 400 preview of a 640 x 480 camera picture.
        const QSizeF ap(640, 480);
        // The expected values fit the camera's axes being turned against the view's: x from 100 /
        // 400 = 0.25, y from 1 - 75 / 300 = 0.75.
        QTest::newRow("stretched") << QPointF(75, 100) << int(G::Resize) << ap << QPointF(0.25, 0.75);
        // Fit with r_v = 300 / 400 not above r_a: bands above and below.
        QTest::newRow("fit, in the picture") << QPointF(150, 200) << int(G::AspectFit) << ap << QPointF(0.5, 0.5);
        // A square aperture in the 300-wide view shows a 300 x 300 picture with 50-pixel bands
        // above and below, so (0, 50) is the picture's corner.
        QTest::newRow("fit, band's edge")
            << QPointF(0, 50) << int(G::AspectFit) << QSizeF(480, 480) << QPointF(0.0, 1.0);
        // A point 10 pixels down lies in the top band and falls back to the centre.
        QTest::newRow("fit, in a band") << QPointF(150, 10) << int(G::AspectFit) << QSizeF(480, 480)
                                        << QPointF(0.5, 0.5);
        // Filled to the view's 300 width, the picture spans 640 * 300 / 400 = 480 along the view's
        // height, 40 cut off at the top, so the corner maps to 40 / 480.
        QTest::newRow("fill, wide aperture")
            << QPointF(0, 0) << int(G::AspectFill) << QSizeF(640, 400) << QPointF(40.0 / 480, 1.0);
        // Here the picture spans 640 * 400 / 480 ≈ 533.3 across the 300-wide view, about 116.7 cut
        // on each side, giving 1 - 116.7 / 533.3 = 0.78125.
        QTest::newRow("fill, tall aperture")
            << QPointF(0, 0) << int(G::AspectFill) << QSizeF(480, 640) << QPointF(0.0, 0.78125);
        QTest::newRow("no camera port") << QPointF(150, 200) << int(G::AspectFill) << QSizeF() << QPointF(0.5, 0.5);
    }
    void pointOfInterest()
    {
        QFETCH(QPointF, point);
        QFETCH(int, gravity);
        QFETCH(QSizeF, aperture);
        QFETCH(QPointF, expected);
        // A default QSizeF is invalid, which the last row uses to pass no aperture.
        const std::optional<QSizeF> ap = aperture.isValid() ? std::optional<QSizeF>(aperture) : std::nullopt;
        const QPointF got = PointOfInterest::convert(point, QSizeF(300, 400), PointOfInterest::Gravity(gravity), ap);
        // Compared within 1e-9, as values such as 40 / 480 are not exact in binary.
        QVERIFY2(std::abs(got.x() - expected.x()) < 1e-9 && std::abs(got.y() - expected.y()) < 1e-9,
                 qPrintable(u"(%1, %2)"_s.arg(got.x()).arg(got.y())));
    }

    void mediaLimits_data()
    {
        QTest::addColumn<bool>("voice");
        QTest::addColumn<double>("slider");
        QTest::addColumn<QString>("stored");
        // The voice rows fit slider × 120 s, truncated and never below 10: 0.08 gives 9.6, lifted
        // to 10; 0.999 gives 119.88, cut to 119.
        QTest::newRow("voice at zero") << true << 0.0 << u"10"_s;
        QTest::newRow("voice below ten seconds") << true << 0.08 << u"10"_s;
        QTest::newRow("voice half") << true << 0.5 << u"60"_s;
        QTest::newRow("voice truncates") << true << 0.999 << u"119"_s;
        QTest::newRow("voice full") << true << 1.0 << u"120"_s;
        // The video rows fit slider × 60 s, never below 2: 0.02 gives 1.2, lifted to 2.
        QTest::newRow("video below two seconds") << false << 0.02 << u"2"_s;
        QTest::newRow("video half") << false << 0.5 << u"30"_s;
        QTest::newRow("video full") << false << 1.0 << u"60"_s;
    }
    void mediaLimits()
    {
        QFETCH(bool, voice);
        QFETCH(double, slider);
        QFETCH(QString, stored);
        const int seconds = voice ? MediaSettings::audioAction(slider) : MediaSettings::videoAction(slider);
        QCOMPARE(QString::number(seconds), stored);
        // Written through to the file at once.
        QSettings file(UserDefaults::standard().filePath(), QSettings::IniFormat);
        QCOMPARE(file.value(voice ? u"__audioTimeKey"_s : u"__videoTimekey"_s).toString(), stored);
    }
};

QTEST_GUILESS_MAIN(TestVideoFiles)
#include "tst_videofiles.moc"
