#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QWidget;

// The phone's "tap anywhere to close the keyboard": a tap anywhere inside
// `area` (its buttons, strips and lists included) that is not on a text
// input calls `onTap` (which closes the keyboard). As on the phone, the tap
// counts once the finger lifts, and only after the control under it has had
// its press and release: whatever closing the keyboard moves (a screen that
// comes back down, a list that shows its latest rows) moves after the tap
// has reached the control, never between its press and release. A press
// that moves past the drag distance before it lifts is no tap. The tap
// ends the editing of the input that had the focus when the finger came
// down, for good: a screen, picker, alert or sheet that the control opened
// (on the press or on the release) does not give that input the focus back
// when it goes. Lives as long as `area`, its parent.
//
// With Gestures::TapsAndScrolls, the teacher starting to scroll the area
// (the wheel, or a drag once it passes the drag distance) calls `onTap` at
// once, as starting to drag a list ends editing on the phone. Scrolling that
// the screen does itself does not.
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
    bool inArea(QObject *watched) const;

    QPointer<QWidget> m_area;
    std::function<void()> m_onTap;
    Gestures m_gestures;
    bool m_pressed = false;      // a press in the area, not on a text input, not yet a drag
    QPoint m_pressAt;            // global
    QPointer<QWidget> m_editing; // the text input that edited at that press
};
