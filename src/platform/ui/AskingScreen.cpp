#include "AskingScreen.h"
#include "BaseViewController.h"

bool AskingScreen::tie(QObject *question, const QWidget *asker, const std::function<void()> &close)
{
    BaseViewController *screen = BaseViewController::stackScreenOf(asker);
    if (!screen)
        return true;
    if (screen->hasLeftStack())
        return false;
    m_screen = screen;
    m_tied = true;
    QObject::connect(screen, &BaseViewController::leftStack, question, close);
    // Queued: a screen may go with its window, and the question with them.
    QObject::connect(screen, &QObject::destroyed, question, close, Qt::QueuedConnection);
    return true;
}

bool AskingScreen::mayAnswer() const
{
    return !m_tied || (m_screen && !m_screen->hasLeftStack());
}
