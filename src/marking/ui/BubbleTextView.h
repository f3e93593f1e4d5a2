#pragma once
#include <QTextLayout>
#include <QWidget>

// The text inside a conversation bubble: plain text in black, its lines one
// font height apart (the height the bubble was measured with, not rounded up
// line by line), standing in the middle of the view with whatever room it
// leaves shared equally on both sides; the view adds no margin of its own.
// The text breaks between words where the whole of it then fits the view,
// and inside words where it would not (one long word, an address); should a
// character that did not fit at the end of each line still leave the last
// line outside the view, the text is drawn a pixel smaller at a time (down
// to 6 pixels) until it fits. The view takes no touches.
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
    mutable QSizeF m_block; // the laid-out lines' widest width and height
    mutable bool m_laidOut = false;
};
