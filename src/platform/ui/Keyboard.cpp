#include "Keyboard.h"
#include "AppWindow.h"
#include "platform/AppSettings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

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

void Keyboard::update()
{
    m_pending = false;
    QWidget *focus = QApplication::focusWidget();
    AppWindow *window = AppWindow::forWidget(focus);
    if (focus && window && isTextInput(focus)) {
        if (m_visible && m_input == focus)
            return;
        const int h = keyboardHeight();
        m_frame = QRect(0, window->height() - h, window->width(), h);
        m_visible = true;
        m_input = focus;
        Q_EMIT keyboardWillShow(m_frame, animationDurationMs);
    } else if (m_visible) {
        m_visible = false;
        m_input = nullptr;
        Q_EMIT keyboardWillHide(m_frame, animationDurationMs);
    }
}

void Keyboard::endEditing()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && isTextInput(focus))
        focus->clearFocus();
    scheduleUpdate();
}
