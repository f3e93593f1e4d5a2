// The favourites and downloads store: what favouring and unfavouring do to
// the list and send, the downloads list, the downloaded test.
#include "support/TestSink.h"
#include "support/TestServer.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "library/SaveTreasuryMode.h"
#include "platform/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;
using namespace Qt::StringLiterals;

namespace {

// Builds a store item with the given id and md5; the suffix is always "mp3", so an item made with
// md5 "d41d" maps to the local file name "d41d.mp3" used by the downloaded test.
QSharedPointer<TCateLibMode> lib(const QString &id, const QString &md5 = QStringLiteral("m"))
{
    auto item = QSharedPointer<TCateLibMode>::create();
    item->libId = id;
    item->fileMd5 = md5;
    item->fileSuffix = QStringLiteral("mp3");
    return item;
}

// Flattens a list to its libId texts so QCOMPARE shows the order and any duplicates at once.
QStringList ids(const TCateLibList &list)
{
    QStringList out;
    for (const auto &item : list)
        out << item->libId.text();
    return out;
}

} // namespace

class TestSaveTreasuryMode : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void favourAppendsAndTellsTheServer();
    void unfavourRemovesEverySameItem_data();
    void unfavourRemovesEverySameItem();
    void favourAnswers();
    void downloadsAndRefills();
    void downloadedMeansTheFileIsThere();

private:
    // Raw query strings of every favourLibrary request, in the order the server received them.
    QStringList sentFavours() const;

    // Created in initTestCase and kept for the whole run; init clears its recorded requests and
    // re-routes favourLibrary before each test.
    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_home;
    // Receives the alerts and errors that ReplyHandler reports while it is installed as the sink;
    // init empties it.
    TestSink m_sink;
};

// Points the settings at the test server and the temporary home, and signs in with token "tk".
// That token is why sent queries carry "tokenId=tk".
void TestSaveTreasuryMode::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home.path();
    HttpClient::resetCache();
    Helper::shareHelper().tokenId = QStringLiteral("tk");
    Helper::shareHelper().userName = QStringLiteral("t01");
    ReplyHandler::setSink(&m_sink);
}

void TestSaveTreasuryMode::cleanupTestCase()
{
    ReplyHandler::setSink(nullptr);
}

// The store is one shared instance, so each test starts with empty favourites and downloads and a
// favourLibrary route answering errorCode 0. Without this, items and answer sequences from an
// earlier test would leak in.
void TestSaveTreasuryMode::init()
{
    m_sink.clear();
    m_server->clearRequests();
    m_server->route(QStringLiteral("Common.action?favourLibrary"), Action::json(QByteArray(R"({"errorCode":"0"})")));
    SaveTreasuryMode::shareSaveTreasury().setFavor({});
    SaveTreasuryMode::shareSaveTreasury().setDownLoadArr({});
}

QStringList TestSaveTreasuryMode::sentFavours() const
{
    QStringList out;
    for (const auto &r : m_server->requests())
        if (r.verb == QLatin1String("favourLibrary"))
            out << r.rawQuery;
    return out;
}

void TestSaveTreasuryMode::favourAppendsAndTellsTheServer()
{
    SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
    QSignalSpy changed(&store, &SaveTreasuryMode::favorChanged);
    const auto item = lib(QStringLiteral("5"));
    // Favouring the same item twice appends it twice and emits favorChanged each time.
    store.SaveFavor(item, true);
    store.SaveFavor(item, true);
    QCOMPARE(store.Favor().size(), 2); // no test for an entry already there
    QVERIFY(store.Favor().at(0) == item);
    QCOMPARE(changed.count(), 2);
    // Requests go out asynchronously, so the count is polled rather than read at once.
    QTRY_COMPARE(sentFavours().size(), 2);
    QCOMPARE(sentFavours().at(0), QStringLiteral("favourLibrary&tokenId=tk&libId=5&isDeleted=0"));
}

// Rows give the held ids, the id unfavoured, and the ids left. For example, holding 3, 07 and 7
// and unfavouring 7 leaves only 3, so "07" counts as the same item. Text ids such as 12ab and 12cd
// are matched by their whole text.
void TestSaveTreasuryMode::unfavourRemovesEverySameItem_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("unfavoured");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("a refilled record with the same id")
        << QStringList{u"3"_s, u"07"_s, u"7"_s} << u"7"_s << QStringList{u"3"_s};
    QTest::newRow("not held: nothing changes") << QStringList{u"3"_s} << u"4"_s << QStringList{u"3"_s};
    QTest::newRow("text ids by text") << QStringList{u"12ab"_s, u"12cd"_s} << u"12cd"_s << QStringList{u"12ab"_s};
}

void TestSaveTreasuryMode::unfavourRemovesEverySameItem()
{
    QFETCH(QStringList, held);
    QFETCH(QString, unfavoured);
    QFETCH(QStringList, left);
    SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
    TCateLibList list;
    for (const QString &id : held)
        list << lib(id);
    store.setFavor(list);
    store.SaveFavor(lib(unfavoured), false);
    QCOMPARE(ids(store.Favor()), left);
    // The request goes out also when nothing was removed.
    QTRY_COMPARE(sentFavours().size(), 1);
    QVERIFY(sentFavours().at(0).endsWith(QStringLiteral("&libId=") + unfavoured + QStringLiteral("&isDeleted=1")));
}

// routeSequence answers successive requests in turn. The errorCode 10005 answer raises one alert,
// the 10001 answer one error, and the 503 status a second error.
void TestSaveTreasuryMode::favourAnswers()
{
    SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
    m_server->routeSequence(QStringLiteral("Common.action?favourLibrary"),
                            {Action::json(QByteArray(R"({"errorCode":"10005"})")),
                             Action::json(QByteArray(R"({"errorCode":"10001"})")), Action::status(503)});
    store.SaveFavor(lib(QStringLiteral("1")), true);
    QTRY_COMPARE(m_sink.alerts.size(), 1);
    QCOMPARE(m_sink.alerts.at(0), QStringLiteral("您的账号在其他终端登录,您已下线,是否重新登录！"));
    store.SaveFavor(lib(QStringLiteral("2")), true);
    QTRY_COMPARE(m_sink.errors, QStringList{QStringLiteral("服务器异常")});
    // Unfavouring id 3, which is not held, still sends a request but leaves the list as 1, 2.
    store.SaveFavor(lib(QStringLiteral("3")), false);
    QTRY_COMPARE(m_sink.errors.size(), 2);
    // Whatever the answers, the local changes stand.
    QCOMPARE(ids(store.Favor()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

// SaveDownLoad appends even a duplicate, and setDownLoadArr replaces the whole list. Two appends
// plus one replace give three downLoadChanged signals.
void TestSaveTreasuryMode::downloadsAndRefills()
{
    SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
    QSignalSpy changed(&store, &SaveTreasuryMode::downLoadChanged);
    store.SaveDownLoad(lib(QStringLiteral("1")));
    store.SaveDownLoad(lib(QStringLiteral("1")));
    QCOMPARE(ids(store.DownLoadArr()), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
    store.setDownLoadArr({lib(QStringLiteral("9"))});
    QCOMPARE(ids(store.DownLoadArr()), QStringList{QStringLiteral("9")});
    QCOMPARE(changed.count(), 3);
    // The short wait gives any stray request time to reach the server before the check that none
    // was sent.
    QTest::qWait(50);
    QVERIFY(m_server->requests().isEmpty()); // appending sends nothing
}

// An item counts as downloaded when the file <treasury>/<md5>.<suffix> exists. For md5 d41d and
// suffix mp3 that is "d41d.mp3", and an empty file is enough.
void TestSaveTreasuryMode::downloadedMeansTheFileIsThere()
{
    const auto item = lib(QStringLiteral("1"), QStringLiteral("d41d"));
    QVERIFY(!SaveTreasuryMode::isDownLoad(*item));
    const QString folder = StringHelper::GetTreasuryPath();
    QVERIFY(QDir().mkpath(folder));
    QFile f(folder + QStringLiteral("/d41d.mp3"));
    QVERIFY(f.open(QIODevice::WriteOnly)); // existence counts, not content
    f.close();
    QVERIFY(SaveTreasuryMode::isDownLoad(*item));
    item->fileSuffix = QStringLiteral("MP3"); // the suffix as the item holds it
    // The suffix is used as the item holds it, so "MP3" does not find "d41d.mp3".
    QVERIFY(!SaveTreasuryMode::isDownLoad(*item));
    item->fileSuffix = QStringLiteral("mp3");
    // Removing the folder makes the item count as not downloaded again, and it also leaves no file
    // behind for later runs.
    QVERIFY(QDir(folder).removeRecursively()); // clearing the cache
    QVERIFY(!SaveTreasuryMode::isDownLoad(*item));
}

QTEST_GUILESS_MAIN(TestSaveTreasuryMode)
#include "tst_savetreasurymode.moc"
