// The rich text of the class circle: emoticon codes, phone numbers and
// links, the line layout shared by drawing, measuring and taps, and the
// per-post layout model built on it.
#include "communication/ILRegularExpressionManager.h"
#include "communication/RichTextLayout.h"
#include "communication/YMTextData.h"
#include "platform/AppSettings.h"

#include <QFontMetricsF>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

double advance(const QString &text)
{
    return QFontMetricsF(RichTextLayout::font()).horizontalAdvance(text);
}

// A line width that holds exactly `n` letters "x".
double widthFor(int n)
{
    return advance(u"x"_s) * n + 0.5;
}

QStringList values(const RangeEntryList &entries)
{
    QStringList out;
    for (const RangeEntry &e : entries)
        out << e.value;
    return out;
}

QSharedPointer<WFMessageBody> post(const QString &content, const QStringList &favours = {},
                                   const QList<WFReplyBody> &replies = {}, const QStringList &pictures = {})
{
    auto body = QSharedPointer<WFMessageBody>::create();
    body->posterContent = content;
    body->posterFavour = favours;
    body->posterReplies = replies;
    body->posterPostImage = pictures;
    return body;
}

} // namespace

// Ranges and entries as failed comparisons print them.
char *toString(const TextRange &range)
{
    return QTest::toString(range.toString());
}
char *toString(const RangeEntry &entry)
{
    return QTest::toString(entry.range.toString() + QLatin1Char(' ') + entry.value);
}

class TestRichText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        AppSettings::instance().idiom = AppSettings::Idiom::Phone;
        AppSettings::instance().size = QSize(320, 568);
    }

    void matchesPhoneNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("130-139") << u"电话13012345678和13912345678"_s
                                 << QStringList{u"13012345678"_s, u"13912345678"_s};
        QTest::newRow("150-153, 155-159")
            << u"15012345678 15312345678 15512345678 15912345678"_s
            << QStringList{u"15012345678"_s, u"15312345678"_s, u"15512345678"_s, u"15912345678"_s};
        QTest::newRow("154 no") << u"15412345678"_s << QStringList();
        QTest::newRow("180-182, 185-189")
            << u"18212345678,18512345678"_s << QStringList{u"18212345678"_s, u"18512345678"_s};
        QTest::newRow("183, 184 no") << u"18312345678 18412345678"_s << QStringList();
        QTest::newRow("country code") << u"拨(86)13812345678"_s << QStringList{u"(86)13812345678"_s};
        QTest::newRow("inside a longer run") << u"9913812345678999"_s << QStringList{u"13812345678"_s};
        QTest::newRow("ten digits") << u"1381234567"_s << QStringList();
        QTest::newRow("full-width digits") << u"１３８１２３４５６７８"_s << QStringList();
    }
    void matchesPhoneNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, numbers);
        QCOMPARE(values(ILRegularExpressionManager::matchMobileLink(text)), numbers);
    }

    void matchesWebLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("http with path") << u"看 http://www.example.com/a/b.html?x=1&y=2 吧"_s
                                        << QStringList{u"http://www.example.com/a/b.html?x=1&y=2"_s};
        QTest::newRow("scheme in capitals, port")
            << u"HTTPS://School.CN:8080/p"_s << QStringList{u"HTTPS://School.CN:8080/p"_s};
        QTest::newRow("ftp") << u"ftp://files.example.org"_s << QStringList{u"ftp://files.example.org"_s};
        QTest::newRow("www without scheme") << u"去www.kids.com.cn看"_s << QStringList{u"www.kids.com.cn"_s};
        QTest::newRow("bare host") << u"example.com"_s << QStringList();
        QTest::newRow("no final label") << u"http://localhost/x"_s << QStringList();
        QTest::newRow("other scheme") << u"javascript://a.com"_s << QStringList();
    }
    void matchesWebLinks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QCOMPARE(values(ILRegularExpressionManager::matchWebLink(text)), links);
    }

    // The same number twice gives two entries with their own ranges; ranges
    // count UTF-16 units, so an emoji before the number moves it by two.
    void rangesCountUtf16Units()
    {
        const RangeEntryList entries = ILRegularExpressionManager::matchMobileLink(u"😀13812345678,13812345678"_s);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).range, (TextRange{2, 11}));
        QCOMPARE(entries.at(1).range, (TextRange{14, 11}));
    }

    // Codes are found, replaced by one space each and their ranges moved to
    // the shorter text; only ASCII digits make a code.
    void replacesEmoticonCodes()
    {
        const QString text = u"abc[em:12:]defg[EM:3:]!"_s;
        const QString &pattern = ILRegularExpressionManager::emoticonPattern();
        const auto codes = ILRegularExpressionManager::itemIndexesWithPattern(pattern, text);
        QVERIFY(codes);
        QCOMPARE(*codes, (QList<TextRange>{{3, 8}, {15, 7}}));
        const QString replaced = ILExtension::replaceCharactersAtIndexes(text, *codes, u" "_s);
        QCOMPARE(replaced, u"abc defg !"_s);
        QCOMPARE(ILExtension::offsetRangesInArrayBy(*codes, 1), (QList<TextRange>{{3, 1}, {8, 1}}));
        QCOMPARE(ILExtension::itemsForPattern(text, pattern, 1), std::optional(QStringList{u"12"_s, u"3"_s}));

        // Two eight-character codes at 3 and 15.
        const QList<TextRange> two{{3, 8}, {15, 8}};
        QCOMPARE(ILExtension::offsetRangesInArrayBy(two, 1), (QList<TextRange>{{3, 1}, {8, 1}}));
        QCOMPARE(ILExtension::replaceCharactersAtIndexes(u"abc[em:11:]defg[em:22:]h"_s, two, u" "_s).size(), 24 - 14);

        QCOMPARE(ILExtension::replaceCharactersAtIndexes(u"abc"_s, {}, u" "_s), u"abc"_s);
        QVERIFY(ILExtension::offsetRangesInArrayBy({}, 1).isEmpty());
        QCOMPARE(ILRegularExpressionManager::itemIndexesWithPattern(pattern, u"[em:１:] [em::] [em:a:]"_s)->size(), 0);
        QCOMPARE(ILRegularExpressionManager::itemIndexesWithPattern(u"("_s, text), std::nullopt);
        QCOMPARE(ILExtension::itemsForPattern(text, QString(), 1), std::nullopt);
    }

    // Lines break anywhere, 25 points apart; folded text counts four lines.
    void breaksAndMeasuresLines_data()
    {
        QTest::addColumn<int>("letters");
        QTest::addColumn<int>("lines");
        QTest::addColumn<double>("folded");
        QTest::addColumn<double>("whole");
        QTest::newRow("empty") << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("one line") << 10 << 1 << 25.0 << 25.0;
        QTest::newRow("four lines") << 40 << 4 << 100.0 << 100.0;
        QTest::newRow("five lines") << 41 << 5 << 100.0 << 125.0;
    }
    void breaksAndMeasuresLines()
    {
        QFETCH(int, letters);
        QFETCH(int, lines);
        QFETCH(double, folded);
        QFETCH(double, whole);
        RichTextLayout layout;
        layout.setWidth(widthFor(10));
        const QString text(letters, u'x');
        layout.setText(text, text);
        QCOMPARE(layout.lineCount(), lines);
        QCOMPARE(layout.textHeight(true), folded);
        QCOMPARE(layout.textHeight(false), whole);
        for (int i = 0; i < lines; ++i) {
            QCOMPARE(layout.lines().at(i).start, 10 * i);
            QCOMPARE(layout.lines().at(i).baseline, 15 + 25.0 * i);
        }
        QCOMPARE(layout.characterIndexAfterFold(), lines >= 4 ? 40 : 0);
    }

    // An emoji of two UTF-16 units is never split between lines.
    void keepsSurrogatePairsWhole()
    {
        RichTextLayout layout;
        layout.setWidth(advance(u"😀"_s) * 2.5);
        const QString text = u"😀😀😀😀😀😀😀"_s;
        layout.setText(text, text);
        QVERIFY(layout.lineCount() >= 3);
        for (const RichTextLayout::Line &line : layout.lines())
            QCOMPARE(line.start % 2, 0);
    }

    // An emoticon takes a 19-point slot; its picture stands 2 points into
    // the slot with its bottom 3 points below the baseline, and raises the
    // line to 15 points above the baseline.
    void placesEmoticons()
    {
        RichTextLayout layout;
        layout.setWidth(200);
        layout.setText(u"[em:7:]ab[em:12:]c"_s, u" ab c"_s);
        QCOMPARE(layout.emotionNames(), (QStringList{u"7"_s, u"12"_s}));
        QCOMPARE(layout.emoticons().size(), 2);
        const RichTextLayout::Emoticon first = layout.emoticons().at(0);
        QCOMPARE(first.number, u"7"_s);
        QCOMPARE(first.rect, QRectF(2, 3, 15, 15));
        const RichTextLayout::Emoticon second = layout.emoticons().at(1);
        QCOMPARE(second.index, 3);
        QVERIFY(qAbs(second.rect.x() - (19 + advance(u"ab"_s) + 2)) < 0.05);
        // The letter after the second slot starts 19 points after the slot.
        const QList<QRectF> c = layout.rectsForRange({4, 1});
        QCOMPARE(c.size(), 1);
        QVERIFY(qAbs(c.at(0).x() - (19 + advance(u"ab"_s) + 19)) < 0.05);
        RichTextLayout plain;
        plain.setWidth(200);
        plain.setText(u"ab"_s, u"ab"_s);
        const RichTextLayout::Line line = layout.lines().at(0);
        QCOMPARE(line.ascent, qMax(15.0, plain.lines().at(0).ascent));
        QCOMPARE(c.at(0).height(), line.ascent + line.descent + 2);

        // A slot that does not fit the line goes to the next one, as a
        // picture does, rather than hanging past the end as a space would.
        layout.setWidth(widthFor(10));
        layout.setText(u"xxxxxxxxx[em:1:]"_s, u"xxxxxxxxx "_s);
        QCOMPARE(layout.lineCount(), 2);
        QCOMPARE(layout.emoticons().first().rect, QRectF(2, 28, 15, 15));

        // A code whose place is not in the display text gets no slot.
        layout.setText(u"[em:7:]abc"_s, QString());
        QVERIFY(layout.emoticons().isEmpty());
    }

    // A tap hits the caret position nearest to it; a range's end counts.
    void hitsRanges()
    {
        RichTextLayout layout;
        layout.setWidth(widthFor(10));
        const QString text(25, u'x');
        const RangeEntryList ranges{{{3, 4}, u"first"_s}, {{5, 4}, u"overlap"_s}, {{30, 2}, u"outside"_s}};
        layout.setText(text, text, ranges);
        QCOMPARE(layout.attributedData().size(), 2); // the range outside the text is dropped
        const double x = advance(u"x"_s);
        const double mid = 5;                                 // within the first line's height
        QCOMPARE(layout.characterIndexAt({2.6 * x, mid}), 3); // right half of the letter before the range
        QCOMPARE(layout.entryAt(3), 0);
        QCOMPARE(layout.characterIndexAt({7.4 * x, mid}), 7); // left half of the letter after it
        QCOMPARE(layout.entryAt(7), 0);                       // the end counts; the first entry wins
        QCOMPARE(layout.entryAt(8), 1);
        QCOMPARE(layout.entryAt(2), std::nullopt);
        QCOMPARE(layout.characterIndexAt({1.2 * x, 25 + mid}), 11); // second line
        // Between two lines and beyond a line's end nothing is hit.
        QCOMPARE(layout.characterIndexAt({x, 24}), std::nullopt);
        QCOMPARE(layout.characterIndexAt({5.2 * x, 50 + mid}), std::nullopt);

        // A range over two lines is covered by two rectangles.
        const QList<QRectF> rects = layout.rectsForRange({8, 4});
        QCOMPARE(rects.size(), 2);
        QCOMPARE(rects.at(0).top(), 0.0);
        QVERIFY(qAbs(rects.at(0).left() - 8 * x) < 0.05);
        QCOMPARE(rects.at(1).top(), 25.0);
        QVERIFY(qAbs(rects.at(1).width() - 2 * x) < 0.05);
    }

    void modelsAPostsText()
    {
        // A measuring width that holds ten letters: w − 30 − 40.
        const float w = float(widthFor(10)) + 70;
        YMTextData empty;
        empty.setMessageBody(post(QString()));
        QCOMPARE(empty.calculateShuoshuoHeightWithWidth(w, false), 0.0f);
        QCOMPARE(empty.calculateShuoshuoHeightWithWidth(w, true), 0.0f);
        QVERIFY(empty.islessLimit);
        QVERIFY(empty.attributedDataShuoshuo.isEmpty());

        YMTextData four;
        four.setMessageBody(post(QString(40, u'x')));
        QCOMPARE(four.calculateShuoshuoHeightWithWidth(w, false), 100.0f);
        QCOMPARE(four.calculateShuoshuoHeightWithWidth(w, true), 100.0f);
        QVERIFY(four.islessLimit);

        YMTextData five;
        five.setMessageBody(post(QString(41, u'x')));
        QCOMPARE(five.calculateShuoshuoHeightWithWidth(w, false), 100.0f);
        QCOMPARE(five.calculateShuoshuoHeightWithWidth(w, true), 125.0f);
        QVERIFY(!five.islessLimit);

        YMTextData rich;
        rich.setMessageBody(post(u"[em:1:]abcde 电话13812345678 www.kids.com"_s));
        rich.calculateShuoshuoHeightWithWidth(320, false);
        QCOMPARE(rich.completionShuoshuo, u" abcde 电话13812345678 www.kids.com"_s);
        QCOMPARE(rich.showShuoShuo, u"[em:1:]abcde 电话13812345678 www.kids.com"_s);
        QCOMPARE(values(rich.attributedDataShuoshuo), (QStringList{u"13812345678"_s, u"www.kids.com"_s}));
        QCOMPARE(rich.attributedDataShuoshuo.at(0).range, (TextRange{9, 11}));
        QVERIFY(rich.foldOrNot);
    }

    void modelsFavoursAndComments()
    {
        YMTextData data;
        const QList<WFReplyBody> replies{{u"王妈"_s, u"1"_s, QString(), u"好"_s},
                                         {u"王妈"_s, u"2"_s, u"李老"_s, u"电话13812345678"_s},
                                         {u"[em:2:]豆豆"_s, u"3"_s, QString(), u"嗯"_s}};
        data.setMessageBody(post(u"x"_s, {u"张"_s, u"李四"_s}, replies));
        QCOMPARE(data.defineAttrData, (QList<QList<TextRange>>{{{0, 4}}, {{0, 4}, {6, 2}}, {{0, 11}}}));

        QCOMPARE(data.calculateFavourHeightWithWidth(320), 25.0f);
        QCOMPARE(data.showFavour, u"张,李四"_s);
        QCOMPARE(data.attributedDataFavour, (RangeEntryList{{{0, 1}, u"张"_s}, {{2, 2}, u"李四"_s}}));
        // A name's emoticon code stands as one space: its range and those
        // after it cover the names as the line shows them.
        YMTextData coded;
        coded.setMessageBody(post(u"x"_s, {u"[em:2:]a"_s, u"bc"_s, u"defghij"_s}, {}));
        coded.calculateFavourHeightWithWidth(320);
        QCOMPARE(coded.completionFavour, u" a,bc,defghij"_s);
        QCOMPARE(coded.attributedDataFavour,
                 (RangeEntryList{{{0, 2}, u"[em:2:]a"_s}, {{3, 2}, u"bc"_s}, {{6, 7}, u"defghij"_s}}));

        QCOMPARE(data.calculateReplyHeightWithWidth(320), 3 * (25.0f + 5));
        QCOMPARE(data.completionReplySource,
                 (QStringList{u"  王妈:好"_s, u"  王妈回复李老:电话13812345678"_s, u"   豆豆:嗯"_s}));
        QCOMPARE(data.attributedDataReply.size(), 3);
        QCOMPARE(data.attributedDataReply.at(0), (RangeEntryList{{{0, 4}, u"  王妈"_s}}));
        // Phone and link entries first, then the names.
        QCOMPARE(data.attributedDataReply.at(1),
                 (RangeEntryList{{{11, 11}, u"13812345678"_s}, {{0, 4}, u"  王妈"_s}, {{6, 2}, u"李老"_s}}));
        // A name shortened by its own emoticon code no longer fits its line.
        QVERIFY(data.attributedDataReply.at(2).isEmpty());

        // Measuring again without emptying the lists appends to them.
        data.calculateReplyHeightWithWidth(320);
        QCOMPARE(data.completionReplySource.size(), 6);

        YMTextData none;
        none.setMessageBody(post(u"x"_s, {}, {}, {u"http://h/1.png"_s}));
        QCOMPARE(none.calculateFavourHeightWithWidth(320), 0.0f);
        QCOMPARE(none.showFavour, QString());
        QVERIFY(none.attributedDataFavour.isEmpty());
        QCOMPARE(none.calculateReplyHeightWithWidth(320), 0.0f);
        QVERIFY(none.completionReplySource.isEmpty());
        QCOMPARE(none.showImageHeight, 93.0f); // the pictures are measured all the same
    }

    // The picture grid on a 320-point phone: side 83, three to a row.
    void measuresThePictureGrid_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<float>("height");
        QTest::newRow("none") << 0 << 0.0f;
        QTest::newRow("1") << 1 << 93.0f;
        QTest::newRow("3") << 3 << 93.0f;
        QTest::newRow("4") << 4 << 186.0f;
        QTest::newRow("6") << 6 << 186.0f;
        QTest::newRow("7") << 7 << 279.0f;
        QTest::newRow("9") << 9 << 279.0f;
    }
    void measuresThePictureGrid()
    {
        QFETCH(int, pictures);
        QFETCH(float, height);
        QStringList urls;
        for (int i = 0; i < pictures; ++i)
            urls << u"http://h/%1.png"_s.arg(i);
        YMTextData data;
        data.setMessageBody(post(u"x"_s, {}, {}, urls));
        data.calculateShowImageHeight();
        QCOMPARE(YMTextData::pictureSide(), 83.0f);
        QCOMPARE(data.showImageHeight, height);
        QCOMPARE(data.showImageArray, urls);
    }

    void sizesForThePad()
    {
        AppSettings::instance().idiom = AppSettings::Idiom::Pad;
        AppSettings::instance().size = QSize(768, 1024);
        QCOMPARE(YMTextData::deviceConstant(), 80.0f);
        QCOMPARE(YMTextData::pictureSide(), 623.0f / 3 - 2);
        QCOMPARE(YMTextData::textWidth(768), 768.0f - 110);
    }
};

QTEST_MAIN(TestRichText)
#include "tst_richtext.moc"
