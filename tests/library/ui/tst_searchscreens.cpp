// The library's search screen, its results and an album's items: what they
// send (the word whole inside one value), the history chips and store, the
// panel over the navigation bar with its button's label, the keyboard on
// both screens, sections, the latest search winning, and pull-to-refresh.
#include "LibraryScreenFixture.h"
#include "library/SearchHistory.h"
#include "library/ui/LibItemOpener.h"
#include "library/ui/SearchAlbumCell.h"
#include "library/ui/SearchBarPanel.h"
#include "library/ui/SearchDetailViewController.h"
#include "library/ui/SearchHistoryView.h"
#include "library/ui/SearchResultViewController.h"
#include "library/ui/SearchSectionCell.h"
#include "library/ui/SearchViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>

using namespace library_test;

namespace {

Action topics(const QStringList &names)
{
    QJsonArray list;
    for (const QString &name : names)
        list.append(QJsonObject{{QStringLiteral("topicName"), name}, {QStringLiteral("count"), 3}});
    return Action::json(
        QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")}, {QStringLiteral("topicList"), list}});
}

Action results(int albumCount, int itemCount, const QString &prefix = QStringLiteral("r"))
{
    QJsonArray albums;
    for (int i = 0; i < albumCount; ++i)
        albums.append(QJsonObject{{QStringLiteral("cate3Id"), QString::number(900 + i)},
                                  {QStringLiteral("cate3Name"), QStringLiteral("专辑<b>%1</b>").arg(i)},
                                  {QStringLiteral("libraryCount"), 12}});
    QJsonArray items;
    for (int i = 0; i < itemCount; ++i)
        items.append(entry(prefix + QString::number(i), QStringLiteral("mp3"), prefix + QStringLiteral("md5")));
    return Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                    {QStringLiteral("cate3List"), albums},
                                    {QStringLiteral("libraryList"), items}});
}

void turnWheel(QWidget *viewport, QPoint angle)
{
    const QPointF pos(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport, &event);
}

// The text a button draws: a single "&" marks a shortcut and is not drawn,
// "&&" draws one "&".
QString drawnText(const QPushButton *button)
{
    QString shown;
    const QString title = button->text();
    for (qsizetype i = 0; i < title.size(); ++i) {
        if (title.at(i) == QLatin1Char('&') && ++i >= title.size())
            break;
        shown += title.at(i);
    }
    return shown;
}

// The lowest row of `image` that has ink (a pixel darker than the field's
// grey) between columns `left` and `right`; -1 when none has.
int lowestInk(const QImage &image, int left, int right)
{
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = left; x < right; ++x)
            if (qGray(image.pixel(x, y)) < 180)
                return y;
    return -1;
}

// Whether `image` has ink (a pixel darker than the field's grey) in `area`.
bool hasInk(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 180)
                return true;
    return false;
}

// Whether a field's side button has finished fading in or out (the field's
// own clear button fades with the text, as its "opacity" goes from 1 to 0).
bool hasSettled(const QToolButton *button)
{
    const qreal opacity = button->property("opacity").toReal();
    return qFuzzyIsNull(opacity) || qFuzzyCompare(opacity, 1.0);
}

// Whether `label` draws `text`: it looks as the same label holding `text`.
bool drawsText(QLabel *label, const QString &text)
{
    QLabel twin(text, label->parentWidget());
    twin.setTextFormat(label->textFormat());
    twin.setFont(label->font());
    twin.setStyleSheet(label->styleSheet());
    twin.setAlignment(label->alignment());
    twin.setGeometry(label->geometry());
    return label->grab().toImage() == twin.grab().toImage();
}

// The field's clear button: the field's own (shown once there is text to
// clear) or the one the panel keeps in its place.
QToolButton *clearButtonOf(QLineEdit *field)
{
    for (QToolButton *button : field->findChildren<QToolButton *>())
        if (button->defaultAction() &&
            (button->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction") ||
             button->defaultAction()->objectName() == QLatin1String("SearchClear")))
            return button;
    return nullptr;
}

// Taps the middle of `widget` once it lies there in its window, under
// nothing else.
void tapCentre(QWidget *widget)
{
    const auto under = [widget] {
        QWidget *top = widget->window();
        return top->childAt(widget->mapTo(top, widget->rect().center()));
    };
    QTRY_VERIFY(widget->isVisible() && (under() == widget || widget->isAncestorOf(under())));
    screen_test::tapAt(widget, widget->rect().center());
}

} // namespace

class TestSearchScreens : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void topicSearchSendsTheWordWhole_data();
    void topicSearchSendsTheWordWhole();
    void typedSearch();
    void historyChips_data();
    void historyChips();
    void longKeysFitTheirChips();
    void clearingAndChips();
    void panelOnlyOverItsOwnScreen();
    void keyboardKeepsTheListInReach_data();
    void keyboardKeepsTheListInReach();
    void clearButtonLeavesCancel();
    void resultsOpenWithTheKeyboardDown_data();
    void resultsOpenWithTheKeyboardDown();
    void emptiedResultsFieldStillLeaves_data();
    void emptiedResultsFieldStillLeaves();
    void panelComesBackAfterPlaying();
    void resultSections_data();
    void resultSections();
    void latestSearchWins();
    void albumListsAllAgesAndRefreshes();
    void fieldHoldsItsText_data();
    void fieldHoldsItsText();

private:
    SearchViewController *openSearch();
    SearchResultViewController *openResults(const QString &key);
    void storeHistory(const QStringList &keys);

    std::unique_ptr<Fixture> f;
};

void TestSearchScreens::init()
{
    f = std::make_unique<Fixture>();
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"),
                    topics({QStringLiteral("儿歌"), QStringLiteral("a&b c+1=2")}));
    f->server.route(QStringLiteral("Common.action?getSearchResults"), results(1, 2));
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"),
                    listAnswer({entry(QStringLiteral("a1"), QStringLiteral("mp3"), QStringLiteral("m1"))}));
}

void TestSearchScreens::cleanup()
{
    f.reset();
}

void TestSearchScreens::storeHistory(const QStringList &keys)
{
    SearchHistory::write(UserDefaults::standard(), keys);
}

SearchViewController *TestSearchScreens::openSearch()
{
    auto *search = new SearchViewController;
    f->nav->pushViewController(search, false);
    return search;
}

SearchResultViewController *TestSearchScreens::openResults(const QString &key)
{
    auto *results = new SearchResultViewController;
    results->InitSearchKey(key);
    f->nav->pushViewController(results, false);
    return results;
}

void TestSearchScreens::topicSearchSendsTheWordWhole_data()
{
    QTest::addColumn<QString>("topic");
    QTest::newRow("markup characters") << QStringLiteral("a&b c+1=2");
    QTest::newRow("chinese with a blank") << QStringLiteral("小 兔");
    QTest::newRow("hash and percent") << QStringLiteral("#1 100%");
}

void TestSearchScreens::topicSearchSendsTheWordWhole()
{
    QFETCH(QString, topic);
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"),
                    topics({QStringLiteral("儿歌"), topic}));
    SearchViewController *search = openSearch();
    QTRY_COMPARE(search->hotRows().size(), 2);
    QCOMPARE(f->queries(QStringLiteral("getHottestLibrarySearchTopics")),
             QStringList{QStringLiteral("getHottestLibrarySearchTopics&tokenId=tok-lib")});
    QCOMPARE(drawnText(search->hotRows().at(1)), QStringLiteral("2 ") + topic);
    QVERIFY(search->SearchPanel()->isVisible());
    QCOMPARE(search->DoBtnText()->text(), QStringLiteral("取消"));

    QTest::mouseClick(search->hotRows().at(1), Qt::LeftButton);
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    const auto sent = f->server.last(QStringLiteral("getSearchResults"));
    QCOMPARE(sent->queryValue(QStringLiteral("topicName")), topic);
    QCOMPARE(sent->query.size(), 5);
    QVERIFY(sent->rawQuery.startsWith(QStringLiteral("getSearchResults&tokenId=tok-lib&topicName=")));
    QVERIFY(sent->rawQuery.endsWith(QStringLiteral("&libraryType=1&limitBegin=0")));

    auto *results = qobject_cast<SearchResultViewController *>(f->nav->topViewController());
    QVERIFY(results);
    QCOMPARE(results->SearchKey(), topic);
    QCOMPARE(SearchHistory::read(UserDefaults::standard()), QStringList{topic});
    // One panel over the bar at a time: the results screen's.
    QVERIFY(!search->SearchPanel()->isVisible());
    QTRY_VERIFY(results->SearchPanel()->isVisible());
    QCOMPARE(results->SearchPanel()->SearchText()->text(), topic);

    // Back on the search screen: field empty, "取消", the key in the history.
    results->BackToPre();
    QTRY_COMPARE(f->nav->topViewController(), search);
    QTRY_VERIFY(search->SearchPanel()->isVisible());
    QCOMPARE(search->SearchText()->text(), QString());
    QCOMPARE(search->DoBtnText()->text(), QStringLiteral("取消"));
    QCOMPARE(search->HistoryPanel()->chips().size(), 1);
    QCOMPARE(drawnText(search->HistoryPanel()->chips().at(0)), topic);
}

void TestSearchScreens::typedSearch()
{
    SearchViewController *search = openSearch();
    QLineEdit *field = search->SearchText();
    field->setFocus();
    // Return on an empty field starts nothing.
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(30);
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 0);

    QTest::keyClicks(field, QStringLiteral("tiger"));
    QCOMPARE(search->DoBtnText()->text(), QStringLiteral("搜索"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    QCOMPARE(f->server.last(QStringLiteral("getSearchResults"))->rawQuery,
             QStringLiteral("getSearchResults&tokenId=tok-lib&topicName=tiger&libraryType=1&limitBegin=0"));
    QVERIFY(qobject_cast<SearchResultViewController *>(f->nav->topViewController()));
}

void TestSearchScreens::historyChips_data()
{
    QTest::addColumn<int>("keys");
    QTest::addColumn<qreal>("height");
    QTest::newRow("none") << 0 << 0.0625;
    QTest::newRow("four: one row") << 4 << 0.2125;
    QTest::newRow("five: two rows") << 5 << 0.31875;
    QTest::newRow("eight: two rows") << 8 << 0.31875;
}

void TestSearchScreens::historyChips()
{
    QFETCH(int, keys);
    QFETCH(qreal, height);
    QStringList stored;
    for (int i = 0; i < keys; ++i)
        stored << QStringLiteral("k%1").arg(i);
    storeHistory(stored);
    SearchViewController *search = openSearch();
    SearchHistoryView *panel = search->HistoryPanel();
    QCOMPARE(panel->chips().size(), keys);
    QCOMPARE(panel->isVisible(), keys > 0);
    QCOMPARE(panel->height(), qRound(height * search->width()));
    int rows = 0;
    for (QPushButton *chip : panel->chips())
        rows = std::max(rows, chip->y() / chip->height() + 1);
    QCOMPARE(rows, keys == 0 ? 0 : (keys <= 4 ? 1 : 2));
    for (QPushButton *chip : panel->chips())
        QVERIFY(panel->rect().contains(chip->geometry().translated(0, chip->parentWidget()->y())));
}

// A long key fits its chip: the font comes down where the key needs it.
void TestSearchScreens::longKeysFitTheirChips()
{
    const QStringList keys{QStringLiteral("小兔子乖乖"), QStringLiteral("英语儿歌"), QStringLiteral("a&b")};
    storeHistory(keys);
    SearchViewController *search = openSearch();
    QCOMPARE(search->HistoryPanel()->chips().size(), 3);
    for (int i = 0; i < keys.size(); ++i) {
        QPushButton *chip = search->HistoryPanel()->chips().at(i);
        QCOMPARE(drawnText(chip), keys.at(i));
        const QFontMetrics metrics(chip->font());
        QVERIFY2(metrics.horizontalAdvance(keys.at(i)) <= chip->width() - 4, qPrintable(keys.at(i)));
        QVERIFY(chip->font().pixelSize() <= 14);
    }
}

void TestSearchScreens::clearingAndChips()
{
    storeHistory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    SearchViewController *search = openSearch();
    // A chip only fills the field; the button then searches it and moves it
    // to the front.
    QTest::mouseClick(search->HistoryPanel()->chips().at(2), Qt::LeftButton);
    QCOMPARE(search->SearchText()->text(), QStringLiteral("c"));
    QCOMPARE(search->DoBtnText()->text(), QStringLiteral("搜索"));
    QTest::qWait(20);
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 0);
    QTest::mouseClick(search->SearchPanel()->DoBtn(), Qt::LeftButton);
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    QCOMPARE(SearchHistory::read(UserDefaults::standard()),
             (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    f->nav->popViewController(false);
    QTRY_COMPARE(f->nav->topViewController(), search);

    QTest::mouseClick(search->HistoryPanel()->Trashbtn(), Qt::LeftButton);
    QVERIFY(!search->HistoryPanel()->isVisible());
    UserDefaults::standard().reload();
    QCOMPARE(UserDefaults::standard().value(SearchHistory::kKey).toString(), QString());
    QVERIFY(UserDefaults::standard().contains(SearchHistory::kKey));

    // "取消" leaves and takes the panel with it.
    QPointer<SearchBarPanel> panel = search->SearchPanel();
    QTest::mouseClick(panel->DoBtn(), Qt::LeftButton);
    QTRY_COMPARE(f->nav->viewControllers().size(), 1);
    QTRY_VERIFY(!panel);
}

void TestSearchScreens::panelOnlyOverItsOwnScreen()
{
    SearchViewController *search = openSearch();
    QPointer<SearchBarPanel> panel = search->SearchPanel();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->parentWidget(), f->window.get());
    QCOMPARE(panel->geometry(), QRect(0, 0, 360, 64));
    // A screen pushed above (sign-in after "Relogin") is never covered.
    f->nav->pushViewController(new PlainScreen(QStringLiteral("登录")), false);
    QVERIFY(!panel->isVisible());
    f->nav->popViewController(false);
    QTRY_VERIFY(panel->isVisible());
    // Leaving the stack any other way removes it.
    f->nav->popToRootViewController(false);
    QTRY_VERIFY(!panel);
}

void TestSearchScreens::keyboardKeepsTheListInReach_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("return on an empty field") << QStringLiteral("return");
    QTest::newRow("double tap on the screen") << QStringLiteral("double tap");
    QTest::newRow("clear button") << QStringLiteral("clear");
}

// While the teacher types, the history and every hot topic stay in reach:
// the top of the list stays under the search field, and the list ends
// where the keyboard begins, so its last topic scrolls into view above it.
void TestSearchScreens::keyboardKeepsTheListInReach()
{
    QFETCH(QString, end);
    storeHistory({QStringLiteral("a"), QStringLiteral("b")});
    QStringList names;
    for (int i = 1; i <= 10; ++i)
        names << QStringLiteral("话题%1").arg(i);
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"), topics(names));
    SearchViewController *search = openSearch();
    QTRY_COMPARE(search->hotRows().size(), 10);
    SearchBarPanel *panel = search->SearchPanel();
    QScrollArea *list = search->HotListTable();
    QWidget *window = f->window.get();
    const QRect panelAt = panel->geometry();
    const QRect screenAt = search->geometry();
    QCOMPARE(list->geometry(), search->rect());
    auto windowTop = [window](QWidget *w) { return w->mapTo(window, QPoint(0, 0)).y(); };

    QTest::mouseClick(search->SearchText(), Qt::LeftButton);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    QCOMPARE(Keyboard::shared().input(), search->SearchText());
    const QRect keyboard = Keyboard::shared().frame();
    QTRY_COMPARE(windowTop(list) + list->height(), keyboard.top());
    QCOMPARE(search->geometry(), screenAt);
    QCOMPARE(panel->geometry(), panelAt);
    QVERIFY(panel->isVisible());
    // The history and the first topics show below the field, above the keyboard.
    QVERIFY(windowTop(search->HistoryPanel()) >= panelAt.bottom());
    QVERIFY(search->HistoryPanel()->isVisible());
    QVERIFY(windowTop(search->hotRows().first()) >= panelAt.bottom());
    QVERIFY(windowTop(search->hotRows().first()) + search->hotRows().first()->height() <= keyboard.top());
    // The last topic scrolls up into view above the keyboard.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QPushButton *last = search->hotRows().last();
    QVERIFY(windowTop(last) >= panelAt.bottom());
    QVERIFY(windowTop(last) + last->height() <= keyboard.top());
    list->verticalScrollBar()->setValue(0);

    if (end == QStringLiteral("return")) {
        QTest::keyClick(search->SearchText(), Qt::Key_Return);
    } else if (end == QStringLiteral("double tap")) {
        QTest::mouseDClick(search->HistoryPanel(), Qt::LeftButton);
    } else {
        // The field's own clear button, once there is text to clear.
        QTest::keyClicks(search->SearchText(), QStringLiteral("x"));
        QToolButton *clear = clearButtonOf(search->SearchText());
        QVERIFY(clear);
        QTRY_VERIFY(clear->isVisible());
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(search->SearchText()->text(), QString());
    }
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    QTRY_COMPARE(list->geometry(), search->rect());
    QCOMPARE(search->geometry(), screenAt);
    QCOMPARE(panel->geometry(), panelAt);
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 0);
}

// After the clear button the label reads "取消" again, and the button then
// leaves: one step back, no search.
void TestSearchScreens::clearButtonLeavesCancel()
{
    f->nav->pushViewController(new PlainScreen(QStringLiteral("宝库")), false);
    SearchViewController *search = openSearch();
    QLineEdit *field = search->SearchText();
    QLabel *label = search->DoBtnText();
    QVERIFY(drawsText(label, QStringLiteral("取消")));
    QVERIFY(!drawsText(label, QStringLiteral("搜索")));
    tapCentre(field);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    screen_test::typeText(field, QStringLiteral("zz"));
    QVERIFY(drawsText(label, QStringLiteral("搜索")));

    QToolButton *clear = clearButtonOf(field);
    QVERIFY(clear);
    QTRY_VERIFY(clear->isVisible());
    tapCentre(clear);
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    QCOMPARE(field->text(), QString());
    QVERIFY(search->SearchPanel()->isVisible());
    QVERIFY2(drawsText(label, QStringLiteral("取消")), qPrintable(label->text()));

    QPointer<SearchBarPanel> panel = search->SearchPanel();
    tapCentre(panel->DoBtn());
    QTRY_COMPARE(f->stackTitles(), (QStringList{QStringLiteral("home"), QStringLiteral("宝库")}));
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 0);
    QTRY_VERIFY(!panel);
}

void TestSearchScreens::resultsOpenWithTheKeyboardDown_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("hot topic") << QStringLiteral("topic");
    QTest::newRow("hot topic while typing") << QStringLiteral("typing, topic");
    QTest::newRow("return key") << QStringLiteral("typing, return");
    QTest::newRow("search button") << QStringLiteral("typing, button");
}

// A search ends editing and the results screen begins none by itself: its
// keyboard stays down until she taps its field.
void TestSearchScreens::resultsOpenWithTheKeyboardDown()
{
    QFETCH(QString, start);
    SearchViewController *search = openSearch();
    QTRY_COMPARE(search->hotRows().size(), 2);
    if (start.startsWith(QStringLiteral("typing"))) {
        tapCentre(search->SearchText());
        QTRY_VERIFY(Keyboard::shared().isVisible());
        screen_test::typeText(search->SearchText(), QStringLiteral("兔"));
    }
    if (start.endsWith(QStringLiteral("topic")))
        tapCentre(search->hotRows().at(0));
    else if (start.endsWith(QStringLiteral("return")))
        QTest::keyClick(search->SearchText(), Qt::Key_Return);
    else
        tapCentre(search->SearchPanel()->DoBtn());
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    auto *results = qobject_cast<SearchResultViewController *>(f->nav->topViewController());
    QVERIFY(results);
    QTRY_VERIFY(results->SearchPanel()->isVisible());
    QLineEdit *field = results->SearchPanel()->SearchText();
    // The keyboard follows the focus once the events have been handled.
    QCoreApplication::processEvents();
    QVERIFY(!field->hasFocus());
    QVERIFY(!Keyboard::shared().isVisible());

    tapCentre(field);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    QCOMPARE(Keyboard::shared().input(), field);

    // Its clear button goes back; the search screen begins no editing either.
    QToolButton *clear = clearButtonOf(field);
    QVERIFY(clear);
    QTRY_VERIFY(clear->isVisible());
    tapCentre(clear);
    QTRY_COMPARE(f->nav->topViewController(), search);
    QTRY_VERIFY(search->SearchPanel()->isVisible());
    QTRY_VERIFY(!Keyboard::shared().isVisible());
    QCOMPARE(search->SearchText()->text(), QString());
    QVERIFY(!search->SearchText()->hasFocus());
    QVERIFY(drawsText(search->DoBtnText(), QStringLiteral("取消")));
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
}

void TestSearchScreens::emptiedResultsFieldStillLeaves_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("pad");
    QTest::newRow("phone") << QSize(360, 640) << false;
    QTest::newRow("pad") << QSize(768, 1024) << true;
}

// The panel covers the results' back button. Emptied with Backspace, the
// field keeps its clear button, and one tap on it goes back to the search
// screen; nothing more is searched.
void TestSearchScreens::emptiedResultsFieldStillLeaves()
{
    QFETCH(QSize, screen);
    QFETCH(bool, pad);
    f = std::make_unique<Fixture>(screen, pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
    f->server.route(QStringLiteral("Common.action?getHottestLibrarySearchTopics"), topics({QStringLiteral("儿歌")}));
    f->server.route(QStringLiteral("Common.action?getSearchResults"), results(1, 2));
    f->nav->pushViewController(new PlainScreen(QStringLiteral("宝库")), false);
    SearchViewController *search = openSearch();
    tapCentre(search->SearchText());
    QTRY_VERIFY(Keyboard::shared().isVisible());
    screen_test::typeText(search->SearchText(), QStringLiteral("ab"));
    QTest::keyClick(search->SearchText(), Qt::Key_Return);
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    auto *results = qobject_cast<SearchResultViewController *>(f->nav->topViewController());
    QVERIFY(results);
    QPointer<SearchBarPanel> panel = results->SearchPanel();
    QLineEdit *field = panel->SearchText();
    tapCentre(field);
    QTRY_VERIFY(Keyboard::shared().isVisible());
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
    QVERIFY(drawsText(panel->DoBtnText(), QStringLiteral("搜索")));

    // She sees the button: once the field stands still, it is drawn there.
    QToolButton *clear = clearButtonOf(field);
    QVERIFY(clear);
    QTRY_VERIFY(hasSettled(clear));
    QVERIFY(hasInk(field->grab().toImage(), clear->geometry()));
    tapCentre(clear);
    QTRY_COMPARE(f->nav->topViewController(), search);
    QTRY_VERIFY(!panel);
    QTRY_VERIFY(search->SearchPanel()->isVisible());
    QCOMPARE(f->stackTitles().size(), 3);
    QCOMPARE(search->SearchText()->text(), QString());
    QVERIFY(drawsText(search->DoBtnText(), QStringLiteral("取消")));
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
}

// Playing an item from the results covers the panel with the player;
// closing the player brings the panel back with the key in its field.
void TestSearchScreens::panelComesBackAfterPlaying()
{
    f->server.route(
        QStringLiteral("Common.action?getSearchResults"),
        Action::json(QJsonObject{{QStringLiteral("errorCode"), QStringLiteral("0")},
                                 {QStringLiteral("libraryList"),
                                  QJsonArray{entry(QStringLiteral("p1"), QStringLiteral("mp3"), QStringLiteral("pm"),
                                                   QStringLiteral("http://127.0.0.1:1/a.mp3"))}}}));
    SearchResultViewController *results = openResults(QStringLiteral("儿歌"));
    QTRY_COMPARE(results->BLShowLibArr().size(), 1);
    QPointer<SearchBarPanel> panel = results->SearchPanel();
    QTRY_VERIFY(panel->isVisible());

    tapRow(results, 0);
    auto *player = qobject_cast<MoviePlayerViewController *>(results->opener()->player());
    QVERIFY(player);
    QVERIFY(!panel->isVisible()); // the player is not covered
    if (!player->isFinished())
        QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    QTRY_VERIFY(!results->opener()->player());
    QCOMPARE(f->nav->topViewController(), results);
    QTRY_VERIFY(panel && panel->isVisible());
    QCOMPARE(panel->SearchText()->text(), QStringLiteral("儿歌"));
    QCOMPARE(panel->geometry(), QRect(0, 0, 360, 64));
}

void TestSearchScreens::resultSections_data()
{
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("items");
    QTest::addColumn<QStringList>("sections");
    QTest::newRow("both") << 2 << 3 << QStringList{QStringLiteral("专辑"), QStringLiteral("资源")};
    QTest::newRow("albums only") << 2 << 0 << QStringList{QStringLiteral("专辑")};
    QTest::newRow("items only") << 0 << 3 << QStringList{QStringLiteral("资源")};
    QTest::newRow("neither") << 0 << 0 << QStringList();
}

void TestSearchScreens::resultSections()
{
    QFETCH(int, albums);
    QFETCH(int, items);
    QFETCH(QStringList, sections);
    f->server.route(QStringLiteral("Common.action?getSearchResults"), results(albums, items));
    SearchResultViewController *results = openResults(QStringLiteral("兔"));
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    TableView *table = results->TBTableView();
    const auto firstText = [table] {
        auto *cell = qobject_cast<SearchSectionCell *>(table->cellForRow(0));
        return cell ? cell->label()->text() : QString();
    };
    // An empty answer changes no list: only the first row tells it was handled
    // (it says "请求数据中..." until then).
    if (sections.isEmpty())
        QTRY_COMPARE(firstText(), QStringLiteral("没有符合条件的资源"));
    QTRY_COMPARE(results->CatalogueArr(), sections);
    QTRY_COMPARE(results->BLShowLibArr().size(), items);
    QCOMPARE(table->numberOfRows(), sections.size() * 2 + albums + items + (sections.isEmpty() ? 2 : 0));

    auto *first = qobject_cast<SearchSectionCell *>(table->cellForRow(0));
    QVERIFY(first);
    if (sections.isEmpty()) {
        QCOMPARE(first->label()->text(), QStringLiteral("没有符合条件的资源"));
        QCOMPARE(results->noneBackground(), QColor(254, 116, 114));
        return;
    }
    QCOMPARE(first->label()->text(), QStringLiteral(" ") + sections.first());
    if (albums > 0) {
        auto *album = qobject_cast<SearchAlbumCell *>(table->cellForRow(1));
        QVERIFY(album);
        QCOMPARE(album->textLabel()->text(), QStringLiteral("专辑<b>0</b>"));
        QCOMPARE(album->textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(album->detailTextLabel()->text(), QStringLiteral("12个资源"));
    }
    if (items > 0) {
        // Each item's row is the one that shows it, below the albums.
        for (int i = 0; i < items && i < 2; ++i) {
            TLibTableViewCell *cell = results->cellAt(i);
            QVERIFY(cell);
            QCOMPARE(cell->TLTitle()->text(), QStringLiteral("资源r%1").arg(i));
            QCOMPARE(table->rowForCell(cell), (albums > 0 ? albums + 3 : 1) + i);
        }
    }
    if (albums > 0) {
        // An album lists its items for all ages.
        table->setContentOffset(0);
        QTest::mouseClick(table->cellForRow(1), Qt::LeftButton);
        QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate3")), 1);
        QCOMPARE(f->server.last(QStringLiteral("getLibraryByCate3"))->rawQuery,
                 QStringLiteral(
                     "getLibraryByCate3&tokenId=tok-lib&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=900&libraryType=1"));
        QVERIFY(qobject_cast<SearchDetailViewController *>(f->nav->topViewController()));
        QVERIFY(!results->SearchPanel()->isVisible());
    }
}

void TestSearchScreens::latestSearchWins()
{
    f->server.routeSequence(
        QStringLiteral("Common.action?getSearchResults"),
        {Action::delayed(400, results(0, 5, QStringLiteral("old"))), results(0, 2, QStringLiteral("new"))});
    SearchResultViewController *results = openResults(QStringLiteral("old"));
    QTRY_COMPARE(f->server.count(QStringLiteral("getSearchResults")), 1);
    QLineEdit *field = results->SearchPanel()->SearchText();
    field->setText(QStringLiteral("new"));
    QTest::mouseClick(results->SearchPanel()->DoBtn(), Qt::LeftButton);
    QTRY_COMPARE(results->BLShowLibArr().size(), 2);
    QTRY_COMPARE(RequestOperation::running(), 0); // the old search's answer has come
    QCOMPARE(results->BLShowLibArr().size(), 2);
    QCOMPARE(results->BLShowLibArr().first()->libId.text(), QStringLiteral("new0"));
    QCOMPARE(SearchHistory::read(UserDefaults::standard()).value(0), QStringLiteral("new"));
    // The return key here only ends editing.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    QTest::qWait(30);
    QCOMPARE(f->server.count(QStringLiteral("getSearchResults")), 2);
}

void TestSearchScreens::albumListsAllAgesAndRefreshes()
{
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"),
                    listAnswer({entry(QStringLiteral("a1"), QStringLiteral("mp3"), QStringLiteral("m1")),
                                entry(QStringLiteral("a2"), QStringLiteral("jpg"), QStringLiteral("m2"))}));
    auto album = QSharedPointer<AlbumMode>::create();
    album->cate3Id = QStringLiteral("77");
    album->cate3Name = QStringLiteral("睡前故事");
    auto *detail = new SearchDetailViewController;
    detail->initTopicKey(album);
    f->nav->pushViewController(detail, false);
    QTRY_COMPARE(detail->BLShowLibArr().size(), 2);
    QCOMPARE(detail->navigationItem()->title(), QStringLiteral("睡前故事"));

    // A pull asks again; the rows show each item once.
    for (int pull = 1; pull <= 2; ++pull) {
        turnWheel(detail->TBTableView()->viewport(), QPoint(0, 120));
        QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate3")), 1 + pull);
        QTRY_VERIFY(!detail->refreshControl()->isRefreshing());
        QCOMPARE(detail->BLShowLibArr().size(), 2);
        QCOMPARE(detail->TBTableView()->numberOfRows(), 2);
    }
    // A failed pull ends the indicator; the next pull asks again.
    f->server.route(QStringLiteral("Common.action?getLibraryByCate3"), Action::status(500));
    turnWheel(detail->TBTableView()->viewport(), QPoint(0, 120));
    QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate3")), 4);
    QTRY_VERIFY(!detail->refreshControl()->isRefreshing());
    QCOMPARE(detail->BLShowLibArr().size(), 2);
    turnWheel(detail->TBTableView()->viewport(), QPoint(0, 120));
    QTRY_COMPARE(f->server.count(QStringLiteral("getLibraryByCate3")), 5);
}

// The field shows the placeholder and what she types whole, down to the
// lowest ink, on both screens; a phone's field keeps its height.
void TestSearchScreens::fieldHoldsItsText_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("pad");
    QTest::addColumn<bool>("results");
    QTest::addColumn<int>("height"); // -1: any that holds the text
    QTest::newRow("phone, search") << QSize(360, 640) << false << false << 34;
    QTest::newRow("phone, results") << QSize(360, 640) << false << true << 34;
    QTest::newRow("pad, search") << QSize(768, 1024) << true << false << -1;
    QTest::newRow("pad, results") << QSize(768, 1024) << true << true << -1;
}

void TestSearchScreens::fieldHoldsItsText()
{
    QFETCH(QSize, screen);
    QFETCH(bool, pad);
    QFETCH(bool, results);
    QFETCH(int, height);
    f = std::make_unique<Fixture>(screen, pad ? AppSettings::Idiom::Pad : AppSettings::Idiom::Phone);
    SearchBarPanel *panel = results ? openResults(QString())->SearchPanel() : openSearch()->SearchPanel();
    QTRY_VERIFY(panel->isVisible());
    QLineEdit *field = panel->SearchText();
    QVERIFY(field->geometry().bottom() < panel->height());
    if (height > 0)
        QCOMPARE(field->height(), height);
    for (const QString &typed : {QString(), QStringLiteral("搜索儿歌 gjpqy")}) {
        field->clear();
        screen_test::typeText(field, typed);
        const QImage drawn = field->grab().toImage();
        // Between the rounded ends, left of the clear button.
        const int ink = lowestInk(drawn, field->height() / 2, field->width() - field->height());
        QVERIFY2(ink > 0, qPrintable(typed));
        // A row of the field's grey stays between the ink and the border.
        QVERIFY2(ink < field->height() - 2,
                 qPrintable(QStringLiteral("'%1': ink down to row %2 of %3").arg(typed).arg(ink).arg(field->height())));
    }
}

QTEST_MAIN(TestSearchScreens)
#include "tst_searchscreens.moc"
