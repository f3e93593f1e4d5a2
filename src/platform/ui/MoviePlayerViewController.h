#pragma once
#include "BaseViewController.h"

#include <QUrl>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

// The full-screen movie player for audio and video: a local file, or an
// http, https or rtsp address (other schemes do not play: they end at once
// as an error). The caller presents it over the current screen; it starts
// playing as it first appears, with play/pause, the position (drag to
// seek), the elapsed and total time, and "完成" at the top.
//
// Playback finishes exactly once: at the end of the media, on an error, or
// on "完成". Then it stops, emits playbackFinished() and posts
// playbackDidFinishNotification ("MPMoviePlayerPlaybackDidFinishNotification")
// through the NotificationCenter. It does not dismiss itself: the caller
// observes the end and dismisses it, e.g.
//
//     auto *player = new MoviePlayerViewController(url);
//     connect(player, &MoviePlayerViewController::playbackFinished, this,
//             [this] { dismissViewController(true); });
//     presentViewController(player, true);
//
// Sound goes to the system's audio output when QMediaDevices has one;
// without one the player plays muted.
class MoviePlayerViewController : public BaseViewController
{
    Q_OBJECT
public:
    enum class FinishReason { PlaybackEnded, PlaybackError, UserExited };
    Q_ENUM(FinishReason)

    static const QString playbackDidFinishNotification;

    explicit MoviePlayerViewController(const QUrl &url, QWidget *parent = nullptr);
    ~MoviePlayerViewController() override;

    // file (a local path), http, https, rtsp.
    static bool isPlayableUrl(const QUrl &url);

    QUrl contentUrl() const { return m_url; }
    QMediaPlayer *moviePlayer() const { return m_player; }
    QVideoWidget *videoView() const { return m_video; }
    bool hasAudioOutput() const { return m_audio != nullptr; }

    void play();
    void pause();
    bool isPlaying() const;
    // Moves to `ms` from the start.
    void seek(qint64 ms);
    // The "完成" control: stops and finishes.
    void done();

    bool isFinished() const { return m_finished; }
    FinishReason finishReason() const { return m_reason; }
    // What the error was ("" unless it finished with an error).
    QString errorString() const { return m_error; }

    // The controls, for tests and screens that style them.
    QToolButton *doneButton() const { return m_done; }
    QToolButton *playButton() const { return m_playPause; }
    QSlider *positionSlider() const { return m_slider; }
    QString timeText() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

Q_SIGNALS:
    void playbackFinished(MoviePlayerViewController::FinishReason reason);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void updateControls();
    void finish(FinishReason reason, const QString &error = {});

    QUrl m_url;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_bottomBar = nullptr;
    QToolButton *m_done = nullptr;
    QToolButton *m_playPause = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_time = nullptr;
    bool m_started = false;
    bool m_finished = false;
    bool m_seeking = false; // the teacher holds the slider
    FinishReason m_reason = FinishReason::PlaybackEnded;
    QString m_error;
};
