// What a list does with its rows: downloading (ring, file, errors, a left
// screen, a refreshed list), favouring, and opening by type; the picture
// viewer takes the keys while it is up.
#include "LibraryScreenFixture.h"
#include "core/ui/HtmlViewViewController.h"
#include "core/ui/ScanImageView.h"
#include "core/ui/ZoomImageView.h"
#include "library/LibDownloadRunner.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/TreasuryOfKnowledgeViewController.h"
#include "platform/ui/DownloadRingView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "support/ui/Pointer.h"

#include <QBuffer>
#include <QToolButton>
#include <QImage>
#include <QWebEngineSettings>
#include <QWebEngineView>

using namespace library_test;
using namespace Qt::StringLiterals;

namespace {

// Builds a 40x30 red JPEG in memory. The viewer check later expects exactly that size, and
// writeLocal stores these bytes as the already-downloaded file.
QByteArray jpeg()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// An unreadable or missing file gives an empty array, so a missing file fails the comparison with
// the expected bytes rather than throwing.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each case opens a parenting list with chosen entries and drives a row's buttons or taps,
// checking server requests, files under f->treasury(), HUD errors and the screens that are pushed
// or presented.
class TestItemActions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void downloadMovesTheRingAndLeavesTheFile();
    void failedDownloadLeavesNothing_data();
    void failedDownloadLeavesNothing();
    void leftListStillCompletes();
    void ringFollowsTheItemAcrossScrollAndRefresh();
    void downloadOfAFileAlreadyThereOpensIt();
    void favourButton();
    void opening_data();
    void opening();
    void pictureViewerTakesTheKeys();

private:
    TreasuryOfKnowledgeViewController *openWith(const QJsonArray &items);
    std::unique_ptr<Fixture> f;
};

void TestItemActions::init()
{
    f = std::make_unique<Fixture>();
}

void TestItemActions::cleanup()
{
    f.reset();
}

// On failure QTRY_COMPARE executes a bare return, which cannot compile in a function returning a
// pointer. The void lambda takes that return instead: a timeout records the failure, and the list
// is still returned.
TreasuryOfKnowledgeViewController *TestItemActions::openWith(const QJsonArray &items)
{
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer(items));
    auto *list = new TreasuryOfKnowledgeViewController;
    f->nav->pushViewController(list, false);
    [&] { QTRY_COMPARE(list->TBTableView()->numberOfRows(), int(items.size())); }();
    return list;
}

void TestItemActions::downloadMovesTheRingAndLeavesTheFile()
{
    // 2 MiB behind a 300 ms delay keep the download running long enough for the synchronous checks
    // on the Downloading state that follow.
    const QByteArray data(2 * 1024 * 1024, 'm');
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"),
                    Action::delayed(300, Action::bytes(data, "audio/mpeg")));
    // The local file is named from the third argument and the suffix: "f00d" plus "mp3" gives
    // f00d.mp3, the name checked below.
    TreasuryOfKnowledgeViewController *list = openWith(
        {entry(QStringLiteral("77"), QStringLiteral("mp3"), QStringLiteral("f00d"), QStringLiteral("http://h/a.mp3"))});
    TLibTableViewCell *cell = row(list, 0);
    QCOMPARE(cell->displayState(), TLibTableViewCell::DisplayState::NotDownloaded);

    QTest::mouseClick(cell->TLDownLoad(), Qt::LeftButton);
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloading);
    QVERIFY(row(list, 0)->TLDownloadInd()->isVisible());
    QTest::mouseClick(row(list, 0)->TLDownLoad(), Qt::LeftButton); // hidden: nothing
    // DownLoadLib(0) is called directly, as a second request for the same item on the same screen.
    list->DownLoadLib(0);                                          // asked again on the same screen: refused
    // The item joined the downloads at once.
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().DownLoadArr().size(), 1);

    // Running downloads are keyed by the entry's id, "77".
    QTRY_VERIFY(!list->DownLoadingLibDic()->isRunning(QStringLiteral("77")));
    // A single recorded query shows that neither the click on the hidden button nor the second
    // DownLoadLib call sent another request.
    QCOMPARE(f->queries(QStringLiteral("downloadLibraryFile")),
             QStringList{QStringLiteral("downloadLibraryFile&tokenId=tok-lib&&libId=77")});
    QCOMPARE(contents(f->treasury() + QStringLiteral("/f00d.mp3")), data);
    // The treasury must hold exactly the finished file, with no other file beside it.
    QCOMPARE(QDir(f->treasury()).entryList(QDir::Files), QStringList{QStringLiteral("f00d.mp3")});
    cell = row(list, 0);
    QCOMPARE(cell->displayState(), TLibTableViewCell::DisplayState::Downloaded);
    QVERIFY(cell->hasDisclosureIndicator());
    QVERIFY(!cell->TLDownLoad()->isVisible() && !cell->TLDownloadInd()->isVisible());
    // Not opened by itself.
    QVERIFY(!list->opener()->viewer());
    QCOMPARE(f->nav->topViewController(), list);
    QVERIFY(f->hud.errors().isEmpty());
}

void TestItemActions::failedDownloadLeavesNothing_data()
{
    QTest::addColumn<QString>("md5");
    QTest::addColumn<Action>("reply");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("sent");
    // An empty error accepts any HUD text. The "../x" row must never reach the server, while the
    // other two are sent and fail on the reply. The last row checks that an errorCode body is
    // recognised even when it is served as octet-stream.
    QTest::newRow("500") << QStringLiteral("ab") << Action::status(500) << QString() << true;
    QTest::newRow("unsafe name") << QStringLiteral("../x") << Action::bytes("x") << QStringLiteral("下载失败") << false;
    QTest::newRow("error answer not typed as JSON")
        << QStringLiteral("ab") << Action::json(QByteArray(R"({"errorCode":"10002"})"), "application/octet-stream")
        << QStringLiteral("下载失败") << true;
}

void TestItemActions::failedDownloadLeavesNothing()
{
    QFETCH(QString, md5);
    QFETCH(Action, reply);
    QFETCH(QString, error);
    QFETCH(bool, sent);
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"), reply);
    TreasuryOfKnowledgeViewController *list =
        openWith({entry(QStringLiteral("5"), QStringLiteral("mp3"), md5, QStringLiteral("http://h/a.mp3"))});
    const SaveTreasuryMode &store = SaveTreasuryMode::shareSaveTreasury();
    QTest::mouseClick(row(list, 0)->TLDownLoad(), Qt::LeftButton);
    // Counted while its download runs, never for a download that cannot start.
    QCOMPARE(store.DownLoadArr().size(), sent ? 1 : 0);
    QTRY_COMPARE(f->hud.errors().size(), 1);
    if (!error.isEmpty())
        QCOMPARE(f->hud.errors().at(0), error);
    QTRY_COMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::NotDownloaded);
    QCOMPARE(f->server.count(QStringLiteral("downloadLibraryFile")), sent ? 1 : 0);
    // QDir::Hidden also catches any hidden partial file left behind.
    QVERIFY(QDir(f->treasury()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // The home folder must stay empty too, so the "../x" name wrote nothing outside the treasury.
    QVERIFY(QDir(f->home.path()).entryList(QDir::Files).isEmpty());
    // Nothing arrived, so the downloads count nothing.
    QCOMPARE(store.DownLoadArr().size(), 0);
}

void TestItemActions::leftListStillCompletes()
{
    // The reply is held back until release("file"), so the download is still running while the
    // screen is left.
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"),
                    Action::heldUntil(QStringLiteral("file"), Action::bytes("whole")));
    TreasuryOfKnowledgeViewController *list = openWith(
        {entry(QStringLiteral("5"), QStringLiteral("mp4"), QStringLiteral("cd"), QStringLiteral("http://h/a.mp4"))});
    QPointer<TreasuryOfKnowledgeViewController> alive(list);
    QTest::mouseClick(row(list, 0)->TLDownLoad(), Qt::LeftButton);
    // The navigation bar's left widget pops the list, leaving one controller on the stack.
    QTest::mouseClick(f->nav->navigationBar()->leftWidget(), Qt::LeftButton);
    QTRY_COMPARE(f->nav->viewControllers().size(), 1);
    // Flushes pending deleteLater calls. If the list had been scheduled for deletion, the QPointer
    // would already be null here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive); // kept while its download runs
    f->server.release(QStringLiteral("file"));
    // After the release, the file must still land under "<md5>.<suffix>", here cd.mp4.
    QTRY_COMPARE(contents(f->treasury() + QStringLiteral("/cd.mp4")), QByteArray("whole"));
    QTRY_VERIFY(!alive); // and then it goes
}

void TestItemActions::ringFollowsTheItemAcrossScrollAndRefresh()
{
    QJsonArray items;
    // The ids 0 to 39 and the names m0 to m39 give every row its own file name, so only item 0 is
    // ever downloading.
    for (int i = 0; i < 40; ++i)
        items.append(entry(QString::number(i), QStringLiteral("mp3"), QStringLiteral("m%1").arg(i),
                           QStringLiteral("http://h/%1.mp3").arg(i)));
    const QByteArray data(6 * 1024 * 1024, 'r');
    // 6 MiB behind a 600 ms delay keep item 0 downloading through the scroll and the refresh that
    // follow.
    f->server.route(QStringLiteral("Common.action?downloadLibraryFile"), Action::delayed(600, Action::bytes(data)));
    TreasuryOfKnowledgeViewController *list = openWith(items);
    QTest::mouseClick(row(list, 0)->TLDownLoad(), Qt::LeftButton);
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloading);

    // Row 0's cell goes to another item: that item shows no ring.
    scrollToRow(list, 30);
    // The visible rows near row 30 reuse cells, including row 0's old cell, and none of them may
    // show a ring.
    for (const int r : list->TBTableView()->visibleRows())
        QCOMPARE(row(list, r)->displayState(), TLibTableViewCell::DisplayState::NotDownloaded);
    QVERIFY(cellCount(list) < 20); // a screenful of cells for 40 rows
    scrollToRow(list, 0);
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloading);

    // A new answer replaces the records; the running download keeps its ring.
    list->GetCate2Data();
    QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate2")), 2);
    QTRY_VERIFY(list->BLShowLibArr().at(0) != nullptr && !list->BLShowLibArr().at(0)->isDown);
    QCOMPARE(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloading);
    // Progress is accepted if the ring has moved above zero or the file has already finished. The
    // timeout is raised to 10000 ms for the 6 MiB body.
    QTRY_VERIFY_WITH_TIMEOUT(row(list, 0)->TLDownloadInd()->fraction() > 0 ||
                                 row(list, 0)->displayState() == TLibTableViewCell::DisplayState::Downloaded,
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(row(list, 0)->displayState(), TLibTableViewCell::DisplayState::Downloaded, 10000);
}

void TestItemActions::downloadOfAFileAlreadyThereOpensIt()
{
    // The local file "pic.jpg" matches the entry's name "pic" and its suffix, so the item counts
    // as already downloaded.
    f->writeLocal(QStringLiteral("pic.jpg"), jpeg());
    TreasuryOfKnowledgeViewController *list =
        openWith({entry(QStringLiteral("5"), QStringLiteral("jpg"), QStringLiteral("pic"))});
    list->DownLoadLib(0); // the row shows no button, but the list may still be asked
    QVERIFY(list->opener()->viewer());
    QTest::qWait(30);
    // No download request may appear within 30 ms, because the existing file was opened instead.
    QCOMPARE(f->server.count(QStringLiteral("downloadLibraryFile")), 0);
}

void TestItemActions::favourButton()
{
    TreasuryOfKnowledgeViewController *list =
        openWith({entry(QStringLiteral("8"), QStringLiteral("mp3"), QStringLiteral("a"))});
    TLibTableViewCell *cell = row(list, 0);
    QVERIFY(!cell->isFavorSelected());
    // One click marks the row, sets the record's isFavoured to "1" and adds one entry to the
    // shared favourites.
    QTest::mouseClick(cell->TLFavor(), Qt::LeftButton);
    QVERIFY(cell->isFavorSelected());
    QCOMPARE(list->BLShowLibArr().at(0)->isFavoured.text(), QStringLiteral("1"));
    QCOMPARE(SaveTreasuryMode::shareSaveTreasury().Favor().size(), 1);
    QTRY_COMPARE(f->server.count(QStringLiteral("favourLibrary")), 1); // two requests may overtake each other
    QTest::mouseClick(cell->TLFavor(), Qt::LeftButton);
    QVERIFY(SaveTreasuryMode::shareSaveTreasury().Favor().isEmpty());
    // QTRY waits for both requests. isDeleted=0 belongs to the first click and isDeleted=1 to the
    // second.
    QTRY_COMPARE(f->queries(QStringLiteral("favourLibrary")),
                 (QStringList{QStringLiteral("favourLibrary&tokenId=tok-lib&libId=8&isDeleted=0"),
                              QStringLiteral("favourLibrary&tokenId=tok-lib&libId=8&isDeleted=1")}));
}

void TestItemActions::opening_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("fileUrl");
    QTest::addColumn<bool>("downloaded");
    QTest::addColumn<QString>("expect"); // "viewer", "page", "alert:<text>", "nothing"
    // "movie:file" expects the player on the local treasury path for x.mp3. Any other "movie:"
    // text is the exact encoded address that must be played.
    QTest::newRow("downloaded mp3 plays its file") << u"mp3"_s << u"http://h/a.mp3"_s << true << u"movie:file"_s;
    QTest::newRow("new mp4 plays its address")
        << u"mp4"_s << u"http://127.0.0.1:1/a%20b.mp4"_s << false << u"movie:http://127.0.0.1:1/a%20b.mp4"_s;
    QTest::newRow("downloaded jpg shows the viewer") << u"jpg"_s << u"http://h/p.jpg"_s << true << u"viewer"_s;
    QTest::newRow("jpg online does nothing") << u"jpg"_s << u"http://h/p.jpg"_s << false << u"nothing"_s;
    QTest::newRow("html opens the page") << u"html"_s << u"http://127.0.0.1:1/p.html"_s << false << u"page"_s;
    // Even with a local copy present, html opens the fileUrl address, not the file.
    QTest::newRow("downloaded html opens online") << u"html"_s << u"http://127.0.0.1:1/p.html"_s << true << u"page"_s;
    QTest::newRow("empty address") << u"mp3"_s << u""_s << false << u"alert:不支持在线播放请下载至本地"_s;
    QTest::newRow("other type") << u"doc"_s << u"http://h/a.doc"_s << false << u"nothing"_s;
}

void TestItemActions::opening()
{
    QFETCH(QString, suffix);
    QFETCH(QString, fileUrl);
    QFETCH(bool, downloaded);
    QFETCH(QString, expect);
    // The name "x.<suffix>" matches the entry's name "x". Only jpg gets real image bytes; every
    // other suffix gets "<html/>".
    if (downloaded)
        f->writeLocal(QStringLiteral("x.") + suffix, suffix == QLatin1String("jpg") ? jpeg() : QByteArray("<html/>"));
    TreasuryOfKnowledgeViewController *list =
        openWith({entry(QStringLiteral("5"), suffix, QStringLiteral("x"), fileUrl)});
    tapRow(list, 0);
    if (expect.startsWith(QLatin1String("movie:"))) {
        auto *player = qobject_cast<MoviePlayerViewController *>(list->opener()->player());
        QVERIFY(player);
        QCOMPARE(list->presentedViewController(), player);
        // mid(6) removes the six-character prefix. The same length holds for "alert:".
        const QString url = expect.mid(6);
        QCOMPARE(player->contentUrl().toString(QUrl::FullyEncoded),
                 url == QLatin1String("file") ? QUrl::fromLocalFile(f->treasury() + QStringLiteral("/x.mp3")).toString()
                                              : url);
        // "完成" (or the end, or an error of this made-up file) takes it away.
        if (!player->isFinished())
            QTest::mouseClick(player->doneButton(), Qt::LeftButton);
        QTRY_VERIFY(!list->opener()->player());
        QVERIFY(!list->presentedViewController());
    } else if (expect == QLatin1String("viewer")) {
        ScanImageView *viewer = list->opener()->viewer();
        QVERIFY(viewer);
        QCOMPARE(viewer->imageV()->image().size(), QSize(40, 30));
        // Equal geometry means the slide-up has finished and the viewer covers the whole list.
        QTRY_COMPARE(viewer->geometry(), list->rect()); // slid up over the list
        viewer->tap();                                  // closes: slides away, then goes
        QTRY_VERIFY(!list->opener()->viewer());
        tapRow(list, 0); // the list is usable again
        // A second tap opens a new viewer, so closing the first one left the list usable.
        QVERIFY(list->opener()->viewer());
    } else if (expect == QLatin1String("page")) {
        auto *page = qobject_cast<HtmlViewViewController *>(f->nav->topViewController());
        QVERIFY(page);
        QCOMPARE(page->HtmlUrl(), QUrl(fileUrl));
        // Coming back from the page asks for the list again.
        page->BackToPre();
        // The count of 2 is the request made on opening plus the one made on coming back from the
        // page.
        QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate2")), 2);
    } else if (expect.startsWith(QLatin1String("alert:"))) {
        QVERIFY(openAlert(expect.mid(6)));
        // The alert offers only one button, "确定".
        QCOMPARE(openAlert(expect.mid(6))->buttonTitles(), QStringList{QStringLiteral("确定")});
    } else {
        QCOMPARE(f->nav->topViewController(), list);
        QVERIFY(!list->opener()->viewer());
        QVERIFY(AlertView::openAlerts().isEmpty());
    }
}

// While the picture is up over the list, the keys do not scroll the list
// under it: once it has gone the list is where she left it.
void TestItemActions::pictureViewerTakesTheKeys()
{
    f->writeLocal(QStringLiteral("x.jpg"), jpeg());
    // Row 0 is a jpg with a local copy, so a tap opens the viewer. Rows 2 to 30 are mp3 entries
    // that only add height.
    QJsonArray items{
        entry(QStringLiteral("1"), QStringLiteral("jpg"), QStringLiteral("x"), QStringLiteral("http://h/p.jpg"))};
    for (int i = 2; i <= 30; ++i)
        items.append(entry(QString::number(i), QStringLiteral("mp3"), QStringLiteral("m%1").arg(i)));
    TreasuryOfKnowledgeViewController *list = openWith(items);
    TableView *table = list->TBTableView();
    // More than two viewports of content give PageDown, Down and End room to move the table if
    // they reached it.
    QVERIFY(table->contentHeight() > 2 * table->viewport()->height());
    QWidget *title = row(list, 0)->TLTitle();
    screen_test::tapAt(title, title->rect().center());
    ScanImageView *viewer = list->opener()->viewer();
    QVERIFY(viewer);
    QTRY_COMPARE(viewer->geometry(), list->rect());

    QWindow *window = f->window->windowHandle();
    // The keys go to the top-level window, as a user's key presses would.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_End})
        QTest::keyClick(window, key);
    screen_test::tapAt(viewer, viewer->rect().center());
    QTRY_VERIFY(!list->opener()->viewer());
    // The table must still be at offset 0 with row 0 visible, so none of the four keys scrolled
    // the list under the viewer.
    QCOMPARE(table->contentOffset(), 0);
    QVERIFY(table->visibleRows().contains(0));
}

QTEST_MAIN(TestItemActions)
#include "tst_itemactions.moc"
