#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// The phone's "tap anywhere to close the keyboard": a press anywhere inside
// `area` (its buttons, strips and lists included) that is not on a text
// input calls `onTap` (which closes the keyboard). The press still reaches
// the control under the finger. Lives as long as `area`, its parent.
//
// With Gestures::TapsAndScrolls, the teacher starting to scroll the area
// (the wheel; a drag begins with a press) calls `onTap` too, as starting to
// drag a list ends editing on the phone. Scrolling that the screen does
// itself does not.
class KeyboardTapDismiss : public QObject
{
    Q_OBJECT
public:
    enum class Gestures { Taps, TapsAndScrolls };

    KeyboardTapDismiss(QWidget *area, std::function<void()> onTap, Gestures gestures = Gestures::Taps);
    ~KeyboardTapDismiss() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_area;
    std::function<void()> m_onTap;
    Gestures m_gestures;
};
