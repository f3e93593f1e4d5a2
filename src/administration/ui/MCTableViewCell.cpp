/*
 * Builds one row of the class drop-down, sized as fractions of the row frame: the class name on
 * the left and the "管理班级" button from 0.66 of the width. The button carries the row index in its
 * "tag" property. A click passes the button itself to the drop-down, which reads the row back from
 * that property.
 */
#include "administration/ui/MCTableViewCell.h"

#include "administration/ui/ManageClassView.h"
#include "platform/AppSettings.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

MCTableViewCell::MCTableViewCell(const QRectF &frame, int tag, ManageClassView *delegate, QWidget *parent)
    : QWidget(parent), m_button(new QPushButton(this)), m_text(new QLabel(this))
{
    const bool pad = AppSettings::instance().isPad();
    resize(frame.size().toSize());
    const double w = frame.width(), h = frame.height();

    m_text->setObjectName(QStringLiteral("textLabel"));
    m_text->setTextFormat(Qt::PlainText); // a class name is text, never markup
    // The name runs from x 15 to 5 pixels short of the button's left edge.
    m_text->setGeometry(QRectF(15, 0, 0.66 * w - 20, h).toRect());
    QFont textFont;
    textFont.setPixelSize(pad ? 20 : 18);
    m_text->setFont(textFont);
    m_text->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    // Clicks on the name pass through to the widget beneath instead of stopping at the label.
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_button->setObjectName(QStringLiteral("MCButton"));
    // The button's height is 0.63 of the row and its top is at 0.18 of the row, so it sits
    // vertically centred.
    m_button->setGeometry(QRectF(0.66 * w, 0.18 * h, 0.28 * w, 0.63 * h).toRect());
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    QFont buttonFont;
    buttonFont.setPixelSize(18);
    m_button->setFont(buttonFont);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; border-radius: 5px; background: rgb(149, 64, 83); }"));
    setTag(tag);
    auto *label = new QLabel(QStringLiteral("管理班级"), m_button);
    label->setGeometry(QRectF(0, 0, 0.28 * w, 0.63 * h).toRect());
    label->setAlignment(Qt::AlignCenter);
    QFont labelFont;
    labelFont.setPixelSize(pad ? 20 : 18);
    label->setFont(labelFont);
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background: transparent; }"));
    // The caption lets clicks through, so the button under it still receives them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The drop-down is held through a QPointer, so a click that arrives after the drop-down is
    // destroyed does nothing.
    QPointer<ManageClassView> target(delegate);
    connect(m_button, &QPushButton::clicked, this, [this, target] {
        if (target)
            target->ManageClass(m_button);
    });
}

void MCTableViewCell::setTag(int tag)
{
    m_button->setProperty("tag", tag);
}

int MCTableViewCell::tag() const
{
    return m_button->property("tag").toInt();
}
