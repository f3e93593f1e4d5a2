// The download ring of list rows: what it draws for a fraction, an unknown
// total, and how often a stream of progress reports repaints it.
#include "platform/ui/DownloadRingView.h"

#include <QElapsedTimer>
#include <QtMath>
#include <QtTest>

namespace {

// Counts the paints a ring receives.
class CountingRing : public DownloadRingView
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        DownloadRingView::paintEvent(event);
    }
};

// The colour in the middle of the ring's band at a clock angle (degrees
// clockwise from twelve o'clock).
QColor bandColour(const QImage &image, qreal clockDegrees)
{
    const qreal outer = std::min(image.width(), image.height()) / 2.0;
    const qreal mid = outer * (1 - 0.3 / 2);
    const qreal rad = qDegreesToRadians(clockDegrees);
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    const QPoint at = (centre + QPointF(std::sin(rad) * mid, -std::cos(rad) * mid)).toPoint();
    return image.pixelColor(at);
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12 && a.alpha() > 200;
}

} // namespace

class TestDownloadRing : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fractionFromByteCounts_data();
    void fractionFromByteCounts();
    void drawsTheReceivedShareClockwiseFromTheTop();
    void unknownTotalTurns();
    void manyReportsRepaintAboutTenTimesASecond();
};

void TestDownloadRing::fractionFromByteCounts_data()
{
    QTest::addColumn<qint64>("expected");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qreal>("fraction");
    QTest::addColumn<bool>("indeterminate");
    QTest::newRow("start") << qint64(1000) << qint64(0) << 0.0 << false;
    QTest::newRow("half") << qint64(1000) << qint64(500) << 0.5 << false;
    QTest::newRow("more than announced") << qint64(1000) << qint64(1500) << 1.0 << false;
    QTest::newRow("no length") << qint64(0) << qint64(4096) << 0.0 << true;
    QTest::newRow("unknown length") << qint64(-1) << qint64(4096) << 0.0 << true;
    QTest::newRow("over 4 GiB") << (qint64(5) << 30) << (qint64(1) << 30) << 0.2 << false;
}

void TestDownloadRing::fractionFromByteCounts()
{
    QFETCH(qint64, expected);
    QFETCH(qint64, received);
    QFETCH(qreal, fraction);
    QFETCH(bool, indeterminate);
    DownloadRingView ring;
    ring.setProgress(expected, received);
    QCOMPARE(ring.isIndeterminate(), indeterminate);
    QVERIFY(qAbs(ring.fraction() - fraction) < 1e-9);
    // A reused row starts from an empty ring with a known total.
    ring.reset();
    QVERIFY(!ring.isIndeterminate());
    QCOMPARE(ring.fraction(), 0.0);
}

void TestDownloadRing::drawsTheReceivedShareClockwiseFromTheTop()
{
    DownloadRingView ring;
    ring.resize(60, 60);
    const QColor fill = QColor::fromRgbF(0.93f, 0.93f, 0.98f);
    const QColor stroke = QColor::fromRgbF(0.24f, 0.75f, 0.76f);
    QCOMPARE(ring.fillColor(), fill);
    QCOMPARE(ring.strokeColor(), stroke);

    ring.setProgress(400, 100); // a quarter: twelve to three o'clock
    QImage image = ring.grab().toImage();
    QVERIFY(near(bandColour(image, 45), stroke));
    QVERIFY(near(bandColour(image, 135), fill));
    QVERIFY(near(bandColour(image, 225), fill));
    QVERIFY(near(bandColour(image, 315), fill));
    // The background stays clear: the corners and the centre.
    QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
    QCOMPARE(image.pixelColor(30, 30).alpha(), 0);

    ring.setProgress(400, 400);
    image = ring.grab().toImage();
    for (qreal angle : {10.0, 100.0, 190.0, 280.0, 350.0})
        QVERIFY2(near(bandColour(image, angle), stroke), qPrintable(QString::number(angle)));
}

void TestDownloadRing::unknownTotalTurns()
{
    DownloadRingView ring;
    ring.resize(60, 60);
    ring.show();
    ring.setProgress(0, 1024);
    const QImage first = ring.grab().toImage();
    QImage later;
    QTRY_VERIFY((later = ring.grab().toImage()) != first); // it turns
    // Some of the ring shows the stroke, not all of it: no fraction.
    int strokes = 0;
    for (int angle = 0; angle < 360; angle += 30)
        strokes += near(bandColour(later, angle), ring.strokeColor());
    QVERIFY(strokes > 0 && strokes < 12);
}

void TestDownloadRing::manyReportsRepaintAboutTenTimesASecond()
{
    CountingRing ring;
    ring.resize(40, 40);
    ring.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ring));
    QTRY_VERIFY(ring.paints > 0);
    ring.paints = 0;

    // A download reporting every millisecond or so for half a second.
    const qint64 total = 50'000'000;
    qint64 received = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 500) {
        received += 40'000;
        ring.setProgress(total, received);
        QTest::qWait(1);
    }
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(ring.paints <= elapsed / DownloadRingView::minRepaintIntervalMs + 2,
             qPrintable(QStringLiteral("%1 paints in %2 ms").arg(ring.paints).arg(elapsed)));
    QVERIFY(ring.paints >= 2); // it does move while the download runs
    // The last report is shown in the end.
    QTRY_COMPARE(ring.shownFraction(), ring.fraction());
    QCOMPARE(ring.fraction(), qreal(received) / qreal(total));
}

QTEST_MAIN(TestDownloadRing)
#include "tst_downloadring.moc"
