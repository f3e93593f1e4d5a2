/*
 * Builds one button per emoji and one send button. It lays the emoji out in a seven-column grid on
 * every resize and paints a light background with a top border line. An emoji click emits
 * emojiPicked with that emoji, and the send button emits sendClicked.
 */
#include "ImEmojiBoardView.h"

#include <QPainter>
#include <QPushButton>

ImEmojiBoardView::ImEmojiBoardView(QWidget *parent)
    : QWidget(parent), m_send(new QPushButton(QStringLiteral("发送"), this))
{
    setObjectName(QStringLiteral("emojiBoardView"));
    QFont font;
    font.setPixelSize(24);
    for (const QString &emoji : emojis()) {
        auto *button = new QPushButton(emoji, this);
        button->setFlat(true);
        button->setFont(font);
        // NoFocus keeps the focus in the text field, so taps here don't take the cursor away.
        button->setFocusPolicy(Qt::NoFocus);
        // The emoji is captured by value, so each button reports its own string.
        connect(button, &QPushButton::clicked, this, [this, emoji] { Q_EMIT emojiPicked(emoji); });
        m_buttons.append(button);
    }
    m_send->setObjectName(QStringLiteral("emojiSendButton"));
    m_send->setFocusPolicy(Qt::NoFocus);
    m_send->setStyleSheet(QStringLiteral("QPushButton { background: rgb(254,116,114); color: white; border: none; "
                                         "border-radius: 4px; }"));
    connect(m_send, &QPushButton::clicked, this, &ImEmojiBoardView::sendClicked);
}

QStringList ImEmojiBoardView::emojis()
{
    return {QStringLiteral("😀"), QStringLiteral("😁"), QStringLiteral("😂"), QStringLiteral("😊"), QStringLiteral("😍"),
            QStringLiteral("😘"), QStringLiteral("😜"), QStringLiteral("😎"), QStringLiteral("😢"), QStringLiteral("😭"),
            QStringLiteral("😡"), QStringLiteral("😮"), QStringLiteral("👍"), QStringLiteral("👏"), QStringLiteral("🙏"),
            QStringLiteral("💪"), QStringLiteral("🌹"), QStringLiteral("🎉"), QStringLiteral("❤"), QStringLiteral("☀")};
}

void ImEmojiBoardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    constexpr int columns = 7, side = 40;
    // Leftover width is split into eight equal gaps around seven 40-pixel cells. At width 360: 360
    // − 280 = 80, and 80 / 8 = 10.
    const int gap = std::max(0, (width() - columns * side) / (columns + 1));
    for (qsizetype i = 0; i < m_buttons.size(); ++i) {
        // The twenty emoji fill rows of 7, 7 and 6.
        const int row = int(i / columns), col = int(i % columns);
        m_buttons.at(i)->setGeometry(gap + col * (side + gap), 10 + row * (side + 8), side, side);
    }
    // The send button sits 12 pixels from the right edge and 10 from the bottom.
    m_send->setGeometry(width() - 76, height() - 42, 64, 32);
}

void ImEmojiBoardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    p.setPen(QColor(215, 215, 215));
    p.drawLine(0, 0, width(), 0);
}
