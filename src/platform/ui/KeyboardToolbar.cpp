/*
 * Builds the strip that stands above the keyboard for one text input, with a right-aligned done
 * button, and registers it as that input's accessory with Keyboard. A click emits doneClicked,
 * takes the focus from the input if it still holds it, then asks Keyboard to end editing.
 */
#include "KeyboardToolbar.h"
#include "Keyboard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

KeyboardToolbar::KeyboardToolbar(QWidget *input) : m_input(input), m_done(new QToolButton(this))
{
    setObjectName(QStringLiteral("keyboardToolbar"));
    setFixedHeight(barHeight);
    m_done->setObjectName(QStringLiteral("keyboardDoneButton"));
    m_done->setText(QStringLiteral("完成"));
    m_done->setFocusPolicy(Qt::NoFocus); // a tap must not take the focus itself
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(QStringLiteral("QToolButton { color: #007aff; border: none; background: transparent;"
                                         " font-size: 17px; padding: 0 8px; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    row->addStretch(); // the flexible space
    row->addWidget(m_done);
    connect(m_done, &QToolButton::clicked, this, [this] {
        Q_EMIT doneClicked();
        // m_input is a QPointer, so an input already gone is skipped, while endEditing still runs.
        if (m_input && m_input->hasFocus())
            m_input->clearFocus();
        Keyboard::shared().endEditing();
    });
    Keyboard::setInputAccessoryView(input, this);
}

void KeyboardToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(247, 247, 247));
    // A one-pixel divider along the top edge, drawn over the fill.
    p.fillRect(QRect(0, 0, width(), 1), QColor(178, 178, 178));
}
