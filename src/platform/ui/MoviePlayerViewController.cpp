#include "MoviePlayerViewController.h"
#include "MovieVideoView.h"
#include "platform/Dispatch.h"
#include "platform/Lifetime.h"
#include "platform/NotificationCenter.h"
#include "platform/StreamRelay.h"

#include <QAudioDevice>
#include <QApplication>
#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QThread>
#include <QVideoSink>
#include <QTimer>
#include <QToolButton>

Q_LOGGING_CATEGORY(lcPlayer, "tc.platform.player")

bool MoviePlayerViewController::s_quitting = false;

const QString MoviePlayerViewController::playbackDidFinishNotification =
    QStringLiteral("MPMoviePlayerPlaybackDidFinishNotification");

namespace {

constexpr int kTopBarHeight = 44;
constexpr int kBottomBarHeight = 48;

// The play and pause signs, drawn white.
QIcon controlIcon(bool pause)
{
    QPixmap pixmap(44, 44);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    if (pause) {
        p.drawRect(QRectF(13, 11, 6, 22));
        p.drawRect(QRectF(25, 11, 6, 22));
    } else {
        QPainterPath triangle;
        triangle.moveTo(14, 10);
        triangle.lineTo(34, 22);
        triangle.lineTo(14, 34);
        triangle.closeSubpath();
        p.drawPath(triangle);
    }
    return QIcon(pixmap);
}

QString clock(qint64 ms)
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MoviePlayerViewController::MoviePlayerViewController(const QUrl &url, QWidget *parent)
    : BaseViewController(parent), m_url(url), m_player(new QMediaPlayer(this)), m_hideTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("moviePlayer"));
    watchQuit();
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &MoviePlayerViewController::hideControlsIfIdle);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // Sound only where there is somewhere to send it.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        m_player->setAudioOutput(m_audio);
    }

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        updateControls();
        if (status == QMediaPlayer::EndOfMedia && endedAtItsStart())
            playAgainFromTheStart();
        else if (status == QMediaPlayer::EndOfMedia)
            finish(FinishReason::PlaybackEnded);
        else if (status == QMediaPlayer::InvalidMedia)
            finish(FinishReason::PlaybackError, m_player->errorString());
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            finish(FinishReason::PlaybackError, text);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        updateControls();
        // Paused, the controls stay; playing again, they go after a while.
        if (isPlaying() && controlsVisible())
            restartHideTimer();
        else
            m_hideTimer->stop();
    });
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this] {
        updateControls();
        // A picture has turned up: the controls may go after a while now.
        if (m_player->hasVideo() && isPlaying() && controlsVisible() && !m_hideTimer->isActive())
            restartHideTimer();
    });
    connect(m_player, &QMediaPlayer::seekableChanged, this, [this] { updateControls(); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { updateControls(); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        m_heard = m_heard || position > 0;
        updateControls();
    });
}

MoviePlayerViewController::~MoviePlayerViewController()
{
    closingPlayers().removeOne(this);
    if (!m_player)
        return;
    m_player->disconnect(this);
    if (!m_relay) {
        // The player lets go of its media while it is whole: a decoder that
        // still has its outputs as the player is taken apart tells it of
        // their going when it is half gone, and the app crashes. (The
        // player, the first of the children, goes before the file it read.)
        m_player->stop();
        m_player->setSource(QUrl());
        return;
    }
    // A web stream's player goes down only after its stream was cut off
    // and the sources have taken that in (see finish()), whichever way its
    // screen goes: one whose closing time is over goes at once, any other
    // (deleted while it plays, or held) is cut off now and kept unseen
    // without its screen for the closing time.
    m_relay->cut();
    if (m_holdOver)
        return;
    m_player->pause();
    auto *media = new QObject;
    m_player->setParent(media); // the first to go
    m_relay->setParent(media);
    if (m_audio)
        m_audio->setParent(media);
    if (m_video)
        m_video->videoSink()->setParent(media);
    m_player = nullptr;
    if (s_quitting) {
        // The app is going: no later time comes for it.
        QThread::msleep(closingHoldMs);
        delete media;
        return;
    }
    keepClosing(media);
}

bool MoviePlayerViewController::isPlayableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return !url.toLocalFile().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("rtsp")) &&
           !url.host().isEmpty();
}

void MoviePlayerViewController::viewDidLoad()
{
    m_video = new MovieVideoView(this);
    m_player->setVideoSink(m_video->videoSink());
    buildControls();
    layoutControls();
    updateControls();
    // The controls show as it opens, so that the way back is seen.
    setControlsVisible(true);
}

void MoviePlayerViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (m_started)
        return;
    m_started = true;
    if (!isPlayableUrl(m_url)) {
        // Nothing to play: it ends as an error once it is on screen.
        QPointer<MoviePlayerViewController> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self)
                    self->finish(FinishReason::PlaybackError, QStringLiteral("unsupported address"));
            },
            Qt::QueuedConnection);
        return;
    }
    // No media may reach the player before it has taken its source: taking
    // it, the player pauses its pipeline and seeks to the start while
    // holding locks that GStreamer's streaming threads, decoding what came
    // meanwhile, wait for, and it waits on theirs. So a local file is read
    // here, on this thread, as the player asks for more (nothing is read
    // before setSourceDevice() returns), and a web stream's relay takes the
    // player's connections only from then on.
    if (m_url.scheme().toLower() == QLatin1String("file")) {
        auto *file = new QFile(m_url.toLocalFile(), this);
        if (!file->open(QIODevice::ReadOnly)) {
            // As any other file that does not play: it ends as an error.
            QPointer<MoviePlayerViewController> self(this);
            QMetaObject::invokeMethod(
                this,
                [self, error = file->errorString()] {
                    if (self)
                        self->finish(FinishReason::PlaybackError, error);
                },
                Qt::QueuedConnection);
            delete file;
            return;
        }
        m_file = file;
        m_player->setSourceDevice(m_file, m_url);
        m_player->play();
        return;
    }
    // A web stream goes through a relay of its own (see finish()).
    QUrl source = m_url;
    if (StreamRelay::relays(m_url)) {
        m_relay = new StreamRelay(m_url, this);
        if (!m_relay->address().isEmpty())
            source = m_relay->address();
    }
    m_player->setSource(source);
    if (m_relay)
        m_relay->open();
    m_player->play();
}

void MoviePlayerViewController::buildControls()
{
    const QString barStyle = QStringLiteral("background: rgba(0, 0, 0, 150);");
    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("movieTopBar"));
    m_topBar->setAttribute(Qt::WA_StyledBackground);
    m_topBar->setStyleSheet(barStyle);
    m_done = new QToolButton(m_topBar);
    m_done->setObjectName(QStringLiteral("movieDoneButton"));
    m_done->setText(QStringLiteral("完成"));
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setMinimumSize(64, kTopBarHeight);
    m_done->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent;"
                                         " font-size: 17px; padding: 0 12px; }"));
    connect(m_done, &QToolButton::clicked, this, &MoviePlayerViewController::done);
    auto *top = new QHBoxLayout(m_topBar);
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_done);
    top->addStretch();

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("movieBottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground);
    m_bottomBar->setStyleSheet(barStyle);
    m_playPause = new QToolButton(m_bottomBar);
    m_playPause->setObjectName(QStringLiteral("moviePlayButton"));
    m_playPause->setIconSize(QSize(32, 32));
    m_playPause->setMinimumSize(44, 44);
    m_playPause->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_playPause->setCursor(Qt::PointingHandCursor);
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        isPlaying() ? pause() : play();
        setControlsVisible(true);
    });
    const QString timeStyle = QStringLiteral("color: white; background: transparent; font-size: 12px;");
    m_elapsed = new QLabel(m_bottomBar);
    m_elapsed->setObjectName(QStringLiteral("movieElapsed"));
    m_elapsed->setStyleSheet(timeStyle);
    m_slider = new QSlider(Qt::Horizontal, m_bottomBar);
    m_slider->setObjectName(QStringLiteral("moviePosition"));
    m_slider->setRange(0, 0);
    // A thin track with a round knob, large enough for a finger.
    m_slider->setMinimumHeight(36);
    m_slider->setStyleSheet(QStringLiteral(
        "QSlider::groove:horizontal { height: 3px; background: rgba(255, 255, 255, 90); border-radius: 1px; }"
        "QSlider::sub-page:horizontal { background: white; border-radius: 1px; }"
        "QSlider::handle:horizontal { background: white; width: 16px; height: 16px; margin: -7px 0;"
        " border-radius: 8px; }"
        "QSlider::handle:horizontal:disabled { background: rgba(255, 255, 255, 120); }"));
    connect(m_slider, &QSlider::sliderPressed, this, [this] {
        m_seeking = true;
        m_hideTimer->stop();
    });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        seek(m_slider->value());
        setControlsVisible(true);
    });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        m_elapsed->setText(clock(value));
        m_remaining->setText(QStringLiteral("-") + clock(m_player->duration() - value));
    });
    // A tap on the track or a key moves the value without a drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
        if (!m_seeking)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    seek(m_slider->value());
                    setControlsVisible(true);
                },
                Qt::QueuedConnection);
    });
    m_remaining = new QLabel(m_bottomBar);
    m_remaining->setObjectName(QStringLiteral("movieRemaining"));
    m_remaining->setStyleSheet(timeStyle);
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(6, 0, 10, 0);
    bottom->setSpacing(8);
    bottom->addWidget(m_playPause);
    bottom->addWidget(m_elapsed);
    bottom->addWidget(m_slider, 1);
    bottom->addWidget(m_remaining);
}

void MoviePlayerViewController::layoutControls()
{
    if (!m_video)
        return;
    m_video->setGeometry(rect());
    m_topBar->setGeometry(0, 0, width(), kTopBarHeight);
    m_bottomBar->setGeometry(0, height() - kBottomBarHeight, width(), kBottomBarHeight);
    m_topBar->raise();
    m_bottomBar->raise();
}

void MoviePlayerViewController::resizeEvent(QResizeEvent *event)
{
    BaseViewController::resizeEvent(event);
    layoutControls();
}

bool MoviePlayerViewController::isLiveStream() const
{
    // A stream's kind shows in its address: an HLS playlist or RTSP. It is
    // live when it has no length (GStreamer still calls a live playlist
    // seekable); a file whose length shows only while it plays is not.
    const QString scheme = m_url.scheme().toLower();
    const QString path = m_url.path().toLower();
    const bool stream = scheme == QLatin1String("rtsp") || path.endsWith(QLatin1String(".m3u8")) ||
                        path.endsWith(QLatin1String(".m3u"));
    if (!stream)
        return false;
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::StalledMedia:
        return m_player->duration() <= 0;
    default:
        return false;
    }
}

bool MoviePlayerViewController::controlsVisible() const
{
    return m_topBar && m_topBar->isVisibleTo(this);
}

bool MoviePlayerViewController::controlsHidePending() const
{
    return m_hideTimer->isActive();
}

void MoviePlayerViewController::setControlsVisible(bool visible)
{
    if (!m_topBar)
        return;
    m_topBar->setVisible(visible);
    m_bottomBar->setVisible(visible);
    if (visible)
        restartHideTimer();
    else
        m_hideTimer->stop();
}

void MoviePlayerViewController::restartHideTimer()
{
    m_hideTimer->start(Dispatch::scaled(controlsHideMs));
}

void MoviePlayerViewController::hideControlsIfIdle()
{
    // Sound without a picture keeps its controls: there is nothing to uncover.
    if (isPlaying() && m_player->hasVideo() && !m_seeking)
        setControlsVisible(false);
}

void MoviePlayerViewController::mousePressEvent(QMouseEvent *event)
{
    // The bars take their own presses; this is a press on the picture.
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressAt = event->position();
    }
    event->accept();
}

void MoviePlayerViewController::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // A tap, not a drag, shows the controls, or hides them when they show.
    if ((event->position() - m_pressAt).manhattanLength() <= QApplication::startDragDistance())
        setControlsVisible(!controlsVisible() || !m_player->hasVideo());
    event->accept();
}

void MoviePlayerViewController::updateControls()
{
    if (!m_slider)
        return;
    m_playPause->setIcon(controlIcon(isPlaying()));
    m_playPause->setToolTip(isPlaying() ? QStringLiteral("暂停") : QStringLiteral("播放"));
    const qint64 duration = m_player->duration();
    const qint64 position = m_player->position();
    const bool live = isLiveStream();
    m_slider->setVisible(!live);
    m_remaining->setVisible(!live);
    m_slider->setEnabled(duration > 0 && m_player->isSeekable() && !m_finished);
    if (!m_seeking) {
        const QSignalBlocker block(m_slider);
        m_slider->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        m_slider->setValue(int(std::min<qint64>(position, INT_MAX)));
        m_elapsed->setText(clock(position));
        m_remaining->setText(QStringLiteral("-") + clock(std::max<qint64>(0, duration - position)));
    }
}

void MoviePlayerViewController::play()
{
    if (!m_finished && m_started && isPlayableUrl(m_url))
        m_player->play();
}

void MoviePlayerViewController::pause()
{
    if (!m_finished)
        m_player->pause();
}

bool MoviePlayerViewController::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MoviePlayerViewController::seek(qint64 ms)
{
    // A seek makes the length known at that moment the point where playing
    // stops. An MP3 without an info frame has none until it has played a
    // little: a seek then would end it at once, so there is none.
    if (m_finished || m_player->duration() <= 0)
        return;
    m_player->setPosition(std::clamp<qint64>(ms, 0, m_player->duration()));
}

bool MoviePlayerViewController::endedAtItsStart() const
{
    // GStreamer can end a medium as it starts: the first seek of a player
    // that has only just been told to play may stop at the length known at
    // that moment, none yet when the machine is slow to read the file. It
    // then reports the end with nothing played of a medium seconds long.
    constexpr qint64 kLongerThanAStart = 1000;
    return !m_heard && !m_playedAgain && m_player->duration() > kLongerThanAStart;
}

void MoviePlayerViewController::playAgainFromTheStart()
{
    // Once: a medium that really ends at its start ends the second time.
    m_playedAgain = true;
    qCInfo(lcPlayer) << "ended before it had played; playing it once more from the start";
    QPointer<MoviePlayerViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && !self->m_finished)
                self->m_player->play();
        },
        Qt::QueuedConnection);
}

void MoviePlayerViewController::done()
{
    finish(FinishReason::UserExited);
}

void MoviePlayerViewController::finish(FinishReason reason, const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_reason = reason;
    m_error = reason == FinishReason::PlaybackError ? error : QString();
    // The error text may quote the address (with its query): it is kept, not logged.
    if (reason == FinishReason::PlaybackError)
        qCInfo(lcPlayer) << "playback failed, error" << int(m_player->error());
    // A web stream is cut off first, then paused, not stopped. Stopping
    // goes back to the start: with GStreamer a seek, which over HTTP opens
    // new requests, and a stop waits on this thread (in the playlist reader,
    // or for the picture to settle) for what hangs on a stream that does not
    // answer. And the HTTP source must not be taken down while a request of
    // its own is under way: that races libsoup's thread and can crash the
    // app. Cut off by its relay, the stream's transfers end at once and
    // every later request is refused at once; the pause returns at once and
    // opens none. The player then stays (held, unseen) for a short fixed
    // time while the sources take in that their transfers ended, and goes.
    if (m_relay) {
        m_relay->cut();
        m_player->pause();
        holdWhileClosing();
    } else {
        m_player->stop();
    }
    updateControls();
    QPointer<MoviePlayerViewController> self(this);
    Q_EMIT playbackFinished(reason);
    if (self)
        NotificationCenter::defaultCenter().post(playbackDidFinishNotification);
}

void MoviePlayerViewController::watchQuit()
{
    static bool watching = false;
    if (watching || !QCoreApplication::instance())
        return;
    // Nothing held outlives the app's last moment.
    watching = true;
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(), [] {
        s_quitting = true;
        endClosing();
    });
}

void MoviePlayerViewController::holdWhileClosing()
{
    Lifetime::hold(this);
    keepClosing(this);
}

void MoviePlayerViewController::keepClosing(QObject *held)
{
    closingPlayers().append(held);
    QTimer::singleShot(closingHoldMs, held, [held] { releaseClosing(held); });
    // Only a few at a time: the oldest goes first.
    while (closingPlayers().size() > maxClosingPlayers)
        releaseClosing(closingPlayers().constFirst());
}

void MoviePlayerViewController::endHold()
{
    if (!closingPlayers().removeOne(this))
        return;
    m_holdOver = true;
    Lifetime::release(this);
}

void MoviePlayerViewController::releaseClosing(QObject *held)
{
    if (auto *player = qobject_cast<MoviePlayerViewController *>(held))
        player->endHold();
    else if (closingPlayers().removeOne(held))
        held->deleteLater(); // the media of a player whose screen went
}

QList<QObject *> &MoviePlayerViewController::closingPlayers()
{
    static QList<QObject *> players;
    return players;
}

int MoviePlayerViewController::closingCount()
{
    return int(closingPlayers().size());
}

void MoviePlayerViewController::endClosing()
{
    const QList<QObject *> players = closingPlayers();
    for (QObject *player : players)
        releaseClosing(player);
}
