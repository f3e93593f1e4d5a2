#pragma once
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

// The phone's "tap anywhere to close the keyboard": a press anywhere inside
// `area` (its buttons, strips and lists included) that is not on a text
// input calls `onTap` (which closes the keyboard). The press still reaches
// the control under the finger. Lives as long as `area`, its parent.
class KeyboardTapDismiss : public QObject
{
    Q_OBJECT
public:
    KeyboardTapDismiss(QWidget *area, std::function<void()> onTap);
    ~KeyboardTapDismiss() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_area;
    std::function<void()> m_onTap;
};
