// The widget-free shared helpers: date strings in Beijing time, the palette,
// text and picture sizes, sorting, the mobile-number test, and the sizes and
// playable copies of conversation videos (with videos encoded right here).
#include "core/CommonTools.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "core/VideoFrameReader.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <ctime>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Encodes `frames` frames of one colour as MPEG-4 in a QuickTime file.
bool writeVideo(const QString &path, int w, int h, const QColor &color, int frames = 3)
{
    // Encodes to a temporary file name first, then opens that same path for writing, so the muxer
    // chosen from "mov" writes exactly where the caller asked.
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext *oc = nullptr;
    // If the output context cannot be made, nothing else has been allocated yet, so the function
    // can return without cleanup.
    if (avformat_alloc_output_context2(&oc, nullptr, "mov", name.constData()) < 0 || !oc)
        return false;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    // The stream and codec context are only created once an MPEG-4 encoder exists; `ok` then folds
    // every allocation into one flag that gates each later stage.
    AVStream *st = codec ? avformat_new_stream(oc, nullptr) : nullptr;
    AVCodecContext *c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    bool ok = st && c && frame && pkt;
    if (ok) {
        c->width = w;
        c->height = h;
        // A time base of 1/10 with pts 0, 1, 2 makes each frame last a tenth of a second.
        c->time_base = AVRational{1, 10};
        c->framerate = AVRational{10, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        // A group size of one makes every frame a key frame, so any single frame decodes alone
        // when a thumbnail is taken.
        c->gop_size = 1;
        // QuickTime output asks for global headers; without this flag the codec configuration
        // would sit only in the stream and the file would not describe itself.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, c) >= 0;
    }
    if (ok) {
        // The stream's time base is set before the header is written, but the muxer may replace it
        // there, which is why packets are rescaled in `drain`.
        st->time_base = c->time_base;
        ok = avio_open(&oc->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
    }
    if (ok) {
        frame->format = c->pix_fmt;
        frame->width = w;
        frame->height = h;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    // Pulls every packet the encoder has ready, converts its timestamps from the codec's 1/10 base
    // to the stream's base and hands it to the muxer; it is called after each frame and once more
    // after the flush.
    auto drain = [&] {
        while (avcodec_receive_packet(c, pkt) >= 0) {
            av_packet_rescale_ts(pkt, c->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    if (ok) {
        // Integer RGB to YUV with luma starting at 16 and chroma centred on 128; red (255, 0, 0)
        // gives Y 82, U 91 and V 240.
        const int r = color.red(), g = color.green(), b = color.blue();
        const int Y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
        const int U = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
        const int V = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
        for (int i = 0; i < frames && ok; ++i) {
            // The encoder may still hold the previous frame's buffers, so they are made writable
            // before being overwritten.
            ok = av_frame_make_writable(frame) >= 0;
            for (int y = 0; y < h; ++y)
                memset(frame->data[0] + y * frame->linesize[0], Y, w);
            // In 4:2:0 the two chroma planes are half as wide and half as high as the luma plane.
            for (int y = 0; y < h / 2; ++y) {
                memset(frame->data[1] + y * frame->linesize[1], U, w / 2);
                memset(frame->data[2] + y * frame->linesize[2], V, w / 2);
            }
            frame->pts = i;
            ok = ok && avcodec_send_frame(c, frame) >= 0;
            drain();
        }
        // Sending a null frame puts the encoder into drain mode, so the following `drain` collects
        // the packets it was still holding.
        avcodec_send_frame(c, nullptr);
        drain();
        // The trailer is written even when a frame failed, and its result is combined with the
        // earlier one so either failure returns false.
        ok = av_write_trailer(oc) >= 0 && ok;
    }
    // The I/O context exists only if `avio_open` succeeded; the frees that follow run on every
    // path past the first check.
    if (oc && oc->pb)
        avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(oc);
    return ok;
}

// Makes the parent folder first; true only when the file opens and every byte is written.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A solid green picture of the asked size, its parent folder made first.
bool writePng(const QString &path, int w, int h)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image.save(path, "PNG");
}

// Compares the colour channels only, each within `tolerance`; the default of 24 absorbs the colour
// loss from encoding a video and decoding a frame back.
bool near(QRgb a, const QColor &b, int tolerance = 24)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// The field list for `TC_RECORD`, written as an X-macro that applies `X` to `time` and then to
// `label`.
#define SORT_FIELDS(X) X(time) X(label)
struct SortRecord : Record
{
    TC_RECORD(SortRecord, SORT_FIELDS)
};

} // namespace

class TestCommon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void timeStrings_data();
    void timeStrings();
    void currentTimeIsBeijingTime();
    void palette_data();
    void palette();
    void textBox_data();
    void textBox();
    void thumbnailSize_data();
    void thumbnailSize();
    void rescaling_data();
    void rescaling();
    void mobileNumber_data();
    void mobileNumber();
    void sortsDictionariesAndRecords();
    void drawPolygonFillsAndStrokes();
    void markSitsOnTheMiddleThird();

    void pictureSizeLooksInChildThenMarkingFolder();
    void videoSizeMakesThePlayableCopyOnce();
    void videoFoundInMarkingFolder();
    void missingOrBrokenVideoGivesNoSize();
    void namesFromPackagesStayInsideTheFolder();

private:
    // Both folders are built from the same ids a1, s1 and c1 that the tests pass to `CommonTools`,
    // so files written here are the ones its lookups should find.
    QString childFolder() const { return StringHelper::getStuAsmDictrity(u"a1"_qs, u"s1"_qs, u"c1"_qs); }
    QString markingFolder() const { return StringHelper::getSaveZipFile(u"a1"_qs, u"s1"_qs, u"c1"_qs); }
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCommon::initTestCase()
{
    // Far from Beijing, so a formatter that used the device's zone would show.
    qputenv("TZ", "America/Los_Angeles");
    // `tzset` makes the C library re-read `TZ` now; without it the new zone might not apply to
    // conversions made in this process.
    tzset();
    // The thumbnail limit of 96 used throughout follows from this screen width of 320.
    AppSettings::instance().size = QSize(320, 568);
    Helper::shared().userName = QStringLiteral("teacher");
}

void TestCommon::init()
{
    // A fresh temporary home for each test function, so copies such as the `.mp4` files made by
    // one test cannot be found by the next; the previous folder is deleted when it is replaced.
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    AppSettings::instance().home = m_home->path();
}

void TestCommon::timeStrings_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("expected");

    // Beijing is eight hours ahead of UTC, so the epoch shows as 08:00.
    QTest::newRow("epoch") << qint64(0) << u"yyyy-MM-dd HH:mm:ss"_qs << u"beijing"_qs << u"1970-01-01 08:00:00"_qs;
    // 2023-11-14 22:13:20 UTC is already the next day in Beijing.
    QTest::newRow("next day") << qint64(1700000000) << u"yyyy-MM-dd"_qs << u"beijing"_qs << u"2023-11-15"_qs;
    QTest::newRow("MM-dd") << qint64(1700000000) << u"MM-dd"_qs << u"beijing"_qs << u"11-15"_qs;
    QTest::newRow("MM-dd HH:mm") << qint64(1700000000) << u"MM-dd HH:mm"_qs << u"beijing"_qs << u"11-15 06:13"_qs;
    QTest::newRow("yy-MM-dd HH:mm") << qint64(1700000000) << u"yy-MM-dd HH:mm"_qs << u"beijing"_qs
                                    << u"23-11-15 06:13"_qs;
    // 16:00 UTC on the last day of the year plus eight hours is midnight, already the next year.
    QTest::newRow("year at new year") << qint64(1704038400) /* 2023-12-31 16:00 UTC */ << u"yyyy"_qs << u"beijing"_qs
                                      << u"2024"_qs;
    // China kept summer time in 1986-1991; Beijing time here has none.
    QTest::newRow("no summer time") << qint64(520560000) /* 1986-07-01 00:00 UTC */ << u"HH:mm"_qs << u"beijing"_qs
                                    << u"08:00"_qs;
    // Any zone name other than beijing is used as given.
    QTest::newRow("named zone") << qint64(0) << u"yyyy-MM-dd HH:mm"_qs << u"UTC"_qs << u"1970-01-01 00:00"_qs;
    QTest::newRow("quoted literal") << qint64(0) << u"yyyy'年'M'月'd'日' 'at' H"_qs << u"beijing"_qs
                                    << u"1970年1月1日 at 8"_qs;
}

void TestCommon::timeStrings()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, format);
    QFETCH(QString, zone);
    QFETCH(QString, expected);
    // The moment carries the process's Los Angeles zone; only the instant is the same, so the
    // function under test has to do the conversion.
    const QDateTime moment = QDateTime::fromSecsSinceEpoch(seconds);
    QCOMPARE(CommonTools::getTimeStringFrom(moment, format, zone), expected);
}

void TestCommon::currentTimeIsBeijingTime()
{
    // The expected text is UTC plus eight hours, taken before and after the call, so an hour
    // boundary crossed between the two still matches one of them.
    const auto beijing = [] { return QDateTime::currentDateTimeUtc().addSecs(8 * 3600).toString(u"yyyy-MM-dd HH"_qs); };
    const QString before = beijing();
    const QString text = CommonTools::getLocalTimeWithTimeFormat(u"yyyy-MM-dd HH"_qs, u"beijing"_qs);
    const QString after = beijing();
    QVERIFY2(text == before || text == after, qPrintable(text));
}

void TestCommon::palette_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<bool>("hasColour");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0") << u"0"_qs << true << QColor(241, 145, 73);
    QTest::newRow("4") << u"4"_qs << true << QColor(254, 116, 114);
    QTest::newRow("7") << u"7"_qs << true << QColor(57, 89, 130);
    // The rows show what an index maps to: letters, empty text and -8 give the colour of 0, -1
    // gives no colour, and " 14ab" is read as 14.
    QTest::newRow("9 wraps") << u"9"_qs << true << QColor(0, 183, 238);
    QTest::newRow("-1") << u"-1"_qs << false << QColor();
    QTest::newRow("-8 is row 0") << u"-8"_qs << true << QColor(241, 145, 73);
    QTest::newRow("letters") << u"abc"_qs << true << QColor(241, 145, 73);
    QTest::newRow("empty") << QString() << true << QColor(241, 145, 73);
    QTest::newRow("leading digits") << u" 14ab"_qs << true << QColor(106, 57, 6);
    // 2147483647 leaves 7 when divided by 8, the same colour as row 7.
    QTest::newRow("huge") << u"99999999999999"_qs << true << QColor(57, 89, 130); // clamps to INT_MAX
}

void TestCommon::palette()
{
    QFETCH(QString, index);
    QFETCH(bool, hasColour);
    QFETCH(QColor, colour);
    const auto c = CommonTools::SetBtnTitleColor(index);
    QCOMPARE(c.has_value(), hasColour);
    if (hasColour) {
        QCOMPARE(c->rgb(), colour.rgb());
        QCOMPARE(c->alpha(), 255);
    }
}

void TestCommon::textBox_data()
{
    QTest::addColumn<QSizeF>("oneLine");
    QTest::addColumn<float>("maxWidth");
    QTest::addColumn<QSizeF>("expected");
    // A line that fits gets 5 added to its width and keeps its height.
    QTest::newRow("fits") << QSizeF(50, 17) << 200.f << QSizeF(55, 17);
    QTest::newRow("exactly the width") << QSizeF(200, 17) << 200.f << QSizeF(205, 17);
    // 450 over 200 is 2.25, rounded up to 3 lines of 17, so height 51 and width capped at the box.
    QTest::newRow("three lines") << QSizeF(450, 17) << 200.f << QSizeF(200, 51);
    // 401 over 200 needs 3 lines of 10, so a width just past a multiple adds a whole line.
    QTest::newRow("just over two") << QSizeF(401, 10) << 200.f << QSizeF(200, 30);
    QTest::newRow("empty") << QSizeF(0, 17) << 200.f << QSizeF(5, 0);
    // With a box width of zero the height must stay finite instead of coming from a division by
    // zero.
    QTest::newRow("no box width") << QSizeF(50, 17) << 0.f << QSizeF(0, 17);
}

void TestCommon::textBox()
{
    QFETCH(QSizeF, oneLine);
    QFETCH(float, maxWidth);
    QFETCH(QSizeF, expected);
    const QSizeF got = CommonTools::boxSize(oneLine, maxWidth);
    QCOMPARE(got, expected);
    QVERIFY(qIsFinite(got.height()));
    QCOMPARE(CommonTools::linesHeight(oneLine, maxWidth), float(expected.height()));
}

void TestCommon::thumbnailSize_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSizeF>("expected");
    // On a screen 320 wide the limit is 96.
    QTest::newRow("narrow keeps its size") << QSize(80, 60) << QSizeF(80, 60);
    // The wide picture is scaled to the width limit keeping its aspect ratio: 200 by 100 becomes
    // 96 by 48.
    QTest::newRow("wide is limited") << QSize(200, 100) << QSizeF(96, 48);
    QTest::newRow("exactly the limit") << QSize(96, 10) << QSizeF(96, 10);
    QTest::newRow("no picture") << QSize() << QSizeF(0, 0);
}

void TestCommon::thumbnailSize()
{
    QFETCH(QSize, picture);
    QFETCH(QSizeF, expected);
    QImage image;
    if (picture.isValid())
        image = QImage(picture, QImage::Format_RGB32);
    QCOMPARE(CommonTools::GetPicthumbnaiSize(image), expected);
}

void TestCommon::rescaling_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<QSize>("expected");
    // The 200 by 100 source keeps its 2:1 ratio when one side is zero; with both given they are
    // used as they are, and with neither the result is null.
    QTest::newRow("width only") << 50.f << 0.f << QSize(50, 25);
    QTest::newRow("height only") << 0.f << 50.f << QSize(100, 50);
    QTest::newRow("both") << 30.f << 40.f << QSize(30, 40);
    QTest::newRow("neither") << 0.f << 0.f << QSize();
}

void TestCommon::rescaling()
{
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(QSize, expected);
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(QColor(10, 20, 200));
    const QImage out = CommonTools::scaledImage(source, width, height);
    if (!expected.isValid()) {
        QVERIFY(out.isNull());
        return;
    }
    QCOMPARE(out.size(), expected);
    QVERIFY(near(out.pixel(out.width() / 2, out.height() / 2), QColor(10, 20, 200), 2));
    // A picture name that does not exist gives a null image.
    QVERIFY(CommonTools::GetPicWithName(u"no-such-picture.png"_qs, width, height).isNull());
}

void TestCommon::mobileNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Eleven ASCII digits starting 13, 15, 17 or 18 pass; 169 and 145, a country prefix, a wrong
    // length, a trailing newline and full-width digits all fail, so the whole text must be the
    // number.
    QTest::newRow("139") << u"13912345678"_qs << true;
    QTest::newRow("150") << u"15012345678"_qs << true;
    QTest::newRow("177") << u"17712345678"_qs << true;
    QTest::newRow("188") << u"18812345678"_qs << true;
    QTest::newRow("169") << u"16912345678"_qs << false;
    QTest::newRow("145") << u"14512345678"_qs << false;
    QTest::newRow("+86") << u"+8613912345678"_qs << false;
    QTest::newRow("ten digits") << u"1391234567"_qs << false;
    QTest::newRow("twelve digits") << u"139123456789"_qs << false;
    QTest::newRow("trailing newline") << u"13912345678\n"_qs << false;
    QTest::newRow("full-width digits") << u"13９１２３４５６７８"_qs << false;
    QTest::newRow("empty") << QString() << false;
}

void TestCommon::mobileNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(CommonTools::isMobileNumber(text), expected);
}

void TestCommon::sortsDictionariesAndRecords()
{
    // Leaving `time` invalid builds a map without that key, for the missing-key case.
    auto item = [](const QVariant &time, const QString &name) {
        QVariantMap m{{u"name"_qs, name}};
        if (time.isValid())
            m.insert(u"time"_qs, time);
        return m;
    };
    // Texts compare as texts; equal keys keep their order; a missing key first.
    const QList<QVariantMap> texts{item(u"9"_qs, u"a"_qs), item(u"100"_qs, u"b"_qs), item(u"10"_qs, u"c"_qs),
                                   item(u"10"_qs, u"d"_qs), item(QVariant(), u"e"_qs)};
    const QList<QVariantMap> sorted = CommonTools::sortof(u"time"_qs, texts);
    QStringList names;
    for (const auto &m : sorted)
        names << m.value(u"name"_qs).toString();
    // As text "10" sorts before "100" and "100" before "9"; c stays before d because their keys
    // are equal, and e has no key so it comes first.
    QCOMPARE(names, (QStringList{u"e"_qs, u"c"_qs, u"d"_qs, u"b"_qs, u"a"_qs}));
    QCOMPARE(texts.first().value(u"name"_qs).toString(), u"a"_qs); // the given list is unchanged

    // Numbers compare as numbers.
    const QList<QVariantMap> numbers{item(9, u"a"_qs), item(100, u"b"_qs), item(10, u"c"_qs)};
    names.clear();
    for (const auto &m : CommonTools::sortof(u"time"_qs, numbers))
        names << m.value(u"name"_qs).toString();
    // Integer values sort by number: 9, 10, 100.
    QCOMPARE(names, (QStringList{u"a"_qs, u"c"_qs, u"b"_qs}));

    // Records by a named field, as values and through pointers.
    QList<SortRecord> records(3);
    records[0].time = u"9"_qs;
    records[1].time = u"100"_qs;
    records[2].time = u"10"_qs;
    QStringList times;
    for (const auto &r : CommonTools::sortof(u"time"_qs, records))
        times << r.time.text();
    // Record fields are compared as text, giving the same 10, 100, 9 order as the text maps.
    QCOMPARE(times, (QStringList{u"10"_qs, u"100"_qs, u"9"_qs}));
    QList<SortRecord *> pointers{&records[0], &records[1], &records[2]};
    const auto sortedPointers = CommonTools::sortof(u"time"_qs, pointers);
    // Pointers are sorted by the records they point to, not by address, so the result is in the
    // order 2, 1, 0 of the list.
    QCOMPARE(sortedPointers, (QList<SortRecord *>{&records[2], &records[1], &records[0]}));
}

void TestCommon::drawPolygonFillsAndStrokes()
{
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setBrush(Qt::red);
        p.setPen(QPen(Qt::blue, 1));
        // A triangle with its top edge on y = 5 from x = 5 to 35 and its point at (20, 35).
        CommonTools::drawPolygon(&p, {QPointF(5, 5), QPointF(35, 5), QPointF(20, 35)});
    }
    // (20, 15) lies inside the triangle and (2, 30) outside it; (20, 5) lies on the top edge,
    // where the 1-pixel blue pen covers the fill.
    QCOMPARE(image.pixel(20, 15), qRgb(255, 0, 0)); // filled inside
    QCOMPARE(qAlpha(image.pixel(2, 30)), 0);        // nothing outside
    QCOMPARE(image.pixel(20, 5), qRgb(0, 0, 255));  // the first edge is stroked
}

void TestCommon::markSitsOnTheMiddleThird()
{
    QImage picture(90, 60, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QImage mark(3, 3, QImage::Format_RGB32);
    mark.fill(Qt::black);
    // The picture is 90 by 60, so its middle third spans x 30 to 59 and y 20 to 39.
    const QImage out = CommonTools::addImage(picture, mark);
    QCOMPARE(out.size(), QSize(90, 60));
    // Points just inside the middle third must be black and points two pixels outside it white, so
    // the 3 by 3 mark is stretched over that whole third.
    QCOMPARE(out.pixel(45, 30), qRgb(0, 0, 0));
    QCOMPARE(out.pixel(31, 21), qRgb(0, 0, 0));
    QCOMPARE(out.pixel(58, 38), qRgb(0, 0, 0));
    QCOMPARE(out.pixel(28, 30), qRgb(255, 255, 255));
    QCOMPARE(out.pixel(45, 18), qRgb(255, 255, 255));
    QCOMPARE(out.pixel(61, 30), qRgb(255, 255, 255));
    QCOMPARE(out.pixel(45, 41), qRgb(255, 255, 255));
}

void TestCommon::pictureSizeLooksInChildThenMarkingFolder()
{
    QVERIFY(writePng(childFolder() + u"/1.png"_qs, 200, 100));
    QVERIFY(writePng(markingFolder() + u"/Q/2.cmimg"_qs, 80, 60));
    QVERIFY(writeFile(childFolder() + u"/3.cmimg"_qs, "not a picture"));
    // The child folder is searched first; the 200 by 100 picture comes back at thumbnail size 96
    // by 48.
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"1.png"_qs), QSizeF(96, 48));
    // The name with a subfolder is found in the marking folder and, being narrower than 96, keeps
    // 80 by 60.
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"Q/2.cmimg"_qs), QSizeF(80, 60));
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"3.cmimg"_qs), QSizeF(0, 0));
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"missing.png"_qs), QSizeF(0, 0));
    // A file that is not a picture, a missing file, or another class id all give a zero size.
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"other"_qs, u"1.png"_qs), QSizeF(0, 0));

    // The entry form reads the same four fields.
    struct Entry
    {
        // These four field names are what the entry overload reads.
        QString assignmentId, StuId, ClassId, content;
    } entry{u"a1"_qs, u"s1"_qs, u"c1"_qs, u"1.png"_qs};
    QCOMPARE(CommonTools::GetSizeforPic(entry), QSizeF(96, 48));
}

void TestCommon::videoSizeMakesThePlayableCopyOnce()
{
    const QString video = childFolder() + u"/3.video"_qs;
    QDir().mkpath(childFolder());
    QVERIFY(writeVideo(video, 64, 48, Qt::red));
    const QString copy = childFolder() + u"/3.mp4"_qs;
    // The playable copy has the same base name with an `.mp4` suffix, beside the video.
    QCOMPARE(CommonTools::playableCopyPath(video), copy);

    // Asking for the size makes the copy; an equal file size shows the bytes were copied
    // unchanged.
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"3.video"_qs), QSizeF(64, 48));
    QVERIFY(QFileInfo::exists(copy));
    QCOMPARE(QFileInfo(copy).size(), QFileInfo(video).size());

    const QImage thumb = CommonTools::getThumbImageFromPath(copy);
    QCOMPARE(thumb.size(), QSize(64, 48));
    QVERIFY(near(thumb.pixel(3, 3), Qt::red));

    // An existing copy is used as it is, not copied over.
    QVERIFY(QFile::remove(copy));
    // Replacing the copy with a different video tells whether the next call reads the copy or
    // copies the original again.
    QVERIFY(writeVideo(copy, 160, 120, Qt::blue));
    // 160 by 120 scaled to the width limit gives 96 by 72, and the thumbnail is blue, so the
    // existing copy is what was read.
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"3.video"_qs), QSizeF(96, 72));
    QVERIFY(near(CommonTools::getThumbImageFromPath(copy).pixel(3, 3), Qt::blue));
}

void TestCommon::videoFoundInMarkingFolder()
{
    QDir().mkpath(markingFolder() + u"/Q"_qs);
    QVERIFY(writeVideo(markingFolder() + u"/Q/4.video"_qs, 32, 24, Qt::green));
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"Q/4.video"_qs), QSizeF(32, 24));
    QVERIFY(QFileInfo::exists(markingFolder() + u"/Q/4.mp4"_qs));
}

void TestCommon::missingOrBrokenVideoGivesNoSize()
{
    // A video in neither folder gives a zero size and leaves no copy behind in either.
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"5.video"_qs), QSizeF(0, 0));
    QVERIFY(!QFileInfo::exists(childFolder() + u"/5.mp4"_qs));
    QVERIFY(!QFileInfo::exists(markingFolder() + u"/5.mp4"_qs));

    // Four thousand bytes of one letter are no video, so taking a frame fails.
    QVERIFY(writeFile(childFolder() + u"/6.video"_qs, QByteArray(4000, 'x')));
    // The test expects this warning; if it is not logged, the test fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^截取视频缩略图时发生错误，错误信息：.+"_qs));
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"6.video"_qs), QSizeF(0, 0));
    // The copy is made before decoding fails, so it is still there afterwards.
    QVERIFY(QFileInfo::exists(childFolder() + u"/6.mp4"_qs)); // the copy is made all the same
}

void TestCommon::namesFromPackagesStayInsideTheFolder()
{
    // A video beside the child folder, reachable only by climbing out of it.
    const QString outside = StringHelper::getAssignmentDictrity(u"a1"_qs) + u"/7.video"_qs;
    // The video is written one level above the child folder, where only "../" in the name can
    // reach it.
    QDir().mkpath(childFolder());
    QVERIFY(writeVideo(outside, 32, 24, Qt::red));
    QVERIFY(writePng(StringHelper::getAssignmentDictrity(u"a1"_qs) + u"/8.png"_qs, 20, 20));
    // Names that climb out of the folder give a zero size for videos and pictures, and no copy is
    // made next to the outside file.
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"../7.video"_qs), QSizeF(0, 0));
    QCOMPARE(CommonTools::GetSizeforPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"../8.png"_qs), QSizeF(0, 0));
    QVERIFY(!QFileInfo::exists(StringHelper::getAssignmentDictrity(u"a1"_qs) + u"/7.mp4"_qs));

    // A short name keeps its copy beside it, inside the child folder.
    QVERIFY(writeVideo(childFolder() + u"/a.mov"_qs, 32, 24, Qt::red));
    QCOMPARE(CommonTools::GetSizeVideoPic(u"a1"_qs, u"s1"_qs, u"c1"_qs, u"a.mov"_qs), QSizeF(32, 24));
    QVERIFY(QFileInfo::exists(childFolder() + u"/a.mp4"_qs));
    // The copy of "a.mov" must be "a.mp4" inside the folder, not a file named after the folder
    // itself.
    QVERIFY(!QFileInfo::exists(childFolder() + u".mp4"_qs));
}

QTEST_GUILESS_MAIN(TestCommon)
#include "tst_common.moc"
