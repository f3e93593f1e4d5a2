#include "Recoder.h"
#include "LiveMp3Encoder.h"

#include "core/CommonTools.h"
#include "platform/AppSettings.h"
#include "platform/AudioRecorder.h"
#include "platform/Dispatch.h"
#include "platform/LeftoverFiles.h"
#include "platform/UserDefaults.h"

#include <QAudioOutput>
#include <QAudioSink>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <mutex>

Q_LOGGING_CATEGORY(lcRecoder, "tc.marking.recoder")

// One recording's encoder job; it lives on while the encoder works, even when
// its recorder is gone.
struct Recoder::Job
{
    Job(const QString &pcm, const QString &mp3) : encoder(pcm, mp3) {}
    LiveMp3Encoder encoder;
    std::mutex mutex; // guards delegate
    WeakDelegate<RecoderDelegate> delegate;
    std::atomic<bool> running{true};
    std::atomic<bool> writeFailed{false}; // the raw recording could not be written whole
};

namespace {

// The tick counter of the whole program; a new recording does not reset it.
int s_tickCounter = 0;

const QString kAudioTimeKey = QStringLiteral("__audioTimeKey");

// One worker per recording at a time; waits for running encoders at exit.
WorkQueue &encoderQueue()
{
    static WorkQueue queue(8);
    return queue;
}

} // namespace

Recoder::Recoder(RecoderOverlay *voiceView, QObject *parent)
    : QObject(parent), m_voiceView(voiceView), m_recoderLongTime(storedLimit())
{
    connect(&m_timer, &QTimer::timeout, this, &Recoder::detectionVoice);
}

Recoder::~Recoder()
{
    stopPlayback();
    // Dropped in the middle of a recording: throw it away.
    if (m_recorder && !m_ended && (m_recorder->isRecording() || m_job))
        touchOut();
    // Dropped while the input still owes sound of a stopped recording: save
    // what is there.
    if (m_recorder && !m_recorder->isFinished())
        m_recorder->abort();
}

QString Recoder::recordingPrompt()
{
    return QStringLiteral("手指上滑,取消发送");
}
QString Recoder::cancelPrompt()
{
    return QStringLiteral("松开手指,取消发送");
}
QString Recoder::convertingPrompt()
{
    return QStringLiteral("转码中,请稍后");
}
QColor Recoder::cancelColor()
{
    return QColor::fromRgbF(0.53f, 0.27f, 0.09f, 1.0f);
}

int Recoder::storedLimit()
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (!defaults.contains(kAudioTimeKey))
        return int(QStringLiteral("120").toInt() * 0.5);
    return CommonTools::intValue(defaults.value(kAudioTimeKey).toString());
}

int Recoder::levelForPower(float power)
{
    // Rounded to single precision, then compared in double precision: a
    // power right on a step's lower edge (-35, -30, -10, -5 dB) falls below.
    const float v = float((double(power) + 100.0) * 0.01);
    const double level = v;
    if (level < 0.55)
        return 1;
    for (int step = 2; step <= 9; ++step) {
        if (level < 0.55 + 0.05 * (step - 1))
            return step;
    }
    return 10;
}

QString Recoder::recordingFolder()
{
    const QString home = AppSettings::instance().home.isEmpty() ? QDir::homePath() : AppSettings::instance().home;
    return QDir(home).filePath(QStringLiteral("tmp"));
}

int Recoder::removeLeftoverRecordings(const QString &folder)
{
    return LeftoverFiles::removeIn(
        folder, [](const QString &name) { return name.endsWith(QLatin1String(".wmv"), Qt::CaseInsensitive); });
}

void Recoder::setDelegate(RecoderDelegate *delegate)
{
    m_delegate.set(delegate);
    if (m_job) {
        std::lock_guard lock(m_job->mutex);
        m_job->delegate.set(delegate);
    }
}

bool Recoder::isEncoding() const
{
    return m_job && m_job->running.load();
}

void Recoder::setRecoder(const QString &recorderPath, const QString &savePath)
{
    // The audio session's category is the phone's; nothing to set here.
    m_recorderPath = recorderPath;
    m_mp3Path = savePath;
    // The phone always has its temporary folder; here it may still be missing.
    QDir().mkpath(QFileInfo(recorderPath).absolutePath());
    m_recorder = std::make_unique<AudioRecorder>(recorderPath, AudioRecorder::voiceFormat());
    m_recorder->prepareToRecord();
    m_recorder->setMeteringEnabled(true);
}

void Recoder::startRecord()
{
    if (m_recorder && !m_job && m_recorder->record()) {
        auto job = std::make_shared<Job>(m_recorderPath, m_mp3Path);
        job->delegate = m_delegate;
        m_job = job;
        encoderQueue().async([job] {
            const LiveMp3Encoder::Result result = job->encoder.run();
            if (job->writeFailed)
                QFile::remove(job->encoder.pcmPath());
            RecoderDelegate *delegate = nullptr;
            {
                std::lock_guard lock(job->mutex);
                delegate = job->delegate.get();
            }
            if (delegate && result == LiveMp3Encoder::Result::Saved)
                delegate->SaveFileDone();
            else if (delegate && (result == LiveMp3Encoder::Result::Failed || job->writeFailed))
                delegate->SaveFileFailed();
            job->running = false;
        });
    } else {
        qCInfo(lcRecoder) << "nothing to record from";
    }
    if (m_voiceView) {
        m_voiceView->show();
        m_voiceView->setTitleString(recordingPrompt(), Qt::transparent);
    }
    startTimer();
}

void Recoder::startTimer()
{
    m_timer.start(std::max(1, Dispatch::scaled(100)));
}

void Recoder::stopRecord()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_voiceView)
        m_voiceView->setTitleString(convertingPrompt(), Qt::transparent);
    // The recorder writes its last bytes (the input may still owe some of
    // the time held) before the encoder hears the end.
    if (m_recorder && m_job) {
        std::shared_ptr<Job> job = m_job;
        AudioRecorder *recorder = m_recorder.get();
        auto end = [job, recorder] {
            // A recording the disk did not take whole is no comment: say so.
            job->writeFailed = recorder->hasWriteError();
            job->encoder.finish(!job->writeFailed);
        };
        if (recorder->isFinished()) {
            end();
        } else {
            connect(recorder, &AudioRecorder::finished, recorder, end);
            recorder->stop();
        }
    } else if (m_job) {
        m_job->encoder.finish(true);
    }
    m_timer.stop();
}

void Recoder::touchOut()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_voiceView)
        m_voiceView->hide();
    if (m_recorder)
        m_recorder->abort();
    if (m_job)
        m_job->encoder.finish(false);
    if (m_recorder)
        m_recorder->deleteRecording();
    m_timer.stop();
}

void Recoder::cancleRecord()
{
    if (m_voiceView)
        m_voiceView->setTitleString(cancelPrompt(), cancelColor());
    m_timer.stop();
    if (m_voiceView)
        m_voiceView->setBackimage();
}

void Recoder::reRecorde()
{
    if (m_voiceView)
        m_voiceView->setTitleString(recordingPrompt(), Qt::transparent);
    // No ticks after the end: a time-out would stop the recording twice.
    if (!m_ended)
        startTimer();
}

void Recoder::hideview()
{
    if (m_voiceView)
        m_voiceView->hide();
}

void Recoder::detectionVoice()
{
    if (m_recorder)
        m_recorder->updateMeters();
    const int read = s_tickCounter++;
    if (read >= 9) {
        s_tickCounter = 0;
        ++m_seconds;
    }
    if (m_seconds >= m_recoderLongTime) {
        if (m_voiceView)
            m_voiceView->hiddenRemainTime();
        if (RecoderDelegate *d = m_delegate.get())
            d->recoderTimeOut();
        return;
    }
    // The last six seconds count down. The limit lies ahead here, so the
    // difference holds whatever limit the stored defaults give.
    if (m_voiceView) {
        if (m_recoderLongTime - m_seconds <= 6)
            m_voiceView->setRemainTime(m_seconds, m_recoderLongTime);
        else
            m_voiceView->hiddenRemainTime();
    }
    const float power = m_recorder ? m_recorder->averagePower(0) : -160.0f;
    if (m_voiceView)
        m_voiceView->setProgress(levelForPower(power));
}

void Recoder::stopPlayback()
{
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_sinkFile.reset();
    if (m_player)
        m_player->stop();
    m_player.reset();
}

void Recoder::playRecordSound()
{
    const bool playing = (m_sink && m_sink->state() == QAudio::ActiveState) ||
                         (m_player && m_player->playbackState() == QMediaPlayer::PlayingState);
    if (playing) {
        stopPlayback();
        return;
    }
    stopPlayback();
    if (QMediaDevices::defaultAudioOutput().isNull())
        return;
    if (!m_recorderPath.isEmpty() && QFile::exists(m_recorderPath)) {
        m_sinkFile = std::make_unique<QFile>(m_recorderPath);
        if (!m_sinkFile->open(QIODevice::ReadOnly)) {
            m_sinkFile.reset();
            return;
        }
        m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), AudioRecorder::voiceFormat());
        m_sink->setVolume(1.0);
        m_sink->start(m_sinkFile.get());
    } else if (!m_mp3Path.isEmpty() && QFile::exists(m_mp3Path)) {
        // The raw recording is removed once its MP3 is written: play that.
        m_player = std::make_unique<QMediaPlayer>();
        auto *output = new QAudioOutput(m_player.get());
        output->setVolume(1.0f);
        m_player->setAudioOutput(output);
        m_player->setSource(QUrl::fromLocalFile(m_mp3Path));
        m_player->play();
    }
}
