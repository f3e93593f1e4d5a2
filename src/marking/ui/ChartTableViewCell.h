#pragma once
#include "marking/ChartMessage.h"
#include "marking/ui/ChartTabelCellDelegate.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/TableViewCell.h"

#include <QTimer>

class ActivityIndicatorView;
class BubbleTextView;
class LongPress;
class QLabel;
class QPushButton;

// One row of the marking conversation: a time row (the date and time
// centred) or an item with the author's portrait and name and the content in
// a bubble, the child's on the left and the teacher's on the right. A text
// shows whole in a bubble sized from its one-line width (broken inside a word
// where it would not fit otherwise); pictures and a video's marked first
// frame at their display size; a voice item as its symbol with its length
// beside the bubble. A tap on the bubble and a press of one second on the
// row go to the delegate; the marking screen opens, plays and deletes.
//
// Item files are looked up in the child folder under the item's path, then
// in the marking folder (a voice item also under "<question>/<n>.cmaud"); a
// path that would leave those folders counts as missing. A video's playable
// ".mp4" copy is made beside it on a worker.
class ChartTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    // The phone look; `style` is kept for the table's sake and not used.
    ChartTableViewCell(int style, const QString &reuseIdentifier, ChartTabelCellDelegate *delegate,
                       QWidget *parent = nullptr);
    // The pad look.
    static ChartTableViewCell *initForPadWithStyle(int style, const QString &reuseIdentifier,
                                                   ChartTabelCellDelegate *delegate);
    ~ChartTableViewCell() override;

    // Keeps the entry and lays it out; `tag` becomes the bubble's tag.
    void SetMVWith(const ChartMessage &message, int tag);
    void SetMVForPadWith(const ChartMessage &message, int tag);

    // The row height the entry needs (for the idiom of the device).
    static float GetHeight(const ChartMessage &message);

    // The voice symbol cycles through its three frames once a second until
    // stopped; `messageType` picks the side's frames.
    void startAudioPlayAnimation(int messageType);
    void stopAudioPlayAnimation();
    bool isAudioAnimating() const { return m_animation.isActive(); }

    const ChartMessage &GetMessage() const { return m_message; }
    QPushButton *ContentBtn() const { return m_contentBtn; }
    QLabel *ItemTime() const { return m_itemTime; }
    QLabel *ItemPic() const { return m_itemPic; }
    QLabel *ItemName() const { return m_itemName; }
    BubbleTextView *ContenBtnText() const { return m_text; }
    QLabel *ContenPic() const { return m_pic; }
    QLabel *AudioTime() const { return m_audioTime; }
    ActivityIndicatorView *IndicatorView() const { return m_indicator; }
    // The name of the picture the symbol shows now ("" for none).
    QString contentPictureName() const { return m_picName; }

    void setDelegate(ChartTabelCellDelegate *delegate) { m_delegate.set(delegate); }
    ChartTabelCellDelegate *delegate() const { return m_delegate.get(); }

    // The layout unit: screen width / 360 (phone) or / 500 (pad).
    static double unit(bool pad);
    // A time row's text: "MM-dd HH:mm" within the current year (Beijing
    // time), else "yy-MM-dd HH:mm".
    static QString timeText(const QString &secondsSince1970);
    // The voice length text " %.f'".
    static QString lengthText(double seconds);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ChartTableViewCell(bool pad, const QString &reuseIdentifier, ChartTabelCellDelegate *delegate);
    void layoutEntry(const ChartMessage &message, int tag);
    void setSymbol(const QString &name, double height);

    bool m_pad;
    double m_s;
    ChartMessage m_message;
    WeakDelegate<ChartTabelCellDelegate> m_delegate;
    QLabel *m_itemTime;
    QLabel *m_itemPic;
    QLabel *m_itemName;
    QPushButton *m_contentBtn;
    BubbleTextView *m_text;
    QLabel *m_pic;
    QLabel *m_audioTime;
    ActivityIndicatorView *m_indicator;
    QString m_picName;
    double m_symbolHeight = 0;
    QTimer m_animation;
    int m_frame = 0;
    LongPress *m_press;
    bool m_longPressed = false; // the bubble's press just released was a long one: no click
};
