// The action sheet: button indexes as the delegate hears them, the look of
// the rising panel, and that the screen beneath hears nothing.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/InputGate.h"
#include "platform/ui/NavigationController.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

class Recorder : public QObject, public ActionSheetDelegate
{
public:
    QList<QPair<QString, int>> presses; // the sheet's title and the index
    // Records the sheet's title with the index, so a test can tell which sheet a press came from
    // as well as which button was pressed.
    void actionSheetClickedButtonAtIndex(ActionSheet *sheet, int index) override
    {
        presses.append({sheet->title(), index});
    }
};

// A screen that notes every appear and disappear.
class Screen : public BaseViewController
{
public:
    // All four appear and disappear calls go into one count. The tests expect it to stay 0 while a
    // sheet shows and closes, so any call the sheet caused on the screen beneath would show up
    // here.
    int calls = 0;
    void viewWillAppear(bool) override { ++calls; }
    void viewWillDisappear(bool) override { ++calls; }
    void viewDidAppear(bool) override { ++calls; }
    void viewDidDisappear(bool) override { ++calls; }
};

} // namespace

class TestActionSheet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buttonsAndTheirIndexes_data();
    void buttonsAndTheirIndexes();
    void risesFromTheBottomOverAQuietScreen();
    void tapOnTheDimmedWindowCancels();

private:
    std::unique_ptr<AppWindow> m_window;
    Screen *m_screen = nullptr;
};

void TestActionSheet::init()
{
    // Each test gets a new 320 × 568 window with the screen inside a navigation controller. The
    // count is zeroed only after the window is exposed, because showing the root screen itself
    // calls its appear methods.
    m_window = std::make_unique<AppWindow>(QSize(320, 568));
    m_screen = new Screen;
    m_window->setRootViewController(new NavigationController(m_screen));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_screen->calls = 0;
}

void TestActionSheet::cleanup()
{
    // Sheets a test left open are dismissed before the window goes. Pending deferred deletes then
    // run at once, so deleted sheets and widgets don't carry over into the next test.
    for (ActionSheet *sheet : ActionSheet::openSheets())
        sheet->dismiss();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestActionSheet::buttonsAndTheirIndexes_data()
{
    // Each row gives the expected button order: the destructive title first, then the others, then
    // cancel last. cancelIndex is cancel's place in that order, e.g. 2 in "all kinds", and -1 when
    // no cancel title is given.
    QTest::addColumn<QString>("destructive");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("cancelIndex");
    QTest::newRow("delete confirmation") << QStringLiteral("确定") << QStringList{} << QStringLiteral("取消")
                                         << QStringList{QStringLiteral("确定"), QStringLiteral("取消")} << 1;
    QTest::newRow("choices") << QString() << QStringList{QStringLiteral("拍照"), QStringLiteral("从相册选择")}
                             << QStringLiteral("取消")
                             << QStringList{QStringLiteral("拍照"), QStringLiteral("从相册选择"),
                                            QStringLiteral("取消")}
                             << 2;
    QTest::newRow("all kinds") << QStringLiteral("删除") << QStringList{QStringLiteral("转发")}
                               << QStringLiteral("取消")
                               << QStringList{QStringLiteral("删除"), QStringLiteral("转发"), QStringLiteral("取消")}
                               << 2;
    QTest::newRow("no cancel") << QStringLiteral("确定") << QStringList{} << QString()
                               << QStringList{QStringLiteral("确定")} << -1;
}

void TestActionSheet::buttonsAndTheirIndexes()
{
    QFETCH(QString, destructive);
    QFETCH(QStringList, others);
    QFETCH(QString, cancel);
    QFETCH(QStringList, order);
    QFETCH(int, cancelIndex);
    Recorder recorder;
    // Each button once: by its title (as tests of screens do) and by a real tap.
    for (int i = 0; i < order.size(); ++i) {
        auto *sheet = new ActionSheet(QStringLiteral("删除主题?"), &recorder, cancel, destructive, others);
        QCOMPARE(sheet->buttonTitles(), order);
        QCOMPARE(sheet->cancelButtonIndex(), cancelIndex);
        QCOMPARE(sheet->destructiveButtonIndex(), destructive.isEmpty() ? -1 : 0);
        sheet->showInView(m_screen);
        QCOMPARE(ActionSheet::findOpen(QStringLiteral("删除主题?")), sheet);
        // The guard turns null once the sheet is deleted, and the QTRY below waits for that, so
        // the deletion may come after the press is reported.
        QPointer<ActionSheet> guard(sheet);
        if (i % 2 == 0) {
            QVERIFY(sheet->clickButton(order.at(i)));
        } else {
            // A tap is sent only once the panel rests with its bottom on the window's last row,
            // 567 in a 568-high window.
            QTRY_COMPARE(sheet->panel()->geometry().bottom(), m_window->height() - 1);
            // Her finger comes once it stands still.
            QTRY_VERIFY(!InputGate::isComingIn(sheet));
            auto *button = qobject_cast<QPushButton *>(sheet->buttonAtIndex(i));
            QCOMPARE(button->text(), order.at(i));
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Whichever way the button was pressed, the delegate hears its index in the order list,
        // and no sheet remains open.
        QCOMPARE(recorder.presses.last(), qMakePair(QStringLiteral("删除主题?"), i));
        QVERIFY(ActionSheet::openSheets().isEmpty());
        QTRY_VERIFY(!guard);
    }
    // There is exactly one press per button, so no button reported twice.
    QCOMPARE(recorder.presses.size(), order.size());
}

void TestActionSheet::risesFromTheBottomOverAQuietScreen()
{
    Recorder recorder;
    auto *sheet = new ActionSheet(QStringLiteral("删除评论？"), &recorder, QStringLiteral("取消"),
                                  QStringLiteral("确定"), {QStringLiteral("回复")});
    sheet->showInView(m_screen);
    // An overlay of the whole window; it starts below its resting place.
    QCOMPARE(sheet->parentWidget(), m_window.get());
    QCOMPARE(sheet->geometry(), m_window->rect());
    const int startTop = sheet->panel()->y();
    QTRY_COMPARE(sheet->panel()->geometry().bottom(), m_window->height() - 1);
    QVERIFY(startTop > sheet->panel()->y());
    QCOMPARE(m_screen->calls, 0);

    // Title, then the buttons in index order, 44 high; cancel last, 8 above and below.
    auto top = [&](QWidget *w) { return w->mapTo(sheet, QPoint(0, 0)).y(); };
    auto *title = sheet->findChild<QLabel *>(QStringLiteral("actionSheetTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("删除评论？"));
    QWidget *confirm = sheet->buttonAtIndex(0);
    QWidget *reply = sheet->buttonAtIndex(1);
    QWidget *cancel = sheet->buttonAtIndex(2);
    // Here the indexes are 0 for confirm, 1 for reply and 2 for cancel. The cancel gap must sit
    // both above cancel and between its bottom and the window's bottom edge.
    QCOMPARE(top(confirm), top(title) + title->height());
    QCOMPARE(top(reply), top(confirm) + ActionSheet::buttonHeight);
    QCOMPARE(top(cancel), top(reply) + ActionSheet::buttonHeight + ActionSheet::cancelGap);
    for (QWidget *b : {confirm, reply, cancel})
        QCOMPARE(b->height(), ActionSheet::buttonHeight);
    QCOMPARE(top(cancel) + ActionSheet::buttonHeight + ActionSheet::cancelGap, m_window->height());
    // The window is dimmed above the panel.
    const QImage shot = m_window->grab().toImage();
    // The point (160, 100) lies above the panel in the 320-wide window; a lightness under 200
    // there shows the dimming.
    const QColor dimmed = shot.pixelColor(160, 100);
    QVERIFY(dimmed.lightness() < 200);

    sheet->clickButton(QStringLiteral("取消"));
    // Pressing cancel reports index 2 like any other button, and still no screen call follows.
    QCOMPARE(recorder.presses, (QList<QPair<QString, int>>{{QStringLiteral("删除评论？"), 2}}));
    QCOMPARE(m_screen->calls, 0);
}

void TestActionSheet::tapOnTheDimmedWindowCancels()
{
    Recorder recorder;
    auto *sheet =
        new ActionSheet(QStringLiteral("删除主题?"), &recorder, QStringLiteral("取消"), QStringLiteral("确定"));
    sheet->showInView(m_screen);
    QTRY_COMPARE(sheet->panel()->geometry().bottom(), m_window->height() - 1);
    QTRY_VERIFY(!InputGate::isComingIn(sheet));
    // A tap on the panel's own background is no choice.
    const int gap = sheet->buttonAtIndex(1)->mapTo(sheet, QPoint(0, 0)).y() - ActionSheet::cancelGap / 2;
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, gap));
    QVERIFY(recorder.presses.isEmpty());
    // A tap above the panel counts as cancel, so the delegate hears index 1 and the sheet closes.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(160, 100));
    QCOMPARE(recorder.presses, (QList<QPair<QString, int>>{{QStringLiteral("删除主题?"), 1}}));
    QVERIFY(ActionSheet::openSheets().isEmpty());

    // Without a cancel button the tap does nothing.
    auto *only = new ActionSheet(QStringLiteral("删除主题?"), &recorder, QString(), QStringLiteral("确定"));
    only->showInView(m_screen);
    QTRY_VERIFY(!InputGate::isComingIn(only));
    // With no cancel button the same tap reports nothing, the press count stays 1 and the sheet
    // stays open.
    QTest::mouseClick(only, Qt::LeftButton, {}, QPoint(160, 100));
    QCOMPARE(recorder.presses.size(), 1);
    QVERIFY(only->isOpen());
}

QTEST_MAIN(TestActionSheet)
#include "tst_actionsheet.moc"
