// Shared pieces of the composer tests: a photo library of coloured PNGs,
// choosing photos in the picker as the teacher does, reading the uploaded
// package back, and the overlay's texts in order.
#pragma once
#include "ClassCircleFixture.h"

#include "communication/ComposerPhotos.h"
#include "communication/ui/PictureStrip.h"
#include "platform/ui/AssetGridCell.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PhotoGridViewController.h"
#include "platform/ui/PhotoPickerController.h"
#include "support/Fixtures.h"
#include "support/ui/Pointer.h"

#include <QDir>
#include <QJsonDocument>
#include <QPushButton>

namespace composer_test {

using namespace circle_test;

// The colour of photo `i` of makePhotos.
inline QColor photoColor(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200, 220);
}

// `count` photos "IMG_000<i>.png" in the photo folder under `home`.
inline void makePhotos(const QString &home, int count)
{
    const QString dir = home + QStringLiteral("/photos");
    AppSettings::instance().photosDir = dir;
    QDir().mkpath(dir);
    for (int i = 0; i < count; ++i) {
        QImage photo(40 + i, 30, QImage::Format_RGB32);
        photo.fill(photoColor(i));
        photo.save(dir + QStringLiteral("/IMG_%1.png").arg(i, 4, 10, QLatin1Char('0')));
    }
}

// Taps `add` as the teacher does, once the strip shows it (pictures may
// have pushed it out of view), and waits for the picker.
inline void openPicker(QPushButton *add, const std::function<PhotoPickerController *()> &picker)
{
    for (QWidget *w = add->parentWidget(); w; w = w->parentWidget())
        if (auto *strip = qobject_cast<PictureStrip *>(w)) {
            strip->ensureWidgetVisible(add, 0, 0);
            break;
        }
    screen_test::tapAt(add, add->rect().center());
    QTRY_VERIFY(picker() && picker()->gridViewController());
}

// Opens the picker with `add` and ticks the photos named `files`, in that order.
inline void tickPhotos(QPushButton *add, const std::function<PhotoPickerController *()> &picker,
                       const QStringList &files)
{
    openPicker(add, picker);
    if (QTest::currentTestFailed())
        return;
    PhotoGridViewController *grid = picker()->gridViewController();
    QTRY_VERIFY(grid->isVisible());
    const QList<Asset> assets = grid->assets();
    for (const QString &file : files) {
        qsizetype at = 0;
        while (at < assets.size() && assets.at(at).fileName() != file)
            ++at;
        AssetGridCell *cell = grid->cellAt(int(at));
        QVERIFY2(cell, qPrintable(file));
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
}

// Taps the picker's "完成".
inline void tapDone(PhotoPickerController *picker)
{
    auto *done = qobject_cast<QPushButton *>(picker->navigationBar()->rightWidget());
    QVERIFY(done);
    QVERIFY(done->isEnabled());
    screen_test::tapAt(done, done->rect().center());
}

// Taps `button` of the open alert that shows `message`, as the teacher does,
// and waits until the alert has gone.
inline void tapAlertButton(const QString &message, const QString &button)
{
    QPointer<AlertView> alert = screen_test::openAlert(message);
    QVERIFY2(alert, qPrintable(message));
    QPushButton *target = nullptr;
    for (QPushButton *b : alert->findChildren<QPushButton *>(QStringLiteral("alertButton")))
        if (b->text() == button)
            target = b;
    QVERIFY2(target, qPrintable(button));
    screen_test::tapAt(target, target->rect().center());
    QTRY_VERIFY(!alert || !alert->isOpen());
}

// Opens the picker with `add`, ticks the first `count` photos and taps "完成".
inline void pickPhotos(QPushButton *add, std::function<PhotoPickerController *()> picker, int count)
{
    openPicker(add, picker);
    if (QTest::currentTestFailed())
        return;
    PhotoGridViewController *grid = picker()->gridViewController();
    QTRY_VERIFY(grid->isVisible());
    for (int i = 0; i < count; ++i) {
        AssetGridCell *cell = grid->cellAt(i);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    }
    tapDone(picker());
}

// Stands in for the worker the composers load their photos on. It keeps
// every load it is handed and finishes the one handed over last first, as
// a busy phone may when a photo chosen later is smaller.
class LatestFirstWorker
{
public:
    LatestFirstWorker()
    {
        ComposerPhotos::setWorker([this](std::function<void()> job) { m_jobs.append(std::move(job)); });
    }
    ~LatestFirstWorker() { ComposerPhotos::setWorker({}); }
    LatestFirstWorker(const LatestFirstWorker &) = delete;
    LatestFirstWorker &operator=(const LatestFirstWorker &) = delete;

    // Finishes the loads, each time the latest one handed over, until `done`.
    void finishUntil(const std::function<bool()> &done)
    {
        while (!done()) {
            QTRY_VERIFY(done() || !m_jobs.isEmpty());
            if (!m_jobs.isEmpty())
                m_jobs.takeLast()();
        }
    }

    // Finishes the one load handed over last, once there is one.
    void finishOne()
    {
        QTRY_VERIFY(!m_jobs.isEmpty());
        m_jobs.takeLast()();
    }

private:
    QList<std::function<void()>> m_jobs;
};

// The colours the strip draws at the middle of its thumbnails, in order.
inline QList<QColor> shownColours(PictureStrip *strip)
{
    const QImage drawn = strip->grab().toImage();
    QList<QColor> out;
    for (QPushButton *thumbnail : strip->thumbnails())
        out << drawn.pixelColor(thumbnail->mapTo(strip, thumbnail->rect().center()));
    return out;
}

// Whether two colours differ by little (a JPEG round trip).
inline bool near(const QColor &a, const QColor &b)
{
    return screen_test::colourNear(a, b, 39);
}

// The one upload part of a request, read as a zip.
struct Package
{
    QString partName, fileName, contentType;
    QStringList entries;
    QVariantMap json;
    QList<QImage> pictures;
};

inline Package readPackage(const TestServer::RecordedRequest &request)
{
    Package p;
    if (request.parts.size() != 1)
        return p;
    const auto &part = request.parts.first();
    p.partName = part.name;
    p.fileName = part.fileName;
    p.contentType = part.contentType;
    const auto entries = Fixtures::readZip(part.data);
    if (!entries)
        return p;
    for (const auto &e : *entries) {
        p.entries << e.name;
        if (e.name.endsWith(QLatin1String(".json")))
            p.json = QJsonDocument::fromJson(e.bytes).object().toVariantMap();
        else
            p.pictures << QImage::fromData(e.bytes, "PNG");
    }
    return p;
}

using screen_test::HudLog;
using screen_test::typeText;

inline QStringList openAlertMessages()
{
    QStringList out;
    for (AlertView *alert : AlertView::openAlerts())
        out << alert->message();
    return out;
}

} // namespace composer_test
