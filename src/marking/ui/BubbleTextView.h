#pragma once
#include <QTextLayout>
#include <QWidget>

// The text inside a conversation bubble: plain text drawn from the view's
// top-left corner with no margin, its lines one font height apart (the
// height the bubble was measured with, not rounded up line by line), in
// black. The text breaks between words where the whole of it then fits the
// view, and inside words where it would not (one long word, an address);
// should a character that did not fit at the end of each line still leave
// the last line outside the view, the text is drawn a pixel smaller at a
// time (down to 6 pixels) until it fits. The view takes no touches.
class BubbleTextView : public QWidget
{
    Q_OBJECT
public:
    explicit BubbleTextView(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void ensureLayout() const;
    bool layOut(const QFont &font, QTextOption::WrapMode mode) const;
    void invalidate();

    QString m_text;
    mutable QTextLayout m_layout;
    mutable bool m_laidOut = false;
};
