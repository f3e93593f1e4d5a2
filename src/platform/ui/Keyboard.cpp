#include "Keyboard.h"
#include "AppWindow.h"
#include "platform/AppSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace {
const char *const kAccessory = "tcInputAccessory";
} // namespace

Keyboard &Keyboard::shared()
{
    static auto *keyboard = new Keyboard;
    return *keyboard;
}

Keyboard::Keyboard()
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { scheduleUpdate(); });
}

int Keyboard::keyboardHeight()
{
    return AppSettings::instance().isPad() ? 264 : 216;
}

bool Keyboard::isTextInput(const QWidget *widget)
{
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

void Keyboard::scheduleUpdate()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &Keyboard::update, Qt::QueuedConnection);
}

void Keyboard::setInputAccessoryView(QWidget *input, QWidget *accessory)
{
    if (!input)
        return;
    if (QWidget *old = inputAccessoryView(input); old && old != accessory)
        old->hide();
    input->setProperty(kAccessory, QVariant::fromValue<QObject *>(accessory));
    if (!accessory)
        return;
    if (!accessory->parent())
        accessory->setParent(input); // kept hidden until the input edits
    accessory->hide();
    QObject::connect(input, &QObject::destroyed, accessory, &QObject::deleteLater);
}

QWidget *Keyboard::inputAccessoryView(const QWidget *input)
{
    return input ? qobject_cast<QWidget *>(input->property(kAccessory).value<QObject *>()) : nullptr;
}

void Keyboard::update()
{
    m_pending = false;
    QWidget *focus = QApplication::focusWidget();
    AppWindow *window = AppWindow::forWidget(focus);
    if (focus && window && isTextInput(focus)) {
        if (m_visible && m_input == focus)
            return;
        m_input = focus;
        placeAccessory(window);
        const int h = keyboardHeight() + (m_accessory ? m_accessory->height() : 0);
        m_frame = QRect(0, window->height() - h, window->width(), h);
        m_visible = true;
        Q_EMIT keyboardWillShow(m_frame, animationDurationMs);
    } else if (m_visible) {
        m_visible = false;
        m_input = nullptr;
        placeAccessory(nullptr);
        Q_EMIT keyboardWillHide(m_frame, animationDurationMs);
    }
}

// Shows the editing input's accessory in the top of the keyboard's frame,
// and hides the one shown before.
void Keyboard::placeAccessory(QWidget *window)
{
    QWidget *next = window ? inputAccessoryView(m_input) : nullptr;
    if (m_accessory && m_accessory != next)
        m_accessory->hide();
    m_accessory = next;
    if (!next)
        return;
    if (next->parentWidget() != window)
        next->setParent(window);
    const int h = next->height();
    next->setGeometry(0, window->height() - keyboardHeight() - h, window->width(), h);
    next->show();
    next->raise();
}

void Keyboard::endEditing()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && isTextInput(focus))
        focus->clearFocus();
    scheduleUpdate();
}
