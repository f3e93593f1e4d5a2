// A press held for a second, on the clock of her events: what a release
// stamped so long after its press decides, whenever the app handles it.
#include "platform/Dispatch.h"
#include "platform/ui/LongPress.h"

#include <QtTest>

class TestLongPress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Dispatch::setDelayScale(0.01); } // the app's own waits, not her second
    void releaseDecidesByStamps_data();
    void releaseDecidesByStamps();
    void heldASecondActsOnceAsSheHolds();
};

void TestLongPress::releaseDecidesByStamps_data()
{
    QTest::addColumn<quint64>("pressedAt");
    QTest::addColumn<quint64>("releasedAt");
    QTest::addColumn<bool>("leftFirst"); // the pointer left the place before the release
    QTest::addColumn<bool>("longPress");
    QTest::newRow("a quick tap") << quint64(5000) << quint64(5040) << false << false;
    QTest::newRow("just short of a second") << quint64(5000) << quint64(5999) << false << false;
    QTest::newRow("a second") << quint64(5000) << quint64(6000) << false << true;
    QTest::newRow("held long, handled before the app's wait ran out")
        << quint64(5000) << quint64(6200) << false << true;
    QTest::newRow("held long, but the pointer left") << quint64(5000) << quint64(6200) << true << false;
}

// The release comes before the app has run its own wait (a busy app handles
// press and release together): her stamps alone decide, and a long press
// acts once, at the release.
void TestLongPress::releaseDecidesByStamps()
{
    QFETCH(quint64, pressedAt);
    QFETCH(quint64, releasedAt);
    QFETCH(bool, leftFirst);
    QFETCH(bool, longPress);
    int acted = 0;
    LongPress press([&acted] { ++acted; });
    press.press(pressedAt);
    if (leftFirst)
        press.cancel();
    QCOMPARE(press.release(releasedAt), longPress);
    QCOMPARE(acted, longPress ? 1 : 0);
    QVERIFY(!press.isHeld());
}

// A press still held when her second has gone by acts then, as she holds
// it; its release, whenever stamped, counts it as long without acting again.
void TestLongPress::heldASecondActsOnceAsSheHolds()
{
    int acted = 0;
    LongPress press([&acted] { ++acted; });
    press.press(100);
    QTRY_COMPARE(acted, 1);
    QVERIFY(press.isHeld());
    QVERIFY(press.release(140));
    QCOMPARE(acted, 1);

    // The next press starts afresh: a quick tap.
    press.press(3000);
    QVERIFY(!press.release(3040));
    QCOMPARE(acted, 1);
}

QTEST_MAIN(TestLongPress)
#include "tst_longpress.moc"
