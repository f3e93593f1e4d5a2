#pragma once
#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a tap aimed at one screen off the screen that the tap before it
// brought up. A screen comes up on the release of a tap; a press that
// follows that release within the double-click interval is the second half
// of a double tap, aimed at what she was looking at, not at a screen she has
// had no time to see. Such a press and the rest of its tap (its double
// click, moves and release) reach nothing on the guarded screen: neither its
// content nor the buttons it shows in the navigation bar. A tap that follows
// a kept-off one as closely is kept off too. Time is the window system's
// clock of the events themselves, so a busy app that handles the taps late
// judges them as she made them; a tap after the interval is taken however
// soon the screen came up.
class OpeningTapGuard : public QObject
{
public:
    // Starts following the application's taps (once; later calls do
    // nothing). A screen that opens guarded screens calls it before it does,
    // so that the tap that opens the first one is known.
    static void watchTaps();

    // Guards `screen` and everything in it; a child of `screen`.
    explicit OpeningTapGuard(QWidget *screen);
    ~OpeningTapGuard() override;

    // A control of the screen that lives outside it (a navigation bar button).
    void addControl(QWidget *control);
    // The screen has come into view: the last tap is the one that brought it.
    void screenShown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool covers(const QObject *receiver) const;
    bool closeAfterOpening(quint64 timestamp) const;
    void disarm();

    QPointer<QWidget> m_screen;
    QList<QPointer<QWidget>> m_controls;
    quint64 m_openedAt = 0; // the release that brought the screen, or of the last tap kept off
    bool m_armed = false;
    bool m_dropping = false;        // a tap is being kept off, until its release
    bool m_releaseOnItsWay = false; // the release that ended it is still being delivered
};
