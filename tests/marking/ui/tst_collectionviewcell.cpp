// The student tile: its layout, the presentation of each status with and
// without the child's answers on the device, and its flowers.
#include "assignments/AsmMode.h"
#include "assignments/StuAsmMode.h"
#include "marking/ui/CollectionViewCell.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using Presentation = CollectionViewCell::Presentation;

// Registers Presentation with the meta-type system, so that presentations_data can hold it in a
// column and QTEST can compare a result against it.
Q_DECLARE_METATYPE(CollectionViewCell::Presentation)

namespace {

// Only the name, status and score are set. The score defaults to "0", which the finished-tile test
// relies on to expect no flower marks.
StuAsmMode child(const QString &name, const QString &status, const QString &score = u"0"_s)
{
    StuAsmMode stu;
    stu.stuName = name;
    stu.statusId = status;
    stu.score = score;
    return stu;
}

// Only the type is set, because it is the one field the tests vary. Both presentationFor and
// setWithStuAsmMode take it as their second argument.
AsmMode assignment(const QString &type)
{
    AsmMode a;
    a.assignmentType = type;
    return a;
}

// Reads the WindowText role of the status label's palette. That is the colour the tests compare
// against red, orange and light blue.
QColor textColour(const CollectionViewCell &tile)
{
    return tile.statusLabel()->palette().color(QPalette::WindowText);
}

// Collects each mark's geometry in list order, so a single QCOMPARE checks both their count and
// their positions.
QList<QRect> flowerFrames(const CollectionViewCell &tile)
{
    QList<QRect> frames;
    for (QLabel *mark : tile.flowerMarks())
        frames.append(mark->geometry());
    return frames;
}

} // namespace

class TestCollectionViewCell : public QObject
{
    Q_OBJECT

private slots:
    void layoutFollowsTheTile();
    void presentations_data();
    void presentations();
    void finishedTileShowsItsFlowers();
    void showingAgainReplacesTheLook();
    void unknownLocalStatusChangesOnlyTheName();
};

void TestCollectionViewCell::layoutFollowsTheTile()
{
    // For a 150 × 60 tile, the 48-point picture sits at y 6, which is (60 − 48) / 2. Both labels
    // start at x 60 and share the remaining 90 width, each taking half of the 60 height.
    CollectionViewCell tile(QRect(0, 0, 150, 60));
    QCOMPARE(tile.imageV()->geometry(), QRect(0, 6, 48, 48));
    QCOMPARE(tile.nameLabel()->geometry(), QRect(60, 0, 90, 30));
    QCOMPARE(tile.statusLabel()->geometry(), QRect(60, 30, 90, 30));
    QCOMPARE(tile.nameLabel()->text(), u"name"_s);
    QVERIFY(tile.nameLabel()->font().bold());
    QCOMPARE(tile.nameLabel()->font().pixelSize(), 10);
    QCOMPARE(tile.statusLabel()->font().pixelSize(), 12);
    // An unshown tile already colours its status red. That same red comes back for New and for an
    // unknown local status.
    QCOMPARE(textColour(tile), QColor(Qt::red));
}

void TestCollectionViewCell::presentations_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("local");
    QTest::addColumn<Presentation>("presentation");

    // With the child's answers on the device, the status text is matched exactly. So "05" is not
    // taken as 5 and, like "2", leaves the look Unchanged.
    QTest::newRow("local 4") << u"4"_s << u"5"_s << true << Presentation::New;
    QTest::newRow("local 6") << u"6"_s << u"5"_s << true << Presentation::InProgress;
    QTest::newRow("local 7") << u"7"_s << u"4"_s << true << Presentation::ToUpload;
    QTest::newRow("local 10") << u"10"_s << u"5"_s << true << Presentation::Finished;
    QTest::newRow("local 05 as text") << u"05"_s << u"5"_s << true << Presentation::Unchanged;
    QTest::newRow("local 2") << u"2"_s << u"5"_s << true << Presentation::Unchanged;
    // Without local answers, the status is read as a number ("07" counts as 7), and the type
    // decides. Status 5 is New in type 5 but None in broadcast type 4. Statuses 8 and 10 are
    // Finished in type 4, and text with no number gives None.
    QTest::newRow("new in type 5") << u"5"_s << u"5"_s << false << Presentation::New;
    QTest::newRow("broadcast 5") << u"5"_s << u"4"_s << false << Presentation::None;
    QTest::newRow("07 as a number") << u"07"_s << u"6"_s << false << Presentation::New;
    QTest::newRow("sent back") << u"8"_s << u"4"_s << false << Presentation::Finished;
    QTest::newRow("broadcast 10") << u"10"_s << u"4"_s << false << Presentation::Finished;
    QTest::newRow("not handed in") << u"3"_s << u"5"_s << false << Presentation::None;
    QTest::newRow("no number") << u"x"_s << QString() << false << Presentation::None;
}

void TestCollectionViewCell::presentations()
{
    QFETCH(QString, status);
    QFETCH(QString, type);
    QFETCH(bool, local);
    // presentationFor is static, so each row is checked without building a tile.
    QTEST(CollectionViewCell::presentationFor(status, type, local), "presentation");
}

void TestCollectionViewCell::finishedTileShowsItsFlowers()
{
    CollectionViewCell tile(QRect(0, 0, 150, 60));
    // Status 9 with score "3" and local answers is finished. The status label is hidden and
    // emptied, and one 9 × 9 mark per point starts under the labels at x 60, y 35, each 10 apart.
    tile.setWithStuAsmMode(child(u"小明"_s, u"9"_s, u"3"_s), assignment(u"5"_s), true);
    QCOMPARE(tile.nameLabel()->text(), u"小明"_s);
    QVERIFY(tile.statusLabel()->isHidden());
    QCOMPARE(tile.statusLabel()->text(), QString());
    QCOMPARE(tile.pictureName(), u"body_finish.png"_s);
    QVERIFY(!tile.imageV()->pixmap().isNull());
    QCOMPARE(flowerFrames(tile), (QList<QRect>{QRect(60, 35, 9, 9), QRect(70, 35, 9, 9), QRect(80, 35, 9, 9)}));
    // The picture and the label lie above the marks.
    QCOMPARE(tile.children().constLast(), static_cast<QObject *>(tile.imageV()));

    // Without a row, "8" with no score: finished, no mark; a score past five draws five.
    tile.setWithStuAsmMode(child(u"小红"_s, u"8"_s, u"0"_s), assignment(u"5"_s), false);
    QVERIFY(tile.statusLabel()->isHidden());
    // A finished tile with score "0" draws no mark at all.
    QVERIFY(tile.flowerMarks().isEmpty());
    tile.setWithStuAsmMode(child(u"小红"_s, u"8"_s, u"7"_s), assignment(u"5"_s), false);
    QCOMPARE(tile.flowerMarks().size(), 5);
    QCOMPARE(tile.findChildren<QLabel *>(u"flowerMark"_s).size(), 5); // earlier marks are gone
}

void TestCollectionViewCell::showingAgainReplacesTheLook()
{
    CollectionViewCell tile(QRect(0, 0, 150, 60));
    tile.setWithStuAsmMode(child(u"小明"_s, u"9"_s, u"3"_s), assignment(u"5"_s), true);
    // A local status 5 shows as in progress in orange. The marks from the finished showing are
    // removed from the list and from the tile's children.
    tile.setWithStuAsmMode(child(u"小刚"_s, u"5"_s), assignment(u"5"_s), true);
    QVERIFY(!tile.statusLabel()->isHidden());
    QCOMPARE(tile.statusLabel()->text(), u"进行中"_s);
    QCOMPARE(textColour(tile), QColor::fromRgbF(0.97f, 0.59f, 0.27f));
    QCOMPARE(tile.pictureName(), u"body_process.png"_s);
    QVERIFY(tile.flowerMarks().isEmpty());
    QVERIFY(tile.findChildren<QLabel *>(u"flowerMark"_s).isEmpty());

    // The same child without local answers becomes New in type 5, going back to red.
    tile.setWithStuAsmMode(child(u"小刚"_s, u"5"_s), assignment(u"5"_s), false);
    QCOMPARE(tile.statusLabel()->text(), u"新到"_s);
    QCOMPARE(textColour(tile), QColor(Qt::red));
    QCOMPARE(tile.pictureName(), u"body_new.png"_s);
    // In broadcast type 4, status 5 is None. The text is cleared and a picture is still set, with
    // nothing between body_ and .png, while the colour is left as before.
    tile.setWithStuAsmMode(child(u"小刚"_s, u"5"_s), assignment(u"4"_s), false);
    QCOMPARE(tile.statusLabel()->text(), QString());
    QCOMPARE(tile.pictureName(), u"body_.png"_s);
    QCOMPARE(textColour(tile), QColor(Qt::red)); // unchanged

    // A local status 7 is ToUpload, with the commit picture and light blue text.
    tile.setWithStuAsmMode(child(u"小刚"_s, u"7"_s), assignment(u"5"_s), true);
    QCOMPARE(tile.statusLabel()->text(), u"待上传"_s);
    QCOMPARE(tile.pictureName(), u"body_commit.png"_s);
    QCOMPARE(textColour(tile), QColor::fromRgbF(0.64f, 0.85f, 0.95f));
}

void TestCollectionViewCell::unknownLocalStatusChangesOnlyTheName()
{
    CollectionViewCell tile(QRect(0, 0, 150, 60));
    // An Unchanged status on a fresh tile sets only the name. No picture name is set and the
    // pixmap stays null.
    tile.setWithStuAsmMode(child(u"小明"_s, u"2"_s), assignment(u"5"_s), true);
    QCOMPARE(tile.nameLabel()->text(), u"小明"_s);
    QCOMPARE(tile.statusLabel()->text(), QString());
    QCOMPARE(tile.pictureName(), QString());
    QVERIFY(tile.imageV()->pixmap().isNull());
    QCOMPARE(textColour(tile), QColor(Qt::red));

    // After a showing, an unknown status keeps what that showing put there.
    tile.setWithStuAsmMode(child(u"小明"_s, u"7"_s), assignment(u"5"_s), true);
    // Status "11" is Unchanged as well. Only the name moves to 小兰, and the text and picture of the
    // status-7 showing stay.
    tile.setWithStuAsmMode(child(u"小兰"_s, u"11"_s), assignment(u"5"_s), true);
    QCOMPARE(tile.nameLabel()->text(), u"小兰"_s);
    QCOMPARE(tile.statusLabel()->text(), u"待上传"_s);
    QCOMPARE(tile.pictureName(), u"body_commit.png"_s);
}

QTEST_MAIN(TestCollectionViewCell)
#include "tst_collectionviewcell.moc"
