/*
 * Shows a form row, a label and a line edit laid out in proportion to a 360-pixel-wide design. An
 * event filter turns the line edit's focus and key events into TextFieldDelegate calls. m_editing
 * pairs them: one didBegin per editing session and one didEnd after it. Focus changes caused by
 * window activation or popups are ignored. The delegate is held weakly, so a QObject delegate that
 * is gone is not called.
 */
#include "administration/ui/StuInTableViewCell.h"

#include "platform/ui/KeyboardToolbar.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

StuInTableViewCell::StuInTableViewCell(const QRectF &frame, TextFieldDelegate *delegate, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(QStringLiteral("项目"), this)), m_text(new QLineEdit(this))
{
    m_delegate.set(delegate);
    m_label->setObjectName(QStringLiteral("ItemLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText);
    QFont labelFont;
    labelFont.setPixelSize(18);
    m_label->setFont(labelFont);
    m_label->setStyleSheet(QStringLiteral("QLabel { color: black; }"));

    m_text->setObjectName(QStringLiteral("ItemText"));
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont textFont(QStringLiteral("Times New Roman"));
    textFont.setPixelSize(18);
    m_text->setFont(textFont);
    m_text->setFrame(false);
    m_text->setStyleSheet(
        QStringLiteral("QLineEdit { color: black; background: rgb(238, 238, 238); border-radius: 5px; }"));
    // The filter sees focus, mouse and key events before the QLineEdit handles them.
    m_text->installEventFilter(this);
    // "完成" over the keyboard ends the row's editing.
    auto *toolbar = new KeyboardToolbar(m_text);
    connect(toolbar, &KeyboardToolbar::doneClicked, this, &StuInTableViewCell::pickerDoneClicked);
    setFrame(frame);
}

void StuInTableViewCell::setFrame(const QRectF &frame)
{
    setGeometry(frame.toRect());
    // Sizes scale from a 360-wide design: a 720-wide row gives a 160×60 label at (5, 10) and a
    // field from x 165, 550 wide.
    const double r = frame.width() / 360;
    m_label->setGeometry(QRectF(5, 5 * r, 80 * r, 30 * r).toRect());
    m_text->setGeometry(QRectF(5 + 80 * r, 5 * r, frame.width() - 80 * r - 10, 30 * r).toRect());
}

StuInTableViewCell::~StuInTableViewCell() = default;

void StuInTableViewCell::SetMVCellWithName(const StuInfMode &mode, int tag)
{
    m_label->setText(mode.Item);
    // The tag lets the delegate tell rows apart through tagOf.
    m_text->setProperty("tag", tag);
    m_text->setText(mode.Content);
}

int StuInTableViewCell::tagOf(const QLineEdit *field)
{
    // Returns -1 for no field; a field never given a tag reads as 0.
    return field ? field->property("tag").toInt() : -1;
}

void StuInTableViewCell::pickerDoneClicked()
{
    // Losing focus raises FocusOut, which reports the end of editing to the delegate.
    m_text->clearFocus();
}

bool StuInTableViewCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_text)
        return QWidget::eventFilter(watched, event);
    TextFieldDelegate *delegate = m_delegate.get();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The focus comes before the press: a field that refused to begin
        // editing lets the tap go without moving a cursor.
        if (!m_text->hasFocus())
            return true;
        break;
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Focus that returns with the window or from a popup, or that arrives while a session is
        // open, starts no new session.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || m_editing)
            break;
        // On refusal the focus is taken back and the FocusIn is swallowed. m_editing stays false,
        // so the FocusOut that follows reports no end.
        if (delegate && !delegate->textFieldShouldBeginEditing(m_text)) {
            if (m_text->hasFocus())
                m_text->clearFocus();
            return true;
        }
        m_editing = true;
        if (delegate)
            delegate->textFieldDidBeginEditing(m_text);
        break;
    }
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Only a session that began is ended, so didEnd never comes without didBegin.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || !m_editing)
            break;
        m_editing = false;
        if (delegate)
            delegate->textFieldDidEndEditing(m_text);
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Return and Enter are consumed whatever the delegate answers. Editing ends only if the
        // focus then leaves the field.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (delegate)
                delegate->textFieldShouldReturn(m_text);
            return true;
        }
        break;
    }
    default:
        break;
    }
    // Events not consumed above still reach the QLineEdit.
    return QWidget::eventFilter(watched, event);
}
