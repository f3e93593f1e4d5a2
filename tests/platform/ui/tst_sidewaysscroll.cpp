// A strip that scrolls only sideways follows the mouse as the phone's strip
// follows a finger: the wheel and a drag move it, a tap stays a tap on the
// button under the pointer, and a drag never ends as one.
#include "platform/ui/ScrollIndicators.h"
#include "platform/ui/SidewaysScroll.h"
#include "support/ui/Pointer.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using screen_test::dragAcross;
using screen_test::tapAt;
using screen_test::wheelAt;

namespace {

enum class Gesture { None, WheelTowards, WheelAway, Drag };

// A strip 200 wide of five buttons 100 wide, its indicator laid over them
// as the category bar's is.
struct Strip
{
    QScrollArea area;
    QList<QPushButton *> buttons;
    QStringList tapped;

    Strip()
    {
        area.setFrameShape(QFrame::NoFrame);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ScrollIndicators::overlay(&area, Qt::Horizontal);
        auto *content = new QWidget;
        content->resize(500, 40);
        for (int i = 0; i < 5; ++i) {
            auto *button = new QPushButton(QString::number(i), content);
            button->setGeometry(i * 100, 0, 100, 40);
            button->setFocusPolicy(Qt::NoFocus);
            QObject::connect(button, &QPushButton::clicked, &area, [this, i] { tapped << QString::number(i); });
            buttons << button;
        }
        area.setWidget(content);
        area.resize(200, 40);
        SidewaysScroll::enable(&area);
        area.show();
    }
    int offset() const { return area.horizontalScrollBar()->value(); }
    // The button drawn at `x` of the strip.
    QString shownAt(int x) const { return QString::number((x + offset()) / 100); }
};

} // namespace

Q_DECLARE_METATYPE(Gesture)

class TestSidewaysScroll : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsTheMouse_data();
    void followsTheMouse();
};

void TestSidewaysScroll::followsTheMouse_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QPoint>("dragBy");    // for a drag
    QTest::addColumn<bool>("moves");       // the strip shows another part after it
    QTest::addColumn<QStringList>("taps"); // the buttons the gesture itself tapped
    const QStringList none;
    QTest::newRow("tap") << Gesture::None << QPoint() << false << none;
    QTest::newRow("wheel towards her") << Gesture::WheelTowards << QPoint() << true << none;
    QTest::newRow("wheel away at the start") << Gesture::WheelAway << QPoint() << false << none;
    QTest::newRow("drag to the left") << Gesture::Drag << QPoint(-120, 0) << true << none;
    QTest::newRow("slanted drag") << Gesture::Drag << QPoint(-60, -15) << true << none;
    QTest::newRow("drag to the right at the start") << Gesture::Drag << QPoint(40, 0) << false << none;
    QTest::newRow("a wobble is still a tap")
        << Gesture::Drag << QPoint(-2, 1) << false << QStringList{QStringLiteral("1")};
}

// After the gesture a tap at the strip's middle taps the button shown
// there; a drag moves the content with the pointer and holds the strip's
// scroll bar down while it lasts.
void TestSidewaysScroll::followsTheMouse()
{
    QFETCH(Gesture, gesture);
    QFETCH(QPoint, dragBy);
    QFETCH(bool, moves);
    QFETCH(QStringList, taps);
    Strip s;
    QVERIFY(QTest::qWaitForWindowExposed(&s.area));
    QSignalSpy held(s.area.horizontalScrollBar(), &QScrollBar::sliderPressed);
    QSignalSpy let(s.area.horizontalScrollBar(), &QScrollBar::sliderReleased);
    const QPoint middle(150, 20); // over button 1
    bool dragged = false;
    switch (gesture) {
    case Gesture::None:
        break;
    case Gesture::WheelTowards:
    case Gesture::WheelAway:
        wheelAt(&s.area, middle, QPoint(0, gesture == Gesture::WheelTowards ? -120 : 120));
        break;
    case Gesture::Drag:
        dragAcross(&s.area, middle, middle + dragBy);
        dragged = dragBy.manhattanLength() >= QApplication::startDragDistance();
        break;
    }
    QCOMPARE(s.tapped, taps);
    QCOMPARE(s.offset() > 0, moves);
    if (dragged && moves)
        QCOMPARE(s.offset(), -dragBy.x()); // the content stays under the pointer
    for (QPushButton *button : s.buttons)
        QVERIFY(!button->isDown());
    QCOMPARE(held.count(), dragged ? 1 : 0);
    QCOMPARE(let.count(), held.count());

    s.tapped.clear();
    const QString shown = s.shownAt(middle.x());
    tapAt(&s.area, middle);
    QCOMPARE(s.tapped, QStringList{shown});
    QCOMPARE(shown == QStringLiteral("1"), !moves);
}

QTEST_MAIN(TestSidewaysScroll)
#include "tst_sidewaysscroll.moc"
