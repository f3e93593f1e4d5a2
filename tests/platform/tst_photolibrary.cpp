/*
 * Tests a folder-backed photo library. Each test writes one-colour pictures into a fresh folder
 * with chosen modification times, then checks what PhotoLibrary lists, in what order and at what
 * size, that an asset's address leads back to the same file, and that addresses naming anything
 * else find nothing. Asset is also checked on its own for thumbnails that keep proportions, and
 * CropGeometry for how pan and zoom place a picture in a square frame and where they are held.
 * init empties the folder before every test and data row, so no test sees another's files.
 */
#include "platform/Asset.h"
#include "platform/CropGeometry.h"
#include "platform/PhotoLibrary.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

class TestPhotoLibrary : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_photos;
    // A fixed UTC base. Times are given as minutes after it, so the listing order depends on these
    // numbers and not on when the files were written.
    const QDateTime m_base = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);

    // A picture of `size` in one colour, written with the given modification time.
    void writePicture(const QString &name, QSize size, QColor color, int minutesAfterBase, const char *format = nullptr)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = QDir(m_photos).filePath(name);
        QVERIFY(image.save(path, format));
        // Saving sets the modification time to now, so the chosen time is set only after the save.
        setTime(path, minutesAfterBase);
    }
    void setTime(const QString &path, int minutesAfterBase)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Minutes become seconds here, so 30 gives 08:30 UTC.
        QVERIFY(f.setFileTime(m_base.addSecs(minutesAfterBase * 60), QFileDevice::FileModificationTime));
    }
    static QStringList names(const QList<Asset> &assets)
    {
        QStringList out;
        for (const Asset &a : assets)
            out << a.fileName();
        return out;
    }

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        m_photos = m_tmp.filePath(QStringLiteral("photos"));
        // m_tmp lives as long as the test object, so leftovers from the last test or data row are
        // removed here.
        QDir(m_photos).removeRecursively();
        QVERIFY(QDir().mkpath(m_photos));
    }

    // Newest first; equal times by name; only readable pictures directly in the folder.
    void listsPicturesNewestFirst()
    {
        // Expected order: new.jpg (30) first, then a.png and b.png, which tie at 10 and are
        // ordered by name, then old.png (0). sub/inner.png (40) would come first if sub folders
        // were read.
        writePicture(QStringLiteral("old.png"), {40, 30}, Qt::red, 0);
        writePicture(QStringLiteral("new.jpg"), {50, 20}, Qt::green, 30, "JPG");
        writePicture(QStringLiteral("b.png"), {10, 10}, Qt::blue, 10);
        writePicture(QStringLiteral("a.png"), {10, 10}, Qt::blue, 10);
        QFile text(QDir(m_photos).filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        // Starts like a PNG but cannot be decoded, so it must be left out as unreadable.
        QFile broken(QDir(m_photos).filePath(QStringLiteral("broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("\x89PNG but nothing more");
        broken.close();
        QVERIFY(QDir(m_photos).mkdir(QStringLiteral("sub")));
        writePicture(QStringLiteral("sub/inner.png"), {10, 10}, Qt::red, 40);

        const QList<Asset> assets = PhotoLibrary(m_photos).assets();
        QCOMPARE(names(assets), (QStringList{u"new.jpg"_s, u"a.png"_s, u"b.png"_s, u"old.png"_s}));
        QCOMPARE(assets.at(0).originalSize(), QSize(50, 20));
        QCOMPARE(assets.at(3).originalSize(), QSize(40, 30));
        // fullImage decodes at the original size, not a scaled one.
        QCOMPARE(assets.at(0).fullImage().size(), QSize(50, 20));
    }

    void emptyWhenFolderMissingOrUnset()
    {
        // An empty path and a folder that does not exist both give an empty list, not an error.
        QVERIFY(PhotoLibrary(QString()).assets().isEmpty());
        QVERIFY(PhotoLibrary(m_tmp.filePath(QStringLiteral("nowhere"))).assets().isEmpty());
    }

    // Callers tell photos by the address ending in "JPG" or "PNG" and look
    // them up again by it, whatever the file is called.
    void urlFindsTheSameAsset_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ending");
        QTest::newRow("png") << u"plain.png"_s << u"PNG"_s;
        QTest::newRow("jpeg") << u"photo.jpeg"_s << u"JPG"_s;
        QTest::newRow("upper jpg") << u"IMG_0001.JPG"_s << u"JPG"_s;
        QTest::newRow("bmp") << u"scan.bmp"_s << u"BMP"_s;
        // Characters that have a meaning inside a URL query, plus non-Latin letters, all in one
        // file name.
        QTest::newRow("odd characters") << u"a&b=c #1+%41 照片.png"_s << u"PNG"_s;
    }
    void urlFindsTheSameAsset()
    {
        QFETCH(QString, name);
        QFETCH(QString, ending);
        writePicture(name, {12, 8}, Qt::red, 0);
        const PhotoLibrary library(m_photos);
        const QList<Asset> assets = library.assets();
        QCOMPARE(assets.size(), 1);
        const QUrl url = assets.first().url();
        QVERIFY(url.toString().endsWith(ending));
        const auto found = library.assetForUrl(url);
        QVERIFY(found.has_value());
        // The asset that is found must be the same file, not just one with equal contents.
        QCOMPARE(found->path(), assets.first().path());
        QCOMPARE(found->fileName(), name);
    }

    // An address naming anything but a picture directly inside the folder finds nothing.
    void urlOutsideTheFolderFindsNothing_data()
    {
        QTest::addColumn<QString>("id");
        // Each id tries a different way out of the folder or a non-match: parent paths, sub
        // folders with either slash, an absolute path, a link, a missing file, a non-picture, and
        // nothing.
        QTest::newRow("parent") << u"../outside.png"_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("sub folder") << u"sub/inner.png"_s;
        QTest::newRow("backslash") << u"sub\\inner.png"_s;
        QTest::newRow("absolute") << u"/etc/passwd"_s;
        QTest::newRow("link out") << u"link.png"_s;
        QTest::newRow("missing") << u"gone.png"_s;
        QTest::newRow("not a picture") << u"notes.txt"_s;
        QTest::newRow("empty") << QString();
    }
    void urlOutsideTheFolderFindsNothing()
    {
        QFETCH(QString, id);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_tmp.filePath(QStringLiteral("outside.png"))));
        QVERIFY(QDir(m_photos).mkdir(QStringLiteral("sub")));
        QVERIFY(image.save(QDir(m_photos).filePath(QStringLiteral("sub/inner.png"))));
        // link.png points to a readable picture outside the folder. It must be refused because of
        // where it points, not because it cannot be read.
        QVERIFY(QFile::link(m_tmp.filePath(QStringLiteral("outside.png")), QDir(m_photos).filePath(u"link.png"_s)));
        QFile text(QDir(m_photos).filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("x");
        text.close();

        QUrl url(QStringLiteral("assets-library://asset/asset.PNG"));
        QUrlQuery query;
        // The id is percent-encoded, so slashes and dots reach the library as written.
        query.addQueryItem(QStringLiteral("id"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
        query.addQueryItem(QStringLiteral("ext"), QStringLiteral("PNG"));
        url.setQuery(query);
        QVERIFY(!PhotoLibrary(m_photos).assetForUrl(url).has_value());
        // The folder holds only the link, the sub folder and the text file, so nothing may be
        // listed.
        QVERIFY(PhotoLibrary(m_photos).assets().isEmpty()); // neither the link nor the sub folder is listed
    }

    void scaledCopiesKeepProportions_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("thumbnail");
        // The longer side is held to 640: 1280×640 halves to 640×320, 300×1200 scales by 640/1200
        // to 160×640, and 100×50 is not enlarged.
        QTest::newRow("wide") << QSize(1280, 640) << QSize(640, 320);
        QTest::newRow("tall") << QSize(300, 1200) << QSize(160, 640);
        QTest::newRow("small stays") << QSize(100, 50) << QSize(100, 50);
    }
    void scaledCopiesKeepProportions()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, thumbnail);
        writePicture(QStringLiteral("p.png"), original, Qt::green, 0);
        const auto asset = Asset::fromFile(QDir(m_photos).filePath(QStringLiteral("p.png")));
        QVERIFY(asset.has_value());
        QCOMPARE(asset->originalSize(), original);
        const QImage thumb = asset->aspectRatioThumbnail();
        QCOMPARE(thumb.size(), thumbnail);
        // The centre pixel checks that the content survives scaling.
        QCOMPARE(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2), QColor(Qt::green));
    }

    // The crop: frame-sized, from where the picture lies, held in touch with the frame.
    void cropFollowsPanAndZoom()
    {
        // 800 × 400: left half red, right half blue; at zoom 1 it shows 640 × 320.
        QImage picture(800, 400, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                picture.setPixelColor(x, y, Qt::red);
        CropGeometry g;
        g.setCropSize({320, 320});
        g.setScaleLimits(0.2, 10);
        g.setImageSize(picture.size());
        g.reset();
        // Zoom 1 fits the shorter side: 400 → 320 is a scale of 0.8, giving 640×320, centred at
        // left −160. So frame x 20 reads image x 225 (red) and frame x 300 reads x 575 (blue).
        QCOMPARE(g.imageRectInFrame(), QRectF(-160, 0, 640, 320));
        QImage out = g.render(picture);
        QCOMPARE(out.size(), QSize(320, 320));
        QCOMPARE(out.pixelColor(20, 160), QColor(Qt::red));
        QCOMPARE(out.pixelColor(300, 160), QColor(Qt::blue));

        g.panBy({1000, 1000}); // held so that the picture still covers the frame
        // The pan is held where the picture's left edge meets the frame's left edge. Frame x 300
        // now reads image x 375, in the red half.
        QCOMPARE(g.offset(), QPointF(160, 0));
        out = g.render(picture);
        QCOMPARE(out.pixelColor(300, 160), QColor(Qt::red));

        // Zoom is taken relative to the fit: 0.25 × 0.8 scales the picture to a fifth. So the
        // pixel at (2, 2) lies outside the picture.
        g.setZoom(0.25); // 160 × 80, inside the frame, the rest black
        QVERIFY(g.imageRectInFrame().left() >= 0 && g.imageRectInFrame().right() <= 320);
        out = g.render(picture);
        QCOMPARE(out.pixelColor(2, 2), QColor(Qt::black));

        g.setZoom(0.01);
        // Out-of-range zooms are clamped to the limits 0.2 and 10 set above.
        QCOMPARE(g.zoom(), 0.2);
        g.setZoom(1e6);
        QCOMPARE(g.zoom(), 10.0);
    }
};

QTEST_GUILESS_MAIN(TestPhotoLibrary)
#include "tst_photolibrary.moc"
