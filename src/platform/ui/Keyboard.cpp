/*
 * Plays the on-screen keyboard in a desktop window: a single instance follows focus changes and,
 * when a writable line, text or plain-text edit inside an AppWindow gets focus, works out the
 * keyboard's frame, puts the input's accessory above a grey panel that slides up from the window's
 * bottom, and emits keyboardWillShow; when focus leaves text input it slides the panel down and
 * emits keyboardWillHide. Updates are queued and coalesced through m_pending, and Escape in the
 * editing input ends editing.
 */
#include "Keyboard.h"
#include "AppWindow.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace {
// The dynamic property under which an input keeps its accessory view, as a QObject pointer.
const char *const kAccessory = "tcInputAccessory";
} // namespace

Keyboard &Keyboard::shared()
{
    // Made once and never deleted, so the focus connection lives as long as the app.
    static auto *keyboard = new Keyboard;
    return *keyboard;
}

Keyboard::Keyboard()
{
    // Without a QApplication nothing follows focus, and updates happen only through endEditing.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        connect(app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *) { scheduleUpdate(); });
}

int Keyboard::keyboardHeight()
{
    // Pixel heights: 264 on a pad, 216 otherwise.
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
    // One queued update at a time; update clears the flag first, so a change made during it queues
    // another.
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &Keyboard::update, Qt::QueuedConnection);
}

void Keyboard::setInputAccessoryView(QWidget *input, QWidget *accessory)
{
    if (!input)
        return;
    // A replaced accessory is hidden; passing null only removes the old one.
    if (QWidget *old = inputAccessoryView(input); old && old != accessory)
        old->hide();
    input->setProperty(kAccessory, QVariant::fromValue<QObject *>(accessory));
    if (!accessory)
        return;
    if (!accessory->parent())
        accessory->setParent(input); // kept hidden until the input edits
    accessory->hide();
    // The accessory goes with its input even after placeAccessory has moved it into the window.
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
        // The same input still editing: nothing is redone, so the panel does not slide again.
        if (m_visible && m_input == focus)
            return;
        // The filter moves to the new input, so Escape ends editing only in the one being edited.
        if (m_input)
            m_input->removeEventFilter(this);
        m_input = focus;
        m_input->installEventFilter(this);
        placeAccessory(window);
        // For example, on a phone with a 44-pixel accessory in an 800-pixel window, h is 260 and
        // the frame's top is at 540.
        const int h = keyboardHeight() + (m_accessory ? m_accessory->height() : 0);
        m_frame = QRect(0, window->height() - h, window->width(), h);
        m_visible = true;
        slidePanel(window, true);
        Q_EMIT keyboardWillShow(m_frame, animationDurationMs);
    } else if (m_visible) {
        m_visible = false;
        if (m_input)
            m_input->removeEventFilter(this);
        m_input = nullptr;
        placeAccessory(nullptr);
        slidePanel(nullptr, false);
        // Sent with the frame last shown, since m_frame is not cleared.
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
    // Sits just above the keyboard: in an 800-pixel window on a pad, a 44-pixel accessory's top is
    // at 492.
    next->setGeometry(0, window->height() - keyboardHeight() - h, window->width(), h);
    next->show();
    next->raise();
}

// The keyboard's face rises from the window's bottom edge to its frame under
// the accessory, and slides back down when the keyboard hides.
void Keyboard::slidePanel(QWidget *window, bool up)
{
    // The panel is made once, in the first window that edits; later shows move it to theirs.
    if (up && !m_panel) {
        m_panel = new QWidget(window);
        m_panel->setObjectName(QStringLiteral("keyboardStandIn"));
        m_panel->setAutoFillBackground(true);
        QPalette pal = m_panel->palette();
        pal.setColor(QPalette::Window, QColor(209, 212, 217));
        m_panel->setPalette(pal);
    }
    if (!m_panel)
        return;
    // Sliding down stays in the window it rose in.
    QWidget *host = up ? window : m_panel->parentWidget();
    if (!host)
        return;
    if (m_panel->parentWidget() != host)
        m_panel->setParent(host);
    const int kh = keyboardHeight();
    const QRect shown(0, host->height() - kh, host->width(), kh);
    const QRect below = shown.translated(0, kh);
    // A panel already up, or stopped partway, rises from where it is rather than from below.
    const bool wasUp = m_panel->isVisible() && m_panel->y() < host->height();
    // A slide under way gives way to the new one, from where it got to.
    for (QPropertyAnimation *old : m_panel->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
        old->stop();
    auto *slide = new QPropertyAnimation(m_panel, "geometry", m_panel);
    slide->setDuration(Dispatch::scaled(animationDurationMs));
    slide->setStartValue(up && !wasUp ? below : m_panel->geometry());
    slide->setEndValue(up ? shown : below);
    if (up) {
        m_panel->setGeometry(slide->startValue().toRect());
        m_panel->show();
        m_panel->raise();
        if (m_accessory)
            m_accessory->raise();
    } else {
        // Hides only if no show came during the slide down; the guard covers a panel deleted with
        // its window.
        QPointer<QWidget> panel = m_panel;
        connect(slide, &QPropertyAnimation::finished, m_panel, [this, panel] {
            if (panel && !m_visible)
                panel->hide();
        });
    }
    // Each slide deletes itself once stopped, also when the next slide stops it.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool Keyboard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        endEditing();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Keyboard::endEditing()
{
    QWidget *focus = QApplication::focusWidget();
    // Clearing focus also reports a focus change; the flag keeps the two requests to one update.
    if (focus && isTextInput(focus))
        focus->clearFocus();
    scheduleUpdate();
}
