// The picture loader and cache: which addresses load, one fetch per address,
// sizes, failures, and callers that went away.
#include "support/TestServer.h"
#include "core/ImageCache.h"
#include "core/RequestOperation.h"
#include "platform/AppSettings.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <zlib.h>

using Action = TestServer::Action;
// Registers Action as a meta-type so QTest can hold it in the data column that
// failuresGiveNoPicture_data adds and QFETCH reads back.
Q_DECLARE_METATYPE(TestServer::Action)

namespace {

// Saves the image in the given format into a byte array through an in-memory buffer. The result
// serves both as a server response body and as direct input to ImageCache::decode.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Builds a solid-colour picture with no alpha channel. After any scaling, a pixel read back is the
// plain colour, so the Fill case can check a centre pixel against Qt::red.
QByteArray picture(int w, int h, QColor colour = Qt::red, const char *format = "PNG")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

// A PNG whose header announces w x h pixels, with no picture data behind it.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    // Builds one PNG chunk: a 4-byte big-endian length that counts only the data, then the type
    // and data, then a big-endian CRC-32 taken over type plus data. A correct checksum means the
    // header is read as valid, so the decoder's refusal comes from the announced size.
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray c;
        char len[4];
        qToBigEndian<quint32>(quint32(data.size()), len);
        c.append(len, 4);
        const QByteArray typed = QByteArray(type) + data;
        c.append(typed);
        char crc[4];
        qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))),
                              crc);
        c.append(crc, 4);
        return c;
    };
    // IHDR is 13 bytes: width and height as 32-bit big-endian values, then bit depth and colour
    // type, with the last three bytes left at 0. For 30000 x 30000 RGBA at 8 bits, a full decode
    // would need 30000 * 30000 * 4 = 3.6e9 bytes.
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    // The signature is followed by IHDR and an empty IEND, with no IDAT chunk, so nothing but the
    // header exists.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IEND", {});
}

// Collects one answer.
struct Answer
{
    // Distinguishes "not called yet" from "called with a null image", because a failure also
    // delivers a null image.
    bool arrived = false;
    QImage image;
    // The callback captures this. Each Answer must therefore outlive its load, which every test
    // ensures by waiting on arrived before the Answer leaves scope.
    ImageCache::Completion sink()
    {
        return [this](const QImage &i) {
            arrived = true;
            image = i;
        };
    }
};

} // namespace

class TestImageCache : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void onlyWebAddressesLoad_data();
    void onlyWebAddressesLoad();
    void oneFetchServesEverySize();
    void failuresGiveNoPicture_data();
    void failuresGiveNoPicture();
    void answerSkipsACallerThatWentAway();
    void decodesToTheSizeAskedFor_data();
    void decodesToTheSizeAskedFor();

private:
    // Created once in initTestCase and shared by every test. init clears its request log between
    // tests.
    std::unique_ptr<TestServer> m_server;
    // Its path becomes the application's home, so anything written under home lands in a folder
    // removed with the test object.
    QTemporaryDir m_home;
};

// Points the home setting at the temporary folder before resetting the HTTP client's cache. The
// isValid check comes first, so no test runs against an unusable folder.
void TestImageCache::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<TestServer>();
    AppSettings::instance().home = m_home.path();
    HttpClient::resetCache();
}

// Clears the request log and the cache's memory so each test's request counts, fetchesInFlight and
// cached() checks see only its own loads.
void TestImageCache::init()
{
    m_server->clearRequests();
    ImageCache::shared().clearMemory();
}

// Only absolute http or https addresses with a host are loadable, and the scheme is matched
// regardless of case. file, qrc, data, ftp, resource paths, relative or scheme-relative forms, a
// host-less URL and the empty string are all refused.
void TestImageCache::onlyWebAddressesLoad_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loadable");
    const QString base = QStringLiteral("http://127.0.0.1/pics/a.png");
    QTest::newRow("http") << base << true;
    QTest::newRow("https") << QStringLiteral("https://example.org/a.png") << true;
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://127.0.0.1/a.png") << true;
    QTest::newRow("blank in the path") << QStringLiteral("http://127.0.0.1/my pic.png") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("qrc") << QStringLiteral("qrc:/images/NavBtn_back.png") << false;
    QTest::newRow("resource path") << QStringLiteral(":/images/NavBtn_back.png") << false;
    QTest::newRow("data") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << false;
    QTest::newRow("relative path") << QStringLiteral("/velmora/classcircle/a.png") << false;
    QTest::newRow("bare name") << QStringLiteral("a.png") << false;
    QTest::newRow("scheme-relative") << QStringLiteral("//127.0.0.1/a.png") << false;
    QTest::newRow("no host") << QStringLiteral("http:/a.png") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a.png") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestImageCache::onlyWebAddressesLoad()
{
    QFETCH(QString, url);
    QFETCH(bool, loadable);
    QCOMPARE(ImageCache::isLoadable(url), loadable);
    // Loadable rows stop after isLoadable; fetching real addresses is covered by the tests below.
    if (loadable)
        return;
    // An address that does not load answers later, empty, and fetches nothing.
    Answer answer;
    ImageCache::shared().load(url, QSize(10, 10), nullptr, answer.sink());
    // Checked right after load returns: even a refused address must not call back inside the call.
    // QTRY_VERIFY then runs the event loop until the deferred empty answer arrives.
    QVERIFY(!answer.arrived);
    QTRY_VERIFY(answer.arrived);
    QVERIFY(answer.image.isNull());
    QCOMPARE(ImageCache::shared().fetchesInFlight(), 0);
    QCOMPARE(m_server->requests().size(), 0);
}

void TestImageCache::oneFetchServesEverySize()
{
    // The 200 ms delay keeps the first fetch pending while the next two loads are issued, so all
    // three must join it.
    m_server->routePath(QStringLiteral("/pics/wide.png"),
                        Action::delayed(200, Action::bytes(picture(400, 200), "image/png")));
    const QString url = m_server->baseUrl() + QStringLiteral("/pics/wide.png");
    ImageCache &cache = ImageCache::shared();
    // Snapshot of a process-wide counter. Comparing it at the end shows none of this test's
    // decodes ran on the main thread.
    const int mainDecodes = ImageCache::decodesOnMainThread();

    Answer fit1, fit2, fill;
    // Fit keeps the aspect ratio: 400x200 into 100x100 scales by min(100/400, 100/200) = 0.25,
    // giving 100x50.
    cache.load(url, QSize(100, 100), nullptr, fit1.sink(), ImageCache::Scale::Fit);
    cache.load(url, QSize(100, 100), nullptr, fit2.sink(), ImageCache::Scale::Fit);
    // Fill must give exactly the asked 50x50 size; the centre-pixel check confirms it still holds
    // picture content.
    cache.load(url, QSize(50, 50), nullptr, fill.sink(), ImageCache::Scale::Fill);
    // Three loads for one address with different sizes and scales share a single fetch.
    QCOMPARE(cache.fetchesInFlight(), 1);
    QTRY_VERIFY(fit1.arrived && fit2.arrived && fill.arrived);
    QCOMPARE(m_server->count(QStringLiteral("/pics/wide.png")), 1);
    QCOMPARE(fit1.image.size(), QSize(100, 50));
    QCOMPARE(fit2.image.size(), QSize(100, 50));
    QCOMPARE(fill.image.size(), QSize(50, 50));
    QCOMPARE(fill.image.pixelColor(25, 25), QColor(Qt::red));

    // Memory holds them by address and size.
    QCOMPARE(cache.cached(url, QSize(100, 100), ImageCache::Scale::Fit).size(), QSize(100, 50));
    // Memory is keyed by address, size and scale. An 80x80 Fit that was never requested is null,
    // even though the body is held.
    QVERIFY(cache.cached(url, QSize(80, 80), ImageCache::Scale::Fit).isNull());

    // Another size later comes from the body kept in memory: no second fetch.
    Answer stretched;
    // Stretch ignores the aspect ratio, so 400x200 becomes exactly 30x90. The unchanged server
    // count shows this decode came from the body held in memory.
    cache.load(url, QSize(30, 90), nullptr, stretched.sink(), ImageCache::Scale::Stretch);
    QTRY_VERIFY(stretched.arrived);
    QCOMPARE(stretched.image.size(), QSize(30, 90));
    QCOMPARE(m_server->count(QStringLiteral("/pics/wide.png")), 1);
    // A size in memory answers later as well, never inside the call.
    Answer again;
    cache.load(url, QSize(100, 100), nullptr, again.sink(), ImageCache::Scale::Fit);
    QVERIFY(!again.arrived);
    QTRY_VERIFY(again.arrived);
    QCOMPARE(again.image.size(), QSize(100, 50));

    // Every decode in this test, including the one from memory, happened off the main thread.
    QCOMPARE(ImageCache::decodesOnMainThread(), mainDecodes);
}

void TestImageCache::failuresGiveNoPicture_data()
{
    QTest::addColumn<Action>("action");
    // Each row is a different way a fetch can fail. Every one must end in a null image that is not
    // cached.
    QTest::newRow("not found") << Action::status(404);
    QTest::newRow("not a picture") << Action::bytes("<html>nope</html>", "text/html");
    QTest::newRow("empty body") << Action::bytes({}, "image/png");
    // A 1x1 PNG followed by maxBodyBytes filler bytes, so the body is larger than the limit by the
    // size of that PNG.
    QTest::newRow("over 10 MB") << Action::bytes(picture(1, 1) + QByteArray(ImageCache::maxBodyBytes, 'x'),
                                                 "image/png");
    // A valid header announcing 30000x30000 with no pixel data, so the size alone must cause the
    // refusal.
    QTest::newRow("header beyond the allocation limit") << Action::bytes(pngHeaderOnly(30000, 30000), "image/png");
}

void TestImageCache::failuresGiveNoPicture()
{
    QFETCH(Action, action);
    m_server->routePath(QStringLiteral("/pics/bad.png"), action);
    const QString url = m_server->baseUrl() + QStringLiteral("/pics/bad.png");
    Answer answer;
    // An empty QSize asks for the picture at its own size.
    ImageCache::shared().load(url, {}, nullptr, answer.sink());
    QTRY_VERIFY(answer.arrived);
    QVERIFY(answer.image.isNull());
    QVERIFY(ImageCache::shared().cached(url, {}).isNull());

    // A failure is not remembered: the next ask fetches again.
    m_server->routePath(QStringLiteral("/pics/bad.png"), Action::bytes(picture(8, 8), "image/png"));
    Answer retry;
    ImageCache::shared().load(url, {}, nullptr, retry.sink());
    QTRY_VERIFY(retry.arrived);
    QCOMPARE(retry.image.size(), QSize(8, 8));
}

void TestImageCache::answerSkipsACallerThatWentAway()
{
    m_server->routePath(QStringLiteral("/pics/slow.png"),
                        Action::delayed(150, Action::bytes(picture(20, 20), "image/png")));
    const QString url = m_server->baseUrl() + QStringLiteral("/pics/slow.png");
    // row is the context object of the first load. Deleting it while the delayed fetch is pending
    // must drop its callback, while the second caller on the same fetch still receives the
    // picture.
    auto *row = new QObject;
    bool called = false;
    ImageCache::shared().load(url, QSize(10, 10), row, [&called](const QImage &) { called = true; });
    Answer survivor;
    ImageCache::shared().load(url, QSize(10, 10), nullptr, survivor.sink());
    delete row;
    QTRY_VERIFY(survivor.arrived);
    // After survivor arrives, pending events are flushed so any queued delivery to the deleted
    // caller would have run before called is checked.
    QCoreApplication::processEvents();
    QVERIFY(!called);
    QCOMPARE(survivor.image.size(), QSize(10, 10));
}

void TestImageCache::decodesToTheSizeAskedFor_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QSize>("asked");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QSize>("result");
    const QByteArray png = picture(400, 200);
    // JPEG rows check that Fit rounds down: 83/400 = 0.2075, and 200 * 0.2075 = 41.5 becomes 41,
    // giving 83x41.
    const QByteArray jpeg = picture(400, 200, Qt::blue, "JPEG");
    // Scale travels through the data table as an int and is cast back in the test.
    const int fit = int(ImageCache::Scale::Fit), fill = int(ImageCache::Scale::Fill),
              stretch = int(ImageCache::Scale::Stretch);
    QTest::newRow("own size") << png << QSize() << fit << QSize(400, 200);
    QTest::newRow("fit") << png << QSize(100, 100) << fit << QSize(100, 50);
    QTest::newRow("fill") << png << QSize(100, 100) << fill << QSize(100, 100);
    QTest::newRow("stretch") << png << QSize(30, 90) << stretch << QSize(30, 90);
    QTest::newRow("jpeg fit") << jpeg << QSize(83, 83) << fit << QSize(83, 41);
    QTest::newRow("jpeg fill") << jpeg << QSize(83, 83) << fill << QSize(83, 83);
    // Fit also scales up: min(800/400, 800/200) = 2 gives 800x400.
    QTest::newRow("larger than the picture") << png << QSize(800, 800) << fit << QSize(800, 400);
    // Bytes that begin like a GIF but hold no image decode to null; the expected size is an
    // invalid QSize.
    QTest::newRow("garbage") << QByteArray("GIF89a not really") << QSize(10, 10) << fit << QSize();
}

void TestImageCache::decodesToTheSizeAskedFor()
{
    QFETCH(QByteArray, data);
    QFETCH(QSize, asked);
    QFETCH(int, scale);
    QFETCH(QSize, result);
    const QImage image = ImageCache::decode(data, asked, ImageCache::Scale(scale));
    // An invalid expected size stands for a null image; only a valid one is also compared by size.
    QCOMPARE(image.isNull(), !result.isValid());
    if (result.isValid())
        QCOMPARE(image.size(), result);
}

// Runs without a GUI application; QImage decoding and scaling work under QCoreApplication.
QTEST_GUILESS_MAIN(TestImageCache)
#include "tst_imagecache.moc"
