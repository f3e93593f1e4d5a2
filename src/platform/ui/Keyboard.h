#pragma once
#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// Stand-in for the phone's on-screen keyboard. When a text input inside an
// app window takes the focus the keyboard "shows": it announces a frame of
// the phone's keyboard height along the bottom of that window. When the
// focus leaves text input it announces that it hides. Screens move their
// content in answer, as they do on the phone; the keyboard itself is a plain
// panel of its height that rises from the window's bottom edge and goes
// down again (typing comes from the computer's keyboard).
//
// Escape, the keyboard's hide key, ends the editing, as endEditing does.
//
// An input may carry an accessory view (a KeyboardToolbar): while that
// input edits, the announced frame grows upward by the accessory's height
// and the accessory is shown in the top of it, over the window.
class Keyboard : public QObject
{
    Q_OBJECT
public:
    static Keyboard &shared();

    // 216 on a phone, 264 on a pad.
    static int keyboardHeight();
    static constexpr int animationDurationMs = 250;

    bool isVisible() const { return m_visible; }
    // The keyboard's frame in the window's coordinates (empty while hidden).
    QRect frame() const { return m_visible ? m_frame : QRect(); }
    // The text input the keyboard types into, or null.
    QWidget *input() const { return m_input; }
    // The drawn keyboard (null before the first showing).
    QWidget *panel() const { return m_panel; }

    // Ends editing: the text input loses the focus and the keyboard hides.
    void endEditing();

    static bool isTextInput(const QWidget *widget);

    // The view shown above the keyboard while `input` edits (null: none).
    // The accessory goes when the input goes.
    static void setInputAccessoryView(QWidget *input, QWidget *accessory);
    static QWidget *inputAccessoryView(const QWidget *input);

Q_SIGNALS:
    // Emitted after the focus change, so that a screen has seen its field
    // begin editing first. A move from one field to another shows again.
    void keyboardWillShow(const QRect &frameInWindow, int durationMs);
    void keyboardWillHide(const QRect &frameInWindow, int durationMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Keyboard();
    void scheduleUpdate();
    void update();
    void placeAccessory(QWidget *window);
    void slidePanel(QWidget *window, bool up);

    bool m_visible = false;
    bool m_pending = false;
    QRect m_frame;
    QPointer<QWidget> m_input;
    QPointer<QWidget> m_accessory; // shown now
    QPointer<QWidget> m_panel;
};
