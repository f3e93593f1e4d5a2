// The library's requests and answers: the exact queries of the nine
// actions, how one answer is read, records from answers, the names of
// downloaded files and what a tap opens.
#include "support/TestSink.h"
#include "support/TestServer.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "library/AlbumMode.h"
#include "library/LibItemOpening.h"
#include "library/LibraryApi.h"
#include "library/LibraryFiles.h"
#include "library/SaveTreasuryMode.h"
#include "library/TCateLibMode.h"
#include "library/TreasuryMode.h"
#include "platform/AppSettings.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;
// Lets Action values sit in data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(TestServer::Action)
using namespace Qt::StringLiterals;

namespace {

// The token every built query must carry, checked as tokenId=tok-9 in the expected strings.
const QString kToken = QStringLiteral("tok-9");

// Builds an item by value with libId 1. The md5 and url defaults serve rows that only vary the
// suffix.
TCateLibMode item(const QString &suffix, const QString &md5 = QStringLiteral("abc"),
                  const QString &url = QStringLiteral("http://files.example/a.bin"))
{
    TCateLibMode m;
    m.libId = QStringLiteral("1");
    m.fileSuffix = suffix;
    m.fileMd5 = md5;
    m.fileUrl = url;
    return m;
}

} // namespace

class TestLibraryRequests : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void queries_data();
    void queries();
    void ageLabelsAndCodes();
    void answerReading_data();
    void answerReading();
    void overtakenAnswerIsDropped();
    void recordsFromAnswers();
    void localFileNames_data();
    void localFileNames();
    void sameLibId_data();
    void sameLibId();
    void onlineAddress_data();
    void onlineAddress();
    void openingByType_data();
    void openingByType();

private:
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_home;
    TestSink m_sink;
};

void TestLibraryRequests::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    // Settings are set once for the whole case, since no test here changes the server or home.
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home.path();
    HttpClient::resetCache();
    Helper::shareHelper().tokenId = kToken;
    ReplyHandler::setSink(&m_sink);
}

void TestLibraryRequests::cleanupTestCase()
{
    ReplyHandler::setSink(nullptr);
}

void TestLibraryRequests::init()
{
    m_sink.clear();
    m_server->clearRequests();
    // Resets the notification counts, so a Relogin post from one answerReading row is not counted
    // in the next.
    NotificationCenter::defaultCenter().resetCounts();
}

void TestLibraryRequests::queries_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("query");
    const QString t = kToken;
    // Each row pairs a LibraryApi URL with the query expected after Common.action?, in
    // full-encoded form.
    QTest::newRow("categories") << LibraryApi::getCagetInfo(t, QStringLiteral("1"))
                                << QStringLiteral("getCagetInfo&tokenId=tok-9&cate1Id=1");
    QTest::newRow("parenting list")
        << LibraryApi::getLibraryByCate2(t, QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("0"))
        << QStringLiteral("getLibraryByCate2&tokenId=tok-9&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    // The cate3Id "07" is passed through as given, leading zero kept.
    QTest::newRow("album")
        << LibraryApi::getLibraryByCate3(t, QStringLiteral("5"), QStringLiteral("0"), QStringLiteral("0"),
                                         QStringLiteral("07"))
        << QStringLiteral("getLibraryByCate3&tokenId=tok-9&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=07&libraryType=1");
    // The search word is escaped as a single value: the space becomes %20, & becomes %26 and =
    // becomes %3D, so it cannot add query pairs of its own.
    QTest::newRow("search word is one value")
        << LibraryApi::getSearchResults(t, QStringLiteral("小 兔&b=1"))
        << QStringLiteral("getSearchResults&tokenId=tok-9&topicName=%E5%B0%8F%20%E5%85%94%26b%3D1&libraryType=1"
                          "&limitBegin=0");
    QTest::newRow("hot topics") << LibraryApi::getHottestLibrarySearchTopics(t)
                                << QStringLiteral("getHottestLibrarySearchTopics&tokenId=tok-9");
    QTest::newRow("favour") << LibraryApi::favourLibrary(t, QStringLiteral("31"), true)
                            << QStringLiteral("favourLibrary&tokenId=tok-9&libId=31&isDeleted=0");
    // An id holding & and = is escaped the same way, so it cannot override isDeleted. Unfavouring
    // sends isDeleted=1, favouring sends 0.
    QTest::newRow("unfavour, id escaped as one value")
        << LibraryApi::favourLibrary(t, QStringLiteral("3&isDeleted=0"), false)
        << QStringLiteral("favourLibrary&tokenId=tok-9&libId=3%26isDeleted%3D0&isDeleted=1");
    QTest::newRow("favourites") << LibraryApi::getFavouredLibraryList(t)
                                << QStringLiteral("getFavouredLibraryList&tokenId=tok-9");
    QTest::newRow("downloads") << LibraryApi::getDownloadedLibraryList(t)
                               << QStringLiteral("getDownloadedLibraryList&tokenId=tok-9");
    QTest::newRow("download keeps the empty pair") << LibraryApi::downloadLibraryFile(t, QStringLiteral("120"))
                                                   << QStringLiteral("downloadLibraryFile&tokenId=tok-9&&libId=120");
}

void TestLibraryRequests::queries()
{
    QFETCH(QUrl, url);
    QFETCH(QString, query);
    // FullyEncoded is compared, so the escapes above must appear exactly, and the path must be
    // /velmora/mobile/Common.action under the server's base URL.
    QCOMPARE(url.toString(QUrl::FullyEncoded),
             m_server->baseUrl() + QStringLiteral("/velmora/mobile/Common.action?") + query);
}

void TestLibraryRequests::ageLabelsAndCodes()
{
    QCOMPARE(LibraryApi::ageLabels(),
             (QStringList{QStringLiteral("0-3岁"), QStringLiteral("3-4岁"), QStringLiteral("4-5岁"),
                          QStringLiteral("5-6岁"), QStringLiteral("全部")}));
    // Labels map to codes by position in the list above, 1 upward, so the last label, which covers
    // all ages, maps to 5. A label not in the list gives no code.
    QCOMPARE(LibraryApi::ageCateForLabel(QStringLiteral("0-3岁")), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(LibraryApi::ageCateForLabel(QStringLiteral("5-6岁")), std::optional<QString>(QStringLiteral("4")));
    QCOMPARE(LibraryApi::ageCateForLabel(QStringLiteral("全部")), std::optional<QString>(QStringLiteral("5")));
    QCOMPARE(LibraryApi::ageCateForLabel(QStringLiteral("6-7岁")), std::nullopt);
}

void TestLibraryRequests::answerReading_data()
{
    QTest::addColumn<Action>("reply");
    QTest::addColumn<bool>("answered");
    // The item count only matters when an answer reaches the success callback.
    QTest::addColumn<int>("items"); // items in the answer handed on
    // An empty error means no error text; "*" means exactly one text, whatever wording the
    // transport used.
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("alert");
    const QByteArray three = R"({"errorCode":"10001","libraryList":[{"libId":1},{"libId":2},{"libId":3}]})";
    // A numeric 0 code and a missing code both count as success.
    QTest::newRow("success") << Action::json(QByteArray(R"({"errorCode":0,"libraryList":[{"libId":"1"}]})")) << true
                             << 1 << QString() << false;
    QTest::newRow("no errorCode is success")
        << Action::json(QByteArray(R"({"libraryList":[{"libId":"1"},{"libId":"2"}]})")) << true << 2 << QString()
        << false;
    // 10001 shows its message yet still passes the answer on with all three items.
    QTest::newRow("10001 shows and reads on")
        << Action::json(three) << true << 3 << QStringLiteral("服务器异常") << false;
    // 10005 raises the alert and never calls the success callback.
    QTest::newRow("10005 alerts and drops")
        << Action::json(QByteArray(R"({"errorCode":"10005","libraryList":[{}]})")) << false << 0 << QString() << true;
    // An unknown code is passed on silently.
    QTest::newRow("other code reads on") << Action::json(QByteArray(R"({"errorCode":"10002","libraryList":[{}]})"))
                                         << true << 1 << QString() << false;
    // A body that is not JSON reaches the callback as an empty object, hence 0 items.
    QTest::newRow("not JSON reads as empty")
        << Action::bytes("<html>oops</html>", "text/html") << true << 0 << QString() << false;
    // An empty body neither calls back nor shows anything.
    QTest::newRow("empty body does nothing")
        << Action::bytes({}, "application/json") << false << 0 << QString() << false;
    QTest::newRow("transport failure shows its text")
        << Action::status(500) << false << 0 << QStringLiteral("*") << false;
}

void TestLibraryRequests::answerReading()
{
    QFETCH(Action, reply);
    QFETCH(bool, answered);
    QFETCH(int, items);
    QFETCH(QString, error);
    QFETCH(bool, alert);
    m_server->route(QStringLiteral("Common.action?getFavouredLibraryList"), reply);

    QObject owner;
    std::optional<QJsonObject> answer;
    bool ended = false;
    // The options are the wording, no staleness check, and an error callback that marks the
    // request as ended.
    RequestOperation *op =
        LibraryApi::send(LibraryApi::getFavouredLibraryList(kToken), &owner, [&](const QJsonObject &a) { answer = a; },
                         {ReplyHandler::Wording::Landing, {}, [&](const RequestError &) { ended = true; }});
    // The request ends either through the error callback or through finished, so waiting on ended
    // covers both success and failure rows.
    connect(op, &RequestOperation::finished, this, [&] { ended = true; });
    QTRY_VERIFY(ended);

    QCOMPARE(answer.has_value(), answered);
    if (answer)
        QCOMPARE(answer->value(QStringLiteral("libraryList")).toArray().size(), items);
    if (error == QLatin1String("*")) // the transport's own text
        QCOMPARE(m_sink.errors.size(), 1);
    else
        QCOMPARE(m_sink.errors, error.isEmpty() ? QStringList() : QStringList{error});
    if (alert) {
        // The exact alert text is checked, and then accepting it through the sink must post one
        // Relogin notification.
        QCOMPARE(m_sink.alerts, QStringList{QStringLiteral("您的账号在其他终端登陆,您已下线,是否重新登陆！")});
        m_sink.relogin();
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    } else {
        QVERIFY(m_sink.alerts.isEmpty());
    }
}

void TestLibraryRequests::overtakenAnswerIsDropped()
{
    // The first request's answer arrives last; the list asked again meanwhile.
    m_server->routeSequence(QStringLiteral("Common.action?getLibraryByCate2"),
                            {Action::delayed(300, Action::json(QByteArray(R"({"errorCode":"10005"})"))),
                             Action::json(QByteArray(R"({"errorCode":"0","libraryList":[{"libId":"new"}]})"))});
    QObject owner;
    // Each call to ask() takes the next generation number. Only an answer whose number is still
    // current may be applied.
    int generation = 0;
    QStringList applied;
    auto ask = [&](const QString &age) {
        const int mine = ++generation;
        LibraryApi::send(
            LibraryApi::getLibraryByCate2(kToken, age, QStringLiteral("4"), QStringLiteral("0")), &owner,
            [&](const QJsonObject &a) {
                applied << a.value(QStringLiteral("libraryList")).toArray().at(0)[QStringLiteral("libId")].toString();
            },
            {ReplyHandler::Wording::Landing, [&generation, mine] { return mine == generation; }, {}});
    };
    ask(QStringLiteral("1"));
    QVERIFY(m_server->waitForRequests(1));
    // Asked while the first request is still held back 300 ms by the server.
    ask(QStringLiteral("4"));
    QTRY_COMPARE(applied, QStringList{QStringLiteral("new")});
    // Waits for the held-back answer to arrive, so the checks below see what happened to it.
    QTRY_COMPARE(RequestOperation::running(), 0); // the stale answer has come
    QCOMPARE(applied, QStringList{QStringLiteral("new")});
    // The stale answer carries 10005, which would raise the alert if it were read. No alert shows
    // that the check runs before the answer is read at all.
    QVERIFY(m_sink.alerts.isEmpty()); // the stale answer is not even read
}

void TestLibraryRequests::recordsFromAnswers()
{
    // The list mixes a full entry, a non-object and an entry without libId; the category and album
    // lists use numbers and strings for ids.
    const QJsonObject answer = QJsonDocument::fromJson(R"({
        "libraryList": [
            {"libId": 17, "libName": "小星星", "cate3Name": "儿歌", "openTimes": 12, "fileSuffix": "mp3",
             "fileMd5": "9f0c", "fileSize": "2.2M", "isFavoured": 1, "fileUrl": "http://h/a.mp3", "extra": "x"},
            "not an entry",
            {"libName": "没有编号"}
        ],
        "cate2List": [{"cate2Id": 3, "cate2Name": "儿歌", "cate3List": [{"cate3Id": 31, "cate3Name": "童谣"}]}],
        "cate3List": [{"cate3Id": "8", "cate3Name": "故事", "libraryCount": 5}]
    })")
                                   .object();

    const TCateLibList items = libItemsFromJson(answer.value(QStringLiteral("libraryList")).toArray());
    // The non-object entry is skipped, and the entry without libId is kept.
    QCOMPARE(items.size(), 2);
    // Numeric JSON values are read as their text: 17 becomes "17".
    QCOMPARE(items[0]->libId.text(), QStringLiteral("17"));
    QCOMPARE(items[0]->openTimes.text(), QStringLiteral("12"));
    QCOMPARE(items[0]->isFavoured.text(), QStringLiteral("1"));
    QVERIFY(items[0]->favoured());
    QVERIFY(!items[0]->isDown && !items[0]->isDowning);
    // A missing libId is told apart from an empty one through isPresent().
    QVERIFY(!items[1]->libId.isPresent());
    QVERIFY(!items[1]->favoured());

    const TreasuryModeList cate2 = cate2ModesFromJson(answer.value(QStringLiteral("cate2List")).toArray());
    QCOMPARE(cate2.size(), 1);
    QCOMPARE(cate2[0]->TCateId.text(), QStringLiteral("3"));
    // The nested cate3List is kept as raw JSON and parsed separately below.
    QCOMPARE(cate2[0]->TCateListArr.size(), 1);
    const TreasuryModeList cate3 = cate3ModesFromJson(cate2[0]->TCateListArr);
    QCOMPARE(cate3[0]->TCateIdName.text(), QStringLiteral("童谣"));
    // A new category starts unselected.
    QVERIFY(!cate3[0]->Selected);

    const AlbumModeList albums = albumsFromJson(answer.value(QStringLiteral("cate3List")).toArray());
    QCOMPARE(albums[0]->libraryCount.text(), QStringLiteral("5"));
}

void TestLibraryRequests::localFileNames_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("suffix");
    // A valid name is md5 dot suffix in the folder, with the suffix's case kept.
    QTest::addColumn<QString>("name"); // "" for no local file
    QTest::newRow("plain") << QStringLiteral("9f0c") << QStringLiteral("MP3") << QStringLiteral("9f0c.MP3");
    QTest::newRow("dot at the start is still one name")
        << QStringLiteral(".x") << QStringLiteral("jpg") << QStringLiteral(".x.jpg");
    // Rejected are separators of either kind, "." or ".." parts, NUL and empty parts, so the name
    // cannot leave the folder or be cut short.
    QTest::newRow("climbs out") << QStringLiteral("../x") << QStringLiteral("mp3") << QString();
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("mp3") << QString();
    QTest::newRow("separator in suffix") << QStringLiteral("a") << QStringLiteral("mp3/../../b") << QString();
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("mp3") << QString();
    QTest::newRow("dot suffix") << QStringLiteral("a") << QStringLiteral(".") << QString();
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QStringLiteral("mp3") << QString();
    QTest::newRow("empty md5") << QString() << QStringLiteral("mp3") << QString();
    QTest::newRow("empty suffix") << QStringLiteral("a") << QString() << QString();
}

void TestLibraryRequests::localFileNames()
{
    QFETCH(QString, md5);
    QFETCH(QString, suffix);
    QFETCH(QString, name);
    const QString folder = m_home.filePath(QStringLiteral("Treasury"));
    const QString path = LibraryFiles::localPath(folder, item(suffix, md5));
    // A rejected name gives an empty path, not a path with the bad part removed.
    QCOMPARE(path, name.isEmpty() ? QString() : folder + QLatin1Char('/') + name);
    // For valid rows, the parts folder never coincides with a downloaded file's path. For rejected
    // rows, name is empty, so this checks that the parts folder has no trailing slash.
    QVERIFY(!LibraryFiles::partsFolder(folder).endsWith(QLatin1Char('/') + name));
}

void TestLibraryRequests::sameLibId_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal digits") << QStringLiteral("7") << QStringLiteral("7") << true;
    // Strings of digits compare as numbers, ignoring leading zeros. Anything else compares as
    // plain text, so "12ab" and "12cd" differ despite the same digits.
    QTest::newRow("leading zero") << QStringLiteral("7") << QStringLiteral("07") << true;
    QTest::newRow("zeros") << QStringLiteral("0") << QStringLiteral("000") << true;
    // Thirty digits cannot fit any integer type, so the comparison must work on the digit text
    // itself.
    QTest::newRow("longer than any integer") << QStringLiteral("123456789012345678901234567890")
                                             << QStringLiteral("0123456789012345678901234567890") << true;
    QTest::newRow("same leading digits, other text") << QStringLiteral("12ab") << QStringLiteral("12cd") << false;
    QTest::newRow("digits against text") << QStringLiteral("7") << QStringLiteral("7a") << false;
    QTest::newRow("equal text") << QStringLiteral("a-1") << QStringLiteral("a-1") << true;
    QTest::newRow("different digits") << QStringLiteral("7") << QStringLiteral("8") << false;
}

void TestLibraryRequests::sameLibId()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SaveTreasuryMode::sameLibId(a, b), same);
    // Both orders are checked, so the comparison must not depend on which id comes first.
    QCOMPARE(SaveTreasuryMode::sameLibId(b, a), same);
}

void TestLibraryRequests::onlineAddress_data()
{
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<QString>("sent"); // "" for no address
    // Existing escapes are kept, not escaped again to %2520.
    QTest::newRow("escaped stays escaped")
        << QStringLiteral("http://h/a%20b.mp3") << QStringLiteral("http://h/a%20b.mp3");
    // Non-ASCII characters and spaces are escaped as UTF-8 percent codes.
    QTest::newRow("blank and Chinese get escaped")
        << QStringLiteral("https://h/儿歌 1.mp4") << QStringLiteral("https://h/%E5%84%BF%E6%AD%8C%201.mp4");
    QTest::newRow("query kept") << QStringLiteral("http://h/f?id=3&t=a%2Bb")
                                << QStringLiteral("http://h/f?id=3&t=a%2Bb");
    // Only http and https addresses are accepted. Any other scheme, or none, gives an empty URL.
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("file scheme") << QStringLiteral("file:///etc/passwd") << QString();
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << QString();
    QTest::newRow("ftp") << QStringLiteral("ftp://h/a.mp3") << QString();
    QTest::newRow("no scheme") << QStringLiteral("h/a.mp3") << QString();
}

void TestLibraryRequests::onlineAddress()
{
    QFETCH(QString, fileUrl);
    QFETCH(QString, sent);
    const QUrl url = LibItemOpening::onlineUrl(item(QStringLiteral("mp3"), QStringLiteral("a"), fileUrl));
    QCOMPARE(url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded), sent);
}

void TestLibraryRequests::openingByType_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<bool>("fileThere");
    QTest::addColumn<bool>("htmlFromFile");
    QTest::addColumn<int>("kind");
    // "file" means the local path or its file URL; "online" means the item's fileUrl; any other
    // non-empty text is the alert message expected.
    QTest::addColumn<QString>("what"); // "file", "online", the alert's text, or ""
    using K = LibOpenAction::Kind;
    const QString url = QStringLiteral("http://h/x");
    // Suffixes are matched without regard to case, so MP3 and HTML behave like mp3 and html.
    QTest::newRow("mp3 downloaded plays its file") << u"MP3"_s << url << true << false << int(K::Movie) << u"file"_s;
    QTest::newRow("mp4 new plays its url") << u"mp4"_s << url << false << false << int(K::Movie) << u"online"_s;
    QTest::newRow("mov new plays its url") << u"mov"_s << url << false << false << int(K::Movie) << u"online"_s;
    QTest::newRow("jpg downloaded shows the file") << u"jpg"_s << url << true << false << int(K::Picture) << u"file"_s;
    // A picture is shown only from its downloaded file. Without it, nothing opens.
    QTest::newRow("jpg online opens nothing") << u"jpg"_s << url << false << false << int(K::Nothing) << u""_s;
    // A downloaded web page still opens online unless htmlFromFile asks for the file.
    QTest::newRow("html downloaded opens online")
        << u"html"_s << url << true << false << int(K::WebPage) << u"online"_s;
    QTest::newRow("html from the file in Mine lists")
        << u"html"_s << url << true << true << int(K::WebPage) << u"file"_s;
    QTest::newRow("html online") << u"HTML"_s << url << false << false << int(K::WebPage) << u"online"_s;
    QTest::newRow("no address") << u"mp3"_s << u""_s << false << false << int(K::Alert) << LibItemOpening::kNoAddress;
    QTest::newRow("bad scheme counts as none")
        << u"mp4"_s << u"file:///etc/passwd"_s << false << false << int(K::Alert) << LibItemOpening::kNoAddress;
    QTest::newRow("other type") << u"pdf"_s << url << false << false << int(K::Nothing) << u""_s;
    // Other types open nothing, downloaded or not.
    QTest::newRow("other type downloaded") << u"pdf"_s << url << true << false << int(K::Nothing) << u""_s;
}

void TestLibraryRequests::openingByType()
{
    QFETCH(QString, suffix);
    QFETCH(QString, fileUrl);
    QFETCH(bool, fileThere);
    QFETCH(bool, htmlFromFile);
    QFETCH(int, kind);
    QFETCH(QString, what);
    const TCateLibMode m = item(suffix, QStringLiteral("a"), fileUrl);
    // The file name is built from the suffix, so each row uses its own path.
    const QString path = m_home.filePath(QStringLiteral("a.") + suffix);
    // Removes any file an earlier row left, so a row without a file really has none.
    QFile::remove(path);
    if (fileThere) {
        // An empty file is enough, since only its presence is tested.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const LibOpenAction a = fileThere ? LibItemOpening::local(m, path, htmlFromFile) : LibItemOpening::online(m);
    QCOMPARE(int(a.kind), kind);
    if (what == QLatin1String("file"))
        QVERIFY(a.url == QUrl::fromLocalFile(path) || a.path == path);
    else if (what == QLatin1String("online"))
        QCOMPARE(a.url, QUrl(fileUrl));
    else if (!what.isEmpty())
        QCOMPARE(a.message, what);
    // localPage is set only for a web page opened from its file.
    QCOMPARE(a.localPage, htmlFromFile && a.kind == LibOpenAction::Kind::WebPage);

    // The file gone between the tap's test and the opening.
    QFile::remove(path);
    if (fileThere)
        QCOMPARE(LibItemOpening::local(m, path).message, LibItemOpening::kFileGone);
}

QTEST_GUILESS_MAIN(TestLibraryRequests)
#include "tst_libraryrequests.moc"
