// The chat camera's stand-in on a machine without a camera: the picture it
// takes goes to the parent with the time written into it, in Beijing time
// as every time in the app, whatever zone the machine is set to.
#include "platform/im/ImStillCamera.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimeZone>
#include <QtTest>
#include <ctime>

class TestImStillCamera : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stampsBeijingTime();
};

void TestImStillCamera::stampsBeijingTime()
{
    const QByteArray oldTz = qgetenv("TZ");
    const auto restore = qScopeGuard([&] {
        if (oldTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", oldTz);
        tzset();
    });
    qputenv("TZ", "America/New_York");
    tzset();
    QCOMPARE(QDateTime::fromSecsSinceEpoch(0).offsetFromUtc(), -5 * 3600);
    const QTimeZone beijing(8 * 3600);
    const QSize size(480, 360);

    // The first moment of 1970, given in the machine's zone, reads 08:00:00.
    const QImage epoch = ImStillCamera::testPattern(size, QDateTime::fromSecsSinceEpoch(0));
    QCOMPARE(epoch, ImStillCamera::testPattern(size, QDateTime(QDate(1970, 1, 1), QTime(8, 0), beijing)));
    QVERIFY(epoch != ImStillCamera::testPattern(size, QDateTime(QDate(1970, 1, 1), QTime(8, 0, 1), beijing)));

    // What it takes now carries the Beijing time of the moment taken.
    if (ImStillCamera::hasCamera())
        QSKIP("this machine has a camera: the picture comes from it");
    ImStillCamera camera;
    QSignalSpy captured(&camera, &ImStillCamera::captured);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    camera.capture();
    QVERIFY(captured.wait(tc_test::kWaitMs));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    QCOMPARE(captured.at(0).at(1).toBool(), false);
    const QImage picture = captured.at(0).at(0).value<QImage>();
    bool stamped = false;
    for (qint64 second = before; second <= after && !stamped; ++second)
        stamped = picture == ImStillCamera::testPattern(picture.size(), QDateTime::fromSecsSinceEpoch(second, beijing));
    QVERIFY(stamped);
}

QTEST_MAIN(TestImStillCamera)
#include "tst_imstillcamera.moc"
