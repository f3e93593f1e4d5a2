#pragma once
#include "communication/ui/InputDelegate.h"
#include "platform/WeakDelegate.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVariantAnimation;

// The comment bar: a one-line text input with "发表" along the bottom of its
// host view, over a black veil that dims the host. It rides above the
// keyboard, grows upwards with its text from one line to three (44 to 78
// points; its bottom edge stays), sends with the button or the return key
// and closes after a send or a tap on the veil, telling its delegate each
// time. It knows nothing of posts: the host gives it a tag and gets the tag
// back with the text.
class YMReplyInputView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int inputHeightWithShadow = 44;
    static constexpr int maxHeight = 78;
    static constexpr int topGap = 8;

    // Made shown, in `aboveView`, above its veil, asking for the keyboard.
    YMReplyInputView(const QRect &frame, QWidget *aboveView);
    ~YMReplyInputView() override;

    void setDelegate(InputDelegate *delegate) { m_delegate.set(delegate); }
    void setDelegateGuard(QObject *guard) { m_delegate.setGuard(guard); }
    InputDelegate *delegate() const { return m_delegate.get(); }
    int replyTag() const { return m_replyTag; }
    void setReplyTag(int tag) { m_replyTag = tag; }
    double keyboardHeight() const { return m_keyboardHeight; }
    void setKeyboardHeight(double height) { m_keyboardHeight = height; }
    double keyboardAnimationDuration() const { return m_keyboardAnimationDuration; }

    // The frame without the lift over the keyboard, and the lift (points up).
    QRect frame() const { return m_frame; }
    double lift() const { return m_lift; }

    QWidget *tapView() const { return m_tapView; }
    QPlainTextEdit *textView() const { return m_textView; }
    QLabel *lblPlaceholder() const { return m_lblPlaceholder; }
    QPushButton *sendButton() const { return m_sendButton; }
    QWidget *textViewBackgroundView() const { return m_textViewBackgroundView; }

    // The bar's height for a text: 44 when it needs no wrapping, else its
    // wrapped height + 24, at most 78.
    int heightForText(const QString &text) const;
    void adjustTextInputHeightForText(const QString &text, bool animated);
    void fitText();

    // Ends the typing (the bar stays, with its text): true when the bar or
    // its text view held the keys.
    bool resignFirstResponder();

    void sendButtonPressed();
    void returnButtonPressed() { sendButtonPressed(); }
    void showCommentView();
    void disappear();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void composeView();
    void layoutSubviews();
    void listenForKeyboardNotifications(bool listen);
    void keyboardWillShow(const QRect &frameInWindow, int durationMs);
    void keyboardWillHide(const QRect &frameInWindow, int durationMs);
    void updateKeyboardProperties(const QRect &frameInWindow, int durationMs);
    void beganEditing();
    void endedEditing();
    void textViewDidChange();
    void animateLift(double to);
    void applyGeometry();
    void placeInside();

    WeakDelegate<InputDelegate> m_delegate;
    int m_replyTag = 0;
    double m_keyboardAnimationDuration = 0.4;
    double m_keyboardHeight = 216;
    bool m_autoResizeOnKeyboardVisibilityChanged = false;
    QRect m_frame;
    double m_lift = 0;
    QPointer<QWidget> m_tapView;
    QWidget *m_topRule = nullptr;
    QWidget *m_inputBackgroundView = nullptr;
    QWidget *m_textViewBackgroundView = nullptr;
    QPlainTextEdit *m_textView = nullptr;
    QLabel *m_lblPlaceholder = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPointer<QVariantAnimation> m_liftAnimation;
    QPointer<QVariantAnimation> m_heightAnimation;
    QList<QMetaObject::Connection> m_keyboardConnections;
    bool m_closed = false;
};
