// What the category browsers and the search screens decide without a
// widget: id matching, the grid's albums and rows, the browser geometry,
// the search history and its store.
#include "library/BrowserLayout.h"
#include "library/CategoryGrid.h"
#include "library/SearchHistory.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds n albums whose ids run 301 to 300+n and whose names run 专辑1 to 专辑n; albums(3) gives ids
// 301, 302 and 303, and n of 0 gives an empty list.
TreasuryModeList albums(int n)
{
    TreasuryModeList list;
    for (int i = 1; i <= n; ++i) {
        auto mode = QSharedPointer<TreasuryMode>::create();
        mode->TCateId = QString::number(300 + i);
        mode->TCateIdName = QStringLiteral("专辑%1").arg(i);
        list.append(mode);
    }
    return list;
}

// Gives "k" followed by each number from 'from' to 'to' inclusive, so keys(1, 8) is the eight keys
// k1 to k8.
QStringList keys(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QStringLiteral("k%1").arg(i);
    return out;
}

} // namespace

using namespace Qt::StringLiterals;

// Runs without a window: each slot calls the browsers' and the search screens' plain functions and
// compares what they return.
class TestCategoryBrowsing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void idsMatch_data();
    void idsMatch();
    void selectionFollowsTheMatch();
    void gridShowsAlbums_data();
    void gridShowsAlbums();
    void phoneGeometry();
    void historyRules_data();
    void historyRules();
    void historyStore();
};

void TestCategoryBrowsing::idsMatch_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal digits") << u"7"_s << u"7"_s << true;
    QTest::newRow("leading zero") << u"07"_s << u"7"_s << true;
    QTest::newRow("zeros") << u"000"_s << u"0"_s << true;
    QTest::newRow("other number") << u"7"_s << u"17"_s << false;
    // Both ids have more digits than a 64-bit integer holds, yet they match once the leading zero
    // is dropped, so the match cannot rest on turning the digits into an integer.
    QTest::newRow("longer than any integer")
        << u"123456789012345678901234567890"_s << u"0123456789012345678901234567890"_s << true;
    QTest::newRow("long, one digit apart")
        << u"123456789012345678901234567890"_s << u"123456789012345678901234567891"_s << false;
    QTest::newRow("text ids are text") << u"music"_s << u"music"_s << true;
    QTest::newRow("two texts are two") << u"music"_s << u"story"_s << false;
    QTest::newRow("text is not zero") << u"music"_s << u"0"_s << false;
    QTest::newRow("digits and text") << u"7"_s << u"7a"_s << false;
    // A minus sign makes the id text, and text is compared as it stands, so "-1" and "-01" differ.
    QTest::newRow("sign is text") << u"-1"_s << u"-01"_s << false;
    // An empty id never matches, not even another empty one.
    QTest::newRow("empty matches nothing") << u""_s << u""_s << false;
}

void TestCategoryBrowsing::idsMatch()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(CategoryGrid::sameId(a, b), same);
    // Checked both ways round, so that the match does not depend on which id comes first.
    QCOMPARE(CategoryGrid::sameId(b, a), same);
}

void TestCategoryBrowsing::selectionFollowsTheMatch()
{
    // Integer tags would select every non-numeric category at once.
    TreasuryModeList cate2s;
    for (const QString &id : {QStringLiteral("music"), QStringLiteral("story"), QStringLiteral("07")}) {
        auto mode = QSharedPointer<TreasuryMode>::create();
        mode->TCateId = id;
        cate2s.append(mode);
    }
    CategoryGrid::selectOnly(cate2s, QStringLiteral("story"));
    QCOMPARE(cate2s.at(0)->Selected, false);
    QCOMPARE(cate2s.at(1)->Selected, true);
    QCOMPARE(cate2s.at(2)->Selected, false);
    // "7" selects "07" by the digit match, and "story" loses its selection, so one entry is left
    // selected.
    CategoryGrid::selectOnly(cate2s, QStringLiteral("7"));
    QCOMPARE(cate2s.at(1)->Selected, false);
    QCOMPARE(cate2s.at(2)->Selected, true);
    QCOMPARE(CategoryGrid::findEntry(cate2s, QStringLiteral("7")), cate2s.at(2));
    // "0" finds nothing: "music" and "story" are text and never match zero, and "07" is seven.
    QVERIFY(!CategoryGrid::findEntry(cate2s, QStringLiteral("0")));
}

// Four albums fill a row. Up to eight are shown collapsed, in at most two rows; a ninth or later
// turns the eighth place into the more entry. Expanded rows round up, so twelve albums take 3 rows
// and sixteen take 4.
void TestCategoryBrowsing::gridShowsAlbums_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("more");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("expandedRows");
    QTest::newRow("none") << 0 << 0 << false << 0 << 0;
    QTest::newRow("one") << 1 << 1 << false << 1 << 1;
    QTest::newRow("four") << 4 << 4 << false << 1 << 1;
    QTest::newRow("five") << 5 << 5 << false << 2 << 2;
    QTest::newRow("eight") << 8 << 8 << false << 2 << 2;
    QTest::newRow("nine") << 9 << 8 << true << 2 << 3;
    QTest::newRow("twelve") << 12 << 8 << true << 2 << 3;
    QTest::newRow("sixteen") << 16 << 8 << true << 2 << 4;
}

void TestCategoryBrowsing::gridShowsAlbums()
{
    QFETCH(int, n);
    QFETCH(int, shown);
    QFETCH(bool, more);
    QFETCH(int, rows);
    QFETCH(int, expandedRows);
    const TreasuryModeList all = albums(n);
    const TreasuryModeList part = CategoryGrid::collapsed(all);
    QCOMPARE(part.size(), shown);
    // Only the first seven are compared, because with nine or more albums the eighth place holds
    // the more entry and not album 8.
    for (int i = 0; i < std::min<int>(int(part.size()), 7); ++i)
        QCOMPARE(part.at(i), all.at(i));
    // The emptiness check comes first, since with no albums there is no last entry to test.
    QCOMPARE(!part.isEmpty() && CategoryGrid::isMore(*part.last()), more);
    if (more)
        QCOMPARE(part.last()->TCateIdName.text(), QStringLiteral("更多>>"));
    QCOMPARE(CategoryGrid::collapsedRows(n), rows);
    QCOMPARE(CategoryGrid::rowsFor(n), expandedRows);
}

void TestCategoryBrowsing::phoneGeometry()
{
    // A 320 × 568 phone whose navigation bar ends at 64, the tab bar 50 high.
    BrowserLayout l{320, 320, 568, 64, 568 - 64 - 50};
    QCOMPARE(l.barFrame(), QRectF(0, 64, 320, 40));
    // Button 2 starts at x 160 and is 80 wide, so four such buttons span the 320-point width.
    QCOMPARE(l.buttonFrame(2), QRectF(160, 0, 80, 40));
    QVERIFY(qFuzzyCompare(l.barHeight() - l.buttonLabelFrame().height(), 2.016));
    QVERIFY(qFuzzyCompare(l.tileSize().width(), 74.88));
    QVERIFY(qFuzzyCompare(l.tileSize().height(), 29.952));
    QVERIFY(qFuzzyCompare(l.gridHeight(1), 37.952));
    // Two rows are 33.952 higher than one: one tile height of 29.952 plus 4.
    QVERIFY(qFuzzyCompare(l.gridHeight(2), 71.904));
    QVERIFY(qFuzzyCompare(l.gridHeight(3), 0.3308 * 320));
    const QRectF table = l.tableFrame(l.gridFrame(1).bottom());
    // 64 where the bar begins, plus the bar's 40, plus one grid row of 37.952, gives 141.952; the
    // height of 376.048 carries the table down to 518, where the 50-point tab bar starts.
    QVERIFY(qFuzzyCompare(table.top(), 141.952));
    QVERIFY(qFuzzyCompare(table.height(), 376.048));
    QVERIFY(qFuzzyCompare(l.rowHeight(), 62.48));
    // Four tiles fill a row; the fifth starts the next.
    QVERIFY(l.tileFrame(3).right() <= 320);
    QVERIFY(qFuzzyCompare(l.tileFrame(4).top(), l.inset() * 2 + l.tileSize().height()));
    QCOMPARE(l.tileFrame(4).left(), l.tileFrame(0).left());
    // Our views start under the bar: the table lies 77.952 below it.
    BrowserLayout under{320, 320, 568, 0, 454};
    // The same sum with the bar starting at 0: 0 + 40 + 37.952 gives 77.952.
    QVERIFY(qFuzzyCompare(under.tableFrame(under.gridFrame(1).bottom()).top(), 77.952));
}

void TestCategoryBrowsing::historyRules_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("first key") << QStringList() << u"a"_s << QStringList{u"a"_s};
    QTest::newRow("empty key") << QStringList{u"a"_s} << u""_s << QStringList{u"a"_s};
    QTest::newRow("repeat moves to front")
        << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"c"_s << QStringList{u"c"_s, u"a"_s, u"b"_s};
    QTest::newRow("case and blanks count")
        << QStringList{u"a"_s, u" b"_s} << u"A"_s << QStringList{u"A"_s, u"a"_s, u" b"_s};
    // Eight keys fill the history, so adding k9 in front drops k8, the oldest.
    QTest::newRow("ninth key pushes out the oldest") << keys(1, 8) << u"k9"_s << (QStringList{u"k9"_s} + keys(1, 7));
    // k5 is already in the history, so it moves to the front and the history stays at eight keys.
    QTest::newRow("repeat in a full history drops nothing")
        << keys(1, 8) << u"k5"_s << QStringList{u"k5"_s, u"k1"_s, u"k2"_s, u"k3"_s, u"k4"_s, u"k6"_s, u"k7"_s, u"k8"_s};
    QTest::newRow("duplicates go") << QStringList{u"a"_s, u"b"_s, u"a"_s} << u"a"_s << QStringList{u"a"_s, u"b"_s};
}

void TestCategoryBrowsing::historyRules()
{
    QFETCH(QStringList, before);
    QFETCH(QString, key);
    QFETCH(QStringList, after);
    QCOMPARE(SearchHistory::added(before, key), after);
}

// The store is reloaded after each change, so that every value checked is the one read back from
// the file and not the one still held in memory.
void TestCategoryBrowsing::historyStore()
{
    QTemporaryDir home;
    AppSettings::instance().home = home.path();
    UserDefaults &defaults = UserDefaults::standard();
    defaults.reload();

    QVERIFY(SearchHistory::read(defaults).isEmpty());
    SearchHistory::add(defaults, QStringLiteral(""));
    // An empty search writes nothing at all: the key does not exist yet.
    QVERIFY(!defaults.contains(SearchHistory::kKey));

    // Nine searches keep eight, newest first, through the file.
    for (int i = 1; i <= 9; ++i)
        SearchHistory::add(defaults, QStringLiteral("k%1").arg(i));
    defaults.reload();
    QStringList expected;
    for (int i = 9; i >= 2; --i)
        expected << QStringLiteral("k%1").arg(i);
    QCOMPARE(SearchHistory::read(defaults), expected);

    // Cleared, the store holds ""; the next search stores one key, which
    // reads back as one key after the file is read again.
    SearchHistory::clear(defaults);
    defaults.reload();
    // After a clear the key is there and holds an empty string, yet reading it gives no keys
    // rather than one empty key.
    QCOMPARE(defaults.value(SearchHistory::kKey).toString(), QString());
    QVERIFY(defaults.contains(SearchHistory::kKey));
    QVERIFY(SearchHistory::read(defaults).isEmpty());
    // A key holding a blank, a comma and an ampersand is stored and read back as one key and is
    // not split.
    SearchHistory::add(defaults, QStringLiteral("小 兔, a&b"));
    defaults.reload();
    QCOMPARE(SearchHistory::read(defaults), QStringList{QStringLiteral("小 兔, a&b")});
    SearchHistory::add(defaults, QStringLiteral("x"));
    defaults.reload();
    QCOMPARE(SearchHistory::read(defaults), (QStringList{QStringLiteral("x"), QStringLiteral("小 兔, a&b")}));

    // The panel grows by 0.0375 per key from 0 to 4 keys, then holds at 0.31875 for 5 keys and for
    // 8 keys.
    QCOMPARE(SearchHistory::panelHeight(0), 0.0625);
    QCOMPARE(SearchHistory::panelHeight(4), 0.2125);
    QCOMPARE(SearchHistory::panelHeight(5), 0.31875);
    QCOMPARE(SearchHistory::panelHeight(8), 0.31875);
}

QTEST_GUILESS_MAIN(TestCategoryBrowsing)
#include "tst_categorybrowsing.moc"
