#pragma once
#include "marking/RecoderDelegate.h"
#include "marking/RecoderOverlay.h"
#include "platform/WeakDelegate.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

class AudioRecorder;
class QAudioSink;
class QFile;
class QMediaPlayer;

// The voice recorder of one voice comment: records the microphone as raw PCM
// into a temporary file while a worker encodes the growing file to MP3, drives
// the recording overlay (prompt, input level, the last seconds of the limit)
// and enforces the length limit of "__audioTimeKey" (60 s when absent).
//
// Everything but the encoder runs on the main thread. A normal stop writes
// the MP3 and tells the delegate SaveFileDone (or SaveFileFailed) from the
// encoder's thread; a discard deletes the recording and tells nothing. The
// encoder outlives the recorder object when it is dropped while saving; a
// recorder dropped while still recording discards.
class Recoder : public QObject
{
    Q_OBJECT
public:
    // `voiceView` is the app's one recording overlay (none: nothing is shown).
    explicit Recoder(RecoderOverlay *voiceView, QObject *parent = nullptr);
    ~Recoder() override;

    // Readies a recorder into `recorderPath` and remembers where the MP3 goes.
    // Both paths are used as given: the caller builds them from checked
    // components.
    void setRecoder(const QString &recorderPath, const QString &savePath);
    void startRecord();
    void stopRecord();
    void touchOut();
    void cancleRecord();
    void reRecorde();
    void hideview();
    // One 0.1 s tick: meters, elapsed seconds, count-down, time-out, level.
    void detectionVoice();
    // Plays the recording, or stops it when it plays.
    void playRecordSound();

    // The platform recorder in use (none before setRecoder).
    AudioRecorder *recorder() const { return m_recorder.get(); }
    RecoderDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(RecoderDelegate *delegate);

    int limit() const { return m_recoderLongTime; }
    int seconds() const { return m_seconds; }
    bool isTicking() const { return m_timer.isActive(); }
    // Whether this recording's encoder is still at work.
    bool isEncoding() const;

    // The input level (1..10) of an average power in dB.
    static int levelForPower(float power);
    // The limit from the user defaults.
    static int storedLimit();
    // Where raw recordings go: the folder "tmp" of the home folder.
    static QString recordingFolder();
    // Removes raw recordings ("*.wmv") left in `folder` by an earlier run.
    static int removeLeftoverRecordings(const QString &folder = recordingFolder());

    // The prompts.
    static QString recordingPrompt();  // "手指上滑,取消发送"
    static QString cancelPrompt();     // "松开手指,取消发送"
    static QString convertingPrompt(); // "转码中,请稍后"
    static QColor cancelColor();

private:
    struct Job;
    void startTimer();
    void stopPlayback();

    QTimer m_timer;
    QString m_recorderPath;
    QString m_mp3Path;
    RecoderOverlay *m_voiceView = nullptr;
    int m_seconds = 0;
    bool m_ended = false; // stopped or discarded
    int m_recoderLongTime = 60;
    std::unique_ptr<AudioRecorder> m_recorder;
    std::shared_ptr<Job> m_job;
    WeakDelegate<RecoderDelegate> m_delegate;
    // playRecordSound
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<QFile> m_sinkFile;
    std::unique_ptr<QMediaPlayer> m_player;
};
