/*
 * Builds the chat input bar: a switch that toggles text and voice, a line edit and a hold-to-talk
 * button sharing one slot, and emoji and extension buttons. The style picks which pieces show and
 * in what order, and relayout places them from the left, giving the text slot whatever width is
 * left. Return sends non-blank text. An event filter on the hold button turns press, move and
 * release into record signals that carry whether the finger is inside.
 */
#include "ImInputBar.h"

#include "platform/ui/ImKitIcons.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

enum Slot { Switch, Text, Emoji, Extension };

// The order of the bar's pieces for each style.
QList<Slot> layoutFor(int style)
{
    // Unknown styles fall back to the full four-piece order; styles 4 to 6 drop one button.
    switch (style) {
    case 1:
        return {Extension, Text, Emoji, Switch};
    case 2:
        return {Text, Emoji, Switch, Extension};
    case 3:
        return {Text, Emoji, Extension, Switch};
    case 4:
        return {Switch, Text, Emoji};
    case 5:
        return {Text, Emoji, Switch};
    case 6:
        return {Extension, Text, Emoji};
    default:
        return {Switch, Text, Emoji, Extension};
    }
}

// The shared look of the three icon buttons: a 30-pixel icon, flat, no border, never taking focus.
QPushButton *iconButton(QWidget *parent, const QString &name, ImKitIcons::Icon icon)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(ImKitIcons::icon(icon, 30)));
    button->setIconSize(QSize(30, 30));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    return button;
}

} // namespace

ImInputBar::ImInputBar(QWidget *parent)
    : QWidget(parent), m_switch(iconButton(this, QStringLiteral("switchButton"), ImKitIcons::Icon::Microphone)),
      m_emoji(iconButton(this, QStringLiteral("emojiButton"), ImKitIcons::Icon::Emoji)),
      m_extension(iconButton(this, QStringLiteral("additionalButton"), ImKitIcons::Icon::Plus)),
      m_record(new QPushButton(QStringLiteral("按住 说话"), this)), m_text(new QLineEdit(this))
{
    setObjectName(QStringLiteral("chatSessionInputBarControl"));
    m_text->setObjectName(QStringLiteral("inputTextView"));
    // Typed or pasted text is cut off at kMaxTextLength.
    m_text->setMaxLength(kMaxTextLength);
    m_text->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #d0d0d0; "
                                         "border-radius: 5px; padding: 0 6px; }"));
    m_record->setObjectName(QStringLiteral("recordButton"));
    m_record->setFocusPolicy(Qt::NoFocus);
    m_record->setStyleSheet(QStringLiteral("QPushButton { background: white; border: 1px solid #d0d0d0; "
                                           "border-radius: 5px; color: #505050; }"
                                           "QPushButton:pressed { background: #e0e0e0; }"));
    // A filter is used rather than the clicked signal so that press and release can be told apart
    // and the release point checked.
    m_record->installEventFilter(this);
    m_record->hide();

    // Blank text stays in the field unsent; otherwise the field is cleared before the signal, so a
    // receiver sees an empty field.
    connect(m_text, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_text->text();
        if (text.trimmed().isEmpty())
            return;
        m_text->clear();
        Q_EMIT sendText(text);
    });
    connect(m_switch, &QPushButton::clicked, this,
            [this] { setMode(m_mode == Mode::Text ? Mode::Voice : Mode::Text); });
    connect(m_emoji, &QPushButton::clicked, this, &ImInputBar::emojiButtonClicked);
    connect(m_extension, &QPushButton::clicked, this, &ImInputBar::additionalButtonClicked);
    relayout();
}

void ImInputBar::setInputBarType(int type, int style)
{
    // m_type is stored, but the layout reads only m_style.
    m_type = type;
    m_style = style;
    relayout();
}

void ImInputBar::setMode(Mode mode)
{
    // No change means no signal, so modeChanged fires only on a real switch.
    if (m_mode == mode)
        return;
    m_mode = mode;
    // The switch shows the mode it leads to: the keyboard icon while in voice, the microphone
    // while in text.
    m_switch->setIcon(
        QIcon(ImKitIcons::icon(mode == Mode::Voice ? ImKitIcons::Icon::Keyboard : ImKitIcons::Icon::Microphone, 30)));
    if (mode == Mode::Voice)
        m_text->clearFocus();
    relayout();
    // Focus is set after relayout, so the field is already visible when it takes focus.
    if (mode == Mode::Text)
        m_text->setFocus();
    Q_EMIT modeChanged(mode);
}

void ImInputBar::setRecording(bool recording, bool willCancel)
{
    // willCancel matters only while recording.
    if (!recording)
        m_record->setText(QStringLiteral("按住 说话"));
    else
        m_record->setText(willCancel ? QStringLiteral("松开手指，取消发送") : QStringLiteral("松开 结束"));
}

bool ImInputBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_record) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // m_holding ties moves and the release to a press that began on the button.
            m_holding = true;
            Q_EMIT recordPressed();
            break;
        case QEvent::MouseMove:
            // position() is in the button's own coordinates, so rect().contains tells inside from
            // outside.
            if (m_holding)
                Q_EMIT recordMoved(m_record->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()));
            break;
        case QEvent::MouseButtonRelease:
            if (m_holding) {
                m_holding = false;
                Q_EMIT recordReleased(
                    m_record->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()));
            }
            break;
        default:
            break;
        }
    }
    // Events pass on after the signals, so the button still draws its pressed state.
    return QWidget::eventFilter(watched, event);
}

void ImInputBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ImInputBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    p.setPen(QColor(215, 215, 215));
    p.drawLine(0, 0, width(), 0);
}

void ImInputBar::relayout()
{
    const QList<Slot> pieces = layoutFor(m_style);
    // Before the first resize the height is 0, so the bar is laid out as if it were kHeight tall.
    const int button = 36, gap = 6, h = height() > 0 ? height() : kHeight;
    int fixed = gap;
    // Fixed width is one leading gap plus, for each piece, 36 for a button and a trailing gap. The
    // default order gives 6 + 42 + 6 + 42 + 42 = 138, so at width 400 the text gets 262.
    for (Slot s : pieces)
        fixed += (s == Text ? 0 : button) + gap;
    // The text is never narrower than 40, even if the buttons then run past the right edge.
    const int textWidth = std::max(40, width() - fixed);
    m_switch->setVisible(pieces.contains(Switch));
    m_extension->setVisible(pieces.contains(Extension));
    m_emoji->setVisible(pieces.contains(Emoji));
    int x = gap;
    for (Slot s : pieces) {
        const QRect buttonRect(x, (h - button) / 2, button, button);
        switch (s) {
        case Switch:
            m_switch->setGeometry(buttonRect);
            break;
        case Emoji:
            m_emoji->setGeometry(buttonRect);
            break;
        case Extension:
            m_extension->setGeometry(buttonRect);
            break;
        case Text: {
            const QRect area(x, (h - 36) / 2, textWidth, 36);
            m_text->setGeometry(area);
            // The field and the hold button share one rectangle, and the mode picks which one
            // shows.
            m_record->setGeometry(area);
            m_text->setVisible(m_mode == Mode::Text);
            m_record->setVisible(m_mode == Mode::Voice);
            x += textWidth + gap;
            // continue skips the button advance, because the text slot has already moved x by its
            // own width.
            continue;
        }
        }
        x += button + gap;
    }
}
