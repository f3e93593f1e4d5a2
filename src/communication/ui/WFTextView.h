#pragma once
#include "communication/RangeEntry.h"
#include "communication/RichTextLayout.h"
#include "platform/WeakDelegate.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

class LongPress;
class WFCoretextDelegate;

// Shows one block of class-circle rich text (a post's text, its favour
// line, one comment line): plain text with coloured clickable ranges and
// emoticon pictures, in lines 25 points apart. A tap on a range highlights
// it for 0.3 s and reports its text; a tap or a long press (held 500 ms
// without moving) elsewhere dims the view for 0.3 s and reports the whole
// view. After a long press that handed the whole text over for copying, a
// toast says "复制成功". Text is always drawn as plain text.
class WFTextView : public QWidget
{
    Q_OBJECT
public:
    // The frame's width is the line width; its height only clips.
    explicit WFTextView(const QRectF &frame, QWidget *parent = nullptr);
    ~WFTextView() override;

    static constexpr int kLongPressMs = 500;
    static constexpr int kFeedbackMs = 300;

    void setFrame(const QRectF &frame);

    // Set these first; the text (last) is laid out with the ranges and the
    // colour present then.
    void setDelegate(WFCoretextDelegate *delegate);
    void setAttributedData(const RangeEntryList &data) { m_attributedData = data; }
    void setIsFold(bool fold) { m_isFold = fold; }
    void setIsDraw(bool draw) { m_isDraw = draw; }
    void setCanClickAll(bool on) { m_canClickAll = on; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    void setReplyIndex(int index) { m_replyIndex = index; }
    // The text as received (emoticon codes included) and its display text.
    void setOldString(const QString &oldString, const QString &newString);

    QString oldString() const { return m_layout.oldString(); }
    QString newString() const { return m_layout.newString(); }
    RangeEntryList attributedData() const { return m_layout.attributedData(); }
    QStringList emotionNames() const { return m_layout.emotionNames(); }
    bool isFold() const { return m_isFold; }
    bool isDraw() const { return m_isDraw; }
    bool canClickAll() const { return m_canClickAll; }
    int replyIndex() const { return m_replyIndex; }
    QColor textColor() const { return m_textColor; }
    // The first character after the fourth line, recorded while drawing.
    int limitCharIndex() const { return m_limitCharIndex; }
    const RichTextLayout &layout() const { return m_layout; }

    int getTextLines() const { return m_layout.lineCount(); }
    float getTextHeight() const { return float(m_layout.textHeight(m_isFold)); }

    // The picture of an emoticon number; null for anything that names no
    // picture of the app.
    static QImage getEmotionForKey(const QString &key);

    // The highlights of the last range tap and the dimming, while shown.
    QList<QWidget *> selectionsViews() const;
    QWidget *dimmingView() const { return m_dimming; }

    // A tap (type 1) or the start of a long press (type 2) at a point.
    void manageGesture(const QPointF &point, int type);
    // The end of a long press.
    void removeLongClickArea();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool judgeIndexInSelectedRange(int index);
    void drawViewFromRects(const QList<QRectF> &rects);
    void clickAllContext();
    void longClickAllContext();
    void showDimming();
    void removeSelections();

    RichTextLayout m_layout;
    RangeEntryList m_attributedData;
    WeakDelegate<WFCoretextDelegate> m_delegate;
    QColor m_textColor;
    bool m_isDraw = false;
    bool m_isFold = true;
    bool m_canClickAll = true;
    int m_replyIndex = -1;
    int m_limitCharIndex = 0;
    QList<QPointer<QWidget>> m_selections;
    QPointer<QWidget> m_dimming;

    // The press being followed.
    LongPress *m_longPress;
    bool m_pressed = false;
    bool m_handedOver = false; // this long press reported the whole text
    QPointF m_pressAt;
};
