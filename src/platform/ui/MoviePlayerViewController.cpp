#include "MoviePlayerViewController.h"
#include "platform/NotificationCenter.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QToolButton>
#include <QVideoWidget>

Q_LOGGING_CATEGORY(lcPlayer, "tc.platform.player")

const QString MoviePlayerViewController::playbackDidFinishNotification =
    QStringLiteral("MPMoviePlayerPlaybackDidFinishNotification");

namespace {

constexpr int kTopBarHeight = 44;
constexpr int kBottomBarHeight = 44;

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
    : BaseViewController(parent), m_url(url), m_player(new QMediaPlayer(this))
{
    setObjectName(QStringLiteral("moviePlayer"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // Sound only where there is somewhere to send it.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(QMediaDevices::defaultAudioOutput(), this);
        m_player->setAudioOutput(m_audio);
    }

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            finish(FinishReason::PlaybackEnded);
        else if (status == QMediaPlayer::InvalidMedia)
            finish(FinishReason::PlaybackError, m_player->errorString());
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error != QMediaPlayer::NoError)
            finish(FinishReason::PlaybackError, text);
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { updateControls(); });
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] { updateControls(); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this] { updateControls(); });
}

MoviePlayerViewController::~MoviePlayerViewController()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
    }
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
    m_video = new QVideoWidget(this);
    m_video->setObjectName(QStringLiteral("movieVideo"));
    m_player->setVideoOutput(m_video);
    buildControls();
    layoutControls();
    updateControls();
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
    m_player->setSource(m_url);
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
    m_playPause->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_playPause->setCursor(Qt::PointingHandCursor);
    connect(m_playPause, &QToolButton::clicked, this, [this] { isPlaying() ? pause() : play(); });
    m_slider = new QSlider(Qt::Horizontal, m_bottomBar);
    m_slider->setObjectName(QStringLiteral("moviePosition"));
    m_slider->setRange(0, 0);
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        seek(m_slider->value());
    });
    // A click on the groove or a key moves the value without a drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int) {
        if (!m_seeking)
            QMetaObject::invokeMethod(
                this, [this] { seek(m_slider->value()); }, Qt::QueuedConnection);
    });
    m_time = new QLabel(m_bottomBar);
    m_time->setObjectName(QStringLiteral("movieTime"));
    m_time->setStyleSheet(QStringLiteral("color: white; background: transparent; font-size: 12px;"));
    auto *bottom = new QHBoxLayout(m_bottomBar);
    bottom->setContentsMargins(6, 0, 10, 0);
    bottom->setSpacing(8);
    bottom->addWidget(m_playPause);
    bottom->addWidget(m_slider, 1);
    bottom->addWidget(m_time);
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

QString MoviePlayerViewController::timeText() const
{
    return clock(m_player->position()) + QStringLiteral(" / ") + clock(m_player->duration());
}

void MoviePlayerViewController::updateControls()
{
    if (!m_slider)
        return;
    m_playPause->setIcon(controlIcon(isPlaying()));
    m_playPause->setToolTip(isPlaying() ? QStringLiteral("暂停") : QStringLiteral("播放"));
    const qint64 duration = m_player->duration();
    m_slider->setEnabled(duration > 0 && m_player->isSeekable());
    if (!m_seeking) {
        const QSignalBlocker block(m_slider);
        m_slider->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        m_slider->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    }
    m_time->setText(timeText());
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
    if (m_finished)
        return;
    m_player->setPosition(std::clamp<qint64>(ms, 0, std::max<qint64>(0, m_player->duration())));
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
    m_player->stop();
    updateControls();
    QPointer<MoviePlayerViewController> self(this);
    Q_EMIT playbackFinished(reason);
    if (self)
        NotificationCenter::defaultCenter().post(playbackDidFinishNotification);
}
