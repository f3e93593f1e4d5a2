#pragma once
#include <QPointer>
#include <QWidget>

class QToolButton;

// The strip above the keyboard of a text input: 44 points high, "完成" at
// its right end. Made for an input, it becomes that input's accessory
// (Keyboard::setInputAccessoryView): while the input edits, the keyboard's
// announced frame is 44 points higher and the strip stands in the top of
// it, so a screen that moves up by the frame keeps both the field and the
// strip in view. "完成" ends the editing (the input loses the focus, its
// editing-finished signals run, the keyboard hides).
//
//     new KeyboardToolbar(field); // owned by the field from then on
class KeyboardToolbar : public QWidget
{
    Q_OBJECT
public:
    explicit KeyboardToolbar(QWidget *input);

    static constexpr int barHeight = 44;

    QWidget *input() const { return m_input; }
    QToolButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void doneClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_input;
    QToolButton *m_done;
};
