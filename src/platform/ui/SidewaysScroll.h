#pragma once
#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractScrollArea;
class QWidget;

// A strip whose content scrolls only sideways (a row of category buttons,
// of thumbnails, of names), moved by a mouse as the phone's finger moves it:
//
// - A turn of the wheel over it moves it sideways, as a desktop strip does:
//   turning towards the teacher moves the content to the left and brings
//   what lies to the right into view. A sideways wheel (a touchpad) works
//   as before.
// - A press and a drag move the content with the pointer, like a swipe. A
//   press and release without moving past the drag distance stays a tap on
//   the control under the pointer; once the pointer has moved that far the
//   control's press is taken back, so the drag never ends as its tap.
//
// The strip takes no focus, as a phone's strip takes none from the text
// being typed. While a drag holds the strip, the area's horizontal scroll bar counts as
// held down (sliderPressed, isSliderDown, sliderReleased when it lets go),
// as while its handle is dragged; a strip that comes to rest on whole pages
// settles when it is let go.
class SidewaysScroll : public QObject
{
    Q_OBJECT
public:
    // Lives as long as `area`, its parent.
    static SidewaysScroll *enable(QAbstractScrollArea *area);
    ~SidewaysScroll() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SidewaysScroll(QAbstractScrollArea *area);
    bool inStrip(QObject *watched) const;
    void startDrag();
    void reset();

    QPointer<QAbstractScrollArea> m_area;
    QPointer<QWidget> m_pressed; // what took the press
    QPoint m_pressAt;            // global
    int m_startValue = 0;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_cancelling = false; // the press taken back from the control
};
