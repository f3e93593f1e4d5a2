// When a list lays its rows out again, another item lying where one was is
// a move that her next tap must not meet unseen; what changes inside an
// item that stays, or rows taken away with nothing in their place, is none.
#include "platform/ui/RowPlaces.h"

#include <QtTest>

namespace {

// Rows of 44 points from the top, named by their items; "-" leaves a gap.
RowPlaces rows(const char *items, int top = 0, int height = 44)
{
    RowPlaces places;
    int y = top;
    for (const QString &item : QString::fromLatin1(items).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (item != QLatin1String("-"))
            places.append({item, QRect(0, y, 360, height)});
        y += height;
    }
    return places;
}

} // namespace

Q_DECLARE_METATYPE(RowPlaces)

class TestRowPlaces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void anotherItemWhereOneWasIsAMove_data()
    {
        QTest::addColumn<RowPlaces>("before");
        QTest::addColumn<RowPlaces>("after");
        QTest::addColumn<bool>("moved");

        QTest::newRow("the same rows") << rows("a b c") << rows("a b c") << false;
        QTest::newRow("the first fill") << RowPlaces{} << rows("a b c") << false;
        QTest::newRow("every row taken away") << rows("a b c") << RowPlaces{} << false;
        QTest::newRow("a new row on top") << rows("a b c") << rows("n a b") << true;
        QTest::newRow("the newest row comes to the top") << rows("a b c") << rows("c a b") << true;
        QTest::newRow("two rows change places") << rows("a b c") << rows("a c b") << true;
        QTest::newRow("a row taken out above others") << rows("a b c") << rows("a c") << true;
        QTest::newRow("the last row taken out") << rows("a b c") << rows("a b") << false;
        QTest::newRow("a row put in below the last") << rows("a b") << rows("a b c") << false;
        QTest::newRow("scrolled by itself") << rows("a b c") << rows("a b c", -20) << true;
        QTest::newRow("another item in a row that was empty") << rows("a - c") << rows("a b c") << false;
        QTest::newRow("a new item over one taken away") << rows("a b c") << rows("a n c") << true;
        QTest::newRow("the last row grows") << rows("a b c") << rows("a b") + rows("c", 88, 80) << false;
        QTest::newRow("an item twice, the same rows") << rows("a b a c") << rows("a b a c") << false;
        QTest::newRow("an item twice, one of them moves") << rows("a b a c") << rows("a a b c") << true;
        QTest::newRow("a row grows above others") << rows("a b c") << rows("a", 0, 80) + rows("b c", 80) << true;
    }
    void anotherItemWhereOneWasIsAMove()
    {
        QFETCH(RowPlaces, before);
        QFETCH(RowPlaces, after);
        QFETCH(bool, moved);
        QCOMPARE(RowPlacesCheck::moved(before, after), moved);
    }
};

QTEST_MAIN(TestRowPlaces)
#include "tst_rowplaces.moc"
