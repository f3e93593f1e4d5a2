/*
 * Draws rich text with emoticons through a RichTextLayout and turns presses into taps and long
 * presses for its delegate. A press arms LongPress; moving beyond the drag distance cancels it;
 * the release decides by timestamps whether a tap or a long press happened. manageGesture first
 * looks for a clickable range under the point, highlights it with selection widgets and calls
 * clickWFCoretext. Otherwise, when whole-view touches are on, it dims the view and reports a click
 * or a long click. paintEvent records where the fold cuts the text, which
 * judgeIndexInSelectedRange uses to clip highlights.
 */
#include "communication/ui/WFTextView.h"

#include "communication/ui/CircleImages.h"
#include "communication/ui/WFCoretextDelegate.h"
#include "communication/ui/WFHudView.h"
#include "platform/Dispatch.h"
#include "platform/ui/LongPress.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>

WFTextView::WFTextView(const QRectF &frame, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFrame(frame);
    // The long press fires from the timer at the press point with type 2, while the finger is
    // still down.
    m_longPress = new LongPress([this] { manageGesture(m_pressAt, 2); }, this, kLongPressMs);
}

WFTextView::~WFTextView() = default;

void WFTextView::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
    // The layout width follows the frame, so lines break at the widget's width.
    m_layout.setWidth(frame.width());
}

void WFTextView::setDelegate(WFCoretextDelegate *delegate)
{
    m_delegate.set(delegate);
}

void WFTextView::setOldString(const QString &oldString, const QString &newString)
{
    m_layout.setText(oldString, newString, m_attributedData,
                     m_textColor.isValid() ? m_textColor : RichTextLayout::defaultRangeColor());
    // The text is always stored, but a repaint is requested only when m_isDraw is set.
    if (m_isDraw)
        update();
}

QImage WFTextView::getEmotionForKey(const QString &key)
{
    return CircleImages::emoticon(key);
}

QList<QWidget *> WFTextView::selectionsViews() const
{
    QList<QWidget *> views;
    for (const QPointer<QWidget> &v : m_selections)
        if (v)
            views.append(v);
    return views;
}

void WFTextView::paintEvent(QPaintEvent *)
{
    if (m_layout.newString().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_layout.draw(&painter);
    for (const RichTextLayout::Emoticon &e : m_layout.emoticons()) {
        const QImage picture = getEmotionForKey(e.number);
        if (!picture.isNull())
            painter.drawImage(e.rect, picture);
    }
    // m_limitCharIndex is updated only when the text reaches kFoldLines lines. Otherwise it keeps
    // its earlier value.
    if (m_layout.lineCount() >= RichTextLayout::kFoldLines)
        m_limitCharIndex = m_layout.characterIndexAfterFold();
}

void WFTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Each press resets the hand-over flag, so a copy toast belongs only to the long press that
    // set it.
    m_handedOver = false;
    m_pressAt = event->position();
    m_longPress->press(event->timestamp());
    event->accept();
}

void WFTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    // A press that moves is no tap and no long press (the list may scroll).
    if ((event->position() - m_pressAt).manhattanLength() > QGuiApplication::styleHints()->startDragDistance()) {
        m_pressed = false;
        m_longPress->cancel();
    }
}

void WFTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A tap or a long press by when she lifted her finger, not by when the
    // app got round to it.
    const bool longPressed = m_longPress->release(event->timestamp());
    // A tap needs the press to have stayed in place and no long press to have fired by the release
    // time.
    const bool tapped = m_pressed && !longPressed;
    m_pressed = false;
    if (tapped)
        manageGesture(event->position(), 1);
    else if (longPressed)
        removeLongClickArea();
}

void WFTextView::manageGesture(const QPointF &point, int type)
{
    if (!m_layout.newString().isEmpty()) {
        if (const std::optional<int> index = m_layout.characterIndexAt(point)) {
            // The delegate's answer may take this view off the screen.
            QPointer<WFTextView> self(this);
            if (judgeIndexInSelectedRange(*index)) {
                // The check skips scheduling when the delegate's call destroyed this view. The
                // highlight is removed after kFeedbackMs.
                if (self)
                    Dispatch::after(
                        Dispatch::scaled(kFeedbackMs), [this] { removeSelections(); }, this);
                return;
            }
        }
    }
    // Points outside every range get whole-view handling only when m_canClickAll is set.
    if (!m_canClickAll)
        return;
    if (type == 1)
        clickAllContext();
    else if (type == 2)
        longClickAllContext();
}

bool WFTextView::judgeIndexInSelectedRange(int index)
{
    const std::optional<int> hit = m_layout.entryAt(index);
    if (!hit)
        return false;
    const RangeEntry entry = m_layout.attributedData().at(*hit);
    TextRange shown = entry.range;
    // A range cut by the fold is highlighted down to the fold.
    if (m_isFold && shown.location < m_limitCharIndex && m_limitCharIndex < shown.end())
        shown.length = m_limitCharIndex - shown.location;
    drawViewFromRects(m_layout.rectsForRange(shown));
    if (WFCoretextDelegate *d = m_delegate.get())
        d->clickWFCoretext(entry.value, m_replyIndex);
    return true;
}

void WFTextView::drawViewFromRects(const QList<QRectF> &rects)
{
    for (const QRectF &rect : rects) {
        // A range that wraps across lines gives several rects and so several widgets. They are
        // held by QPointer, so removeSelections skips any already deleted.
        auto *view = new QWidget(this);
        view->setObjectName(QStringLiteral("selection"));
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->setGeometry(rect.toRect());
        view->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 64); border-radius: 4px;"));
        view->show();
        m_selections.append(view);
    }
}

void WFTextView::removeSelections()
{
    for (const QPointer<QWidget> &view : std::as_const(m_selections))
        delete view.data();
    m_selections.clear();
}

void WFTextView::showDimming()
{
    // The previous overlay is deleted first, so at most one dimming exists at a time.
    delete m_dimming.data();
    auto *dim = new QWidget(this);
    dim->setObjectName(QStringLiteral("dimming"));
    dim->setAttribute(Qt::WA_TransparentForMouseEvents);
    dim->setGeometry(0, 0, width(), height());
    dim->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 102);"));
    dim->show();
    m_dimming = dim;
    // The overlay is also its own context, so a release that deleted it earlier leaves the timer
    // nothing to delete.
    Dispatch::after(
        Dispatch::scaled(kFeedbackMs), [dim] { delete dim; }, dim);
}

void WFTextView::clickAllContext()
{
    showDimming();
    if (WFCoretextDelegate *d = m_delegate.get())
        d->clickWFCoretext(QString(), m_replyIndex);
}

void WFTextView::longClickAllContext()
{
    showDimming();
    // Only a view with reply index −1 hands over the whole original text. That also arms the
    // "复制成功" toast shown at release.
    const bool wholeText = m_replyIndex == -1;
    m_handedOver = wholeText;
    if (WFCoretextDelegate *d = m_delegate.get())
        d->longClickWFCoretext(wholeText ? m_layout.oldString() : QString(), m_replyIndex);
}

void WFTextView::removeLongClickArea()
{
    // The dimming goes away at release rather than waiting for its timer.
    delete m_dimming.data();
    if (m_handedOver) {
        // The flag is cleared before the toast, so each long press shows it at most once.
        m_handedOver = false;
        WFHudView::showMsg(QStringLiteral("复制成功"), nullptr);
    }
}
