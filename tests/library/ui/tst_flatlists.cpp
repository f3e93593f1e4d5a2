// The parenting and teaching-research lists: what they ask for and when,
// the age pop-up, how answers fill (or keep) the rows.
#include "LibraryScreenFixture.h"
#include "library/LibraryApi.h"
#include "library/ui/ChoseAgeView.h"
#include "library/ui/TeachingResearchViewController.h"
#include "library/ui/TreasuryOfKnowledgeViewController.h"

#include <QTableWidget>

using namespace library_test;

// Each case pushes a library list onto the fixture's navigation stack, then checks the queries
// that the fixture's server recorded and what the screen shows.
class TestFlatLists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithItsCategory_data();
    void opensWithItsCategory();
    void ageChoiceAsksAgain();
    void lateAnswerForTheOldAgeIsDropped();
    void comingBackAsksAgain();
    void answers_data();
    void answers();
    void serverTextsArePlain();

private:
    TreasuryOfKnowledgeViewController *openParenting();
    void chooseAge(LibFlatListViewController *list, const QString &label);

    std::unique_ptr<Fixture> f;
};

// Qt Test calls init before every test function and every data row, so a new Fixture keeps routes,
// recorded queries and HUD errors from carrying over from one case to the next.
void TestFlatLists::init()
{
    f = std::make_unique<Fixture>();
}

// Resetting destroys the Fixture after each case, so the next init starts from a new one.
void TestFlatLists::cleanup()
{
    f.reset();
}

// Pushes without animation and returns at once, before any request is answered; callers wait with
// QTRY on the recorded queries or on the row count.
TreasuryOfKnowledgeViewController *TestFlatLists::openParenting()
{
    auto *list = new TreasuryOfKnowledgeViewController;
    f->nav->pushViewController(list, false);
    return list;
}

// Opens the pop-up through the age button, waits until it is visible, then clicks the table row
// whose index is the label's position in LibraryApi::ageLabels(). The label must be one of those
// labels.
void TestFlatLists::chooseAge(LibFlatListViewController *list, const QString &label)
{
    QTest::mouseClick(list->AgeBtn(), Qt::LeftButton);
    QTRY_VERIFY(list->PopChoseAgeView()->isVisible());
    QTableWidget *table = list->PopChoseAgeView()->CATableView();
    const int r = int(LibraryApi::ageLabels().indexOf(label));
    // Clicks the row's centre inside the viewport, so the choice goes through the same mouse path
    // as a user's tap rather than through a programmatic selection.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(r, 0)).center());
}

// Both rows get the same two-entry answer. Only the class, the title and the expected query tell
// them apart, and the two queries differ only in cate1Id (4 versus 5).
void TestFlatLists::opensWithItsCategory_data()
{
    QTest::addColumn<bool>("research");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::newRow("育儿经") << false << QStringLiteral("育儿经")
                            << QStringLiteral(
                                   "getLibraryByCate2&tokenId=tok-lib&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1");
    QTest::newRow("Orvina") << true << QStringLiteral("Orvina")
                            << QStringLiteral(
                                   "getLibraryByCate2&tokenId=tok-lib&ageCate=1&cate1Id=5&cate2Id=0&libraryType=1");
}

void TestFlatLists::opensWithItsCategory()
{
    QFETCH(bool, research);
    QFETCH(QString, title);
    QFETCH(QString, query);
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"),
                    listAnswer({entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a")),
                                entry(QStringLiteral("2"), QStringLiteral("jpg"), QStringLiteral("b"))}));
    // The static_cast gives both branches of the conditional the common base type.
    LibFlatListViewController *list = research
                                          ? static_cast<LibFlatListViewController *>(new TeachingResearchViewController)
                                          : new TreasuryOfKnowledgeViewController;
    f->nav->pushViewController(list, false);
    QCOMPARE(list->navigationItem()->title(), title);
    // The default label "0-3岁" is the one that goes out as ageCate=1 in both expected queries.
    QCOMPARE(ChoseAgeView::ageButtonText(list->AgeBtn()), QStringLiteral("0-3岁"));
    QTRY_COMPARE(list->TBTableView()->numberOfRows(), 2);
    // Comparing the whole list, not only its first entry, also fails if opening sends the request
    // twice.
    QCOMPARE(f->queries(QStringLiteral("getLibraryByCate2")), QStringList{query});
    QCOMPARE(list->TBTableView()->rectForRow(0).height(), 50); // 360 wide
    QCOMPARE(row(list, 1)->TLNum()->text(), QStringLiteral("2"));
}

void TestFlatLists::ageChoiceAsksAgain()
{
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer({}));
    TreasuryOfKnowledgeViewController *list = openParenting();
    // Waits for the opening request first, so that the second query counted below can only come
    // from the age choice.
    QTRY_COMPARE(f->queries(QStringLiteral("getLibraryByCate2")).size(), 1);

    QTest::mouseClick(list->AgeBtn(), Qt::LeftButton);
    QVERIFY(list->PopChoseAgeView()->isVisible());
    QTest::mouseClick(list->AgeBtn(), Qt::LeftButton); // twice: shown, then hidden
    QVERIFY(!list->PopChoseAgeView()->isVisible());

    chooseAge(list, QStringLiteral("5-6岁"));
    QVERIFY(!list->PopChoseAgeView()->isVisible());
    QVERIFY(!list->AgeBtn()->isChecked());
    QCOMPARE(ChoseAgeView::ageButtonText(list->AgeBtn()), QStringLiteral("5-6岁"));
    // Choosing "5-6岁" sends a second request that carries ageCate=4.
    QTRY_COMPARE(f->queries(QStringLiteral("getLibraryByCate2")).size(), 2);
    // The '&' on each side stops a longer value such as ageCate=40 from matching.
    QVERIFY(f->queries(QStringLiteral("getLibraryByCate2")).at(1).contains(QStringLiteral("&ageCate=4&")));

    // Reopened, the pop-up marks the last choice; a tap outside keeps the age.
    QTest::mouseClick(list->AgeBtn(), Qt::LeftButton);
    // Index 3 is the row that chooseAge clicked for "5-6岁", so the pop-up keeps the previous
    // choice by its row position.
    const QList<StuSelectedMode> rows = list->PopChoseAgeView()->CADataSource();
    QVERIFY(rows.at(3).selected && !rows.at(0).selected);
    // The point (5, 5) on the dimming control lies outside the table, so the click dismisses the
    // pop-up without choosing a row.
    QTest::mouseClick(list->PopChoseAgeView()->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!list->PopChoseAgeView()->isVisible());
    QCOMPARE(ChoseAgeView::ageButtonText(list->AgeBtn()), QStringLiteral("5-6岁"));
    // A plain wait followed by QCOMPARE is used because QTRY would pass at once. A third request
    // arriving within 50 ms would fail the check.
    QTest::qWait(50);
    QCOMPARE(f->queries(QStringLiteral("getLibraryByCate2")).size(), 2);
}

void TestFlatLists::lateAnswerForTheOldAgeIsDropped()
{
    // The first request is answered after 400 ms with one "old" entry, and the second is answered
    // at once with two entries. The answer for the new age therefore lands before the answer for
    // the old one.
    f->server.routeSequence(
        QStringLiteral("Common.action?getLibraryByCate2"),
        {Action::delayed(400, listAnswer({entry(QStringLiteral("old"), QStringLiteral("mp3"), QStringLiteral("o"))})),
         listAnswer({entry(QStringLiteral("new1"), QStringLiteral("mp3"), QStringLiteral("n")),
                     entry(QStringLiteral("new2"), QStringLiteral("mp3"), QStringLiteral("m"))})});
    TreasuryOfKnowledgeViewController *list = openParenting();
    // Waiting for the server to receive the first request ensures that the delayed reply belongs
    // to the age chosen before "全部".
    QVERIFY(f->server.waitForRequests(1));
    chooseAge(list, QStringLiteral("全部"));
    QTRY_COMPARE(list->TBTableView()->numberOfRows(), 2);
    // The first answer arrives late, and is handled like any other.
    QTRY_COMPARE(RequestOperation::running(), 0);
    QCOMPARE(list->TBTableView()->numberOfRows(), 2);
    QCOMPARE(list->BLShowLibArr().at(0)->libId.text(), QStringLiteral("new1"));
}

void TestFlatLists::comingBackAsksAgain()
{
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"), listAnswer({}));
    TreasuryOfKnowledgeViewController *list = openParenting();
    QTRY_COMPARE(f->queries(QStringLiteral("getLibraryByCate2")).size(), 1);
    // Covering the list with another screen and then popping back to it sends a second list
    // request.
    f->nav->pushViewController(new PlainScreen(QStringLiteral("page")), false);
    f->nav->popViewController(false);
    QTRY_COMPARE(f->queries(QStringLiteral("getLibraryByCate2")).size(), 2);
    Q_UNUSED(list);
}

void TestFlatLists::answers_data()
{
    // The first request always answers with the single entry "9". A rows value of 1 therefore
    // means that the second answer left the existing row in place.
    QTest::addColumn<Action>("second");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("alert");
    const QJsonArray three{entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a")),
                           entry(QStringLiteral("2"), QStringLiteral("mp3"), QStringLiteral("b")),
                           entry(QStringLiteral("3"), QStringLiteral("mp3"), QStringLiteral("c"))};
    QTest::newRow("10001 fills and shows")
        << listAnswer(three, QStringLiteral("10001")) << 3 << QStringLiteral("服务器异常") << false;
    QTest::newRow("10005 keeps the rows") << listAnswer(three, QStringLiteral("10005")) << 1 << QString() << true;
    // "*" accepts exactly one HUD error of any text.
    QTest::newRow("transport failure keeps the rows") << Action::status(502) << 1 << QStringLiteral("*") << false;
    QTest::newRow("empty list empties") << listAnswer({}) << 0 << QString() << false;
}

void TestFlatLists::answers()
{
    QFETCH(Action, second);
    QFETCH(int, rows);
    QFETCH(QString, error);
    QFETCH(bool, alert);
    f->server.routeSequence(
        QStringLiteral("Common.action?getLibraryByCate2"),
        {listAnswer({entry(QStringLiteral("9"), QStringLiteral("mp3"), QStringLiteral("z"))}), second});
    TreasuryOfKnowledgeViewController *list = openParenting();
    QTRY_COMPARE(list->TBTableView()->numberOfRows(), 1);
    chooseAge(list, QStringLiteral("3-4岁"));
    // Waits until the server has seen the request for "3-4岁" before looking for its effects.
    QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate2")), 2);
    if (alert) {
        QTRY_VERIFY(openAlert(QStringLiteral("您的账号在其他终端登陆,您已下线,是否重新登陆！")));
        // Answering "是" must post "Relogin" exactly once.
        openAlert(QStringLiteral("您的账号在其他终端登陆,您已下线,是否重新登陆！"))->clickButton(QStringLiteral("是"));
        QCOMPARE(NotificationCenter::defaultCenter().postCount(QStringLiteral("Relogin")), 1);
    } else if (!error.isEmpty()) {
        QTRY_COMPARE(f->hud.errors().size(), 1);
        if (error != QLatin1String("*"))
            QCOMPARE(f->hud.errors().at(0), error);
    }
    QTRY_COMPARE(list->TBTableView()->numberOfRows(), rows);
    // Checking again after 30 ms fails if a late change alters the row count after QTRY has
    // already passed.
    QTest::qWait(30);
    QCOMPARE(list->TBTableView()->numberOfRows(), rows);
}

void TestFlatLists::serverTextsArePlain()
{
    // The entry's fifth argument carries markup as the title text.
    f->server.route(QStringLiteral("Common.action?getLibraryByCate2"),
                    listAnswer({entry(QStringLiteral("1"), QStringLiteral("mp3"), QStringLiteral("a"), QString(),
                                      QStringLiteral("<img src=x><b>粗</b>"))}));
    TreasuryOfKnowledgeViewController *list = openParenting();
    QTRY_VERIFY(row(list, 0));
    QLabel *title = row(list, 0)->TLTitle();
    // With PlainText the label shows the tags literally, so the <img> is never loaded and the <b>
    // never rendered.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    QCOMPARE(title->text(), QStringLiteral("<img src=x><b>粗</b>"));
}

QTEST_MAIN(TestFlatLists)
#include "tst_flatlists.moc"
