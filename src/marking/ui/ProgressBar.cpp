/*
 * Draws a segmented recording as coloured pieces laid end to end inside a dark track, with an
 * indicator image centred on the right end of the last piece. The recorder's screen appends a
 * piece when a segment starts, widens it as the segment runs, recolours it when marked and drops
 * it when the segment is deleted; each width change or deletion moves the indicator. A one-second
 * timer, while shining, runs a fade-out and fade-in of the indicator through its opacity effect.
 */
#include "marking/ui/ProgressBar.h"

#include "core/ui/Common.h"
#include "marking/ui/RecoderShowView.h"
#include "marking/ui/SBCaptureToolKit.h"
#include "platform/ui/AppWindow.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>

namespace {
void paint(QWidget *view, const QColor &color)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setAutoFillBackground(true);
}
} // namespace

ProgressBar *ProgressBar::getInstance(QWidget *parent)
{
    return new ProgressBar(QRect(0, 0, AppWindow::defaultContentSize().width(), 22), parent);
}

ProgressBar::ProgressBar(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setGeometry(frame);
    initalize();
}

void ProgressBar::initalize()
{
    RecoderShowView::registerImages();
    paint(this, backgroundColor());
    m_barView = new QWidget(this);
    // The track is 18 high from y 2, so in the 22-high bar 2 points of background show above and
    // below it.
    m_barView->setGeometry(0, 2, width(), 18);
    paint(m_barView, trackColor());

    m_progressIndicator = new QLabel(this);
    m_progressIndicator->setScaledContents(true);
    m_progressIndicator->setPixmap(Common::pixmapNamed(QStringLiteral("record_progressbar_front.png")));
    m_progressIndicator->resize(10, 22);
    // Starts with its centre at x 0, where refreshIndicatorPosition puts it when there are no
    // pieces, and vertically centred in a 22-high bar.
    m_progressIndicator->move(-5, height() / 2 - 11);
    m_indicatorOpacity = new QGraphicsOpacityEffect(m_progressIndicator);
    m_indicatorOpacity->setOpacity(1.0);
    m_progressIndicator->setGraphicsEffect(m_indicatorOpacity);
    m_progressIndicator->raise();
}

QWidget *ProgressBar::getProgressView()
{
    // The piece has no parent and is 1 point wide; addProgressView puts it into the track, and
    // callers widen it through setLastProgressToWidth.
    auto *piece = new QWidget();
    piece->setGeometry(0, 0, 1, 18);
    paint(piece, normalColor());
    return piece;
}

void ProgressBar::addProgressView()
{
    // A new piece starts where the last one ended: after one piece at x 0, 40 wide, the new one
    // goes at x 40 and the first becomes 39 wide.
    int x = 0;
    if (!m_progressViewArray.isEmpty()) {
        QWidget *last = m_progressViewArray.last();
        x = last->x() + last->width();
        // One point narrower, so a point of track shows between the pieces.
        SBCaptureToolKit::setViewToSizeWidth(last, std::max(0, last->width() - 1));
    }
    QWidget *piece = getProgressView();
    piece->setParent(m_barView);
    SBCaptureToolKit::setViewToOriginX(piece, x);
    piece->show();
    m_progressViewArray.append(piece);
}

void ProgressBar::setLastProgressToWidth(int width)
{
    if (m_progressViewArray.isEmpty())
        return;
    SBCaptureToolKit::setViewToSizeWidth(m_progressViewArray.last(), width);
    refreshIndicatorPosition();
}

void ProgressBar::setLastProgressToStyle(int style)
{
    if (m_progressViewArray.isEmpty())
        return;
    QWidget *last = m_progressViewArray.last();
    // Any other style value leaves the piece and the indicator as they are; Marked hides the
    // indicator until a Normal piece or a deletion shows it again.
    if (style == Normal) {
        paint(last, normalColor());
        m_progressIndicator->setVisible(true);
    } else if (style == Marked) {
        paint(last, markedColor());
        m_progressIndicator->setVisible(false);
    }
}

void ProgressBar::deleteLastProgress()
{
    if (m_progressViewArray.isEmpty())
        return;
    // The piece is deleted, not just hidden, and the indicator is shown again, since a Marked last
    // piece may have hidden it.
    delete m_progressViewArray.takeLast();
    m_progressIndicator->setVisible(true);
    refreshIndicatorPosition();
}

void ProgressBar::refreshIndicatorPosition()
{
    qreal x = 0;
    if (!m_progressViewArray.isEmpty()) {
        QWidget *last = m_progressViewArray.last();
        // The indicator follows the last piece's right edge but its centre is capped at the width
        // minus half the indicator plus 2: on a 320-wide bar with the 10-wide indicator, at most
        // 317.
        x = std::min<qreal>(last->x() + last->width(), width() - m_progressIndicator->width() / 2.0 + 2);
    }
    const QSize size = m_progressIndicator->size();
    m_progressIndicator->move(qRound(x - size.width() / 2.0), qRound(height() / 2.0 - size.height() / 2.0));
}

qreal ProgressBar::indicatorAlpha() const
{
    return m_indicatorOpacity->opacity();
}

void ProgressBar::startShining()
{
    // Assigning a new timer destroys any previous one, so a second call restarts the period
    // instead of adding a second ticker.
    m_shiningTimer = std::make_unique<QTimer>();
    connect(m_shiningTimer.get(), &QTimer::timeout, this, &ProgressBar::onTimer);
    m_shiningTimer->start(1000);
}

void ProgressBar::stopShining()
{
    // Destroying the timer ends the ticks; a blink stopped midway would leave the opacity
    // part-faded, so it is set back to 1.
    m_shiningTimer.reset();
    if (m_blink)
        m_blink->stop();
    m_indicatorOpacity->setOpacity(1.0);
}

void ProgressBar::onTimer()
{
    // Each tick fades from the current opacity to 0 in 0.5 s and back to 1 in 0.5 s, filling the
    // one-second period; the previous blink is stopped first, and DeleteWhenStopped frees it,
    // which clears the guarded pointer.
    auto *blink = new QSequentialAnimationGroup(this);
    auto *out = new QPropertyAnimation(m_indicatorOpacity, "opacity");
    out->setDuration(500);
    out->setStartValue(m_indicatorOpacity->opacity());
    out->setEndValue(0.0);
    auto *in = new QPropertyAnimation(m_indicatorOpacity, "opacity");
    in->setDuration(500);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    blink->addAnimation(out);
    blink->addAnimation(in);
    if (m_blink)
        m_blink->stop();
    m_blink = blink;
    blink->start(QAbstractAnimation::DeleteWhenStopped);
}
