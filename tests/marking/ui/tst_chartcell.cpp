// The answer bubble row and its layout frame: the rectangles for each side
// and kind, the picture relayout, a photo from the photo library, the blink
// of a tapped bubble, the delete menu on the teacher's bubbles only, and a
// video's playable copy with its still.
#include "MarkingFixture.h"

#include "marking/ChartCellFrame.h"
#include "marking/MarkingFiles.h"
#include "marking/ui/ChartCell.h"
#include "marking/ui/ChartContentView.h"
#include "platform/PhotoLibrary.h"
#include "support/VideoFixture.h"
#include "support/ui/Pointer.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>

using namespace marking_test;

namespace {

ChartMessage message(int side, int kind, const QString &content = QString())
{
    ChartMessage m;
    m.messageType = side;
    m.contentType = kind;
    m.name = QStringLiteral("王老师");
    m.icon = QString(u""_qs);
    m.content = content;
    m.time = QStringLiteral("1700000000");
    m.assignmentId = kAsm;
    m.questionId = QStringLiteral("q1");
    return m;
}

class Owner : public ChartCellDelegate
{
public:
    void chartCellTapContent(ChartCell *, const QString &content) override { taps << content; }
    void deleteItme(const ChartCellFrame &frame) override { deleted << frame.chartMessage().content; }
    QStringList taps, deleted;
};

// The teacher's text bubble 好, shown in the fixture's window.
ChartCell *shownTeacherBubble(Fixture &f, Owner &owner)
{
    auto *cell = new ChartCell(u"row"_qs, f.window.get());
    cell->setDelegate(&owner);
    ChartCellFrame teacher;
    teacher.setChartMessage(message(1, 1, u"好"_qs));
    cell->setCellFrame(teacher);
    cell->show();
    return cell;
}

} // namespace

class TestChartCell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void framesForEachSideAndKind()
    {
        Fixture f;
        AppSettings::instance().size = QSize(320, 568);
        ChartCellFrame voice;
        voice.setChartMessage(message(1, 3));
        QCOMPARE(voice.iconRect, QRectF(270, 10, 40, 40));
        QCOMPARE(voice.nameRect.x(), 220.0);
        QCOMPARE(voice.chartViewRect, QRectF(165, voice.nameRect.bottom(), 100, 40));
        QCOMPARE(voice.mediaViewRect, QRectF(5, 5, 80, 30));
        QCOMPARE(voice.cellHeight, std::max(50.0, voice.nameRect.bottom() + 40));

        ChartCellFrame picture;
        picture.setChartMessage(message(0, 2));
        QCOMPARE(picture.chartViewRect, QRectF(50, picture.nameRect.bottom(), 120, 110));
        QCOMPARE(picture.mediaViewRect, QRectF(15, 5, 100, 100));
        QImage wide(200, 100, QImage::Format_RGB32);
        picture.changeRectwith(wide, 0);
        QCOMPARE(picture.chartViewRect, QRectF(50, picture.nameRect.bottom(), 116, 58));
        QCOMPARE(picture.mediaViewRect, QRectF(15, 5, 96, 48));
        QCOMPARE(picture.cellHeight, picture.nameRect.bottom() + 58);
        // The teacher's picture ends 5 points left of her portrait.
        ChartCellFrame teacherPicture;
        teacherPicture.setChartMessage(message(1, 2));
        teacherPicture.changeRectwith(wide, 1);
        QCOMPARE(teacherPicture.chartViewRect.x(), 149.0);
        QCOMPARE(teacherPicture.chartViewRect.right() + 5, teacherPicture.iconRect.x());

        ChartCellFrame time;
        time.showTime = true;
        time.setChartMessage(message(0, 1, u"好"_qs));
        QCOMPARE(time.iconRect.y(), time.timeRect.bottom() + 10);
        QCOMPARE(time.cellHeight, time.timeRect.bottom());
        AppSettings::instance().size = QSize(360, 640);
    }

    void deleteMenuOnlyForTheTeacher()
    {
        Fixture f;
        Owner owner;
        auto *cell = new ChartCell(u"row"_qs, f.window.get());
        cell->setDelegate(&owner);
        ChartCellFrame child;
        child.setChartMessage(message(0, 1, u"画"_qs));
        cell->setCellFrame(child);
        QCOMPARE(cell->icon()->pixmap().width(), 40);
        cell->chartView()->longTap();
        QVERIFY(!cell->menu());

        ChartCellFrame teacher;
        teacher.setChartMessage(message(1, 1, u"好"_qs));
        cell->setCellFrame(teacher);
        QCOMPARE(cell->backgroundName(), u"chatto_bg_normal.png"_qs);
        cell->chartView()->longTap();
        QVERIFY(cell->menu());
        QCOMPARE(cell->backgroundName(), u"chatto_bg_focused.png"_qs);
        QCOMPARE(cell->menu()->actions().size(), 1);
        QCOMPARE(cell->menu()->actions().first()->text(), u"删除"_qs);
        cell->menu()->actions().first()->trigger();
        QCOMPARE(owner.deleted, (QStringList{u"好"_qs}));
        cell->menu()->hide();
        QCOMPARE(cell->backgroundName(), u"chatto_bg_normal.png"_qs);

        cell->chartView()->tapPress();
        QCOMPARE(owner.taps, (QStringList{u"好"_qs}));
    }

    // A tap makes the bubble fade to 0.1 and come back whole; the owner
    // hears of it at once, and a second tap within 0.3 s is lost.
    void aTapBlinksTheBubble()
    {
        Fixture f;
        Owner owner;
        ChartCell *cell = shownTeacherBubble(f, owner);
        ChartContentView *bubble = cell->chartView();
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
        QCOMPARE(owner.taps, (QStringList{u"好"_qs}));
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bubble->graphicsEffect());
        QVERIFY(effect);
        QVERIFY(effect->isEnabled());
        qreal faintest = effect->opacity();
        connect(effect, &QGraphicsOpacityEffect::opacityChanged, this,
                [&faintest](qreal opacity) { faintest = std::min(faintest, opacity); });
        QTRY_VERIFY(faintest < 0.2);
        QTRY_COMPARE(effect->opacity(), 1.0);
        QVERIFY(!effect->isEnabled());
        QTest::mouseClick(bubble, Qt::LeftButton, {}, bubble->rect().center());
        QTRY_COMPARE(owner.taps.size(), 2);
    }

    // A tap on the teacher's bubble, stamped 40 ms, is a tap however late the
    // app gets round to it (its own waits run a hundred times faster here
    // than her hand): the owner hears of it and no delete menu comes. Held
    // for a second, it brings the menu as she holds it, and no tap follows.
    void aTapIsNoLongPress_data()
    {
        QTest::addColumn<bool>("held"); // until the menu shows, else 40 ms
        QTest::newRow("a quick tap") << false;
        QTest::newRow("held a second") << true;
    }
    void aTapIsNoLongPress()
    {
        QFETCH(bool, held);
        Fixture f;
        Owner owner;
        ChartCell *cell = shownTeacherBubble(f, owner);
        ChartContentView *bubble = cell->chartView();
        QWidget *window = f.window.get();
        const QPoint at = bubble->mapTo(window, bubble->rect().center());
        if (held) {
            screen_test::holdUntil(window, at, QTest::lastMouseTimestamp + 50,
                                   [cell] { return cell->menu() && cell->menu()->isVisible(); });
            QVERIFY(owner.taps.isEmpty());
            return;
        }
        screen_test::stampedTap(window, at, QTest::lastMouseTimestamp + 50);
        QCOMPARE(owner.taps, (QStringList{u"好"_qs}));
        QVERIFY(!cell->menu());
    }

    // A picture entry that names a photo-library address shows that photo,
    // its bubble laid out for it; an address of no photo changes nothing.
    void aPictureFromThePhotoLibrary()
    {
        Fixture f;
        QVERIFY(QDir().mkpath(AppSettings::instance().photosDir));
        QImage photo(200, 100, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QVERIFY(photo.save(AppSettings::instance().photosDir + u"/IMG_1.PNG"_qs));
        const QList<Asset> assets = PhotoLibrary().assets();
        QCOMPARE(assets.size(), 1);

        ChartCell cell(u"row"_qs);
        QSignalSpy lookedUp(&cell, &ChartCell::libraryPhotoLookedUp);
        ChartCellFrame frame;
        ChartMessage m = message(0, 2, u"q1/none.png"_qs);
        m.assetPropertyURL = assets.first().url();
        frame.setChartMessage(m);
        cell.setCellFrame(frame);
        QTRY_COMPARE(lookedUp.count(), 1);
        QCOMPARE(lookedUp.first().at(1).toBool(), true);
        QVERIFY(!cell.chartView()->mediaImageView()->pixmap().isNull());
        QCOMPARE(cell.chartView()->mediaImageView()->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
        ChartCellFrame expected = frame;
        expected.changeRectwith(assets.first().fullScreenImage(), 0);
        QCOMPARE(cell.cellFrame().chartViewRect, expected.chartViewRect);
        QCOMPARE(cell.chartView()->geometry(), expected.chartViewRect.toRect());
        QCOMPARE(cell.chartView()->mediaImageView()->geometry(), expected.mediaViewRect.toRect());
        QCOMPARE(expected.mediaViewRect.width(), 2 * expected.mediaViewRect.height());

        // A photo that has gone: the bubble stays as it was.
        QVERIFY(QFile::remove(assets.first().path()));
        ChartCell other(u"row"_qs);
        QSignalSpy otherLookedUp(&other, &ChartCell::libraryPhotoLookedUp);
        other.setCellFrame(frame);
        QTRY_COMPARE(otherLookedUp.count(), 1);
        QCOMPARE(otherLookedUp.first().at(0).toUrl(), assets.first().url());
        QCOMPARE(otherLookedUp.first().at(1).toBool(), false);
        QVERIFY(other.chartView()->mediaImageView()->pixmap().isNull());
        QCOMPARE(other.cellFrame().chartViewRect, frame.chartViewRect);
    }

    void videoStillComesFromItsCopy()
    {
        Fixture f;
        const QString video = f.childFolder() + u"/3.video"_qs;
        QVERIFY(Fixtures::writeVideo(video));
        ChartCell cell(u"row"_qs);
        ChartCellFrame frame;
        frame.setChartMessage(message(0, 4, u"3.video"_qs));
        cell.setCellFrame(frame);
        QTRY_VERIFY(!cell.chartView()->mediaImageView()->pixmap().isNull());
        QVERIFY(QFileInfo::exists(f.childFolder() + u"/3.mp4"_qs));

        ChartCellFrame missing;
        missing.setChartMessage(message(0, 3, u"q1/none.mp3"_qs));
        cell.setCellFrame(missing);
        QCOMPARE(cell.chartView()->audioDurationTimeLabel()->text(), u"0'"_qs);
        QVERIFY(cell.chartView()->mediaImageView()->isHidden());
    }
};

QTEST_MAIN(TestChartCell)
#include "tst_chartcell.moc"
