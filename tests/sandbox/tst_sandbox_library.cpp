// The sandbox's resource library as the app meets it: the catalogue by age
// and category, every file as listed, the favourites and the downloads.
#include "SandboxProcess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <httplib.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::string_literals;
using sandbox_test::Sandbox;

namespace {

// Sends a Common.action query through the sandbox and returns its libraryList; a reply without
// that key yields an empty array, because QJsonValue::toArray gives one for any non-array value.
QJsonArray libraryList(Sandbox &sandbox, const std::string &query)
{
    return sandbox.get("Common.action?" + query).value(u"libraryList"_s).toArray();
}

// Collects the libName of each entry in order; an entry without a string libName contributes an
// empty string.
QStringList libNames(const QJsonArray &items)
{
    QStringList names;
    for (const QJsonValue &item : items)
        names << item[u"libName"_s].toString();
    return names;
}

} // namespace

// Every test function gets a fresh sandbox from init, so the favourites and downloads changed by
// one test cannot leak into another.
class SandboxLibraryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void libraryCatalogueAndFiles();
    void libraryFavouritesAndDownloads();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
};

// QTest calls this before each test function; the sandbox keeps its state under the data
// subdirectory of a new temporary directory.
void SandboxLibraryTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
    QVERIFY(m_sandbox->isUp());
}

// The sandbox is released before the directory, so the process stops before its data directory is
// deleted.
void SandboxLibraryTest::cleanup()
{
    m_sandbox.reset();
    m_dir.reset();
}

void SandboxLibraryTest::libraryCatalogueAndFiles()
{
    const std::string token = m_sandbox->token();
    // ageCate=5 is checked against ages 1 to 4: each age must be non-empty and their sizes must
    // add up to the full list. For example, ages holding 3, 2, 4 and 1 items require 10 items at
    // ageCate=5.
    for (const char *cate1 : {"4", "5"}) {
        const QJsonArray all = libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token +
                                                           "&ageCate=5&cate1Id=" + cate1 + "&cate2Id=0&libraryType=1");
        QSet<QString> suffixes;
        int total = 0;
        for (const QJsonValue &item : all)
            suffixes.insert(item[u"fileSuffix"_s].toString());
        QCOMPARE(suffixes, (QSet<QString>{u"mp3"_s, u"mp4"_s, u"mov"_s, u"jpg"_s, u"html"_s}));
        for (const char *age : {"1", "2", "3", "4"}) {
            const QJsonArray some = libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=" + age +
                                                                "&cate1Id=" + cate1 + "&cate2Id=0&libraryType=1");
            QVERIFY2(!some.isEmpty(), age);
            total += int(some.size());
        }
        QCOMPARE(total, int(all.size()));
    }
    // An unknown first-level category (9) must list nothing.
    QVERIFY(
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=5&cate1Id=9&cate2Id=0&libraryType=1")
            .isEmpty());

    // Every file: its MD5 and size as listed, with its length; downloadable and, but for one, online.
    const QJsonArray items =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=5&cate1Id=4&cate2Id=0&libraryType=1");
    int withoutAddress = 0;
    bool blankInAddress = false;
    for (const QJsonValue &item : items) {
        QVERIFY(item[u"libId"_s].isDouble()); // ids come as numbers
        // libId is read as a JSON number and sent back as its decimal string.
        const std::string id = QString::number(item[u"libId"_s].toInteger()).toStdString();
        // The query's double ampersand leaves an empty parameter before libId, and the sandbox
        // must still answer 200.
        const auto file = m_sandbox->client().Get(
            ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=" + id).c_str());
        QVERIFY(file && file->status == 200);
        QCOMPARE(file->get_header_value("Content-Length"), std::to_string(file->body.size()));
        const QByteArray bytes = QByteArray::fromStdString(file->body);
        // The lowercase hex MD5 of the downloaded bytes must equal the listed fileMd5.
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                 item[u"fileMd5"_s].toString());
        const QString url = item[u"fileUrl"_s].toString();
        // An item without fileUrl skips the online check; exactly one such item is expected.
        if (url.isEmpty()) {
            ++withoutAddress;
            continue;
        }
        blankInAddress = blankInAddress || url.contains(u"%20"_s);
        // Dropping scheme and host keeps only the fully encoded path and query, so the request
        // goes to the sandbox's own client whatever host the listed URL names.
        const QUrl parsed(url, QUrl::TolerantMode);
        const auto online = m_sandbox->client().Get(
            parsed.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString().c_str());
        QVERIFY(online && online->status == 200);
        QCOMPARE(QByteArray::fromStdString(online->body), bytes);
    }
    QCOMPARE(withoutAddress, 1);
    QVERIFY(blankInAddress);
    // An unknown libId gets a bare 404, whereas a bad token gets a JSON reply with error code
    // 10005.
    const auto bogus = m_sandbox->client().Get(
        ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=999999").c_str());
    QVERIFY(bogus && bogus->status == 404);
    QVERIFY(m_sandbox->get("Common.action?downloadLibraryFile&tokenId=bad&&libId=1001").value(u"errorCode"_s) ==
            u"10005"_s);
}

void SandboxLibraryTest::libraryFavouritesAndDownloads()
{
    const std::string token = m_sandbox->token();
    // Both lambdas query again on each call, so they see every change made in between.
    auto favourites = [&] { return libraryList(*m_sandbox, "getFavouredLibraryList&tokenId=" + token); };
    auto downloads = [&] { return libraryList(*m_sandbox, "getDownloadedLibraryList&tokenId=" + token); };
    // A fresh sandbox is seeded with two favourites and one download.
    QCOMPARE(favourites().size(), 2);
    QCOMPARE(downloads().size(), 1);
    for (const QJsonValue &item : favourites())
        QCOMPARE(item[u"isFavoured"_s].toString(), u"1"_s);

    // The first age-1 item of category 4 starts out not favoured; its favourite state and play
    // count are changed below.
    const QJsonArray items =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    QVERIFY(!items.isEmpty());
    const QJsonObject item = items.at(0).toObject();
    const std::string id = QString::number(item[u"libId"_s].toInteger()).toStdString();
    QCOMPARE(item[u"isFavoured"_s].toString(), u"0"_s);

    QCOMPARE(m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=" + id + "&isDeleted=0")
                 .value(u"errorCode"_s),
             u"0"_s);
    QVERIFY(libNames(favourites()).contains(item[u"libName"_s].toString()));
    // isDeleted=1 removes the favourite that isDeleted=0 added, which brings the list back to its
    // seeded size of 2.
    QCOMPARE(m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=" + id + "&isDeleted=1")
                 .value(u"errorCode"_s),
             u"0"_s);
    QCOMPARE(favourites().size(), 2);
    // A libId that is not a number is answered with error code 10002.
    QCOMPARE(
        m_sandbox->get("Common.action?favourLibrary&tokenId=" + token + "&libId=x&isDeleted=0").value(u"errorCode"_s),
        u"10002"_s);

    // A fetch counts as a play and puts the item into the downloads.
    QVERIFY(m_sandbox->client().Get(
        ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + token + "&&libId=" + id).c_str()));
    QVERIFY(libNames(downloads()).contains(item[u"libName"_s].toString()));
    QCOMPARE(downloads().size(), 2);
    const QJsonArray again =
        libraryList(*m_sandbox, "getLibraryByCate2&tokenId=" + token + "&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    // The same query is expected to list the item first again, with openTimes raised by exactly
    // the one download.
    QCOMPARE(again.at(0)[u"openTimes"_s].toInteger(), item[u"openTimes"_s].toInteger() + 1);
}

QTEST_GUILESS_MAIN(SandboxLibraryTest)
#include "tst_sandbox_library.moc"
