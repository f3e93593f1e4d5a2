#pragma once
#include <QPointer>
#include <functional>

class BaseViewController;
class QWidget;

// The screen that asked a question (an alert or an action sheet): the screen
// of a navigation stack that the question's view or delegate lies in. The
// question goes with it: when that screen leaves its stack for good, or is
// destroyed, the question closes unanswered; a screen that has left its
// stack asks nothing (the question is never shown) and hears no answer. A
// question asked from no stack screen (the app's own alerts, messages with
// no delegate) belongs to nobody and stays until she answers it.
class AskingScreen
{
public:
    // Ties `question` to the stack screen that `asker` lies in, if any;
    // `close` closes it unanswered. False when that screen has left its
    // stack: the question is not to be shown.
    bool tie(QObject *question, const QWidget *asker, const std::function<void()> &close);
    // Whether an answer may reach the delegate: asked by no screen, or by
    // one still in its stack.
    bool mayAnswer() const;

private:
    QPointer<BaseViewController> m_screen;
    bool m_tied = false;
};
