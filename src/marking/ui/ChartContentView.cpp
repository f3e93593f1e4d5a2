/*
 * Builds an answer bubble from stacked children: background, text label, media picture, busy
 * indicator and length label. The label, media and length children let mouse events through, so
 * presses land on the view itself. Presses and releases go to a LongPress, which decides between a
 * long press (handled by longTap) and a tap. A tap on the view blocks further mouse input for
 * tapPauseMs before the delegate hears of it.
 */
#include "marking/ui/ChartContentView.h"

#include "marking/ui/ActivityIndicatorView.h"
#include "platform/Dispatch.h"
#include "platform/ui/LongPress.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

ChartContentView::ChartContentView(const QRect &frame, QWidget *parent)
    : QWidget(parent), m_back(new QLabel(this)), m_label(new QLabel(this)), m_media(new QLabel(this)),
      m_indicator(new ActivityIndicatorView(this)), m_duration(new QLabel(this))
{
    setObjectName(QStringLiteral("chartView"));
    m_back->setObjectName(QStringLiteral("backImageView"));
    m_back->setScaledContents(true);
    m_label->setObjectName(QStringLiteral("contentLabel"));
    m_label->setTextFormat(Qt::PlainText); // a child's text, never markup
    m_duration->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont labelFont(QStringLiteral("HelveticaNeue"));
    labelFont.setPixelSize(14);
    m_label->setFont(labelFont);
    m_media->setObjectName(QStringLiteral("mediaImageView"));
    m_media->setScaledContents(true);
    m_media->setProperty("tag", 105);
    m_duration->setObjectName(QStringLiteral("audioDurationTimeLabel"));
    m_duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small;
    small.setPixelSize(12);
    m_duration->setFont(small);
    m_duration->setStyleSheet(QStringLiteral("QLabel { color: grey; background: transparent; }"));
    for (QWidget *child :
         {static_cast<QWidget *>(m_label), static_cast<QWidget *>(m_media), static_cast<QWidget *>(m_duration)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_press = new LongPress([this] { longTap(); }, this);
    setFrame(frame);
}

void ChartContentView::setFrame(const QRect &frame)
{
    setGeometry(frame);
    m_back->setGeometry(rect());
    // The text inset is 20 px on the child's side, 10 on the teacher's and 5 otherwise. The width
    // always loses 20 px.
    const int x = m_message.messageType == 0 ? 20 : m_message.messageType == 1 ? 10 : 5;
    m_label->setGeometry(x, 0, width() - 20, height());
}

void ChartContentView::tapPress()
{
    // A second tap within 0.3 s is lost.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QPointer<ChartContentView> self(this);
    Dispatch::after(
        tapPauseMs,
        [self] {
            if (self)
                self->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        },
        this);
    if (ChartContentViewDelegate *d = m_delegate.get())
        d->chartContentViewTapPress(this, m_label->text());
}

void ChartContentView::longTap()
{
    if (ChartContentViewDelegate *d = m_delegate.get())
        d->chartContentViewLongPress(this, m_label->text());
}

void ChartContentView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_press->press(event->timestamp());
    event->accept();
}

void ChartContentView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap or a long press by when she lifted her finger, not by when the
    // app got round to it.
    if (event->button() == Qt::LeftButton && !m_press->release(event->timestamp()) &&
        rect().contains(event->position().toPoint()))
        tapPress();
    event->accept();
}
