#pragma once
#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;

// The kit conversation screen's input bar: the voice/text switch, the text
// field (or, in voice mode, the hold-to-talk button), the emoji button and
// the extension button, laid out by the bar's type and style.
//
// Type 0 is the plain bar (the only type this kit has). Styles place the
// switch and the extension button around the text area; the emoji button
// always sits at the text area's right:
//   0 switch | text | emoji | extension      4 switch | text | emoji
//   1 extension | text | emoji | switch      5 text | emoji | switch
//   2 text | emoji | switch | extension      6 extension | text | emoji
//   3 text | emoji | extension | switch
// A button a style leaves out takes no room and is hidden.
class ImInputBar : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Text, Voice };
    static constexpr int kHeight = 50;
    static constexpr int kMaxTextLength = 5000;

    explicit ImInputBar(QWidget *parent = nullptr);

    void setInputBarType(int type, int style);
    int inputBarType() const { return m_type; }
    int inputBarStyle() const { return m_style; }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);

    QPushButton *switchButton() const { return m_switch; }
    QPushButton *emojiButton() const { return m_emoji; }
    QPushButton *additionalButton() const { return m_extension; }
    QPushButton *recordButton() const { return m_record; }
    QLineEdit *inputTextView() const { return m_text; }

    // The hold-to-talk button's text while the teacher holds it.
    void setRecording(bool recording, bool willCancel = false);

Q_SIGNALS:
    void sendText(const QString &text);
    void emojiButtonClicked();
    void additionalButtonClicked();
    void recordPressed();
    // `inside`: released over the button (send) or away from it (cancel).
    void recordReleased(bool inside);
    void recordMoved(bool inside);
    void modeChanged(Mode mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void relayout();

    int m_type = 0;
    int m_style = 0;
    Mode m_mode = Mode::Text;
    bool m_holding = false;
    QPushButton *m_switch;
    QPushButton *m_emoji;
    QPushButton *m_extension;
    QPushButton *m_record;
    QLineEdit *m_text;
};
