/*
 * Checks JsonValue conversions of JSON values to text and integers, Numbers::wholeNumber and the
 * seconds-to-milliseconds conversions at the edges of 64 bits, and Field's present/absent state.
 * It also checks the reflection that TC_RECORD and TC_RECORD_WITH_FLAGS give record types: field
 * names, value, setValue, clearValue, toMap, and filling from JSON objects or variant maps. Small
 * local record types built from X-macro field lists test inheritance and flag fields, and Helper
 * is the application record used for the rest.
 */
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/Record.h"
#include "platform/WholeNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <limits>
#include <optional>

// Lets std::optional<qint64> be a QTest data column, which wholeNumber_data needs for its expected
// results.
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// X-macro field list handed to TC_RECORD; the reflection test checks which of these names reach
// fieldNames.
#define BASE_FIELDS(X) X(alpha) X(beta)
class BaseRow : public Record
{
    TC_RECORD(BaseRow, BASE_FIELDS)
};

#define DERIVED_FIELDS(X) X(gamma)
// Adds gamma on top of BaseRow's fields; reflection expects fieldNames on this type to list gamma
// alone.
class DerivedRow : public BaseRow
{
    TC_RECORD(DerivedRow, DERIVED_FIELDS)
};

#define FLAG_ROW_FLAGS(X) X(Selected)
#define FLAG_ROW_FIELDS(X) X(stuId)
// One flag and one text field, used to check that flags come first and always have a value.
class FlagRow : public Record
{
    TC_RECORD_WITH_FLAGS(FlagRow, FLAG_ROW_FLAGS, FLAG_ROW_FIELDS)
};

// QJsonDocument::fromJson needs an array or object at top level, so the text is wrapped in
// brackets and the first element is returned. For example "null" becomes "[null]", giving a Null
// value; text that fails to parse gives an empty array, and at(0) then returns Undefined.
QJsonValue parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    // Whole reals print without a fraction (5.0 gives "5"), large millisecond values stay in full
    // digits, bools become "1" and "0", and null or an array gives empty text.
    void jsonText_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("string") << QStringLiteral("\"大一班\"") << QStringLiteral("大一班");
        QTest::newRow("integer") << QStringLiteral("301") << QStringLiteral("301");
        QTest::newRow("integer written as real") << QStringLiteral("5.0") << QStringLiteral("5");
        QTest::newRow("milliseconds") << QStringLiteral("1700000000123") << QStringLiteral("1700000000123");
        QTest::newRow("negative") << QStringLiteral("-7") << QStringLiteral("-7");
        QTest::newRow("fraction") << QStringLiteral("3.5") << QStringLiteral("3.5");
        QTest::newRow("true") << QStringLiteral("true") << QStringLiteral("1");
        QTest::newRow("false") << QStringLiteral("false") << QStringLiteral("0");
        QTest::newRow("null") << QStringLiteral("null") << QString();
        QTest::newRow("array") << QStringLiteral("[1]") << QString();
    }

    void jsonText()
    {
        QFETCH(QString, json);
        QFETCH(QString, text);
        QCOMPARE(JsonValue::jsonText(parse(json.toUtf8().constData())), text);
        // An Undefined value, which parse returns for unparsable input, also gives empty text.
        QCOMPARE(JsonValue::jsonText(QJsonValue(QJsonValue::Undefined)), QString());
    }

    // Reals are truncated (4.9 gives 4), and strings give their leading digits after blanks and a
    // sign ("12abc" gives 12). Non-numeric strings, empty strings, null and objects give 0, and a
    // numeric string past qint64 clamps to its maximum.
    void jsonInt_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("value");
        QTest::newRow("number") << QStringLiteral("10005") << qint64(10005);
        QTest::newRow("real truncated") << QStringLiteral("4.9") << qint64(4);
        QTest::newRow("digit string") << QStringLiteral("\"10001\"") << qint64(10001);
        QTest::newRow("leading zero") << QStringLiteral("\"07\"") << qint64(7);
        QTest::newRow("leading digits") << QStringLiteral("\"12abc\"") << qint64(12);
        QTest::newRow("blank and sign") << QStringLiteral("\" -3\"") << qint64(-3);
        QTest::newRow("letters") << QStringLiteral("\"abc\"") << qint64(0);
        QTest::newRow("empty string") << QStringLiteral("\"\"") << qint64(0);
        QTest::newRow("null") << QStringLiteral("null") << qint64(0);
        QTest::newRow("object") << QStringLiteral("{}") << qint64(0);
        QTest::newRow("huge string clamps")
            << QStringLiteral("\"99999999999999999999\"") << std::numeric_limits<qint64>::max();
    }

    void jsonInt()
    {
        QFETCH(QString, json);
        QFETCH(qint64, value);
        QCOMPARE(JsonValue::jsonInt(parse(json.toUtf8().constData())), value);
    }

    // The one conversion of an outside number into a whole number, and of
    // an outside time into milliseconds: what fits 64 bits, cut toward zero;
    // nothing for what does not.
    void wholeNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<std::optional<qint64>>("whole");
        QTest::addColumn<std::optional<qint64>>("milliseconds");
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        const std::optional<qint64> none;
        QTest::newRow("zero") << 0.0 << std::optional<qint64>(0) << std::optional<qint64>(0);
        // -4.9 cuts toward zero to -4, while milliseconds keep the fraction: -4.9 * 1000 = -4900.
        QTest::newRow("fraction cut toward zero") << -4.9 << std::optional<qint64>(-4) << std::optional<qint64>(-4900);
        QTest::newRow("seconds with milliseconds")
            << 1700000000.123 << std::optional<qint64>(1700000000) << std::optional<qint64>(1700000000123);
        // -2^63 is exactly a double and fits qint64, but times 1000 it does not, so no
        // milliseconds.
        QTest::newRow("lowest whole number") << -9223372036854775808.0 << std::optional<qint64>(min) << none;
        // The largest double below 2^63; 2^63 itself is past qint64.
        QTest::newRow("largest whole number")
            << 9223372036854774784.0 << std::optional<qint64>(9223372036854774784) << none;
        QTest::newRow("2^63") << 9223372036854775808.0 << none << none;
        // 9.2e15 * 1000 = 9.2e18, below the qint64 maximum of about 9.223e18. 9.3e15 gives 9.3e18,
        // which is above it.
        QTest::newRow("seconds that fit as milliseconds")
            << 9.2e15 << std::optional<qint64>(9200000000000000) << std::optional<qint64>(9200000000000000000);
        QTest::newRow("seconds past 64 bits as milliseconds")
            << 9.3e15 << std::optional<qint64>(9300000000000000) << none;
        QTest::newRow("1e300") << 1e300 << none << none;
        QTest::newRow("-1e300") << -1e300 << none << none;
        QTest::newRow("infinity") << inf << none << none;
        QTest::newRow("minus infinity") << -inf << none << none;
        QTest::newRow("not a number") << nan << none << none;
    }

    void wholeNumber()
    {
        QFETCH(double, value);
        // QTEST compares the result against the named data column, so each optional column is
        // checked without a separate QFETCH.
        QTEST(Numbers::wholeNumber(value), "whole");
        QTEST(JsonValue::millisecondsOfSeconds(value), "milliseconds");
        // A time read as whole seconds: the same answer where it is whole.
        if (const std::optional<qint64> whole = Numbers::wholeNumber(value); whole && double(*whole) == value) {
            QFETCH(std::optional<qint64>, milliseconds);
            QCOMPARE(JsonValue::millisecondsOfWholeSeconds(*whole), milliseconds);
        }
    }

    // A default Field is absent and converts to empty text. Assigning even an empty QString makes
    // it present, and clear makes it absent again.
    void fieldPresence()
    {
        Field f;
        QVERIFY(!f.isPresent());
        QCOMPARE(QString(f), QString());
        f = QString();
        QVERIFY(f.isPresent()); // an empty text is a value
        f = QStringLiteral("x");
        QCOMPARE(f.text(), QStringLiteral("x"));
        f.clear();
        QVERIFY(!f.isPresent());
    }

    void reflection()
    {
        // Helper lists its fields in this exact order.
        QCOMPARE(Helper().fieldNames(),
                 QStringList({QStringLiteral("version"), QStringLiteral("tokenId"), QStringLiteral("userName"),
                              QStringLiteral("userId"), QStringLiteral("account"), QStringLiteral("phoneNum"),
                              QStringLiteral("portraitUrl"), QStringLiteral("thumbPortraitUrl")}));
        // shareHelper returns the same object on every call.
        QCOMPARE(&Helper::shareHelper(), &Helper::shareHelper());

        // A derived record type lists only its own fields.
        DerivedRow d;
        QCOMPARE(d.fieldNames(), QStringList{QStringLiteral("gamma")});

        Helper h;
        // setValue returns true only for a known field name and false for an unknown one.
        QVERIFY(h.setValue(u"userId", QStringLiteral("12")));
        QCOMPARE(h.userId.text(), QStringLiteral("12"));
        QVERIFY(!h.setValue(u"nosuch", QStringLiteral("1")));
        // value gives nullopt both for a field never set (tokenId) and for an unknown name.
        QCOMPARE(h.value(u"userId"), std::optional<QString>(QStringLiteral("12")));
        QCOMPARE(h.value(u"tokenId"), std::nullopt);
        QCOMPARE(h.value(u"nosuch"), std::nullopt);
        // toMap holds only present fields, so after setting userId alone the map has that one
        // entry.
        QCOMPARE(h.toMap(), QVariantMap({{QStringLiteral("userId"), QStringLiteral("12")}}));
        QVERIFY(h.clearValue(u"userId"));
        QVERIFY(h.toMap().isEmpty());
    }

    void fillFromJson()
    {
        Helper h;
        h.version = QStringLiteral("keep");
        h.phoneNum = QStringLiteral("old");
        // Only present keys are applied. Scalars are stored as text (1024 gives "1024"), null
        // leaves portraitUrl absent, an array leaves the old phoneNum, unknown keys such as
        // resultCode are ignored, and fields missing from the object (version) keep their values.
        h.fillFromJson(QJsonDocument::fromJson(R"({"tokenId":"abc","userId":1024,"userName":"王老师",
            "portraitUrl":null,"account":{"x":1},"phoneNum":["1"],"resultCode":1,"thumbPortraitUrl":""})")
                           .object());
        QCOMPARE(h.tokenId.text(), QStringLiteral("abc"));
        QCOMPARE(h.userId.text(), QStringLiteral("1024"));
        QCOMPARE(h.userName.text(), QStringLiteral("王老师"));
        QVERIFY(!h.portraitUrl.isPresent());
        QVERIFY(!h.account.isPresent());
        QCOMPARE(h.phoneNum.text(), QStringLiteral("old"));
        QCOMPARE(h.version.text(), QStringLiteral("keep"));
        // An empty JSON string still makes the field present, with empty text.
        QVERIFY(h.thumbPortraitUrl.isPresent());
        QCOMPARE(h.thumbPortraitUrl.text(), QString());
    }

    // A flag is named before the text fields, always present, and read and
    // set as text like them.
    void flags_data()
    {
        // Bools, the texts "1" and "TRUE", and the number 1 set the flag; "0" and false clear it,
        // and null also clears it.
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<bool>("selected");
        QTest::newRow("true") << parse("true") << true;
        QTest::newRow("false") << parse("false") << false;
        QTest::newRow("text 1") << parse("\"1\"") << true;
        QTest::newRow("text TRUE") << parse("\"TRUE\"") << true;
        QTest::newRow("text 0") << parse("\"0\"") << false;
        QTest::newRow("number 1") << parse("1") << true;
        QTest::newRow("null clears") << parse("null") << false;
    }

    void flags()
    {
        QFETCH(QJsonValue, json);
        QFETCH(bool, selected);
        FlagRow row;
        // The flag is listed before the text field, even though the two come from separate macro
        // lists.
        QCOMPARE(row.fieldNames(), QStringList({QStringLiteral("Selected"), QStringLiteral("stuId")}));
        QVERIFY(row.isFlag(u"Selected") && !row.isFlag(u"stuId") && row.hasField(u"Selected"));
        // A flag always has a value: unset it reads as "0", and toMap includes it while the absent
        // stuId is left out.
        QCOMPARE(row.value(u"Selected"), std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(row.toMap(), QVariantMap({{QStringLiteral("Selected"), QStringLiteral("0")}}));

        row.Selected = !selected; // every input decides the flag either way
        row.fillFromJson(QJsonObject{{QStringLiteral("Selected"), json}});
        QCOMPARE(row.Selected, selected);
        row.Selected = !selected;
        // The same input passed through a variant map must set the flag the same way as the JSON
        // path.
        row.fillFromMap({{QStringLiteral("Selected"), json.toVariant()}});
        QCOMPARE(row.Selected, selected);
        QCOMPARE(row.value(u"Selected"), std::optional<QString>(selected ? QStringLiteral("1") : QStringLiteral("0")));
        // Clearing a flag sets it to false instead of making it absent.
        QVERIFY(row.clearValue(u"Selected"));
        QVERIFY(!row.Selected);
    }

    void fillFromMap()
    {
        Helper h;
        // An int becomes text ("77"), an empty QString is present, a list leaves account absent,
        // and the unknown key is ignored, so toMap holds userId and userName alone.
        h.fillFromMap({{QStringLiteral("userId"), 77},
                       {QStringLiteral("userName"), QString()},
                       {QStringLiteral("account"), QVariantList{}},
                       {QStringLiteral("other"), QStringLiteral("x")}});
        QCOMPARE(h.userId.text(), QStringLiteral("77"));
        QVERIFY(h.userName.isPresent());
        QVERIFY(!h.account.isPresent());
        QCOMPARE(h.toMap().size(), 2);
    }
};

// Runs without a GUI application; JSON and record handling need only QCoreApplication.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
