/*
 * Implements the single recording overlay: one shared instance, made on first request inside the
 * current app window's content area, draws a translucent rounded panel and places the microphone
 * picture, level meter, prompt and countdown about its centre. It watches its parent's resizes to
 * refit itself. Its own show sets the opacity at once, while hide fades it out over half a second
 * and only then hides the widget. The setters switch between the recording form (microphone beside
 * the meter), the back form (a wider centred picture, no meter) and the countdown, which hides
 * both pictures.
 */
#include "marking/ui/RecoderShowView.h"

#include "core/ui/Common.h"
#include "platform/ui/AppWindow.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

// A guarded pointer: if the overlay is deleted with its window, the next shareRecoderView call
// makes a new one.
QPointer<RecoderShowView> &sharedView()
{
    static QPointer<RecoderShowView> view;
    return view;
}

// Where a label of `size` goes with its centre at `centre`.
QRect centred(QPointF centre, QSize size)
{
    return QRect(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0), size.width(),
                 size.height());
}

} // namespace

static int registerMarkingImages()
{
    Q_INIT_RESOURCE(marking_images);
    return 1;
}

void RecoderShowView::registerImages()
{
    // The function-local static runs the resource registration once, however many overlays or
    // progress bars call this.
    static const int once = registerMarkingImages();
    Q_UNUSED(once);
}

RecoderShowView *RecoderShowView::shareRecoderView()
{
    QPointer<RecoderShowView> &view = sharedView();
    if (!view) {
        AppWindow *window = AppWindow::current();
        // Without a current window the overlay has no parent and becomes its own frameless,
        // topmost, translucent window.
        view = new RecoderShowView(window ? window->contentArea() : nullptr);
    }
    return view;
}

RecoderShowView::RecoderShowView(QWidget *parent)
    : QWidget(parent), m_voiceImageView(new QLabel(this)), m_volumeImageView(new QLabel(this)),
      m_titleLabel(new QLabel(this)), m_timeLabel(new QLabel(this)), m_opacity(new QGraphicsOpacityEffect(this))
{
    registerImages();
    setAttribute(Qt::WA_NoSystemBackground);
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);

    m_voiceImageView->setScaledContents(true);
    m_volumeImageView->setScaledContents(true);
    setVoiceImage(QStringLiteral("v.png"), 60);
    setVolumeImage(QStringLiteral("voice1.png"));

    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setFont(Common::pixelFont(15, true));
    m_titleLabel->setText(QStringLiteral("松开发送"));
    // The title starts with a transparent background; passing the text back through setTitleString
    // builds its style sheet.
    setTitleString(m_titleLabel->text(), Qt::transparent);

    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->setFont(Common::pixelFont(77, true));
    m_timeLabel->setStyleSheet(QStringLiteral("color: white; background: transparent; border-radius: 5px;"));

    if (parent) {
        // Watching the parent lets a resize refit the overlay through layoutInParent.
        parent->installEventFilter(this);
    } else {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_TranslucentBackground);
        resize(AppWindow::defaultContentSize());
    }
    layoutInParent();
    // QWidget::show, not the overridden show, so the overlay first appears at full opacity, not at
    // the 0.8 that show() sets.
    QWidget::show();
    raise();
}

void RecoderShowView::layoutInParent()
{
    // Covers the parent except its bottom 64 points: in a 320 x 568 parent, 320 x 504.
    if (QWidget *p = parentWidget())
        setGeometry(0, 0, p->width(), std::max(0, p->height() - 64));
    const QPointF c = QRectF(rect()).center();
    const QRect voice = m_voiceImageView->geometry();
    // The voice picture sits 20 left of the middle, beside the meter, except the back picture,
    // which is centred; a width not yet set falls back to 60.
    m_voiceImageView->setGeometry(
        centred(QPointF(c.x() - (m_voiceImageName == QStringLiteral("voice_back.png") ? 0 : 20), c.y()),
                QSize(voice.width() > 0 ? voice.width() : 60, 100)));
    // The meter's centre is 30 right of the middle, the prompt's 80 below it, and the countdown
    // covers 150 x 150 over the middle.
    m_volumeImageView->setGeometry(centred(QPointF(c.x() + 30, c.y()), QSize(30, 100)));
    m_titleLabel->setGeometry(centred(QPointF(c.x(), c.y() + 80), QSize(165, 30)));
    m_timeLabel->setGeometry(centred(c, QSize(150, 150)));
}

bool RecoderShowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutInParent();
    return QWidget::eventFilter(watched, event);
}

void RecoderShowView::paintEvent(QPaintEvent *)
{
    // The panel: 200 x 200, black at 0.4, corner radius 10, in the middle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 102));
    const QPointF c = QRectF(rect()).center();
    p.drawRoundedRect(QRectF(c.x() - 100, c.y() - 100, 200, 200), 10, 10);
}

qreal RecoderShowView::alpha() const
{
    return m_opacity->opacity();
}

void RecoderShowView::setAlpha(qreal alpha)
{
    m_opacity->setOpacity(alpha);
}

void RecoderShowView::show()
{
    if (m_fade)
        m_fade->stop();
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    QWidget::show();
    raise();
    // Stops any fade still running and takes taps again, which hide had turned off, so a show
    // during a fade wins.
    setAlpha(0.8);
}

void RecoderShowView::hide()
{
    if (m_fade)
        m_fade->stop();
    setAlpha(1.0);
    // Fading away it takes no taps: 下一个 and back work at once. Its going
    // brings nothing in: the screen showed through it the whole time and
    // nothing beneath moved, and it goes at the end of a held press, which
    // no double click follows; so her next tap is hers at once.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fade is deleted when stopped, which clears the guarded m_fade; show() stopping it midway
    // skips finished, so the widget is not hidden after all.
    auto *fade = new QPropertyAnimation(m_opacity, "opacity", this);
    fade->setDuration(500);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] { QWidget::hide(); });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void RecoderShowView::setTitleString(const QString &text, const QColor &background)
{
    m_titleLabel->setText(text);
    m_titleBackground = background;
    // The background goes into the style sheet as rgba, with its alpha as 0 to 255.
    m_titleLabel->setStyleSheet(
        QStringLiteral("color: white; border-radius: 5px; background-color: rgba(%1, %2, %3, %4);")
            .arg(background.red())
            .arg(background.green())
            .arg(background.blue())
            .arg(background.alpha()));
}

void RecoderShowView::setVoiceImage(const QString &name, int width)
{
    m_voiceImageName = name;
    m_voiceImageView->setPixmap(Common::pixmapNamed(name));
    // Only the size changes here; the position is left to layoutInParent or to the caller, which
    // recentres the picture.
    QRect frame = m_voiceImageView->geometry();
    frame.setWidth(width);
    frame.setHeight(100);
    m_voiceImageView->setGeometry(frame);
}

void RecoderShowView::setVolumeImage(const QString &name)
{
    m_volumeImageName = name;
    // An empty name clears the meter, as the back form does.
    if (name.isEmpty())
        m_volumeImageView->clear();
    else
        m_volumeImageView->setPixmap(Common::pixmapNamed(name));
}

void RecoderShowView::setProgress(int level)
{
    // Back to the recording form: 60 wide, centre x 20 left of the middle,
    // its own centre y kept.
    const qreal centreY = QRectF(m_voiceImageView->geometry()).center().y();
    setVoiceImage(QStringLiteral("v.png"), 60);
    m_voiceImageView->setGeometry(
        centred(QPointF(QRectF(rect()).center().x() - 20, centreY), m_voiceImageView->size()));
    // The level is put into the picture name: level 3 shows voice3.png.
    setVolumeImage(QStringLiteral("voice%1.png").arg(level));
}

void RecoderShowView::setRemainTime(int elapsed, int limit)
{
    // The seconds left are shown as a whole count: 55 elapsed of a 60 limit shows 5.
    m_timeLabel->setText(QString::number(limit - elapsed));
    m_timeLabel->setVisible(true);
    m_voiceImageView->setVisible(false);
    m_volumeImageView->setVisible(false);
}

void RecoderShowView::hiddenRemainTime()
{
    m_timeLabel->setVisible(false);
    m_voiceImageView->setVisible(true);
    m_volumeImageView->setVisible(true);
}

void RecoderShowView::setBackimage()
{
    // The back form: 80 wide, centred horizontally at its present height, with the meter cleared.
    setVoiceImage(QStringLiteral("voice_back.png"), 80);
    const QRectF frame = QRectF(m_voiceImageView->geometry());
    m_voiceImageView->setGeometry(
        centred(QPointF(QRectF(rect()).center().x(), frame.center().y()), frame.size().toSize()));
    setVolumeImage(QString());
}
