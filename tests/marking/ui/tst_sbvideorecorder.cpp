/*
 * Drives the segment video recorder on its built-in test pattern, with a private sound server when
 * one is installed. The limit stored under "__videoTimekey" is set to one second, so each segment
 * stops by itself. A Reports object is installed as the delegate and collects every callback,
 * noting whether each arrived on the main thread. The cases run in order and share the recorder's
 * segment list: two segments are recorded, then joined, then one more is recorded and deleted, and
 * finally all files are deleted before a failing join. MediaProbe reads back the size, frame count
 * and sound length of the written files.
 */
#include "marking/VideoFiles.h"
#include "marking/ui/SBCaptureToolKit.h"
#include "marking/ui/SBVideoRecorder.h"
#include "marking/ui/VideoPreviewView.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"
#include "support/MediaProbe.h"
#include "support/PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// Keeps every report, and whether it came on the main thread.
struct Reports : QObject, SBVideoRecorderDelegate
{
    // One didFinish report. `total` is the recorder's running total as the report gave it.
    struct Finished
    {
        QUrl url;
        double duration, total;
        QString error;
    };
    QList<QUrl> started;
    int ticks = 0;
    QList<Finished> finished;
    QList<QPair<QUrl, double>> removed;
    QList<QUrl> merged;
    bool allOnMain = true;

    // Any single callback off the main thread clears the flag for good.
    void onMain() { allOnMain = allOnMain && QThread::currentThread() == qApp->thread(); }
    void didStartRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &url) override
    {
        onMain();
        started << url;
    }
    void didRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &, double, double) override
    {
        onMain();
        ++ticks;
    }
    void didFinishRecordingToOutPutFileAtURL(SBVideoRecorder *, const QUrl &url, double duration, double total,
                                             const QString &error) override
    {
        onMain();
        finished << Finished{url, duration, total, error};
    }
    void didRemoveVideoFileAtURL(SBVideoRecorder *, const QUrl &url, double total, const QString &) override
    {
        onMain();
        removed << qMakePair(url, total);
    }
    void didFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder *, const QUrl &url) override
    {
        onMain();
        merged << url;
    }
};

} // namespace

// The video segment recorder on the test pattern (this machine has no camera).
class TestSBVideoRecorder : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<PulseAudioServer> m_pulse;
    std::unique_ptr<SBVideoRecorder> m_recorder;
    Reports m_reports;

    // Records one segment into `url` until it stops by itself at the limit.
    bool recordSegment(const QUrl &url)
    {
        // The finished count is taken before starting, so a report from an earlier segment cannot
        // satisfy the wait.
        const qsizetype before = m_reports.finished.size();
        m_recorder->startRecordingToOutputFileURL(url);
        // A start that is refused, such as a path outside the videos folder, leaves the recorder
        // idle and counts as failure.
        if (!m_recorder->isRecording())
            return false;
        return QTest::qWaitFor([&] { return m_reports.finished.size() > before; }, tc_test::kWaitMs);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        AppSettings::instance().home = m_home.path();
        UserDefaults::standard().reload();
        // The sound of the segments, when a private sound server can run.
        if (PulseAudioServer::isInstalled()) {
            m_pulse = std::make_unique<PulseAudioServer>(m_home.filePath(u"pa"_s));
            QVERIFY2(m_pulse->isRunning(), qPrintable(m_pulse->errorString()));
        }
        // This value must be stored before the recorder is built, so that its limit becomes 1.0 as
        // testPatternCamera checks.
        UserDefaults::standard().setValue(u"__videoTimekey"_s, u"1"_s); // one-second segments
        m_recorder = std::make_unique<SBVideoRecorder>();
        // A real camera would change sizes, frame counts and capabilities, so the whole class is
        // skipped.
        if (!m_recorder->isUsingTestPattern())
            QSKIP("a camera is attached; these cases are written for the test pattern");
        m_recorder->setDelegate(&m_reports);
    }
    void cleanupTestCase()
    {
        m_recorder.reset();
        m_pulse.reset();
    }

    void limitFromDefaults_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("limit");
        QTest::newRow("absent") << QVariant() << 60.0;
        QTest::newRow("30") << QVariant(u"30"_s) << 30.0;
        QTest::newRow("2.5 s") << QVariant(u"2.5"_s) << 2.5;
    }
    void limitFromDefaults()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, limit);
        const QVariant before = UserDefaults::standard().value(u"__videoTimekey"_s);
        if (stored.isValid())
            UserDefaults::standard().setValue(u"__videoTimekey"_s, stored);
        else
            UserDefaults::standard().remove(u"__videoTimekey"_s);
        QCOMPARE(SBVideoRecorder::storedLimit(), limit);
        // The earlier value is put back so the one-second setting survives for later cases.
        UserDefaults::standard().setValue(u"__videoTimekey"_s, before);
    }

    // The test pattern: a back camera without torch or front camera; the
    // preview shows its pictures filling the view.
    void testPatternCamera()
    {
        QVERIFY(m_recorder->isCameraSupported());
        QVERIFY(!m_recorder->isTorchSupported());
        QVERIFY(!m_recorder->isFrontCameraSupported());
        QCOMPARE(m_recorder->MAX_VIDEO_DUR_f(), 1.0);
        VideoPreviewView *preview = m_recorder->preViewLayer();
        QVERIFY(preview);
        QTRY_VERIFY(!preview->frame().isNull());
        QCOMPARE(preview->frame().size(), QSize(640, 480));
        // Filling a square 100 x 100 view from a 640 x 480 frame keeps the full 480 height. It
        // crops width to 480 and centres the crop at x (640 - 480) / 2 = 80.
        QCOMPARE(VideoPreviewView::sourceRect({640, 480}, {100, 100}), QRectF(80, 0, 480, 480));
        // Focus, exposure, torch and switching have nothing to act on.
        m_recorder->focusInPoint(QPointF(10, 10));
        // With no torch, the torch-on state is still reported after the request. Switching leaves
        // the back camera in use.
        m_recorder->openTorch(true);
        QVERIFY(m_recorder->isTorchOn());
        m_recorder->switchCamera();
        QVERIFY(!m_recorder->isUsingFrontCamera());
    }

    // A segment stops by itself at the limit; the next one starts from 0.
    void segmentsStopAtTheLimit()
    {
        for (int i = 0; i < 2; ++i) {
            const QUrl url = QUrl::fromLocalFile(SBCaptureToolKit::getVideoSaveFilePathString());
            QVERIFY(recordSegment(url));
            QCOMPARE(m_reports.started.last(), url);
            const Reports::Finished f = m_reports.finished.last();
            QCOMPARE(f.url, url);
            QVERIFY(f.error.isEmpty());
            QVERIFY2(f.duration >= 1.0 && f.duration < 1.06, qPrintable(QString::number(f.duration)));
            // The finish report's total equals the segment's own duration. Afterwards
            // getTotalVideoDuration reads 0.0, yet the segment count still grows.
            QCOMPARE(f.total, f.duration);
            QCOMPARE(m_recorder->getTotalVideoDuration(), 0.0);
            QCOMPARE(m_recorder->getVideoCount(), i + 1);
            const MediaProbe p = MediaProbe::of(url.toLocalFile());
            QVERIFY(p.ok);
            QCOMPARE(QSize(p.width, p.height), QSize(640, 480));
            // At most 30 a second; a loaded machine draws and keeps fewer.
            QVERIFY2(p.videoFrames >= 8 && p.videoFrames <= 33, qPrintable(QString::number(p.videoFrames)));
            QVERIFY(p.hasAudio);
            // Sound all along the segment (whose real length grows with late ticks).
            QVERIFY2(p.audioSeconds >= 0.95 && std::abs(p.audioSeconds - p.seconds) < 0.1,
                     qPrintable(u"%1 s of sound in %2 s"_s.arg(p.audioSeconds).arg(p.seconds)));
        }
        // Two segments of about a second each must give at least 40 progress reports between them.
        QVERIFY(m_reports.ticks >= 40);
        QVERIFY(m_reports.allOnMain);
    }

    // Files go only into the videos folder.
    void refusesAnotherFolder()
    {
        const qsizetype started = m_reports.started.size();
        const QUrl outside = QUrl::fromLocalFile(m_home.filePath(u"elsewhere.mp4"_s));
        // A local file outside the videos folder is refused before any start report, and no file
        // is created.
        m_recorder->startRecordingToOutputFileURL(outside);
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(m_reports.started.size(), started);
        QVERIFY(!QFileInfo::exists(outside.toLocalFile()));
        // A non-local URL is refused as well.
        m_recorder->startRecordingToOutputFileURL(QUrl(u"http://127.0.0.1/x.mp4"_s));
        QVERIFY(!m_recorder->isRecording());
    }

    // The join: one 480 x 480 file as long as the segments, with sound.
    void joinsTheSegments()
    {
        QCOMPARE(m_recorder->getVideoCount(), 2);
        // The expected length is the sum of what the probe reads from each segment file, not the
        // reported durations.
        double total = 0;
        for (const SBVideoData &d : m_recorder->videoFileDataArray())
            total += MediaProbe::of(d.fileURL.toLocalFile()).seconds;
        m_recorder->mergeVideoFiles();
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.merged.size(), 1, 20000);
        const QUrl url = m_reports.merged.last();
        QVERIFY(url.isLocalFile());
        QVERIFY(VideoFiles::isInFolder(url.toLocalFile()));
        QVERIFY(url.toLocalFile().endsWith(u"merge.mp4"_s));
        const MediaProbe p = MediaProbe::of(url.toLocalFile());
        QCOMPARE(QSize(p.width, p.height), QSize(480, 480));
        // At 30 frames a second, two segments of 1.02 s sum to 2.04 s, or 61.2 frames, so 59 to 63
        // frames pass.
        QVERIFY2(std::abs(p.videoFrames - total * 30) <= 2,
                 qPrintable(u"%1 frames, %2 s"_s.arg(p.videoFrames).arg(total)));
        QVERIFY(p.hasAudio);
        QVERIFY(std::abs(p.audioSeconds - total) < 0.1);

        const double lastSeconds =
            MediaProbe::of(m_recorder->videoFileDataArray().last().fileURL.toLocalFile()).seconds;
        // This export reports through the same merge callback. Its output holds only the last
        // segment, also cropped to 480 x 480.
        m_recorder->exportMp4Medio();
        QTRY_COMPARE_WITH_TIMEOUT(m_reports.merged.size(), 2, 20000);
        const MediaProbe last = MediaProbe::of(m_reports.merged.last().toLocalFile());
        QCOMPARE(QSize(last.width, last.height), QSize(480, 480));
        QVERIFY2(std::abs(last.videoFrames - lastSeconds * 30) <= 2,
                 qPrintable(u"%1 frames, %2 s"_s.arg(last.videoFrames).arg(lastSeconds)));
    }

    // Deleting the last segment: the count drops at once, the file goes and
    // the report follows on the main thread; an escaped name is no obstacle.
    void deletesTheLastSegment()
    {
        // The space and non-ASCII characters make the encoded URL contain %20. The removal report
        // must still give back the same URL.
        const QUrl url = QUrl::fromLocalFile(QDir(VideoFiles::folderPath()).filePath(u"段 一.mp4"_s));
        QVERIFY(url.toString(QUrl::FullyEncoded).contains(u"%20"_s));
        QVERIFY(recordSegment(url));
        QVERIFY(QFileInfo::exists(url.toLocalFile()));
        const int count = m_recorder->getVideoCount();
        // The count drops before this call returns, while the file removal and its report come
        // later.
        m_recorder->deleteLastVideo();
        QCOMPARE(m_recorder->getVideoCount(), count - 1);
        QCOMPARE(m_recorder->getTotalVideoDuration(), 0.0); // never below zero
        QTRY_COMPARE(m_reports.removed.size(), 1);
        QCOMPARE(m_reports.removed.last().first, url);
        QCOMPARE(m_reports.removed.last().second, 0.0);
        QVERIFY(!QFileInfo::exists(url.toLocalFile()));
        QVERIFY(m_reports.allOnMain);
    }

    // Deleting all segment files keeps the list; a join of nothing fails
    // with an empty URL and leaves no file.
    void deletesAllFilesThenJoinFails()
    {
        const QList<SBVideoData> segments = m_recorder->videoFileDataArray();
        QVERIFY(!segments.isEmpty());
        m_recorder->deleteAllVideo();
        // Files are deleted in the background. Waiting here makes the existence checks below
        // reliable.
        m_recorder->waitForBackgroundWork();
        QCOMPARE(m_recorder->getVideoCount(), segments.size());
        for (const SBVideoData &d : segments)
            QVERIFY(!QFileInfo::exists(d.fileURL.toLocalFile()));
        const QStringList before = QDir(VideoFiles::folderPath()).entryList(QDir::Files | QDir::Hidden);
        m_recorder->mergeVideoFiles();
        // Two joins have already reported, so this third report comes from the join of deleted
        // files. It carries an empty URL.
        QTRY_COMPARE(m_reports.merged.size(), 3);
        QVERIFY(m_reports.merged.last().isEmpty());
        // An unchanged listing, hidden files included, shows the failed join left nothing behind.
        QCOMPARE(QDir(VideoFiles::folderPath()).entryList(QDir::Files | QDir::Hidden), before);
    }
};

QTEST_MAIN(TestSBVideoRecorder)
#include "tst_sbvideorecorder.moc"
