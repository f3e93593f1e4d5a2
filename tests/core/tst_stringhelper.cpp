/*
 * Tests StringHelper's path builders, name sanitising, path containment check, packed-reply
 * unpacking and emoji detection. initTestCase points AppSettings at an empty temporary home and a
 * fixed bundle name, so every expected path can be built from caches(). init resets the Helper
 * user name before each test function and data row, because unsafeNames overwrites it with hostile
 * values. Data functions supply rows, and the matching slot of the same name checks one row at a
 * time.
 */
#include "support/Fixtures.h"
#include "core/Helper.h"
#include "core/StringHelper.h"
#include "platform/AppSettings.h"

#include <QTemporaryDir>
#include <QTest>

class TestStringHelper : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    // Expected main path, built only from the temporary home, so no assertion depends on the real
    // user folder.
    QString caches() const { return m_home.path() + QStringLiteral("/Library/Caches"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Must be set before any builder runs, since every expected path below is derived from
        // this home.
        AppSettings::instance().home = m_home.path();
        // The bundle name shows up in the database file name, e.g. getSqlitePath("acc") gives
        // TeacherClient_acc.db.
        AppSettings::instance().bundleName = QStringLiteral("TeacherClient");
    }

    void init() { Helper::shareHelper().userName = QStringLiteral("t01"); }

    void pathBuilders()
    {
        const QString user = caches() + QStringLiteral("/t01");
        // The per-assignment folder is spelled "assignmet_<id>" by the code under test, and the
        // expectations keep that spelling.
        const QString asm88 = user + QStringLiteral("/assignment/assignmet_88");
        QCOMPARE(StringHelper::getMainPath(), caches());
        QCOMPARE(StringHelper::getUserPath(), user);
        QCOMPARE(StringHelper::getTeacherInfoPath(), user);
        QCOMPARE(StringHelper::getUserInfoPath(QStringLiteral("t01")), user + QStringLiteral("/t01_teaInfo.plist"));
        QCOMPARE(StringHelper::getSqlitePath(QStringLiteral("acc")),
                 caches() + QStringLiteral("/TeacherClient_acc.db"));
        QCOMPARE(StringHelper::getAssignmentDictrity(), user + QStringLiteral("/assignment"));
        QCOMPARE(StringHelper::getAssignmentDictrity(QStringLiteral("88")), asm88);
        // The JSON path nests the id twice, so id 88 gives assignmet_88/88/88.json.
        QCOMPARE(StringHelper::getAssignmentJsonPath(QStringLiteral("88")), asm88 + QStringLiteral("/88/88.json"));
        // The student folder puts the third argument before the second: ("88", "301", "5") gives
        // Stu_5_301.
        QCOMPARE(StringHelper::getStuAsmDictrity(QStringLiteral("88"), QStringLiteral("301"), QStringLiteral("5")),
                 asm88 + QStringLiteral("/Stu_5_301"));
        // The zip path adds "<second argument>_c" inside the student folder, here 301_c.
        QCOMPARE(StringHelper::getSaveZipFile(QStringLiteral("88"), QStringLiteral("301"), QStringLiteral("5")),
                 asm88 + QStringLiteral("/Stu_5_301/301_c"));
        QCOMPARE(StringHelper::GetTreasuryPath(), user + QStringLiteral("/Treasury"));
        QCOMPARE(StringHelper::GetClassCirclePath(), user + QStringLiteral("/CCMessage"));
        QCOMPARE(StringHelper::GetClassCirclePath(QStringLiteral("3")), user + QStringLiteral("/CCMessage/3"));
        QCOMPARE(StringHelper::GetClassNotiNews(), user + QStringLiteral("/NotiNews"));
        QCOMPARE(StringHelper::GetClassNotiNews(QStringLiteral("20240102")),
                 user + QStringLiteral("/NotiNews/20240102"));
        // This only holds because the temporary home starts empty, so any directory made by a
        // builder above would show up here.
        QVERIFY(!QFileInfo::exists(caches())); // builders create nothing
    }

    void homeWithTrailingSeparator()
    {
        // A trailing separator on home must not produce a doubled "/" in the built path, since the
        // comparison is exact.
        AppSettings::instance().home = m_home.path() + QLatin1Char('/');
        QCOMPARE(StringHelper::getUserPath(), caches() + QStringLiteral("/t01"));
        // Restored so later test functions see the original home.
        AppSettings::instance().home = m_home.path();
    }

    void unsafeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dotdot") << QStringLiteral("..");
        QTest::newRow("parent path") << QStringLiteral("../../etc");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("backslash") << QStringLiteral("..\\..\\x");
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd");
        // A NUL character followed by a parent-path tail, checking that sanitising does not stop
        // at the NUL.
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("/../b");
        QTest::newRow("trailing slash") << QStringLiteral("../");
    }

    // An outside name used as user name, id or staging name never yields a
    // path outside its base folder, and always stays one component.
    void unsafeNames()
    {
        QFETCH(QString, name);
        // Each row must map to a single, non-empty component that is neither "." nor "..".
        const QString component = StringHelper::safeComponent(name);
        QVERIFY(!component.isEmpty());
        QVERIFY(!component.contains(QLatin1Char('/')) && !component.contains(QLatin1Char('\\')));
        QVERIFY(!component.contains(QChar(0)));
        QVERIFY(component != QLatin1String(".") && component != QLatin1String(".."));

        // QFileInfo::path() drops the last component, so each comparison below shows the outside
        // name became exactly one level under its base.
        Helper::shareHelper().userName = name;
        const QString user = StringHelper::getUserPath();
        QVERIFY(StringHelper::isInside(caches(), user));
        // Together with isInside this proves the user folder lies strictly below caches, not at
        // it.
        QVERIFY(user != caches());
        QCOMPARE(QFileInfo(user).path(), caches());
        QCOMPARE(QFileInfo(StringHelper::getUserInfoPath(name)).path(), user);
        QCOMPARE(QFileInfo(StringHelper::getSqlitePath(name)).path(), caches());
        // Called with no argument, the builder returns the base folder that the named variant must
        // sit directly under.
        QCOMPARE(QFileInfo(StringHelper::GetClassCirclePath(name)).path(), StringHelper::GetClassCirclePath());
        QCOMPARE(QFileInfo(StringHelper::GetClassNotiNews(name)).path(), StringHelper::GetClassNotiNews());

        const QString root = StringHelper::getAssignmentDictrity();
        const QString folder = StringHelper::getAssignmentDictrity(name);
        QCOMPARE(QFileInfo(folder).path(), root);
        // The same hostile name is passed as all three ids, so no position is left unsanitised.
        const QString child = StringHelper::getStuAsmDictrity(name, name, name);
        QCOMPARE(QFileInfo(child).path(), folder);
        QCOMPARE(QFileInfo(StringHelper::getSaveZipFile(name, name, name)).path(), child);
        const QString json = StringHelper::getAssignmentJsonPath(name);
        // The JSON file lies two levels below the assignment folder, one for the id folder and one
        // for the file itself.
        QCOMPARE(QFileInfo(QFileInfo(json).path()).path(), folder);
    }

    void safeComponentKeepsOrdinaryNamesAndIsInjective()
    {
        // Ordinary names, including CJK text, spaces, hyphens and underscores, must pass through
        // unchanged.
        QCOMPARE(StringHelper::safeComponent(QStringLiteral("王老师 t-01_x")), QStringLiteral("王老师 t-01_x"));
        // The list mixes raw names with strings that already look like escaped or replaced forms,
        // so any escaping scheme that maps two of them to one output fails the size check.
        const QStringList names = {QString(),
                                   QStringLiteral("%"),
                                   QStringLiteral("."),
                                   QStringLiteral(".."),
                                   QStringLiteral("a/b"),
                                   QStringLiteral("a%2Fb"),
                                   QStringLiteral("a_b"),
                                   QStringLiteral("%2E")};
        QSet<QString> seen;
        for (const QString &n : names)
            seen.insert(StringHelper::safeComponent(n));
        // Eight distinct inputs must give eight distinct outputs.
        QCOMPARE(seen.size(), names.size());
    }

    void isInside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("inside");
        // The base itself counts as inside.
        QTest::newRow("base itself") << QStringLiteral("/b/c") << true;
        QTest::newRow("child") << QStringLiteral("/b/c/d") << true;
        // Dot segments are resolved before comparing: /b/c/./d/../e becomes /b/c/e, which stays
        // inside.
        QTest::newRow("dot segments inside") << QStringLiteral("/b/c/./d/../e") << true;
        QTest::newRow("parent") << QStringLiteral("/b") << false;
        // /b/c/../x resolves to /b/x, outside the base.
        QTest::newRow("escapes") << QStringLiteral("/b/c/../x") << false;
        // "/b/cc" begins with the text "/b/c" but is a sibling, so the check must compare whole
        // components, not a plain string prefix.
        QTest::newRow("sibling prefix") << QStringLiteral("/b/cc") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void isInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        QCOMPARE(StringHelper::isInside(QStringLiteral("/b/c"), path), inside);
    }

    void gzipUnpack_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<QByteArray>("expected");
        // Non-ASCII text in the sample checks that unpacked bytes come back unchanged.
        const QByteArray json = R"({"errorCode":0,"classList":[{"classId":"5","className":"大一班"}]})";
        QByteArray large;
        // 4000 records of 7 bytes each, e.g. {"n":3}, give 28000 highly repetitive bytes.
        for (int i = 0; i < 4000; ++i)
            large += "{\"n\":" + QByteArray::number(i % 10) + "}";
        const QByteArray packedLarge = Fixtures::gzip(large);
        // Guards the fixture, so the row below really exercises an expansion of at least 20 times.
        QVERIFY(large.size() >= 20 * packedLarge.size());

        // An empty body yields a result holding an empty array, not an empty optional.
        QTest::newRow("empty unchanged") << QByteArray() << true << QByteArray();
        // Unpacked JSON gives no result.
        QTest::newRow("plain json") << json << false << QByteArray();
        QTest::newRow("gzip") << Fixtures::gzip(json) << true << json;
        QTest::newRow("zlib") << Fixtures::zlib(json) << true << json;
        QTest::newRow("inflates many times its size") << packedLarge << true << large;
        QTest::newRow("trailing data ignored") << Fixtures::gzip(json) + "garbage" << true << json;
        // Dropping the last 8 bytes removes the gzip trailer, so the stream never completes.
        QTest::newRow("truncated") << Fixtures::gzip(large).chopped(8) << false << QByteArray();
        // Five bytes are shorter than the gzip header.
        QTest::newRow("truncated header") << Fixtures::gzip(json).left(5) << false << QByteArray();
        QTest::newRow("single byte") << QByteArray("x") << false << QByteArray();
    }

    // A packed reply unpacks under a ceiling; past it there is no result
    // (and no buffer beyond the ceiling is ever made), told apart from a
    // stream that is broken.
    void gzipUnpackCeiling_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("pastCeiling");
        const QByteArray kib(1024, 'a');
        QByteArray lyingTrailer = Fixtures::gzip(kib);
        // Setting the top byte of the gzip size field makes the trailer claim a size far beyond
        // the real 1024 bytes.
        lyingTrailer[lyingTrailer.size() - 1] = char(0x7f); // claims almost 2 GiB
        // Exactly 1024 bytes under a 1024-byte ceiling succeeds, so the ceiling is inclusive.
        QTest::newRow("gzip at the ceiling") << Fixtures::gzip(kib) << qsizetype(1024) << true << false;
        // One byte more than the ceiling gives no result and sets the past-ceiling flag.
        QTest::newRow("gzip past the ceiling") << Fixtures::gzip(kib + "b") << qsizetype(1024) << false << true;
        QTest::newRow("zlib past the ceiling") << Fixtures::zlib(kib + "b") << qsizetype(1024) << false << true;
        // The real data fits under 4096 bytes, but the size check fails, so this is reported as a
        // broken stream rather than as past the ceiling.
        QTest::newRow("trailer claims more") << lyingTrailer << qsizetype(4096) << false << false;
        QTest::newRow("past the default ceiling")
            << Fixtures::gzip(QByteArray(StringHelper::kMaxUnpackedBytes + 1, '\0')) << qsizetype(-1) << false << true;
    }

    void gzipUnpackCeiling()
    {
        QFETCH(QByteArray, body);
        QFETCH(qsizetype, maxBytes);
        QFETCH(bool, hasResult);
        QFETCH(bool, pastCeiling);
        // A negative maxBytes selects the overload without a ceiling argument, so the default is
        // covered too.
        const auto result = maxBytes < 0 ? StringHelper::gzipUnpack(body) : StringHelper::gzipUnpack(body, maxBytes);
        QCOMPARE(result.has_value(), hasResult);
        // The flag starts opposite to the expected value, so the check proves gzipUnpack writes it
        // in both directions.
        bool past = !pastCeiling;
        // The flag is only reachable through the three-argument form, so the default ceiling is
        // passed explicitly here.
        StringHelper::gzipUnpack(body, maxBytes < 0 ? StringHelper::kMaxUnpackedBytes : maxBytes, &past);
        QCOMPARE(past, pastCeiling);
        // Only the "at the ceiling" row succeeds, and there the unpacked size equals its maxBytes
        // of 1024.
        if (hasResult)
            QCOMPARE(result->size(), maxBytes);
    }

    void gzipUnpack()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, hasResult);
        QFETCH(QByteArray, expected);
        const auto result = StringHelper::gzipUnpack(body);
        QCOMPARE(result.has_value(), hasResult);
        if (hasResult)
            QCOMPARE(*result, expected);
    }

    void emoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emoji");
        QTest::newRow("abc") << QStringLiteral("abc") << false;
        QTest::newRow("chinese") << QStringLiteral("作业很好") << false;
        QTest::newRow("U+00A9") << QString(QChar(0x00A9)) << true;
        // A digit followed by the combining keycap mark counts as emoji.
        QTest::newRow("keycap 1") << QStringLiteral("1") + QChar(0x20E3) << true;
        QTest::newRow("U+1F600") << QString::fromUcs4(U"\U0001F600") << true;
        QTest::newRow("U+1F600 inside text") << QStringLiteral("好") + QString::fromUcs4(U"\U0001F600") << true;
        // Together with the next two rows this pins the inclusive range U+1D000 to U+1F77F, with
        // U+1F780 just outside it.
        QTest::newRow("U+1D000 lowest") << QString::fromUcs4(U"\U0001D000") << true;
        QTest::newRow("U+1F77F highest") << QString::fromUcs4(U"\U0001F77F") << true;
        QTest::newRow("U+1F780") << QString::fromUcs4(U"\U0001F780") << false;
        // A high surrogate with no low surrogate after it is not emoji.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << false;
        // U+2600 and U+2B50 count while U+2B08 does not, so only selected symbols in this block
        // match.
        QTest::newRow("U+2600 sun") << QString(QChar(0x2600)) << true;
        QTest::newRow("U+2B50 star") << QString(QChar(0x2B50)) << true;
        QTest::newRow("U+2B08") << QString(QChar(0x2B08)) << false;
        QTest::newRow("accent after e") << QStringLiteral("e") + QChar(0x0301) << false;
        // U+2600 alone counts, but followed by variation selector U+FE0F the expected result is
        // false.
        QTest::newRow("sun with variation selector") << QString(QChar(0x2600)) + QChar(0xFE0F) << false;
    }

    void emoji()
    {
        QFETCH(QString, text);
        QFETCH(bool, emoji);
        QCOMPARE(StringHelper::stringContainsEmoji(text), emoji);
    }
};

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestStringHelper)
#include "tst_stringhelper.moc"
