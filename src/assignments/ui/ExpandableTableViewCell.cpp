/*
 * Head-row widget that turns a left-button press followed by a left-button release inside its
 * bounds into a single tapped signal, which the table connects to its fold toggle.
 */
#include "assignments/ui/ExpandableTableViewCell.h"

#include <QMouseEvent>

ExpandableTableViewCell::ExpandableTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent), m_reuseIdentifier(reuseIdentifier)
{
    setAutoFillBackground(true);
}

void ExpandableTableViewCell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ExpandableTableViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the cell (the pointer dragged off), or one without a left press before it,
    // is no tap; m_pressed is cleared in every case.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap)
        Q_EMIT tapped();
}
