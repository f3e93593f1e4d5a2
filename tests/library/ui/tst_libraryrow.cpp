// The library row on its own: what it shows for an item, its three display
// states, what its buttons report, and its layout.
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "library/TCateLibMode.h"
#include "library/ui/TLibTableViewCell.h"
#include "platform/AppSettings.h"
#include "platform/ui/DownloadRingView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Takes the place of the list's delegate and logs each callback in call order, so the tests can
// compare exactly what a tap reported.
class Recorder : public QObject, public TLibDownloadDelegate
{
public:
    void CollectionLib(int row, bool favour) override { favours.append({row, favour}); }
    void DownLoadLib(int row) override { downloads.append(row); }
    QList<QPair<int, bool>> favours;
    QList<int> downloads;
};

// Builds one item with fixed fields. The md5 picks the case: "have" makes the row count as
// downloaded because initTestCase writes have.mp3, while "none" leaves no file behind it.
TCateLibMode item(const QString &md5, const QString &favoured = QStringLiteral("0"))
{
    TCateLibMode m;
    m.libId = QStringLiteral("1");
    m.libName = QStringLiteral("小星星");
    m.cate3Name = QStringLiteral("儿歌");
    m.openTimes = QStringLiteral("12");
    m.fileSize = QStringLiteral("2.2M");
    m.fileSuffix = QStringLiteral("mp3");
    m.fileMd5 = md5;
    m.isFavoured = favoured;
    return m;
}

} // namespace

class TestLibraryRow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void showsTheItem();
    void statesFollowTheFileAndTheDownload();
    void buttonsReportTheirRow();
    void layout();
    void sizeIsNeverCut_data();
    void sizeIsNeverCut();

private:
    // The temporary home lives as long as the test object and is removed with it. Every test
    // therefore sees the same treasury folder.
    QTemporaryDir m_home;
};

// Home and user name are set before GetTreasuryPath is first called, and the folder is made before
// any row checks its files.
void TestLibraryRow::initTestCase()
{
    AppSettings::instance().home = m_home.path();
    Helper::shareHelper().userName = QStringLiteral("t01");
    QDir().mkpath(StringHelper::GetTreasuryPath());
    QFile f(StringHelper::GetTreasuryPath() + QStringLiteral("/have.mp3"));
    // Opening for writing creates an empty file, and it is closed when f leaves scope. Only its
    // existence matters.
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TestLibraryRow::showsTheItem()
{
    Recorder delegate;
    TLibTableViewCell cell(QStringLiteral("ShoWLibaryView"), QRect(0, 0, 360, 50), &delegate);
    // Favoured "1" is what makes isFavorSelected() true below.
    TCateLibMode m = item(QStringLiteral("none"), QStringLiteral("1"));
    cell.SetShowWithMode(m, QStringLiteral("0"), 0);
    QCOMPARE(cell.TLNum()->text(), QStringLiteral("1"));
    QCOMPARE(cell.TLTitle()->text(), QStringLiteral("小星星"));
    QCOMPARE(cell.TLCateName()->text(), QStringLiteral("儿歌"));
    // The open count is shown with a "播放:" prefix, not bare.
    QCOMPARE(cell.TLOpenTimes()->text(), QStringLiteral("播放:12"));
    QCOMPARE(cell.TLSize()->text(), QStringLiteral("2.2M"));
    QVERIFY(cell.isFavorSelected());
    // Plain text keeps an item's name from being read as rich text.
    for (QLabel *label : {cell.TLTitle(), cell.TLCateName(), cell.TLOpenTimes(), cell.TLSize()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

void TestLibraryRow::statesFollowTheFileAndTheDownload()
{
    using S = TLibTableViewCell::DisplayState;
    TLibTableViewCell cell(QStringLiteral("ShoWLibaryView"), QRect(0, 0, 360, 50), nullptr);
    cell.show();

    TCateLibMode have = item(QStringLiteral("have"));
    cell.SetShowWithMode(have, QStringLiteral("3"), 3);
    QVERIFY(have.isDown);
    QCOMPARE(cell.displayState(), S::Downloaded);
    QVERIFY(cell.hasDisclosureIndicator() && !cell.TLDownLoad()->isVisible() && !cell.TLDownloadInd()->isVisible());

    TCateLibMode running = item(QStringLiteral("none"));
    running.isDowning = true;
    cell.SetShowWithMode(running, QStringLiteral("4"), 4);
    cell.SetCellDownStatus(running);
    // A fraction of 0.25 follows from 50 out of 200.
    cell.SetDownExpecteToRead(200, 50);
    QCOMPARE(cell.displayState(), S::Downloading);
    QVERIFY(cell.TLDownloadInd()->isVisible() && !cell.TLDownLoad()->isVisible());
    QCOMPARE(cell.TLDownloadInd()->fraction(), 0.25);

    // The row reused for an item that is not downloading: button, no ring, no progress.
    TCateLibMode other = item(QStringLiteral("none"));
    cell.SetShowWithMode(other, QStringLiteral("5"), 5);
    cell.SetCellDownStatus(other);
    QCOMPARE(cell.displayState(), S::NotDownloaded);
    QVERIFY(cell.TLDownLoad()->isVisible() && !cell.TLDownloadInd()->isVisible());
    // On reuse the ring's progress goes back to 0.0 and does not keep the earlier 0.25.
    QCOMPARE(cell.TLDownloadInd()->fraction(), 0.0);
    QVERIFY(!cell.hasDisclosureIndicator());

    // The favourites and downloads lists pass the downloaded test themselves.
    cell.SetShowWithMode(std::as_const(other), QStringLiteral("6"), true);
    // With true the row shows Downloaded even though no file "none" exists, because the caller's
    // test stands.
    QCOMPARE(cell.displayState(), S::Downloaded);
    QVERIFY(!other.isDown); // not changed by that fill
}

void TestLibraryRow::buttonsReportTheirRow()
{
    Recorder delegate;
    TLibTableViewCell cell(QStringLiteral("ShoWLibaryView"), QRect(0, 0, 360, 50), &delegate);
    cell.show();
    TCateLibMode m = item(QStringLiteral("none"), QStringLiteral("1"));
    // The const fill with false leaves the download button visible, so it can be clicked.
    cell.SetShowWithMode(std::as_const(m), QStringLiteral("5"), false);
    QTest::mouseClick(cell.TLDownLoad(), Qt::LeftButton);
    QTest::mouseClick(cell.TLFavor(), Qt::LeftButton);
    // The reported row is 5, taken from the "5" the row was filled with, not from the cell's
    // position.
    QCOMPARE(delegate.downloads, QList<int>{5});
    // The item starts favoured, so the first tap reports false, the new state, and the star
    // clears. The second tap reports true.
    QCOMPARE(delegate.favours, (QList<QPair<int, bool>>{{5, false}}));
    QVERIFY(!cell.isFavorSelected());
    QTest::mouseClick(cell.TLFavor(), Qt::LeftButton);
    QCOMPARE(delegate.favours.last(), qMakePair(5, true));
}

void TestLibraryRow::layout()
{
    TLibTableViewCell cell(QStringLiteral("ShoWLibaryView"), QRect(0, 0, 360, 50), nullptr);
    // W 360, H 50: the frames of the row's parts, centred vertically where they are.
    QCOMPARE(cell.TLNum()->geometry(), QRectF(5.4, 8.08, 33.84, 33.84).toRect());
    // The widths are shares of W = 360. 212.4 is 0.59 W, the category's 104.4 is 0.29 W, and the
    // play count starts at 45 + 104.4 = 149.4 with 108 (0.3 W). toRect rounds before comparing.
    QCOMPARE(cell.TLTitle()->geometry(), QRectF(45, 7.5, 212.4, 19).toRect());
    QCOMPARE(cell.TLCateName()->geometry(), QRectF(45, 26.5, 104.4, 15).toRect());
    QCOMPARE(cell.TLOpenTimes()->geometry(), QRectF(149.4, 26.5, 108, 15).toRect());
    // The download button starts at 0.85 W = 306, and y 13.5 = (50 − 23) / 2 centres it. The star
    // at 0.71 W = 255.6 is centred the same way.
    QCOMPARE(cell.TLDownLoad()->geometry(), QRectF(306, 13.5, 27, 23).toRect());
    QCOMPARE(cell.TLDownloadInd()->geometry(), cell.TLDownLoad()->geometry());
    QCOMPARE(cell.TLFavor()->geometry(), QRectF(255.6, 13.5, 23, 23).toRect());
    // The size starts under the download button, right-aligned to it.
    QCOMPARE(cell.TLSize()->geometry().right(), cell.TLDownLoad()->geometry().right());
    // bottom() is top + height − 1, so + 1 puts the size label directly under the button with no
    // overlap.
    QCOMPARE(cell.TLSize()->y(), cell.TLDownLoad()->geometry().bottom() + 1);
}

void TestLibraryRow::sizeIsNeverCut_data()
{
    QTest::addColumn<QSize>("row");
    QTest::addColumn<QString>("size");
    QTest::newRow("48K, a 360 list") << QSize(360, 50) << QStringLiteral("48K");
    QTest::newRow("2.2M, a 360 list") << QSize(360, 50) << QStringLiteral("2.2M");
    QTest::newRow("1023.5K, a 360 list") << QSize(360, 50) << QStringLiteral("1023.5K");
    // A narrower, shorter row checks that the size still fits when less room is given.
    QTest::newRow("12.5M, a 320 list") << QSize(320, 44) << QStringLiteral("12.5M");
}

// The size under the download button shows whole: a whole line of its font,
// its width fitting the text, inside the row.
void TestLibraryRow::sizeIsNeverCut()
{
    QFETCH(QSize, row);
    QFETCH(QString, size);
    TLibTableViewCell cell(QStringLiteral("ShoWLibaryView"), QRect(QPoint(0, 0), row), nullptr);
    TCateLibMode m = item(QStringLiteral("none"));
    m.fileSize = size;
    cell.SetShowWithMode(m, QStringLiteral("0"), 0);
    QLabel *label = cell.TLSize();
    QCOMPARE(label->text(), size);
    const QFontMetrics metrics(label->font());
    QVERIFY2(metrics.horizontalAdvance(size) <= label->width(), qPrintable(QString::number(label->width())));
    QVERIFY2(metrics.height() <= label->height(), qPrintable(QString::number(label->height())));
    QVERIFY(QRect(QPoint(0, 0), row).contains(label->geometry()));
    // The size label's font stays between 6 and 8 pixels, yet must still hold the whole text and a
    // full line height.
    QVERIFY(label->font().pixelSize() <= 8 && label->font().pixelSize() >= 6);
    QCOMPARE(label->geometry().right(), cell.TLDownLoad()->geometry().right());
}

// QTEST_MAIN supplies the application and main. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestLibraryRow)
#include "tst_libraryrow.moc"
