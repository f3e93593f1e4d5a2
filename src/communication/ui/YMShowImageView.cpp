/*
 * Builds the full-screen picture browser: one YMShowImagePage per address, laid side by side
 * inside a plain child widget and placed by a horizontal content offset that layoutPages turns
 * into page geometries. A mouse drag goes first to the current page's pan, and whatever it gives
 * back moves the offset. A release snaps to a page through scrollToPage, which ends in
 * scrollViewDidEndDecelerating to fix m_page and reset the neighbours' zoom. Clicks are told apart
 * by a single-shot timer: a single click arms it and its timeout calls disappear, while a double
 * click stops it and toggles the zoom through changeBig.
 */
#include "communication/ui/YMShowImageView.h"

#include "communication/ui/YMShowImagePage.h"
#include "platform/Dispatch.h"
#include "platform/ui/InputFocus.h"
#include "platform/ui/InputGate.h"

#include <QApplication>
#include <QGestureEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <cmath>

YMShowImageView::YMShowImageView(const QRect &frame, int tag, const QStringList &urls, QWidget *parent)
    : QWidget(parent), m_selfFrame(frame)
{
    setObjectName(QStringLiteral("showImageView"));
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    m_opacity = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_opacity);
    // The browser starts fully transparent for the fade-in. This runs before configScrollViewWith,
    // so m_pages is still empty and setOpacity's loop never reaches the still-null m_scrollView.
    setOpacity(0);
    configScrollViewWith(tag, urls);
    // Two fingers pinch; one finger arrives as the mouse.
    setAttribute(Qt::WA_AcceptTouchEvents);
    // Pinches arrive as QEvent::Gesture and are handled in event().
    grabGesture(Qt::PinchGesture);
    m_singleTap.setSingleShot(true);
    // The timeout is the single-click close; a drag, a double click or a pinch stops it first.
    connect(&m_singleTap, &QTimer::timeout, this, &YMShowImageView::disappear);
}

YMShowImageView::~YMShowImageView() = default;

qreal YMShowImageView::opacity() const
{
    // The effect is disabled only once the opacity was set to 1 or more, so that case reads as
    // 1.0.
    return m_opacity->isEnabled() ? m_opacity->opacity() : 1.0;
}

void YMShowImageView::setOpacity(qreal opacity)
{
    m_opacity->setOpacity(opacity);
    // Fully shown, the pages paint straight to the screen.
    m_opacity->setEnabled(opacity < 1.0);
    // The effect asks for a repaint of the browser (or of its parent), and
    // Qt drops that: the pages are opaque and cover it, so nothing of it
    // seems left to paint. The screen would keep the first frame of the
    // fade (black) until a page repaints. The pages in view repaint
    // themselves instead, through the effect.
    for (YMShowImagePage *page : std::as_const(m_pages)) {
        // Only pages overlapping the visible area repaint; the others lie whole page widths away.
        if (page->geometry().intersects(m_scrollView->rect()))
            page->update();
    }
}

void YMShowImageView::configScrollViewWith(int tag, const QStringList &urls)
{
    m_scrollView = new QWidget(this);
    m_scrollView->setObjectName(QStringLiteral("pagingView"));
    // All dragging and clicking is handled by the browser itself, so mouse events pass through
    // this widget.
    m_scrollView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrollView->setAutoFillBackground(true);
    QPalette palette = m_scrollView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_scrollView->setPalette(palette);
    m_scrollView->setGeometry(0, 0, m_selfFrame.width(), m_selfFrame.height());
    // Every page is made now, one for each picture of the post, and every
    // picture starts loading.
    const qsizetype n = urls.size();
    for (qsizetype i = 0; i < n; ++i)
        m_pages.append(new YMShowImagePage(int(i), urls.at(i), m_selfFrame.size(), m_scrollView));
    // The tag minus 9999 is the tapped picture's index, clamped to the list. For example, tag
    // 10001 with 3 addresses gives 2; with no addresses it gives 0.
    const int first = std::clamp(tag - 9999, 0, std::max(0, int(n) - 1));
    m_page = first;
    // Puts the chosen page at x 0. For example, page 2 at width 375 gives an offset of 750, and
    // page 2 is placed at 2·375−750 = 0.
    setContentOffset(double(first) * m_selfFrame.width());
}

void YMShowImageView::show(QWidget *view, std::function<void()> didFinish)
{
    if (view && parentWidget() != view)
        setParent(view);
    // The browser never hides itself; disappear only calls this block.
    m_removeImg = std::move(didFinish);
    QWidget *before = window()->focusWidget();
    QWidget::show();
    raise();
    // The keys (the arrows page) reach the browser alone while it is up.
    InputFocus::cover(this, before);
    auto *fade = new QPropertyAnimation(this, "opacity", this);
    fade->setDuration(Dispatch::scaled(fadeInMs));
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // DeleteWhenStopped: the fade frees itself when it ends.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    InputGate::comesIn(this, fade);
}

void YMShowImageView::disappear()
{
    // A direct call also cancels a pending single-click close, so the block does not run a second
    // time from the timer.
    m_singleTap.stop();
    if (m_removeImg)
        m_removeImg();
}

// Example: a 375×667 view at scale 1.9 centred on (100,200) gives w 197.37 and h 351.05, so the
// rect starts at (1.32, 24.47).
QRectF YMShowImageView::zoomRectForScale(double scale, const QPointF &center, const QSizeF &viewSize)
{
    const double w = viewSize.width() / scale;
    const double h = viewSize.height() / scale;
    return QRectF(center.x() - w / 2, center.y() - h / 2, w, h);
}

void YMShowImageView::changeBig(const QPointF &at)
{
    YMShowImagePage *page = currentPage();
    if (!page)
        return;
    // m_doubleClick starts true, so the first double click zooms in at its point and the next
    // shows the whole picture again. The flag belongs to the browser, so it is shared by every
    // page.
    if (m_doubleClick)
        page->zoomToRect(zoomRectForScale(doubleClickScale, at, page->size()), true);
    else
        page->zoomToRect(QRectF(QPointF(0, 0), page->size()), true);
    m_doubleClick = !m_doubleClick;
}

void YMShowImageView::setContentOffset(double x)
{
    // With 3 pages of width 375 the offset runs from 0 to 750; with no pages it stays at 0.
    const double maxX = std::max(0.0, double(m_pages.size() - 1) * width());
    m_contentOffset = std::clamp(x, 0.0, maxX);
    layoutPages();
}

void YMShowImageView::layoutPages()
{
    const int w = width(), h = height();
    for (qsizetype i = 0; i < m_pages.size(); ++i)
        m_pages.at(i)->setGeometry(int(std::lround(double(i) * w - m_contentOffset)), 0, w, h);
}

void YMShowImageView::scrollToPage(int page, bool animated)
{
    // The arrow keys at either end stay on the first or last page.
    page = std::clamp(page, 0, std::max(0, int(m_pages.size()) - 1));
    const double target = double(page) * width();
    // Stopping the animation deletes it (DeleteWhenStopped), which clears the QPointer, and does
    // not emit finished.
    if (m_pagingAnimation)
        m_pagingAnimation->stop();
    // When no animation is needed, the paging settles at once.
    if (!animated || target == m_contentOffset) {
        setContentOffset(target);
        scrollViewDidEndDecelerating();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(Dispatch::scaled(pagingMs));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(m_contentOffset);
    animation->setEndValue(target);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setContentOffset(value.toDouble()); });
    // Settling happens only when the animation reaches its end; one stopped by a press leaves
    // m_page unchanged.
    connect(animation, &QVariantAnimation::finished, this, &YMShowImageView::scrollViewDidEndDecelerating);
    m_pagingAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void YMShowImageView::scrollViewDidEndDecelerating()
{
    // Guards the division below against a zero width.
    if (width() <= 0)
        return;
    // Truncates. After a settle the offset is an exact multiple of the width, so 750/375 gives
    // page 2.
    m_page = int(m_contentOffset / width());
    // The neighbours of the page now shown go back to the whole picture.
    for (int neighbour : {m_page + 1, m_page - 1})
        if (YMShowImagePage *page = m_pages.value(neighbour); page && page->zoomScale() != 1.0)
            page->setZoomScale(1.0, false);
}

void YMShowImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_scrollView)
        return;
    m_scrollView->setGeometry(rect());
    for (YMShowImagePage *page : std::as_const(m_pages))
        page->resize(size());
    // Recomputing the offset from m_page keeps the same page in view at the new width.
    setContentOffset(double(m_page) * width());
}

void YMShowImageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_dragging = false;
    // m_pressAt serves the drag threshold; m_lastAt gives the step-by-step deltas.
    m_pressAt = m_lastAt = event->position();
    // Paging stops where it stands so the drag carries on from there.
    if (m_pagingAnimation)
        m_pagingAnimation->stop();
}

void YMShowImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPointF at = event->position();
    // Until the press moves startDragDistance (Manhattan length), it still counts as a click.
    if (!m_dragging && (at - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        // A drag cancels a close armed by an earlier click.
        m_singleTap.stop();
    }
    const QPointF delta = at - m_lastAt;
    m_lastAt = at;
    // A zoomed picture moves first; what it cannot take moves the pages.
    double rest = delta.x();
    if (YMShowImagePage *page = currentPage())
        rest = page->pan(delta);
    setContentOffset(m_contentOffset - rest);
}

void YMShowImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        // A fifth of a page past the page shown turns to the next one.
        const double position = width() > 0 ? m_contentOffset / width() : 0;
        int target = m_page;
        if (position > m_page + 0.2)
            target = m_page + 1;
        else if (position < m_page - 0.2)
            target = m_page - 1;
        scrollToPage(target, true);
        return;
    }
    // The release ending a double click must not arm the close, or the double click would also
    // close the browser.
    if (m_afterDoubleClick) {
        m_afterDoubleClick = false;
        return;
    }
    // A single click closes, unless a second one follows in time.
    m_singleTap.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

void YMShowImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_singleTap.stop();
    // Qt delivers a double click in place of the second press, so it is set up as a press for the
    // move and release that follow.
    m_pressed = true;
    m_dragging = false;
    m_pressAt = m_lastAt = event->position();
    m_afterDoubleClick = true;
    changeBig(event->position());
}

void YMShowImageView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        // Without Ctrl, the wheel event is ignored so it can travel to the parent.
        event->ignore();
        return;
    }
    if (YMShowImagePage *page = currentPage()) {
        // Each 120 units of angleDelta is one notch: one notch gives 1.25, one back gives 0.8, and
        // two give 1.5625.
        const double steps = event->angleDelta().y() / 120.0;
        page->zoomBy(std::pow(1.25, steps), event->position());
    }
    event->accept();
}

void YMShowImageView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        scrollToPage(m_page - 1, true);
        break;
    case Qt::Key_Right:
        scrollToPage(m_page + 1, true);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool YMShowImageView::focusNextPrevChild(bool)
{
    // Returning true reports the focus move as handled without moving focus.
    return true; // Tab stays on the browser, never reaching what lies under it
}

bool YMShowImageView::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gestures = static_cast<QGestureEvent *>(event);
        // gesture() gives null when the event holds no pinch.
        if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
            if (YMShowImagePage *page = currentPage())
                page->zoomBy(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
            m_singleTap.stop();
            gestures->accept(pinch);
            return true;
        }
    }
    return QWidget::event(event);
}
