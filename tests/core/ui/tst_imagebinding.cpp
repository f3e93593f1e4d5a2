// Pictures into reused views: a view shows only the address it wants last.
#include "core/RequestOperation.h"
#include "core/ui/ImageBinding.h"
#include "platform/AppSettings.h"
#include "support/TestServer.h"

#include <QBuffer>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;

namespace {

QByteArray png(QColor colour, QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor shown(const QLabel &label)
{
    const QPixmap pixmap = label.pixmap();
    return pixmap.isNull() ? QColor() : pixmap.toImage().pixelColor(pixmap.width() / 2, pixmap.height() / 2);
}

// Whether the picture at `url`, at the size a label of `size` asks for, has
// been handed (or its failure) to every view that asked for it so far: the
// cache answers those waiting in the order they asked, so one more ask is
// answered last.
bool delivered(const QString &url, QSize size)
{
    QWidget probe;
    probe.resize(size);
    bool answered = false;
    ImageBinding::bind(&probe, url, size, ImageCache::Scale::Fill, [&answered](const QImage &) { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; });
}

} // namespace

class TestImageBinding : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void reusedLabelShowsItsLastAddress();
    void failureLeavesTheLabelEmptyOrItsPlaceholder();
    void pictureInMemoryShowsAtOnce();
    void goneLabelIsLeftAlone();

private:
    QString url(const QString &path) const { return m_server->baseUrl() + path; }
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_home;
};

void TestImageBinding::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_server = std::make_unique<TestServer>();
    AppSettings::instance().home = m_home.path();
    HttpClient::resetCache();
    m_server->routePath(QStringLiteral("/slow-red.png"),
                        Action::delayed(300, Action::bytes(png(Qt::red), "image/png")));
    m_server->routePath(QStringLiteral("/blue.png"), Action::bytes(png(Qt::blue), "image/png"));
    m_server->routePath(QStringLiteral("/green.png"), Action::bytes(png(Qt::green), "image/png"));
    m_server->routePath(QStringLiteral("/broken.png"), Action::bytes("not a picture", "image/png"));
}

void TestImageBinding::init()
{
    ImageCache::shared().clearMemory();
    m_server->clearRequests();
}

void TestImageBinding::reusedLabelShowsItsLastAddress()
{
    // A row asks for a slow picture, then is reused for another one.
    QLabel label;
    label.resize(20, 20);
    ImageBinding::setImage(&label, url(QStringLiteral("/slow-red.png")));
    QVERIFY(label.pixmap().isNull());
    ImageBinding::setImage(&label, url(QStringLiteral("/blue.png")));
    QCOMPARE(ImageBinding::wantedUrl(&label), url(QStringLiteral("/blue.png")));
    QTRY_COMPARE(shown(label), QColor(Qt::blue));
    QCOMPARE(label.pixmap().size(), QSize(20, 20));
    // The slow answer arrives later and changes nothing.
    QVERIFY(m_server->waitForRequests(2));
    QVERIFY(delivered(url(QStringLiteral("/slow-red.png")), QSize(20, 20)));
    QCOMPARE(shown(label), QColor(Qt::blue));

    // Reused for a third address: the old picture goes at once.
    m_server->routePath(QStringLiteral("/slow-green.png"),
                        Action::delayed(200, Action::bytes(png(Qt::green), "image/png")));
    ImageBinding::setImage(&label, url(QStringLiteral("/slow-green.png")));
    QVERIFY(label.pixmap().isNull());
    QTRY_COMPARE(shown(label), QColor(Qt::green));
}

void TestImageBinding::failureLeavesTheLabelEmptyOrItsPlaceholder()
{
    QLabel plain, withPlaceholder, local;
    for (QLabel *l : {&plain, &withPlaceholder, &local})
        l->resize(20, 20);
    QPixmap placeholder(20, 20);
    placeholder.fill(Qt::gray);
    plain.setPixmap(placeholder); // what a reused row showed before

    ImageBinding::setImage(&plain, url(QStringLiteral("/broken.png")));
    ImageBinding::setImage(&withPlaceholder, url(QStringLiteral("/missing.png")), {}, ImageCache::Scale::Fill,
                           placeholder);
    QCOMPARE(shown(withPlaceholder), QColor(Qt::gray)); // while it loads
    ImageBinding::setImage(&local, QStringLiteral("file:///etc/hostname"), {}, ImageCache::Scale::Fill, placeholder);
    QCOMPARE(shown(local), QColor(Qt::gray));

    QTRY_COMPARE(m_server->requests().size(), 2); // the file address fetched nothing
    QVERIFY(delivered(url(QStringLiteral("/broken.png")), QSize(20, 20)));
    QVERIFY(delivered(url(QStringLiteral("/missing.png")), QSize(20, 20)));
    QVERIFY(plain.pixmap().isNull());
    QCOMPARE(shown(withPlaceholder), QColor(Qt::gray));
    QCOMPARE(shown(local), QColor(Qt::gray));
}

void TestImageBinding::pictureInMemoryShowsAtOnce()
{
    QLabel first;
    first.resize(30, 30);
    ImageBinding::setImage(&first, url(QStringLiteral("/green.png")));
    QTRY_COMPARE(shown(first), QColor(Qt::green));

    // A row of the same size shows it within the call, without a fetch.
    QLabel second;
    second.resize(30, 30);
    ImageBinding::setImage(&second, url(QStringLiteral("/green.png")));
    QCOMPARE(shown(second), QColor(Qt::green));
    QCOMPARE(m_server->count(QStringLiteral("/green.png")), 1);

    // The general form hands the picture to any view.
    QWidget tile;
    QImage got;
    ImageBinding::bind(&tile, url(QStringLiteral("/green.png")), QSize(30, 30), ImageCache::Scale::Fill,
                       [&got](const QImage &image) { got = image; });
    QCOMPARE(got.size(), QSize(30, 30));
}

void TestImageBinding::goneLabelIsLeftAlone()
{
    auto *label = new QLabel;
    label->resize(20, 20);
    ImageBinding::setImage(label, url(QStringLiteral("/slow-red.png")));
    delete label;
    QVERIFY(m_server->waitForRequests(1));
    // The answer comes and finds no label.
    QVERIFY(delivered(url(QStringLiteral("/slow-red.png")), QSize(20, 20)));
    QCOMPARE(ImageCache::shared().fetchesInFlight(), 0);
}

QTEST_MAIN(TestImageBinding)
#include "tst_imagebinding.moc"
