/*
 * Draws and lays out one tappable row: a white background that turns grey while a left-button
 * press is held, a separator line, the title label in the left half and either the detail label or
 * an accessory view at the right. A press and a release together make a tap, and clicked() is
 * emitted only when both are the left button and the release lands inside the row. relayout() runs
 * on every resize and on every accessory change, so the geometry follows the current size.
 */
#include "session/ui/PersonalInfoCell.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kMargin = 15;
}

PersonalInfoCell::PersonalInfoCell(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_detail(new QLabel(this))
{
    // paintEvent fills the whole rectangle every time, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The teacher's name and number come from the server: text, never markup.
    m_title->setTextFormat(Qt::PlainText);
    m_detail->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_detail->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_detail->setStyleSheet(QStringLiteral("color: rgb(142, 142, 147);"));
    // Both labels let presses through, so a tap on the text still reaches the row's own press and
    // release handlers.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_detail->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PersonalInfoCell::setAccessoryView(QWidget *view)
{
    // Passing the current view again must return here; otherwise the delete below would destroy
    // the view just handed in.
    if (m_accessory == view)
        return;
    delete m_accessory;
    m_accessory = view;
    if (view) {
        view->setParent(this);
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->show();
    }
    relayout();
}

void PersonalInfoCell::mousePressEvent(QMouseEvent *event)
{
    // A press with any other button clears the flag, so its release can never emit clicked().
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void PersonalInfoCell::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the row before releasing cancels the tap: a release at a point outside rect()
    // emits nothing.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tapped)
        Q_EMIT clicked();
}

void PersonalInfoCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void PersonalInfoCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_pressed ? QColor(217, 217, 217) : QColor(Qt::white));
    p.setPen(QColor(200, 199, 204));
    // The separator runs along the bottom pixel row, from the left margin to the right edge.
    p.drawLine(kMargin, height() - 1, width(), height() - 1);
}

void PersonalInfoCell::relayout()
{
    const int w = width(), h = height();
    int right = w - kMargin;
    if (m_accessory) {
        const QSize size = m_accessory->size();
        m_accessory->move(right - size.width(), (h - size.height()) / 2);
        // With width 320 and a 30-pixel accessory, right starts at 305, the accessory sits at x
        // 275, and right becomes 265.
        right -= size.width() + 10;
        m_detail->hide();
    } else {
        m_detail->show();
    }
    // With width 320, half is 145: the title covers x 15 to 160 and, with no accessory, the detail
    // covers 160 to 305.
    const int half = (w - 2 * kMargin) / 2;
    m_title->setGeometry(kMargin, 0, half, h);
    m_detail->setGeometry(kMargin + half, 0, right - kMargin - half, h);
}
