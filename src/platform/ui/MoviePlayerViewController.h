#pragma once
#include "BaseViewController.h"
#include "MovieVideoView.h"

#include <QPointF>
#include <QUrl>

class QAudioOutput;
class QFile;
class StreamRelay;
class QLabel;
class QMediaPlayer;
class QSlider;
class QTimer;
class QToolButton;

// The full-screen movie player for audio and video: a local file, or an
// http, https or rtsp address (HLS playlists and live streams included;
// other schemes do not play: they end at once as an error). The caller
// presents it over the current screen; it starts playing as it first
// appears.
//
// Its controls lie over the picture: "完成" at the top; play/pause, the
// elapsed time, the position (drag or tap to seek) and the remaining time at
// the bottom. A live stream has no position and no remaining time. They
// show when it opens and on a tap on the picture (mouse or finger), and hide
// again after controlsHideMs of playing a video, or on the next tap. They
// stay while it is paused, and always for sound without a picture.
//
// Playback finishes exactly once: at the end of the media, on an error, or
// on "完成". Then it stops (back at the start; a web stream is cut off and
// paused instead, see finish()), emits playbackFinished() and posts
// playbackDidFinishNotification ("MPMoviePlayerPlaybackDidFinishNotification")
// through the NotificationCenter. It does not dismiss itself: the caller
// observes the end and dismisses it. (A dismissed player of a web stream
// lives on, unseen, for closingHoldMs; see finish(). One deleted before it
// finished is cut off then, and its media kept as long.) For example:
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
    // How long the controls stay after they show (scaled by Dispatch).
    static constexpr int controlsHideMs = 4000;
    // How long a finished player of a web stream is kept after its stream
    // was cut off, and how many are kept at most (the oldest goes first).
    static constexpr int closingHoldMs = 1500;
    static constexpr int maxClosingPlayers = 3;

    explicit MoviePlayerViewController(const QUrl &url, QWidget *parent = nullptr);
    ~MoviePlayerViewController() override;

    // file (a local path), http, https, rtsp.
    static bool isPlayableUrl(const QUrl &url);

    QUrl contentUrl() const { return m_url; }
    QMediaPlayer *moviePlayer() const { return m_player; }
    MovieVideoView *videoView() const { return m_video; }
    bool hasAudioOutput() const { return m_audio != nullptr; }

    void play();
    void pause();
    bool isPlaying() const;
    // Moves to `ms` from the start, once the length is known.
    void seek(qint64 ms);
    // The "完成" control: stops and finishes.
    void done();

    bool isFinished() const { return m_finished; }
    FinishReason finishReason() const { return m_reason; }
    // What the error was ("" unless it finished with an error).
    QString errorString() const { return m_error; }

    // A live stream (an HLS playlist or RTSP without a length, as a camera
    // sends): no position to seek and no remaining time.
    bool isLiveStream() const;

    // Finished players of web streams still kept (see closingHoldMs), and
    // the media of those whose screen went before their closing time was
    // over (deleted while playing, at a sign-out or a new sign-in).
    static int closingCount();
    // Lets every one of them go now (at sign-out; also as the app quits).
    static void endClosing();

    bool controlsVisible() const;
    // Whether their hiding time is running (it may end without hiding them:
    // while paused, for sound without a picture).
    bool controlsHidePending() const;
    // Shows the controls (and starts their hiding time) or hides them.
    void setControlsVisible(bool visible);

    // The controls, for tests and screens that style them.
    QWidget *topBar() const { return m_topBar; }
    QWidget *bottomBar() const { return m_bottomBar; }
    QToolButton *doneButton() const { return m_done; }
    QToolButton *playButton() const { return m_playPause; }
    QSlider *positionSlider() const { return m_slider; }
    QLabel *elapsedLabel() const { return m_elapsed; }
    QLabel *remainingLabel() const { return m_remaining; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

Q_SIGNALS:
    void playbackFinished(MoviePlayerViewController::FinishReason reason);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildControls();
    void layoutControls();
    void updateControls();
    void restartHideTimer();
    void hideControlsIfIdle();
    void finish(FinishReason reason, const QString &error = {});
    bool endedAtItsStart() const;
    void playAgainFromTheStart();
    // Keeps a finished player of a web stream for closingHoldMs.
    void holdWhileClosing();
    void endHold();
    // Keeps `held` (a finished player, or the media of one whose screen
    // went) for closingHoldMs, a few at a time.
    static void keepClosing(QObject *held);
    // Lets a held player, or the media of one whose screen went, go.
    static void releaseClosing(QObject *held);
    static QList<QObject *> &closingPlayers();
    static void watchQuit();
    static bool s_quitting; // the app is quitting

    QUrl m_url;
    QMediaPlayer *m_player = nullptr;
    StreamRelay *m_relay = nullptr; // for a web stream
    QFile *m_file = nullptr;        // a local file, open while the player has it
    QAudioOutput *m_audio = nullptr;
    MovieVideoView *m_video = nullptr;
    QWidget *m_topBar = nullptr;
    QWidget *m_bottomBar = nullptr;
    QToolButton *m_done = nullptr;
    QToolButton *m_playPause = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_remaining = nullptr;
    QTimer *m_hideTimer = nullptr;
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_started = false;
    bool m_finished = false;
    bool m_seeking = false;  // the teacher holds the slider
    bool m_holdOver = false; // its closing time is over
    bool m_heard = false;    // it got past its start
    bool m_playedAgain = false;
    FinishReason m_reason = FinishReason::PlaybackEnded;
    QString m_error;
};
