#pragma once
#include "marking/ChartCellFrame.h"
#include "marking/ui/ChartCellDelegate.h"
#include "marking/ui/ChartContentView.h"
#include "platform/WeakDelegate.h"
#include "platform/ui/TableViewCell.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

class QLabel;
class QMenu;

// A chat-style row for one answer entry, laid out entirely from its
// ChartCellFrame: the time, the sender's picture and name, and the bubble
// with the text, the picture, the voice symbol and length, or the video's
// marked still. Media files are found in the child folder, then in the
// marking folder (a voice entry there as "<question>/<n>.cmaud"); a picture
// that names a photo-library address comes from the photo library. A tap on
// the bubble makes it blink and goes to the owner; a long press on a
// teacher's bubble offers "删除", which asks the owner to delete the row's
// entry.
class ChartCell : public TableViewCell, public ChartContentViewDelegate
{
    Q_OBJECT
public:
    explicit ChartCell(const QString &reuseIdentifier, QWidget *parent = nullptr);

    void setDelegate(ChartCellDelegate *delegate) { m_delegate.set(delegate); }
    // Keeps the frame and fills the row from it.
    void setCellFrame(const ChartCellFrame &frame);
    const ChartCellFrame &cellFrame() const { return m_frame; }

    void startAudioPlayAnimation(int side);
    void stopAudioPlayAnimation();

    ChartContentView *chartView() const { return m_chartView; }
    QLabel *icon() const { return m_icon; }
    QLabel *time() const { return m_time; }
    QLabel *name() const { return m_name; }
    QMenu *menu() const { return m_menu; }
    QString backgroundName() const { return m_backgroundName; }
    ChartContentView *currentChartView() const { return m_currentChartView; }

    // Bubble callbacks.
    void chartContentViewLongPress(ChartContentView *view, const QString &content) override;
    void chartContentViewTapPress(ChartContentView *view, const QString &content) override;
    void deleteCell();

    // The time line as the chart rows show it (ChartTableViewCell::timeText).
    static QString timeText(const QString &seconds);
    // How long the bubble takes to fade on a tap.
    static constexpr int blinkMs = 100;

Q_SIGNALS:
    // The photo library has answered for the row's picture entry: its photo
    // is placed, or there was none (the bubble stays as it was).
    void libraryPhotoLookedUp(const QUrl &url, bool found);

private:
    void setBackground(const QString &childSide, const QString &teacherSide);
    void showPicture(const ChartMessage &m);
    // Lays the bubble out for the picture and shows it.
    void placePicture(const QImage &image);
    void showAudio(const ChartMessage &m);
    void showVideo(const ChartMessage &m);

    ChartCellFrame m_frame;
    WeakDelegate<ChartCellDelegate> m_delegate;
    QLabel *m_time;
    QLabel *m_icon;
    QLabel *m_name;
    ChartContentView *m_chartView;
    QMenu *m_menu = nullptr;
    QPointer<ChartContentView> m_currentChartView;
    QString m_contentStr;
    QString m_backgroundName;
    QTimer m_animation;
    int m_frameIndex = 0;
};
