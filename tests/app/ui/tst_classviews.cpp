// The home screen's class pop-ups and its title button: what a tap does,
// when they may close, and where their parts lie.
#include "administration/ui/MCTableViewCell.h"
#include "administration/ui/ManageClassDelegate.h"
#include "administration/ui/ManageClassView.h"
#include "app/ui/ClassSelectView.h"
#include "app/ui/ClassSelectedProtocol.h"
#include "session/ModifyMode.h"
#include "core/ui/TitleButtonView.h"
#include "core/ui/TitleButtonViewDelegate.h"
#include "platform/AppSettings.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Records what the views tell their delegate. Like the home screen, it
// remembers a chosen class before the view tries to close.
class Recorder : public QObject,
                 public ClassSelectedProtocol,
                 public ManageClassDelegate,
                 public TitleButtonViewDelegate
{
public:
    // Stores the class as the home screen does, so the views' close check already sees a
    // remembered class; the "nothing, row" case of dropDownCloses depends on this.
    void ChangeClassWithClassId(const QString &classId) override
    {
        log << QStringLiteral("change:") + classId;
        UserDefaults::standard().setValue(QStringLiteral("choseclassId"), classId);
    }
    // Logs the tapped row's class id, so a test can tell which row a button belongs to.
    void ManageClass(const QSharedPointer<ClassModel> &model) override
    {
        log << QStringLiteral("manage:") + model->classId.text();
    }
    void showview() override { log << QStringLiteral("showview"); }
    // Calls in the order the views made them.
    QStringList log;
};

QSharedPointer<ClassModel> classModel(const QString &id, const QString &name)
{
    return ClassModel::fromDictionary({{QStringLiteral("classId"), id}, {QStringLiteral("className"), name}});
}

// Ids 5 and 6, in that order; init() loads the same pair into ModifyMode.
ClassModelList twoClasses()
{
    return {classModel(QStringLiteral("5"), QStringLiteral("大一班")),
            classModel(QStringLiteral("6"), QStringLiteral("中二班"))};
}

// A tap where the teacher's finger lands: on the widget under the point.
void tapAt(QWidget *top, QPoint p)
{
    // childAt returns the deepest visible child at p, so whichever widget really covers the point
    // gets the click, overlays and tap areas included; the top widget is used if nothing covers
    // it.
    QWidget *target = top->childAt(p);
    if (!target)
        target = top;
    // mapFrom turns the point into the target's own coordinates, so the click lands on the same
    // spot on screen.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(top, p));
}

// A tap on a row where the teacher sees it.
void clickRow(QTableWidget *table, int row)
{
    // visualRect is in viewport coordinates; the tap goes 10 points in from the row's left edge at
    // mid-height, mapped to the window and sent through tapAt.
    const QRect r = table->visualRect(table->model()->index(row, 0));
    QWidget *top = table->window();
    tapAt(top, table->viewport()->mapTo(top, r.topLeft() + QPoint(10, r.height() / 2)));
}

} // namespace

class TestClassViews : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();

    void titleFitsItsText();
    void titleTapNeedsNoLiveDelegate();

    void chooserLayout();
    void chooserRowChoosesOneClass();
    void chooserBackground_data();
    void chooserBackground();
    void chooserShrinksLongNames();

    void dropDownLayout();
    void dropDownCloses_data();
    void dropDownCloses();
    void dropDownRebuildsRowsOnShow();

private:
    std::unique_ptr<QTemporaryDir> m_home;
};

// The rows of ManageClassView come from classListDic, keyed by class id, rather than from its
// constructor list, so each test starts with the same two classes there.
void TestClassViews::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    AppSettings::instance().home = m_home->path();
    AppSettings::instance().idiom = AppSettings::Idiom::Phone;
    UserDefaults::standard().reload();
    ModifyMode &state = ModifyMode::shareModify();
    state.classListDic.clear();
    for (const QSharedPointer<ClassModel> &c : twoClasses())
        state.classListDic.insert(c->classId, {{QStringLiteral("classId"), c->classId.text()},
                                               {QStringLiteral("className"), c->className.text()}});
}

// "选择班级" on a 360-point bar: the text centred 10 points left of the
// middle, the arrow right after it, and the whole span tappable.
void TestClassViews::titleFitsItsText()
{
    Recorder recorder;
    QWidget bar;
    bar.resize(360, 44);
    auto *title = new TitleButtonView(QRect(0, 0, 360, 44), &recorder, &bar);
    title->Title(QStringLiteral("选择班级"));
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    const QRect text = title->titleButton()->geometry();
    // QRect::center rounds down (right is left + width - 1), so the +0.5 restores the true centre.
    // On a 360-point bar, the middle is 180, and 10 points left of it is 170.
    QVERIFY(qAbs(text.center().x() + 0.5 - 170) <= 1);
    // Half of the 44-point bar height.
    QVERIFY(qAbs(text.center().y() + 0.5 - 22) <= 1);
    const QRect arrow = title->arrow()->geometry();
    // right() is inclusive, so +1 means the arrow touches the text with no gap.
    QCOMPARE(arrow.left(), text.right() + 1);
    QCOMPARE(arrow.size(), QSize(20, 20));
    const QRect tap = title->tapArea()->geometry();
    // Tappable across the text plus the 20-point arrow, over the full bar height.
    QCOMPARE(tap, QRect(text.left(), 0, text.width() + 20, 44));
    QCOMPARE(title->text(), QStringLiteral("选择班级"));

    // The first two taps land inside the span, at its top-left and bottom-right corners; the next
    // two land 3 points outside it on each side. Only two showview calls are expected.
    tapAt(&bar, QPoint(text.left() + 1, 2));
    tapAt(&bar, QPoint(arrow.right() - 1, 42));
    tapAt(&bar, QPoint(text.left() - 3, 22));
    tapAt(&bar, QPoint(arrow.right() + 3, 22));
    QCOMPARE(recorder.log, (QStringList{QStringLiteral("showview"), QStringLiteral("showview")}));

    // A longer name moves the arrow along.
    title->Title(QStringLiteral("大一班（上午班）"));
    QVERIFY(title->titleButton()->width() > text.width());
    // The arrow stays right against the wider text.
    QCOMPARE(title->arrow()->x(), title->titleButton()->geometry().right() + 1);
}

void TestClassViews::titleTapNeedsNoLiveDelegate()
{
    // On the heap so it can be deleted while the view still refers to it.
    auto *recorder = new Recorder;
    TitleButtonView title(QRect(0, 0, 360, 44), recorder);
    title.Title(QStringLiteral("选择班级"));
    delete recorder;
    // Deleting the recorder makes the view's delegate read back as null.
    QCOMPARE(title.delegate(), nullptr);
    title.ShowView(); // nothing to tell, nothing to crash
}

void TestClassViews::chooserLayout()
{
    Recorder recorder;
    ClassSelectView chooser(QRect(0, 0, 360, 640), &recorder, twoClasses());
    // These numbers come from the 360×640 frame: 36 = 0.1 × 360, 121.6 = 0.19 × 640, 295.2 = 0.82
    // × 360 and 384 = 0.6 × 640.
    QCOMPARE(chooser.cframe(), QRectF(36, 121.6, 295.2, 384));
    // That is 46.08 points; the table's integer row height rounds it to 46.
    QCOMPARE(chooser.rowHeight(), 0.12 * 384);
    QCOMPARE(chooser.ClassSelectTableView()->rowCount(), 2);
    QCOMPARE(chooser.ClassSelectTableView()->rowHeight(0), qRound(0.12 * 384));
    QCOMPARE(chooser.ClassSelectTableView()->item(1, 0)->text(), QStringLiteral("中二班"));
    auto *heading = chooser.panel()->findChild<QLabel *>(QStringLiteral("heading"));
    QVERIFY(heading);
    QCOMPARE(heading->text(), QStringLiteral("请选择班级"));
}

void TestClassViews::chooserRowChoosesOneClass()
{
    Recorder recorder;
    ClassModelList classes = twoClasses();
    // Class 5 starts checked, so the tap must move the check to class 6.
    classes[0]->selected = true;
    QWidget screen;
    screen.resize(360, 640);
    QPointer<ClassSelectView> chooser = new ClassSelectView(QRect(0, 0, 360, 640), &recorder, classes, &screen);
    QSignalSpy closed(chooser.data(), &ClassSelectView::closed);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(chooser->ClassSelectTableView()->cellWidget(0, 1)->property("checked").toBool(), true);

    // Row 1 is class 6.
    clickRow(chooser->ClassSelectTableView(), 1);
    QCOMPARE(recorder.log, QStringList{QStringLiteral("change:6")});
    QVERIFY(!classes[0]->selected);
    QVERIFY(classes[1]->selected);
    QCOMPARE(closed.count(), 1);
    // The chooser is deleted later rather than at once, so QTRY polls the QPointer until it is
    // null.
    QTRY_VERIFY(!chooser);
}

// Only the case with classes and nothing remembered keeps the chooser open.
void TestClassViews::chooserBackground_data()
{
    QTest::addColumn<int>("classes");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("closes");
    QTest::newRow("classes, nothing remembered") << 2 << QString() << false;
    QTest::newRow("classes, one remembered") << 2 << QStringLiteral("5") << true;
    QTest::newRow("no class, nothing remembered") << 0 << QString() << true;
    QTest::newRow("no class, one remembered") << 0 << QStringLiteral("5") << true;
}

// The teacher leaves without a choice only when one is remembered or when
// there is nothing to choose.
void TestClassViews::chooserBackground()
{
    QFETCH(int, classes);
    QFETCH(QString, remembered);
    QFETCH(bool, closes);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), remembered);
    Recorder recorder;
    QWidget screen;
    screen.resize(360, 640);
    QPointer<ClassSelectView> chooser =
        new ClassSelectView(QRect(0, 0, 360, 640), &recorder, classes ? twoClasses() : ClassModelList(), &screen);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // A tap on the panel outside the rows does nothing.
    QTest::mouseClick(chooser->panel(), Qt::LeftButton, {}, QPoint(chooser->panel()->width() - 3, 3));
    QVERIFY(chooser->isVisible());
    QTest::mouseClick(chooser->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(!chooser->isVisible(), closes);
    // Closing by the background tells the delegate nothing.
    QVERIFY(recorder.log.isEmpty());
    if (closes)
        QTRY_VERIFY(!chooser);
}

void TestClassViews::chooserShrinksLongNames()
{
    Recorder recorder;
    const QString longName = QStringLiteral("向阳花幼儿园实验分园大一班（上午班与下午班合并）");
    ClassSelectView chooser(
        QRect(0, 0, 360, 640), &recorder,
        {classModel(QStringLiteral("7"), longName), classModel(QStringLiteral("8"), QStringLiteral("小班"))});
    const QTableWidgetItem *item = chooser.ClassSelectTableView()->item(0, 0);
    QCOMPARE(item->text(), longName);
    // Only a name too wide for the table shrinks below 15 pixels, and only until it fits; the
    // short name keeps 15.
    QVERIFY(item->font().pixelSize() < 15);
    QVERIFY(QFontMetrics(item->font()).horizontalAdvance(longName) <= chooser.ClassSelectTableView()->width());
    QCOMPARE(chooser.ClassSelectTableView()->item(1, 0)->font().pixelSize(), 15);
}

// A drop-down 500 points high has a panel 300 points high and rows 36 high.
void TestClassViews::dropDownLayout()
{
    Recorder recorder;
    // The view takes its frame's size but sits at the origin of its parent.
    ManageClassView dropDown(QRect(40, 70, 400, 500), &recorder, {});
    QCOMPARE(dropDown.geometry(), QRect(0, 0, 400, 500));
    // Same fractions as the chooser: 40 = 0.1 × 400, 95 = 0.19 × 500, 328 = 0.82 × 400 and 300 =
    // 0.6 × 500.
    QCOMPARE(dropDown.cframe(), QRectF(40, 95, 328, 300));
    QCOMPARE(dropDown.rowHeight(), 36.0);
    // The empty constructor list still gives two rows, because show(true) builds them from
    // classListDic.
    dropDown.show(true);
    QCOMPARE(dropDown.MClassTableView()->rowCount(), 2);
    QCOMPARE(dropDown.MClassTableView()->rowHeight(0), 36);
    auto *cell = qobject_cast<MCTableViewCell *>(dropDown.MClassTableView()->cellWidget(1, 0));
    QVERIFY(cell);
    // w = 320, so the button is (211.2, 6.48, 89.6, 22.68) before toRect rounds it.
    const double w = 0.8 * 400, h = 36;
    QCOMPARE(cell->MCButton()->geometry(), QRectF(0.66 * w, 0.18 * h, 0.28 * w, 0.63 * h).toRect());
    // Each cell's tag is its row index.
    QCOMPARE(cell->tag(), 1);
}

// A row tap always closes, because the Recorder remembers the class first. A background or button
// tap closes only when a class was already remembered. Button taps report the row's class whatever
// happens.
void TestClassViews::dropDownCloses_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("tap");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("remembered, background")
        << QStringLiteral("5") << QStringLiteral("background") << true << QStringList();
    QTest::newRow("remembered, row") << QStringLiteral("5") << QStringLiteral("row") << true
                                     << QStringList{QStringLiteral("change:6")};
    QTest::newRow("remembered, button") << QStringLiteral("5") << QStringLiteral("button") << true
                                        << QStringList{QStringLiteral("manage:6")};
    QTest::newRow("nothing, background") << QString() << QStringLiteral("background") << false << QStringList();
    // The row's class is remembered before the drop-down tries to close.
    QTest::newRow("nothing, row") << QString() << QStringLiteral("row") << true
                                  << QStringList{QStringLiteral("change:6")};
    QTest::newRow("nothing, button") << QString() << QStringLiteral("button") << false
                                     << QStringList{QStringLiteral("manage:6")};
}

void TestClassViews::dropDownCloses()
{
    QFETCH(QString, remembered);
    QFETCH(QString, tap);
    QFETCH(bool, closes);
    QFETCH(QStringList, told);
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), remembered);
    Recorder recorder;
    QWidget screen;
    screen.resize(360, 576);
    auto *dropDown = new ManageClassView(screen.rect(), &recorder, {}, &screen);
    dropDown->show(true);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QVERIFY(dropDown->isVisible());

    QTableWidget *table = dropDown->MClassTableView();
    // The test does not assume the row order of classListDic; it finds class 6 ("中二班") by its cell
    // label.
    const int row =
        table->cellWidget(0, 0)->findChild<QLabel *>(QStringLiteral("textLabel"))->text() == QStringLiteral("中二班")
            ? 0
            : 1;
    if (tap == QLatin1String("background"))
        QTest::mouseClick(dropDown->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 5));
    else if (tap == QLatin1String("row"))
        clickRow(table, row);
    else
        QTest::mouseClick(qobject_cast<MCTableViewCell *>(table->cellWidget(row, 0))->MCButton(), Qt::LeftButton);
    QCOMPARE(recorder.log, told);
    QCOMPARE(dropDown->isVisible(), !closes);
    // ishow follows the same state as visibility.
    QCOMPARE(dropDown->ishow(), !closes);
}

// Rows follow the teacher's classes as they are at each show, and every
// button opens the class of its own row.
void TestClassViews::dropDownRebuildsRowsOnShow()
{
    // A remembered class, so removeSelf can close the drop-down.
    UserDefaults::standard().setValue(QStringLiteral("choseclassId"), QStringLiteral("5"));
    Recorder recorder;
    QWidget screen;
    screen.resize(360, 576);
    auto *dropDown = new ManageClassView(screen.rect(), &recorder, {}, &screen);
    dropDown->show(true);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Hides the drop-down before the class list changes under it.
    dropDown->removeSelf();
    QVERIFY(!dropDown->ishow());

    // Swaps in 12 classes with ids 300 to 311, more than the panel shows at once.
    ModifyMode &state = ModifyMode::shareModify();
    state.classListDic.clear();
    for (int i = 0; i < 12; ++i) {
        const QString id = QString::number(300 + i);
        state.classListDic.insert(
            id, {{QStringLiteral("classId"), id}, {QStringLiteral("className"), QStringLiteral("班%1").arg(i)}});
    }
    dropDown->show(true);
    // The view's own show(bool) hides QWidget::show, so the base version is named outright.
    dropDown->QWidget::show();
    QTableWidget *table = dropDown->MClassTableView();
    QCOMPARE(table->rowCount(), 12);
    // Scrolls so that row 11 is laid out and visible before it is clicked.
    table->scrollToBottom();
    auto *last = qobject_cast<MCTableViewCell *>(table->cellWidget(11, 0));
    QTRY_VERIFY(last->isVisible());
    QTest::mouseClick(last->MCButton(), Qt::LeftButton);
    // Row 11 is expected to hold class 311 (300 + 11), so every button reports its own row's
    // class.
    QCOMPARE(recorder.log, QStringList{QStringLiteral("manage:311")});
}

QTEST_MAIN(TestClassViews)
#include "tst_classviews.moc"
