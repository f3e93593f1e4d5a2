// The sandbox's listen, look and learn catalogue as the library screens read
// it: the category tree of each tab, albums by cate3 ("0" = any category),
// search by plain substring with each album's item count, and the hot topics
// counted from the searches received.
#include "SandboxProcess.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using sandbox_test::Sandbox;

namespace {

// Percent-encodes the UTF-8 of value, so that Chinese text, blanks and query characters stay
// within one parameter; for example "a&b c+1=2" becomes "a%26b%20c%2B1%3D2".
std::string esc(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

// Returns the string under key for each entry in order, so that names can be checked against a
// search word.
QStringList names(const QJsonArray &entries, const QString &key)
{
    QStringList list;
    for (const QJsonValue &entry : entries)
        list << entry[key].toString();
    return list;
}

} // namespace

// The read-only tests share one sandbox started in initTestCase and run in declaration order.
// hotTopicsCountSearches restarts it through start, which also renews m_token, and the later tests
// then use the new sandbox. The private get helper inserts m_token into each query.
class SandboxLibraryBrowseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One sandbox for the tests that only read; the hot topics start their own.
    void initTestCase() { QVERIFY(start()); }
    // The sandbox stops before its temporary data directory is removed.
    void cleanupTestCase()
    {
        m_sandbox.reset();
        m_dir.reset();
    }

    // Each row gives a first-level category and how many second-level categories it must have; the
    // unknown category 9 must have none.
    void categoriesPerTab_data()
    {
        QTest::addColumn<QString>("cate1Id");
        QTest::addColumn<int>("cate2Count");
        QTest::newRow("listen") << u"1"_s << 5;
        QTest::newRow("look") << u"2"_s << 6;
        QTest::newRow("learn") << u"3"_s << 5;
        QTest::newRow("unknown") << u"9"_s << 0;
    }
    void categoriesPerTab()
    {
        QFETCH(QString, cate1Id);
        QFETCH(int, cate2Count);
        const QJsonObject answer = get("getCagetInfo&cate1Id=" + esc(cate1Id));
        QCOMPARE(answer.value(u"errorCode"_s).toString(), u"0"_s);
        const QJsonArray cate2s = answer.value(u"cate2List"_s).toArray();
        QCOMPARE(cate2s.size(), cate2Count);

        // The ids are collected so that the check after the loop can show that no two second-level
        // categories share an id.
        QSet<QString> ids;
        int withAlbums = 0;
        for (const QJsonValue &cate2 : cate2s) {
            const QString cate2Id = cate2[u"cate2Id"_s].toString();
            QVERIFY(!cate2Id.isEmpty());
            QVERIFY(!cate2[u"cate2Name"_s].toString().isEmpty());
            ids.insert(cate2Id);
            const QJsonArray albums = cate2[u"cate3List"_s].toArray();
            withAlbums += albums.isEmpty() ? 0 : 1;
            // Each second-level category lists exactly the items of its albums.
            int inAlbums = 0;
            for (const QJsonValue &album : albums) {
                QVERIFY(!album[u"cate3Name"_s].toString().isEmpty());
                // Opens each album at ageCate=5 (all ages); an album must hold 2 to 6 items, and
                // the album name is printed on failure.
                const int count =
                    int(items("getLibraryByCate3&ageCate=5&cate1Id=" + esc(cate1Id) + "&cate2Id=" + esc(cate2Id) +
                              "&cate3Id=" + esc(album[u"cate3Id"_s].toString()) + "&libraryType=1")
                            .size());
                QVERIFY2(count >= 2 && count <= 6, qPrintable(album[u"cate3Name"_s].toString()));
                inAlbums += count;
            }
            // The second-level list must have as many items as its albums together, so a category
            // without albums must list none.
            QCOMPARE(items("getLibraryByCate2&ageCate=5&cate1Id=" + esc(cate1Id) + "&cate2Id=" + esc(cate2Id) +
                           "&libraryType=1")
                         .size(),
                     inAlbums);
        }
        QCOMPARE(ids.size(), cate2s.size());
        // For real tabs, at least one category has albums and at least one has none; the unknown
        // tab, with no categories, skips this check.
        if (cate2Count > 0)
            QVERIFY(withAlbums > 0 && withAlbums < cate2Count); // some categories have no album
    }

    // Every grid case is somewhere in the catalogue, and one category holds
    // about sixty items.
    void gridCasesAreThere()
    {
        // Gathers the set of album counts and the largest item count over every second-level
        // category of tabs 1 to 3.
        QSet<int> albumCounts;
        int largest = 0;
        for (const char *cate1 : {"1", "2", "3"}) {
            for (const QJsonValue &cate2 :
                 get(std::string("getCagetInfo&cate1Id=") + cate1)[u"cate2List"_s].toArray()) {
                albumCounts.insert(int(cate2[u"cate3List"_s].toArray().size()));
                largest = std::max<int>(largest,
                                        int(items(std::string("getLibraryByCate2&ageCate=5&cate1Id=") + cate1 +
                                                  "&cate2Id=" + esc(cate2[u"cate2Id"_s].toString()) + "&libraryType=1")
                                                .size()));
            }
        }
        // The set must contain a category with no albums, one with exactly 8, one with 9 or more
        // and one with 1 to 4.
        QVERIFY(albumCounts.contains(0));
        QVERIFY(albumCounts.contains(8));
        QVERIFY(std::any_of(albumCounts.begin(), albumCounts.end(), [](int n) { return n >= 9; }));
        QVERIFY(std::any_of(albumCounts.begin(), albumCounts.end(), [](int n) { return n >= 1 && n <= 4; }));
        QVERIFY2(largest >= 50 && largest <= 70, qPrintable(QString::number(largest)));
    }

    void albumByCate3()
    {
        // Uses the first album of the first category of tab 1, so that category must have at least
        // one album.
        const QJsonObject cate2 = get("getCagetInfo&cate1Id=1")[u"cate2List"_s].toArray().first().toObject();
        const QString cate2Id = cate2[u"cate2Id"_s].toString();
        const QJsonObject album = cate2[u"cate3List"_s].toArray().first().toObject();
        // The album id and library type are shared by every album query below.
        const std::string cate3 = "&cate3Id=" + esc(album[u"cate3Id"_s].toString()) + "&libraryType=1";

        const QJsonArray all = items("getLibraryByCate3&ageCate=5&cate1Id=1&cate2Id=" + esc(cate2Id) + cate3);
        QVERIFY(all.size() >= 2);
        for (const QJsonValue &item : all) {
            QCOMPARE(item[u"cate3Name"_s].toString(), album[u"cate3Name"_s].toString());
            QVERIFY(item[u"libId"_s].isDouble());
            QVERIFY(!item[u"fileMd5"_s].toString().isEmpty());
        }
        // "0" means any category, as the search's album screen asks.
        QCOMPARE(items("getLibraryByCate3&ageCate=5&cate1Id=0&cate2Id=0" + cate3), all);
        // The age groups split the album.
        qsizetype byAge = 0;
        // Items of ages 1 to 4 are counted under any category; their total must equal the all-ages
        // album size.
        for (const char *age : {"1", "2", "3", "4"})
            byAge += items(std::string("getLibraryByCate3&ageCate=") + age + "&cate1Id=0&cate2Id=0" + cate3).size();
        QCOMPARE(byAge, all.size());
        // Another category's id finds nothing; so does an unknown album.
        QVERIFY(items("getLibraryByCate3&ageCate=5&cate1Id=2&cate2Id=0" + cate3).isEmpty());
        QVERIFY(items("getLibraryByCate3&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=nope&libraryType=1").isEmpty());

        // An album's item is played from its address and fetched like any
        // library item; both count for that item, not for the item whose
        // file it shares.
        const QJsonObject item = all.first().toObject();
        const qint64 id = item[u"libId"_s].toInteger();
        // Reads the item's current openTimes from a new album query; -1 means the item is no
        // longer listed, and the comparison then fails.
        const auto openTimes = [&] {
            for (const QJsonValue &now : items("getLibraryByCate3&ageCate=5&cate1Id=0&cate2Id=0" + cate3))
                if (now[u"libId"_s].toInteger() == id)
                    return now[u"openTimes"_s].toInteger();
            return qint64(-1);
        };
        // Sums openTimes over tabs 4 and 5 at all ages; in declaration order this test runs before
        // filesAnswerRanges plays a tab-5 item, so the sum is still 0 here.
        const auto library = [&] {
            qint64 sum = 0;
            for (const char *cate1 : {"4", "5"})
                for (const QJsonValue &now :
                     items(std::string("getLibraryByCate2&ageCate=5&cate1Id=") + cate1 + "&cate2Id=0&libraryType=1"))
                    sum += now[u"openTimes"_s].toInteger();
            return sum;
        };
        QCOMPARE(openTimes(), 0);
        const QUrl url(item[u"fileUrl"_s].toString(), QUrl::TolerantMode);
        QVERIFY(url.isValid() && !url.isEmpty());
        // Plays the item from its own URL path on the sandbox; this first play raises openTimes
        // from 0 to 1.
        const auto played = m_sandbox->client().Get(
            url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded).toStdString().c_str());
        QVERIFY(played && played->status == 200 && !played->body.empty());
        QCOMPARE(openTimes(), 1);
        const auto file = m_sandbox->client().Get(
            ("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + m_token + "&&libId=" + std::to_string(id))
                .c_str());
        QVERIFY(file && file->status == 200);
        // The download is the item's own file: the shared one, then its own tail.
        const QByteArray downloaded = QByteArray::fromStdString(file->body);
        // The download must begin with the played bytes and be longer than them; the MD5 check
        // below then ties the whole download to this item's fileMd5.
        QVERIFY(downloaded.startsWith(QByteArray::fromStdString(played->body)));
        QVERIFY(downloaded.size() > qsizetype(played->body.size()));
        QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(downloaded, QCryptographicHash::Md5).toHex()),
                 item[u"fileMd5"_s].toString());
        QCOMPARE(openTimes(), 2);
        // Neither fetch may count for a library item in tabs 4 or 5, even one whose file the album
        // item shares.
        QCOMPARE(library(), 0);
    }

    // Every item of the catalogue is a file of its own: no two items of a
    // tab share a file name, and each download is the file its MD5 names.
    void everyItemIsAFileOfItsOwn()
    {
        const QJsonArray all = items("getLibraryByCate2&ageCate=5&cate1Id=1&cate2Id=0&libraryType=1");
        // More than 20 items are needed, and the loop below downloads the first three.
        QVERIFY(all.size() > 20);
        QSet<QString> files;
        for (const QJsonValue &item : all)
            files.insert(item[u"fileMd5"_s].toString() + u"."_s + item[u"fileSuffix"_s].toString());
        QCOMPARE(files.size(), all.size());
        for (int i = 0; i < 3; ++i) {
            const QJsonObject item = all.at(i).toObject();
            const auto file =
                m_sandbox->client().Get(("/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + m_token +
                                         "&&libId=" + std::to_string(item[u"libId"_s].toInteger()))
                                            .c_str());
            QVERIFY(file && file->status == 200);
            const QByteArray bytes = QByteArray::fromStdString(file->body);
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()),
                     item[u"fileMd5"_s].toString());
        }
    }

    // Every file the sandbox serves answers ranges one way, as a player
    // seeking in a streamed video asks for them: 206 with the part and its
    // Content-Range, 416 past the end, the whole file for what it does not
    // cut; always with the length of what it sends and Accept-Ranges. A
    // library item's fetch counts as a play only when it starts at the
    // file's first byte: a seek is no new play, a 416 none.
    void filesAnswerRanges_data()
    {
        QTest::addColumn<QString>("address"); // "online", "download" or "camera"
        QTest::addColumn<QString>("range");   // "%L": the file's length, "%M": one less
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first"); // below zero: from the end
        QTest::addColumn<qint64>("last");  // -1: the last byte
        // first and last give the expected part of the file: a negative first counts back from the
        // end, and last -1 means the final byte. For a 5000-byte file, {-100, -1} means bytes 4900
        // to 4999.
        const struct
        {
            const char *name;
            QString range;
            int status;
            qint64 first, last;
        } cases[] = {
            {"no range", QString(), 200, 0, -1},
            {"from the start", u"bytes=0-"_s, 206, 0, -1},
            {"first bytes", u"bytes=0-99"_s, 206, 0, 99},
            {"one byte", u"bytes=5-5"_s, 206, 5, 5},
            {"from the middle on", u"bytes=1000-"_s, 206, 1000, -1},
            {"end past the file", u"bytes=10-999999999999"_s, 206, 10, -1},
            {"last bytes", u"bytes=-100"_s, 206, -100, -1},
            {"from the last byte on", u"bytes=%M-"_s, 206, -1, -1},
            {"from past the end on", u"bytes=%L-"_s, 416, 0, 0},
            {"no last bytes", u"bytes=-0"_s, 416, 0, 0},
            {"several ranges", u"bytes=0-1,5-6"_s, 200, 0, -1},
        };
        // All 11 cases run against each of the three addresses, which gives 33 rows.
        for (const QString &address : {u"online"_s, u"download"_s, u"camera"_s})
            for (const auto &c : cases)
                QTest::addRow("%s, %s", qPrintable(address), c.name)
                    << address << c.range << c.status << c.first << c.last;
    }
    void filesAnswerRanges()
    {
        QFETCH(QString, address);
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        std::string path;
        // Finds the tab-5 video by its name and returns its openTimes, or -1 if it is not listed.
        const auto plays = [this] {
            for (const QJsonValue &item : items("getLibraryByCate2&ageCate=5&cate1Id=5&cate2Id=0&libraryType=1"))
                if (item[u"libName"_s].toString() == u"绘本教学示范课"_s)
                    return item[u"openTimes"_s].toInteger();
            return qint64(-1);
        };
        if (address == u"camera"_s) {
            const QJsonObject answer = get("getCameraList");
            // Only the path of the first camera's URL is requested; QUrl::path drops any query.
            path = QUrl(answer[u"cameraList"_s].toArray().first()[u"cameraUrl"_s].toString()).path().toStdString();
        } else {
            QJsonObject video;
            for (const QJsonValue &item : items("getLibraryByCate2&ageCate=5&cate1Id=5&cate2Id=0&libraryType=1"))
                if (item[u"libName"_s].toString() == u"绘本教学示范课"_s)
                    video = item.toObject();
            QVERIFY(!video.isEmpty());
            // online requests the listed URL's encoded path and query; download requests the
            // item's library download.
            path = address == u"online"_s
                       ? QUrl(video[u"fileUrl"_s].toString(), QUrl::TolerantMode)
                             .toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded)
                             .toStdString()
                       : "/velmora/mobile/Common.action?downloadLibraryFile&tokenId=" + m_token +
                             "&&libId=" + std::to_string(video[u"libId"_s].toInteger());
        }
        // This is read before the unranged fetch below, which counts as one play for library
        // items.
        const qint64 playsBefore = plays();
        const auto whole = m_sandbox->client().Get(path.c_str());
        QVERIFY(whole && whole->status == 200);
        const QByteArray file = QByteArray::fromStdString(whole->body);
        const qint64 length = file.size();
        // The file must be longer than 1000 bytes so that the "bytes=1000-" and "bytes=-100" cases
        // fall inside it.
        QVERIFY(length > 1000);

        httplib::Headers headers;
        // The placeholders are filled from the real length: for 5000 bytes, "%L" gives
        // "bytes=5000-", answered 416, and "%M" gives "bytes=4999-", answered with one byte.
        if (!range.isEmpty())
            headers.emplace("Range", QString(range)
                                         .replace(u"%L"_s, QString::number(length))
                                         .replace(u"%M"_s, QString::number(length - 1))
                                         .toStdString());
        const auto res = m_sandbox->client().Get(path.c_str(), headers);
        QVERIFY(res);
        const auto header = [&res](const char *name) { return QByteArray::fromStdString(res->get_header_value(name)); };
        const QByteArray body = QByteArray::fromStdString(res->body);
        QCOMPARE(res->status, status);
        // Content-Length must match the body in every case, including 0 for a 416.
        QCOMPARE(header("Content-Length"), QByteArray::number(body.size()));
        if (status == 416) {
            QVERIFY(body.isEmpty());
            QCOMPARE(header("Content-Range"), "bytes */" + QByteArray::number(length));
        } else {
            // The expected slice is resolved: for 5000 bytes and "bytes=-100", from is 4900, to is
            // 4999, and the Content-Range is "bytes 4900-4999/5000".
            const qint64 from = first < 0 ? length + first : first;
            const qint64 to = last < 0 ? length - 1 : last;
            QCOMPARE(body, file.mid(from, to - from + 1));
            QCOMPARE(header("Content-Type"), QByteArray::fromStdString(whole->get_header_value("Content-Type")));
            // A full 200 reply, including the one to several ranges, must carry no Content-Range;
            // an absent header reads as empty.
            QCOMPARE(header("Content-Range"), status == 206 ? QByteArray("bytes %1-%2/%3")
                                                                  .replace("%1", QByteArray::number(from))
                                                                  .replace("%2", QByteArray::number(to))
                                                                  .replace("%3", QByteArray::number(length))
                                                            : QByteArray());
        }
        QCOMPARE(header("Accept-Ranges"), QByteArray("bytes"));
        if (address != u"camera"_s)
            QCOMPARE(plays(), playsBefore + 1 + (status != 416 && first == 0 ? 1 : 0));
    }

    void search_data()
    {
        // albums and found say whether the album list and the library list must be non-empty.
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("albums");
        QTest::addColumn<bool>("found");
        QTest::newRow("album name") << u"小兔子乖乖"_s << true << true;
        QTest::newRow("part of names") << u"小"_s << true << true;
        QTest::newRow("library item") << u"洗手歌"_s << false << true;
        // These rows show that "%" and "_" are matched as plain characters, so no name containing
        // them exists.
        QTest::newRow("percent is no wildcard") << u"%"_s << false << false;
        QTest::newRow("underscore is no wildcard") << u"_"_s << false << false;
        QTest::newRow("query characters") << u"a&b c+1=2"_s << false << false;
        QTest::newRow("nothing") << u"没有这个词"_s << false << false;
    }
    void search()
    {
        QFETCH(QString, word);
        QFETCH(bool, albums);
        QFETCH(bool, found);
        const QJsonObject answer = get("getSearchResults&topicName=" + esc(word) + "&libraryType=1&limitBegin=0");
        QCOMPARE(answer.value(u"errorCode"_s).toString(), u"0"_s);
        const QJsonArray cate3s = answer.value(u"cate3List"_s).toArray();
        const QJsonArray libs = answer.value(u"libraryList"_s).toArray();
        QCOMPARE(!cate3s.isEmpty(), albums);
        QCOMPARE(!libs.isEmpty(), found);
        // Every returned name must contain the search word as a plain substring.
        for (const QString &name : names(cate3s, u"cate3Name"_s))
            QVERIFY2(name.contains(word), qPrintable(name));
        for (const QString &name : names(libs, u"libName"_s))
            QVERIFY2(name.contains(word), qPrintable(name));
        // Each album's count is what opening it lists.
        for (const QJsonValue &album : cate3s) {
            QVERIFY(album[u"libraryCount"_s].isDouble());
            // An album's libraryCount must equal the size of the all-ages, any-category album
            // query.
            QCOMPARE(items("getLibraryByCate3&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=" +
                           esc(album[u"cate3Id"_s].toString()) + "&libraryType=1")
                         .size(),
                     album[u"libraryCount"_s].toInteger());
        }
    }

    void hotTopicsCountSearches()
    {
        // Counted from the seeded topics: a fresh sandbox.
        QVERIFY(start());
        const QJsonArray seeded = get("getHottestLibrarySearchTopics")[u"topicList"_s].toArray();
        QCOMPARE(seeded.size(), 5);
        // The seeded topics must come in order of non-increasing count.
        for (qsizetype i = 1; i < seeded.size(); ++i)
            QVERIFY(seeded[i - 1][u"count"_s].toInteger() >= seeded[i][u"count"_s].toInteger());
        const qint64 top = seeded.first()[u"count"_s].toInteger();

        // A word searched more often than the top topic goes first, counted.
        const QString word = u"拔萝卜 a&b"_s;
        // The loop runs top + 1 times, so the new word's count exceeds the top seeded topic by
        // exactly one. The word also tests that a blank and '&' survive encoding.
        for (qint64 i = 0; i <= top; ++i)
            searchFor(word);
        QJsonArray hot = get("getHottestLibrarySearchTopics")[u"topicList"_s].toArray();
        QCOMPARE(hot.first()[u"topicName"_s].toString(), word);
        QCOMPARE(hot.first()[u"count"_s].toInteger(), top + 1);
        // One new topic joins the five seeded ones.
        QCOMPARE(hot.size(), 6);

        // Only the ten most searched.
        for (int i = 0; i < 8; ++i)
            searchFor(u"词%1"_s.arg(i));
        hot = get("getHottestLibrarySearchTopics")[u"topicList"_s].toArray();
        QCOMPARE(hot.size(), 10);
        QCOMPARE(hot.first()[u"topicName"_s].toString(), word);

        // An empty word is no topic.
        searchFor(u"  "_s);
        QVERIFY(!topics().contains(QString()));
        QVERIFY(!topics().contains(u"  "_s));
    }

    void needTheLatestToken_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("categories") << u"getCagetInfo&cate1Id=1"_s;
        QTest::newRow("album") << u"getLibraryByCate3&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=1101&libraryType=1"_s;
        QTest::newRow("search") << u"getSearchResults&topicName=x&libraryType=1&limitBegin=0"_s;
        QTest::newRow("hot topics") << u"getHottestLibrarySearchTopics"_s;
    }
    void needTheLatestToken()
    {
        QFETCH(QString, query);
        // Splits the query at its first '&' into the verb and the rest, with '&' kept at the front
        // of the rest, so that a bad token can go after the verb.
        const std::string verb = query.section(u'&', 0, 0).toStdString();
        const std::string rest = query.contains(u'&') ? "&" + query.section(u'&', 1).toStdString() : std::string();
        // This calls the sandbox directly rather than the get helper, because the helper would
        // insert the valid m_token.
        QCOMPARE(m_sandbox->get("Common.action?" + verb + "&tokenId=bad" + rest).value(u"errorCode"_s).toString(),
                 u"10005"_s);
    }

private:
    // Stops the old sandbox before replacing the directory, so no process keeps using a data
    // directory that is being deleted. Returns false if the directory is invalid, the sandbox is
    // not up or it gives no token.
    bool start()
    {
        m_sandbox.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid())
            return false;
        m_sandbox = std::make_unique<Sandbox>(m_dir->filePath(u"data"_s));
        m_token = m_sandbox->isUp() ? m_sandbox->token() : std::string();
        return !m_token.empty();
    }

    // Common.action with the teacher's token after the verb.
    QJsonObject get(const std::string &verbAndQuery)
    {
        // The token goes after the verb: "getCagetInfo&cate1Id=1" becomes
        // "Common.action?getCagetInfo&tokenId=T&cate1Id=1", and "getCameraList", which has no '&',
        // becomes "Common.action?getCameraList&tokenId=T".
        const auto amp = verbAndQuery.find('&');
        const std::string verb = verbAndQuery.substr(0, amp);
        const std::string rest = amp == std::string::npos ? std::string() : verbAndQuery.substr(amp);
        return m_sandbox->get("Common.action?" + verb + "&tokenId=" + m_token + rest);
    }
    QJsonArray items(const std::string &verbAndQuery) { return get(verbAndQuery)[u"libraryList"_s].toArray(); }
    // Runs one search and requires error code "0"; the hot topics count each such call.
    void searchFor(const QString &word)
    {
        QCOMPARE(get("getSearchResults&topicName=" + esc(word) + "&libraryType=1&limitBegin=0")
                     .value(u"errorCode"_s)
                     .toString(),
                 u"0"_s);
    }
    QStringList topics()
    {
        return names(get("getHottestLibrarySearchTopics")[u"topicList"_s].toArray(), u"topicName"_s);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Sandbox> m_sandbox;
    // The token is set by start and is empty until a sandbox has started.
    std::string m_token;
};

QTEST_GUILESS_MAIN(SandboxLibraryBrowseTest)
#include "tst_sandbox_librarybrowse.moc"
