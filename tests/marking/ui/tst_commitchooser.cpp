// The upload chooser as the teacher uses it, the batch grid tile and the
// two chooser rows.
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/RequestOperation.h"
#include "marking/ui/BatchCollectionViewCell.h"
#include "marking/ui/ComitCell.h"
#include "marking/ui/ComitTask.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownloadCell.h"
#include "marking/ui/FitWidthLabel.h"
#include "marking/ui/comitTaskDelegate.h"
#include "platform/AppSettings.h"
#include "platform/Dispatch.h"
#include "platform/ui/InputGate.h"
#include "session/ModifyMode.h"
#include "support/TestServer.h"
#include "support/ui/Pointer.h"

#include <QAnimationDriver>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The route the test server answers for each child's upload. Tests count the requests matching it
// to learn how many children were sent.
const QString kSubmit = u"TeacherAssignment.action?submitAnswerZip"_s;

// Holds every animation where it stands while it lives: what shrinks away
// stays under way for as long as the test looks at it.
class HeldAnimations : public QAnimationDriver
{
public:
    HeldAnimations() { install(); }
    ~HeldAnimations() override { uninstall(); }
    // Reporting zero elapsed time for as long as the driver is installed stops every animation it
    // drives. Uninstalling it in the destructor lets them run on.
    qint64 elapsed() const override { return 0; }
};

// Counts comitFinish calls. The upload test expects one call for a whole batch of three children.
class EndCounter : public comitTaskDelegate
{
public:
    void comitFinish() override { ++finishes; }
    int finishes = 0;
};

// Children get ids 501 up to 500 + count and names 孩子1 onward, all at status 7. Passing ticked
// presets Selected, as an earlier chooser would leave it. The answer goes into the shared
// ModifyMode map keyed by id, so each test overwrites the previous test's entries.
StuAsmModeList makeChildren(int count, bool ticked = false)
{
    StuAsmModeList list;
    for (int i = 1; i <= count; ++i) {
        auto stu = QSharedPointer<StuAsmMode>::create();
        stu->stuId = QString::number(500 + i);
        stu->stuName = u"孩子"_s + QString::number(i);
        stu->statusId = u"7"_s;
        stu->score = u"0"_s;
        stu->Selected = ticked;
        list.append(stu);
        // The child's own answer, which goes back with the marking.
        ModifyMode::shared().dataCountDic.insert(
            stu->stuId, {{QVariantMap{{u"answerItem"_s, u"画"_s}, {u"answerNum"_s, u"1"_s}, {u"isPiGai"_s, u"0"_s}}}});
    }
    return list;
}

AsmMode assignment(const QString &type)
{
    AsmMode mode;
    mode.assignmentId = u"77"_s;
    mode.assignmentType = type;
    return mode;
}

QStringList chosenIds(const CommitTaskView &view)
{
    QStringList ids;
    for (const auto &stu : view.SelectedSource())
        ids << stu->stuId.text();
    return ids;
}

// Reads the "checked" property of the widget in column 1 of each row. This checks what is drawn,
// apart from the view's own list of chosen children.
QList<bool> shownTicks(const CommitTaskView &view)
{
    QList<bool> ticks;
    QTableWidget *table = view.ComitTableView();
    for (int row = 0; row < table->rowCount(); ++row)
        ticks << table->cellWidget(row, 1)->property("checked").toBool();
    return ticks;
}

// visualRect gives viewport coordinates, which is why the click goes to the viewport and not to
// the table.
void clickRow(CommitTaskView &view, int row)
{
    QTableWidget *table = view.ComitTableView();
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

} // namespace

class TestCommitChooser : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QWidget> m_screen;
    EndCounter m_hub;

    // The view is a child of m_screen and goes away with it. The QPointer lets tests see the view
    // delete itself once it closes.
    QPointer<CommitTaskView> open(const QString &type, const StuAsmModeList &list)
    {
        auto *view = new CommitTaskView(m_screen->rect(), &m_hub, assignment(type), list, m_screen.get());
        view->show();
        return view;
    }

private Q_SLOTS:
    // Dispatch delays are scaled to 0.05 for every test; cleanup's wait goes through
    // Dispatch::scaled for the same reason.
    void initTestCase() { Dispatch::setDelayScale(0.05); }

    // Each test points the settings at a fresh server and temporary home and clears the HTTP
    // cache. It then sets the token, user and class, and creates the user's database before any
    // view opens. Every submit is answered with errorCode "0".
    void init()
    {
        m_server = std::make_unique<TestServer>();
        m_home = std::make_unique<QTemporaryDir>();
        AppSettings::instance().server = m_server->baseUrl();
        AppSettings::instance().home = m_home->path();
        HttpClient::resetCache();
        Helper::shareHelper().tokenId = u"tok"_s;
        Helper::shareHelper().userName = u"t01"_s;
        ModifyMode::shared().selectedClassId = u"21"_s;
        DataBase::sharedDataBase().createDataBaseWithUserName(u"t01"_s);
        m_server->route(kSubmit, TestServer::Action::json(QJsonObject{{u"errorCode"_s, u"0"_s}}));
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(360, 640);
        m_screen->show();
        m_hub.finishes = 0;
    }

    void cleanup()
    {
        // Waits up to 10 s for the shared ComitTask to finish uploading and packing. Tearing down
        // the server and home before that would let a test's uploads run into the next test.
        QTRY_COMPARE_WITH_TIMEOUT(ComitTask::shareComit().uploadCount(), quint64(0), 10000);
        ComitTask::shareComit().waitForPacking();
        QTest::qWait(Dispatch::scaled(1500));
        m_screen.reset();
        m_server.reset();
        m_home.reset();
    }

    // Types 5 and 6 tick every child on opening; broadcast type 4 and an empty type tick none.
    void preselectionFollowsTheAssignmentType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("chosen");
        QTest::newRow("done alone") << u"5"_s << true;
        QTest::newRow("with the parents") << u"6"_s << true;
        QTest::newRow("broadcast") << u"4"_s << false;
        QTest::newRow("unknown") << u""_s << false;
    }
    void preselectionFollowsTheAssignmentType()
    {
        QFETCH(QString, type);
        QFETCH(bool, chosen);
        // Ticks left from an earlier chooser.
        const StuAsmModeList list = makeChildren(3, true);
        QPointer<CommitTaskView> view = open(type, list);
        QCOMPARE(view->ComitTableView()->rowCount(), 3);
        QCOMPARE(view->ComitTableView()->item(1, 0)->text(), u"孩子2"_s);
        // Preselection overrides the earlier ticks both ways. It also writes into the caller's
        // StuAsmMode objects, as the loop below checks.
        QCOMPARE(shownTicks(*view), QList<bool>(3, chosen));
        QCOMPARE(chosenIds(*view), chosen ? QStringList({u"501"_s, u"502"_s, u"503"_s}) : QStringList());
        for (const auto &stu : list)
            QCOMPARE(stu->Selected, chosen);
        QCOMPARE(view->assignmentId(), u"77"_s);
    }

    void tapsAndInvertCycleAndUploadSendsEachChosenChildOnce()
    {
        const StuAsmModeList list = makeChildren(3);
        QPointer<CommitTaskView> view = open(u"5"_s, list);
        // All three start ticked in type 5, so tapping row 1 unticks 502 only.
        clickRow(*view, 1);
        QCOMPARE(chosenIds(*view), QStringList({u"501"_s, u"503"_s}));
        QCOMPARE(shownTicks(*view), QList<bool>({true, false, true}));

        // The all button inverts each tick: {501, 503} becomes {502}, and a second press gives all
        // three back. Its label reads 反选 after both presses.
        QTest::mouseClick(view->BtnSelectedAll(), Qt::LeftButton);
        QCOMPARE(chosenIds(*view), QStringList({u"502"_s}));
        QCOMPARE(shownTicks(*view), QList<bool>({false, true, false}));
        QCOMPARE(view->BtnSelectedAll()->findChild<QLabel *>()->text(), u"反选"_s);

        QTest::mouseClick(view->BtnSelectedAll(), Qt::LeftButton);
        QCOMPARE(chosenIds(*view), QStringList({u"501"_s, u"502"_s, u"503"_s}));
        QCOMPARE(shownTicks(*view), QList<bool>(3, true));
        QCOMPARE(view->BtnSelectedAll()->findChild<QLabel *>()->text(), u"反选"_s);

        // Uploading closes the view and sends one submit per chosen child. The ids are sorted
        // because the order of arrival is not fixed. The finish count reaches 1, and the shared
        // task keeps this view's delegate.
        QTest::mouseClick(view->BtnStartDownLoad(), Qt::LeftButton);
        QTRY_VERIFY(view.isNull());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->count(kSubmit), 3, 10000);
        QStringList sent;
        for (const auto &request : m_server->requests())
            if (request.matches(kSubmit))
                sent << request.queryValue(u"studentId"_s);
        sent.sort();
        QCOMPARE(sent, QStringList({u"501"_s, u"502"_s, u"503"_s}));
        QTRY_COMPARE(m_hub.finishes, 1);
        QCOMPARE(ComitTask::shareComit().delegate(), static_cast<comitTaskDelegate *>(&m_hub));
    }

    void closingWithoutAChoiceSendsNothing_data()
    {
        QTest::addColumn<int>("children");
        QTest::addColumn<QString>("how");
        QTest::newRow("upload, nobody chosen") << 2 << u"upload"_s;
        QTest::newRow("upload, empty list") << 0 << u"upload"_s;
        QTest::newRow("cancel") << 2 << u"cancel"_s;
        QTest::newRow("dimmed layer") << 2 << u"dimmed"_s;
    }
    void closingWithoutAChoiceSendsNothing()
    {
        QFETCH(int, children);
        QFETCH(QString, how);
        const StuAsmModeList list = makeChildren(children);
        // Upload rows open broadcast type 4 so nobody is ticked. Cancel and dimmed rows open type
        // 5 with everyone ticked, so the closing check below can see that the ticks survive.
        QPointer<CommitTaskView> view = open(how == u"upload"_s ? u"4"_s : u"5"_s, list);
        if (how == u"upload"_s)
            QTest::mouseClick(view->BtnStartDownLoad(), Qt::LeftButton);
        else if (how == u"cancel"_s)
            QTest::mouseClick(view->BtnCancel(), Qt::LeftButton);
        else
            QTest::mouseClick(view->dimmingControl(), Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(view.isNull());
        // A short wait lets any stray upload reach the server before the zero count is taken.
        QTest::qWait(100);
        QCOMPARE(m_server->count(kSubmit), 0);
        // Closing keeps the ticks as they were.
        for (const auto &stu : list)
            QCOMPARE(stu->Selected, how != u"upload"_s);
    }

    // Closing, the chooser takes no tap: the rest of 取消's tap and its
    // double click go nowhere, and a later tap reaches what lies beneath,
    // also while the chooser is still shrinking away.
    void closingTakesNoTaps_data()
    {
        // Two spacings between the pair of taps on 取消.
        QTest::addColumn<int>("gap");
        QTest::newRow("60 ms apart") << 60;
        QTest::newRow("250 ms apart") << 250;
    }
    void closingTakesNoTaps()
    {
        QFETCH(int, gap);
        InputGate::watchTaps();
        // A button filling the screen beneath the chooser. Its clicked count shows which taps fall
        // through.
        auto *beneath = new QPushButton(m_screen.get());
        beneath->setGeometry(m_screen->rect());
        beneath->show();
        QSignalSpy taps(beneath, &QPushButton::clicked);
        QPointer<CommitTaskView> view = open(u"5"_s, makeChildren(2));
        QWidget *window = m_screen.get();
        const QPoint cancel = view->BtnCancel()->mapTo(window, view->BtnCancel()->rect().center());
        {
            // While held, the chooser stays on screen mid-closing. The third tap is therefore
            // aimed at 取消 while the view still exists.
            HeldAnimations held;
            screen_test::quickTaps(window, {cancel, cancel}, gap);
            QVERIFY(view && view->isClosing());
            QCOMPARE(taps.count(), 0);
            screen_test::stampedTap(window, cancel, QTest::lastMouseTimestamp + 1);
            QCOMPARE(taps.count(), 1);
            QVERIFY(view);
        }
        // Once the driver is uninstalled, the closing animation finishes and the view deletes
        // itself.
        QTRY_VERIFY(view.isNull());
        QCOMPARE(m_server->count(kSubmit), 0);
    }

    void batchTileAndChooserRows()
    {
        // On a 160 × 40 tile, the 20-point check sits at x 140, which is 160 − 20, and at y 10,
        // which is (40 − 20) / 2.
        BatchCollectionViewCell tile(QRect(0, 0, 160, 40));
        QCOMPARE(tile.nameLabel()->text(), u"name"_s);
        QCOMPARE(tile.imageV()->property("imageName").toString(), u"check-off.png"_s);
        QCOMPARE(tile.imageV()->geometry(), QRect(140, 10, 20, 20));
        // Passing a name sets it, and a later call without one keeps it. setChecked uses Btn_yes
        // and Btn_no, not the check-off image the tile starts with.
        tile.setChecked(true, u"小明"_s);
        QCOMPARE(tile.nameLabel()->text(), u"小明"_s);
        QCOMPARE(tile.nameLabel()->palette().color(QPalette::WindowText), QColor(Qt::black));
        tile.setChecked(false);
        QCOMPARE(tile.nameLabel()->text(), u"小明"_s);
        QCOMPARE(tile.imageV()->property("imageName").toString(), u"Btn_no.png"_s);
        tile.setChecked(true);
        QCOMPARE(tile.imageV()->property("imageName").toString(), u"Btn_yes.png"_s);
        QVERIFY(!tile.imageV()->pixmap().isNull());

        // A 300-wide row puts the 25-point check at x 260, y 7, and the name at x 15 with a width
        // of 240.
        ComitCell row(0, u"comitCell"_s, QRect(0, 0, 300, 40));
        QLabel *check = row.m_checkImageView();
        QCOMPARE(check->geometry(), QRect(260, 7, 25, 25));
        QCOMPARE(check->property("imageName").toString(), u"check-on.png"_s);
        QCOMPARE(row.m_nameLabel()->geometry(), QRect(15, 0, 240, 40));
        // Calling creat again reuses the same check label and adds no label, so the row still has
        // two.
        row.creat();
        QCOMPARE(row.m_checkImageView(), check);
        QCOMPARE(row.findChildren<QLabel *>().size(), 2);
        // A long name shrinks to the width.
        row.m_nameLabel()->setText(QString(40, u'长'));
        // Forty wide characters do not fit 240 points, so the label's fitted pixel size drops
        // below 15.
        QVERIFY(row.m_nameLabel()->fittedPixelSize() < 15);

        // The pick row starts with remarkCell_unSelect, but setChecked switches between check-on
        // and check-off. The name is kept when none is passed.
        DownloadCell pick(0, u"downloadCell"_s, QRect(0, 0, 300, 40));
        QCOMPARE(pick.m_checkImageView()->property("imageName").toString(), u"remarkCell_unSelect.png"_s);
        QVERIFY(!pick.m_checkImageView()->pixmap().isNull());
        QCOMPARE(pick.m_checkImageView()->geometry(), QRect(270, 7, 25, 25));
        pick.setChecked(true, u"小红"_s);
        QCOMPARE(pick.m_checkImageView()->property("imageName").toString(), u"check-on.png"_s);
        QCOMPARE(pick.studentNameLabel()->text(), u"小红"_s);
        pick.setChecked(false);
        QCOMPARE(pick.m_checkImageView()->property("imageName").toString(), u"check-off.png"_s);
        QCOMPARE(pick.studentNameLabel()->text(), u"小红"_s);
    }
};

QTEST_MAIN(TestCommitChooser)
#include "tst_commitchooser.moc"
