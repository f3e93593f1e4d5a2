// Library downloads: what lands in the library folder (and what never
// does), failures, two downloads of one item at once, leftovers of a killed
// run, progress announcements.
#include "support/TestSink.h"
#include "support/TestServer.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "library/LibDownloadRunner.h"
#include "library/LibraryFiles.h"
#include "platform/AppSettings.h"
#include "platform/Lifetime.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using Action = TestServer::Action;
// Registers TestServer::Action with the meta-type system so that data columns can hold replies and
// QFETCH can read them back.
Q_DECLARE_METATYPE(TestServer::Action)

namespace {

// Builds a heap item that carries only the three fields the runner reads: the id it sends in the
// query, and the md5 and suffix that together make up the local file name.
QSharedPointer<TCateLibMode> lib(const QString &id, const QString &md5, const QString &suffix)
{
    auto item = QSharedPointer<TCateLibMode>::create();
    item->libId = id;
    item->fileMd5 = md5;
    item->fileSuffix = suffix;
    return item;
}

QByteArray pattern(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 31 + i / 997) & 0xff);
    return data;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden and system files are listed too, so a dot-named part file or leftover cannot slip
    // past the checks that nothing but the finished file is left.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QLatin1String("/Library/Caches/http/"))) // the HTTP client's own cache
            files << path;
    }
    // Sorting makes the comparison against an expected list independent of the order the directory
    // iterator walks in.
    files.sort();
    return files;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty array, so a missing download fails the
    // comparison instead of throwing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A server that promises more than it sends, then hangs up.
class CuttingServer : public QTcpServer
{
public:
    CuttingServer()
    {
        // Listens on any free local port; baseUrl() reads the chosen port back.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = nextPendingConnection();
            // Each connection answers only once its request has arrived. Reading the request off
            // first keeps it from piling up unread.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: 100000\r\n\r\n");
                // Sends 3000 of the 100000 promised bytes and then closes, so the client sees a
                // reply that ends early rather than a refused connection.
                socket->write(QByteArray(3000, 'x'));
                socket->flush();
                socket->disconnectFromHost();
            });
        });
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
};

} // namespace

class TestLibDownloadRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void downloadLeavesExactlyTheItemsFile();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void cutConnectionLeavesNothing();
    void unsafeNamesWriteNothingAnywhere_data();
    void unsafeNamesWriteNothingAnywhere();
    void twoDownloadsOfOneItem();
    void leftoversOfAKilledRunGo();
    void progressIsAnnouncedAtMostTenTimesASecond();

private:
    // The library folder is derived from the home set in init(). The tests rely on it lying inside
    // that temporary home, so filesUnder(m_home) sees everything the runner writes there.
    QString folder() const { return StringHelper::GetTreasuryPath(); }

    // One server lives for the whole test case; each test only changes its routes and clears its
    // request log.
    std::unique_ptr<TestServer> m_server;
    // Replaced in every init(), so each test starts with an empty home and the old directory is
    // removed with the previous QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_home;
    // Collects the error texts and alerts that reply handling would show, so tests can compare the
    // exact wording.
    TestSink m_sink;
};

void TestLibDownloadRunner::initTestCase()
{
    m_server = std::make_unique<TestServer>();
    // The runner's download query carries this token, as the expected query below shows.
    Helper::shareHelper().tokenId = QStringLiteral("tk");
    Helper::shareHelper().userName = QStringLiteral("t01");
    ReplyHandler::setSink(&m_sink);
}

void TestLibDownloadRunner::cleanupTestCase()
{
    ReplyHandler::setSink(nullptr);
}

void TestLibDownloadRunner::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // Reset in every test because cutConnectionLeavesNothing points the server setting at its own
    // cutting server.
    AppSettings::instance().server = m_server->baseUrl();
    AppSettings::instance().home = m_home->path();
    HttpClient::resetCache();
    m_sink.clear();
    m_server->clearRequests();
}

void TestLibDownloadRunner::cleanup()
{
    // Runs deleteLater() deletions now, so objects a test scheduled for deletion are gone before
    // the next test swaps the home folder and settings.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLibDownloadRunner::downloadLeavesExactlyTheItemsFile()
{
    // 300 KiB (307200 bytes) is large enough to arrive in several chunks.
    const QByteArray data = pattern(300 * 1024);
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), Action::bytes(data, "audio/mpeg"));
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy started(&runner, &LibDownloadRunner::started);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    const auto item = lib(QStringLiteral("42"), QStringLiteral("9f0c"), QStringLiteral("mp3"));

    QVERIFY(runner.start(item));
    QVERIFY(item->isDowning);
    QVERIFY(runner.isRunning(QStringLiteral("42")));
    // While the download runs, the runner keeps one hold on the screen that owns it. The hold must
    // drop back to 0 once finished is emitted.
    QCOMPARE(Lifetime::holds(&screen), 1); // the screen lives until the download ends
    QCOMPARE(started.count(), 1);
    QTRY_COMPARE(finished.count(), 1);

    // The finished signal's second argument is the success flag.
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(!item->isDowning && item->isDown);
    QVERIFY(!runner.isRunning(QStringLiteral("42")));
    // The empty pair between tokenId and libId is part of the expected query and must be kept.
    QCOMPARE(m_server->last(QStringLiteral("downloadLibraryFile"))->rawQuery,
             QStringLiteral("downloadLibraryFile&tokenId=tk&&libId=42"));
    // Exactly one file remains, named md5 dot suffix in the library folder: no part file, no
    // leftover folder content.
    QCOMPARE(filesUnder(m_home->path()), QStringList{folder() + QStringLiteral("/9f0c.mp3")});
    QCOMPARE(contents(folder() + QStringLiteral("/9f0c.mp3")), data);
    QVERIFY(m_sink.errors.isEmpty());
    QCOMPARE(Lifetime::holds(&screen), 0);
}

void TestLibDownloadRunner::failureLeavesNothing_data()
{
    // Each row gives the server's reply, the error texts the sink must collect and whether the
    // signed-in-elsewhere alert must appear.
    QTest::addColumn<Action>("reply");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<bool>("alert");
    // A 500 status with a body must still produce only the status message, not treat the body as a
    // file.
    QTest::newRow("500") << Action::status(500, QByteArray(5000, 'e'))
                         << QStringList{QStringLiteral("请求失败：服务器返回 500")} << false;
    // Code 10005 raises the alert and shows no error text; any other code shows the generic
    // download failure text.
    QTest::newRow("signed in elsewhere instead of the file")
        << Action::json(QByteArray(R"({"errorCode":"10005"})")) << QStringList() << true;
    QTest::newRow("other code instead of the file")
        << Action::json(QByteArray(R"({"errorCode":"10002"})")) << QStringList{QStringLiteral("下载失败")} << false;
    // The server does not always say the answer is JSON: the body tells.
    QTest::newRow("code typed as a file")
        << Action::json(QByteArray(R"({"errorCode":"10002"})"), "application/octet-stream")
        << QStringList{QStringLiteral("下载失败")} << false;
    // A JSON code is recognised even with leading blank space and an HTML content type.
    QTest::newRow("code typed as html, with a blank line before")
        << Action::json(QByteArray("\r\n {\"errorCode\":\"10005\"}"), "text/html; charset=utf-8") << QStringList()
        << true;
    // A numeric errorCode counts as a code just like a string one.
    QTest::newRow("code typed as plain text, numeric") << Action::json(QByteArray(R"({"errorCode":1})"), "text/plain")
                                                       << QStringList{QStringLiteral("下载失败")} << false;
}

void TestLibDownloadRunner::failureLeavesNothing()
{
    QFETCH(Action, reply);
    QFETCH(QStringList, errors);
    QFETCH(bool, alert);
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), reply);
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    const auto item = lib(QStringLiteral("7"), QStringLiteral("ab"), QStringLiteral("mp4"));
    QVERIFY(runner.start(item));
    QTRY_COMPARE(finished.count(), 1);
    // Each failure kind must end with success false, the item neither downloading nor downloaded,
    // and nothing written under the home.
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QVERIFY(!item->isDowning && !item->isDown);
    QCOMPARE(filesUnder(m_home->path()), QStringList());
    QCOMPARE(m_sink.errors, errors);
    QCOMPARE(m_sink.alerts.size(), alert ? 1 : 0);

    // No resume: the next try starts again from the first byte.
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), Action::bytes("whole"));
    // The same item object is started again after a failure, so its flags must have been reset for
    // start() to accept it.
    QVERIFY(runner.start(item));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(contents(folder() + QStringLiteral("/ab.mp4")), QByteArray("whole"));
    // The retry must not ask for a byte range, so nothing partial from the failed try is reused.
    QVERIFY(!m_server->last(QStringLiteral("downloadLibraryFile"))->headers.contains("range"));
}

void TestLibDownloadRunner::cutConnectionLeavesNothing()
{
    CuttingServer cutting;
    // Overrides the setting from init() for this test only; the next init() restores the test
    // server.
    AppSettings::instance().server = cutting.baseUrl();
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    QVERIFY(runner.start(lib(QStringLiteral("7"), QStringLiteral("ab"), QStringLiteral("mp4"))));
    QTRY_COMPARE(finished.count(), 1);
    // A body shorter than its Content-Length counts as a failure and must leave no partial file,
    // with one error shown.
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(filesUnder(m_home->path()), QStringList());
    QCOMPARE(m_sink.errors.size(), 1);
}

void TestLibDownloadRunner::unsafeNamesWriteNothingAnywhere_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<QString>("suffix");
    // Each row has an md5 or suffix that could reach outside the library folder, or an md5 that is
    // empty.
    QTest::newRow("../x") << QStringLiteral("../x") << QStringLiteral("mp3");
    QTest::newRow("..") << QStringLiteral("..") << QStringLiteral("mp3");
    QTest::newRow("suffix climbs") << QStringLiteral("a") << QStringLiteral("/../../../x");
    QTest::newRow("empty md5") << QString() << QStringLiteral("mp3");
}

void TestLibDownloadRunner::unsafeNamesWriteNothingAnywhere()
{
    QFETCH(QString, md5);
    QFETCH(QString, suffix);
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), Action::bytes("evil"));
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    const auto item = lib(QStringLiteral("1"), md5, suffix);
    // start() refuses such an item at once and returns false. It still emits finished with success
    // false before returning, which is why the count is checked without waiting.
    QVERIFY(!runner.start(item));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(1).toBool(), false);
    QCOMPARE(m_sink.errors, QStringList{QStringLiteral("下载失败")});
    // Gives any request that might have been sent time to reach the server before checking that
    // none did.
    QTest::qWait(50);
    QCOMPARE(m_server->count(QStringLiteral("downloadLibraryFile")), 0);
    QCOMPARE(filesUnder(m_home->path()), QStringList());
    QVERIFY(!item->isDowning);
}

void TestLibDownloadRunner::twoDownloadsOfOneItem()
{
    // The second body is base64 of a different pattern, so it differs from the first in both
    // content and length, and the final file shows which download wrote last.
    const QByteArray first = pattern(200 * 1024), second = pattern(150 * 1024).toBase64();
    m_server->routeSequence(QStringLiteral("Common.action?downloadLibraryFile"),
                            {Action::delayed(300, Action::bytes(first)), Action::bytes(second)});
    QObject screenA, screenB;
    LibDownloadRunner a(&screenA), b(&screenB);
    QSignalSpy doneA(&a, &LibDownloadRunner::finished), doneB(&b, &LibDownloadRunner::finished);
    const auto item = lib(QStringLiteral("3"), QStringLiteral("cafe"), QStringLiteral("mov"));
    QVERIFY(a.start(item));
    // Waits until a's request has reached the server, so b truly starts while a is in flight.
    QVERIFY(m_server->waitForRequests(1));
    QVERIFY(b.start(item));
    // A second start on the same runner for the same item is accepted, not refused as a duplicate.
    QVERIFY(b.start(item)); // the same screen twice: each has its own part file
    QTRY_COMPARE(doneB.count(), 2);
    // b's downloads have finished, and the file already holds their body while a is still
    // downloading.
    QCOMPARE(contents(folder() + QStringLiteral("/cafe.mov")), second);
    // isRunning is per runner: a still reports the item, b does not.
    QVERIFY(a.isRunning(QStringLiteral("3")) && !b.isRunning(QStringLiteral("3")));
    QTRY_COMPARE(doneA.count(), 1);
    // The one that finished last replaced the file whole.
    QCOMPARE(contents(folder() + QStringLiteral("/cafe.mov")), first);
    QVERIFY(!item->isDowning);
    // After both finish, only the final file remains, with no part files from any of the three
    // downloads.
    QCOMPARE(filesUnder(m_home->path()), QStringList{folder() + QStringLiteral("/cafe.mov")});
}

void TestLibDownloadRunner::leftoversOfAKilledRunGo()
{
    // Plants a plain file and a .part file in the parts folder, as a run killed mid-download would
    // leave them.
    const QString parts = LibraryFiles::partsFolder(folder());
    QVERIFY(QDir().mkpath(parts));
    for (const QString &name : {QStringLiteral("stale"), QStringLiteral("stale.part")}) {
        QFile f(parts + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("half");
    }
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), Action::delayed(200, Action::bytes("new")));
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    QVERIFY(runner.start(lib(QStringLiteral("1"), QStringLiteral("a"), QStringLiteral("jpg"))));
    // The leftovers are gone as soon as start() returns, before any reply arrives.
    QVERIFY(!QFile::exists(parts + QStringLiteral("/stale")));
    QVERIFY(!QFile::exists(parts + QStringLiteral("/stale.part")));
    // A second download in the same run leaves the running one's part alone.
    QVERIFY(m_server->waitForRequests(1));
    // This start happens while the first download's part file exists. If the cleanup removed it,
    // the first download would not end with its file.
    QVERIFY(runner.start(lib(QStringLiteral("2"), QStringLiteral("b"), QStringLiteral("jpg"))));
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(contents(folder() + QStringLiteral("/a.jpg")), QByteArray("new"));
    QCOMPARE(contents(folder() + QStringLiteral("/b.jpg")), QByteArray("new"));
}

void TestLibDownloadRunner::progressIsAnnouncedAtMostTenTimesASecond()
{
    // 24 MiB takes long enough that an unthrottled runner would announce progress far more often
    // than the interval allows.
    const QByteArray data = pattern(24 * 1024 * 1024);
    m_server->route(QStringLiteral("Common.action?downloadLibraryFile"), Action::bytes(data));
    QObject screen;
    LibDownloadRunner runner(&screen);
    QSignalSpy progressed(&runner, &LibDownloadRunner::progressed);
    QSignalSpy finished(&runner, &LibDownloadRunner::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runner.start(lib(QStringLiteral("1"), QStringLiteral("big"), QStringLiteral("mp4"))));
    // The timeout is raised to 20 s for the large body.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    const qint64 ms = clock.elapsed();
    QVERIFY(finished.at(0).at(1).toBool());
    // At most one announcement per kProgressIntervalMs of elapsed time, plus 2 as room beyond that
    // count. For example, a 1000 ms run with a 100 ms interval allows up to 12.
    QVERIFY2(progressed.count() <= ms / LibDownloadRunner::kProgressIntervalMs + 2,
             qPrintable(QStringLiteral("%1 announcements in %2 ms").arg(progressed.count()).arg(ms)));
    QVERIFY(progressed.count() >= 1);
    const QList<QVariant> last = progressed.last();
    // The second and third arguments of the last announcement both equal the full size, so the
    // final state is announced even if it falls inside a quiet interval.
    QCOMPARE(last.at(1).toLongLong(), qint64(data.size())); // the end is always announced
    QCOMPARE(last.at(2).toLongLong(), qint64(data.size()));
}

QTEST_GUILESS_MAIN(TestLibDownloadRunner)
#include "tst_libdownloadrunner.moc"
