// Voice messages as AMR-NB files: length kept through encoding and
// decoding, the sound kept recognisable, malformed files refused.
#include "platform/im/ImAmrCodec.h"

#include <QtMath>
#include <QtTest>

class TestImAmrCodec : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void toneKeepsItsLengthAndPitch_data();
    void toneKeepsItsLengthAndPitch();
    void malformedFiles_data();
    void malformedFiles();
};

namespace {

QByteArray tone(double seconds, double hz)
{
    const int n = int(seconds * ImAmrCodec::kSampleRate);
    QByteArray pcm(n * 2, Qt::Uninitialized);
    auto *s = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < n; ++i)
        s[i] = qint16(8000 * std::sin(2 * M_PI * hz * i / ImAmrCodec::kSampleRate));
    return pcm;
}

// Zero crossings per second: twice the frequency of a clean tone.
double crossingsPerSecond(const QByteArray &pcm)
{
    const auto *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    int crossings = 0;
    // Skip the codec's first frames while it settles.
    for (qsizetype i = 801; i < n; ++i)
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    return crossings / (double(n - 800) / ImAmrCodec::kSampleRate);
}

} // namespace

void TestImAmrCodec::toneKeepsItsLengthAndPitch_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("wholeSeconds");
    QTest::newRow("3 s") << 3.0 << 3;
    QTest::newRow("1.4 s") << 1.4 << 1;
    QTest::newRow("a part frame") << 1.005 << 1;
}

void TestImAmrCodec::toneKeepsItsLengthAndPitch()
{
    QFETCH(double, seconds);
    QFETCH(int, wholeSeconds);
    const QByteArray amr = ImAmrCodec::encode(tone(seconds, 440));
    QVERIFY(amr.startsWith("#!AMR\n"));
    // 12.2 kbit/s: 32 bytes per 20 ms frame.
    const int frames = int(std::ceil(seconds * 50 - 1e-9));
    QCOMPARE(ImAmrCodec::frameCount(amr), frames);
    QCOMPARE(amr.size(), 6 + frames * 32);
    QCOMPARE(ImAmrCodec::durationSeconds(amr), wholeSeconds);

    const std::optional<QByteArray> pcm = ImAmrCodec::decode(amr);
    QVERIFY(pcm);
    QCOMPARE(pcm->size(), qsizetype(frames) * ImAmrCodec::kFrameSamples * 2);
    QVERIFY2(std::abs(crossingsPerSecond(*pcm) - 880) < 30, qPrintable(QString::number(crossingsPerSecond(*pcm))));
}

void TestImAmrCodec::malformedFiles_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("frames"); // -1: refused
    const QByteArray good = ImAmrCodec::encode(tone(0.1, 300));
    QTest::newRow("header only") << QByteArray("#!AMR\n") << 0;
    QTest::newRow("no header") << good.mid(6) << -1;
    QTest::newRow("wide-band header") << QByteArray("#!AMR-WB\n") + good.mid(6) << -1;
    QTest::newRow("last frame cut short") << good.left(good.size() - 3) << -1;
    // Frame type 13 is reserved.
    QTest::newRow("reserved frame type") << QByteArray("#!AMR\n") + char(13 << 3) + QByteArray(40, '\0') << -1;
    QTest::newRow("no-data frames") << QByteArray("#!AMR\n") + char(15 << 3) + char(15 << 3) << 2;
    // One byte a frame: ten minutes in 30 KB decode; a frame more is refused
    // (10 MiB of them would ask for over 3 GB of samples).
    QTest::newRow("ten minutes") << QByteArray("#!AMR\n") + QByteArray(ImAmrCodec::kMaxFrames, char(15 << 3))
                                 << ImAmrCodec::kMaxFrames;
    QTest::newRow("past ten minutes") << QByteArray("#!AMR\n") + QByteArray(ImAmrCodec::kMaxFrames + 1, char(15 << 3))
                                      << ImAmrCodec::kMaxFrames + 1;
}

void TestImAmrCodec::malformedFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, frames);
    QCOMPARE(ImAmrCodec::frameCount(file), frames);
    QCOMPARE(ImAmrCodec::decode(file).has_value(), frames >= 0 && frames <= ImAmrCodec::kMaxFrames);
    if (frames >= 0 && frames <= ImAmrCodec::kMaxFrames)
        QCOMPARE(ImAmrCodec::decode(file)->size(), qsizetype(frames) * ImAmrCodec::kFrameSamples * 2);
}

QTEST_GUILESS_MAIN(TestImAmrCodec)
#include "tst_imamrcodec.moc"
