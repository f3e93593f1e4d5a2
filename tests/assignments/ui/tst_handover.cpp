// The task hub handing over to marking: the panel's download picker and the
// downloads it starts, tiles opening the marking screen or the picker,
// "下一个" walking on to the next child, and the whole round of a teacher's
// work through the hub: answers downloaded, one child marked and sent back
// through the upload chooser, the others marked in one batch.
#include "HandOver.h"
#include "HubFixture.h"
#include "MarkingSteps.h"

#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/TaskHandOver.h"
#include "assignments/ui/TaskViewController.h"
#include "core/ui/CommonStatusBar.h"
#include "core/ui/PopupShrink.h"
#include "marking/ui/BatchJobsView.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/DownloadHelp.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/RefreshControl.h"
#include "support/ui/Pointer.h"
#include "marking/AnswerItemMode.h"
#include "platform/Asset.h"
#include "support/Fixtures.h"
#include "support/FullDisk.h"
#include "support/ZipContents.h"
#include "platform/OfficeConverter.h"
#include "support/VideoFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hub_test;

namespace {

// A tap where the teacher's finger lands on `target`: the event goes to
// whatever the window shows on top at that point. Returns that widget.
QWidget *tapThrough(QWidget *window, QWidget *target)
{
    const QPoint at = target->mapTo(window, target->rect().center());
    QWidget *top = window->childAt(at);
    if (!top)
        top = window;
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(window, at));
    return top;
}

// Holds a picture back: its file becomes a pipe, so whoever reads it waits
// until release() hands over the picture's bytes.
class PictureGate
{
public:
    explicit PictureGate(const QString &path) : m_path(QFile::encodeName(path))
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            m_bytes = file.readAll();
        file.close();
        m_ready = !m_bytes.isEmpty() && QFile::remove(path) && ::mkfifo(m_path.constData(), 0600) == 0;
    }
    ~PictureGate()
    {
        // A reader still waiting gets an empty picture rather than hanging.
        if (!m_released && m_ready) {
            const int fd = ::open(m_path.constData(), O_RDWR);
            if (fd >= 0)
                ::close(fd);
        }
    }
    bool isReady() const { return m_ready; }
    // Waits for the reader to open the pipe, then hands it the bytes.
    bool release()
    {
        m_released = true;
        const int fd = ::open(m_path.constData(), O_WRONLY);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, m_bytes.constData(), size_t(m_bytes.size())) == m_bytes.size();
        ::close(fd);
        return written;
    }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    bool m_ready = false;
    bool m_released = false;
};

// An assignment's answers file: child id → the texts of its one list.
void writeAnswers(const QString &asmId, const QMap<QString, QStringList> &children)
{
    QVariantMap root;
    for (auto it = children.cbegin(); it != children.cend(); ++it) {
        QVariantList items;
        int number = 0;
        for (const QString &text : it.value())
            items.append(QVariantMap{{u"answerItem"_s, text},
                                     {u"answerNum"_s, QString::number(++number)},
                                     {u"answerType"_s, u"1"_s},
                                     {u"createTime"_s, u"1700000100"_s},
                                     {u"cycleNum"_s, u"0"_s},
                                     {u"isPiGai"_s, u"0"_s}});
        root.insert(it.key(), QVariantList{QVariant(items)});
    }
    const QString folder = QuestionPackage::paths(asmId).folder;
    QDir().mkpath(folder);
    QVERIFY(PlistFile::write(folder + u"/StuAnswer_"_s + asmId + u".plist"_s, root));
}

QStringList listTexts(const QList<QVariantMap> &items)
{
    QStringList texts;
    for (const QVariantMap &item : items)
        texts << item.value(u"answerItem"_s).toString();
    return texts;
}

// The children of an assignment's children-list file, in its order.
QStringList storedChildren(const QString &asmId)
{
    QStringList ids;
    const QString path = QuestionPackage::paths(asmId).folder + u"/StuList_5.plist"_s;
    for (const QVariant &entry : PlistFile::read(path).toList())
        ids << entry.toMap().value(u"stuId"_s).toString();
    return ids;
}

// Taps the child's tile on the hub; the marking screen it opened, or null.
StuTaskInfViewController *openChild(HubFixture &f, TaskViewController *hub, const QString &stuId)
{
    int at = -1;
    if (!shownChild(hub, stuId, &at))
        return nullptr;
    hub->didSelectTile(at);
    return qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
}

// Opens assignment 89 of the same class as the assignment list does, and
// waits until both its first lists are handled.
TaskViewController *openOtherHub(HubFixture &f)
{
    auto other = QSharedPointer<AsmMode>::create(*f.assignment);
    other->assignmentId = u"89"_s;
    other->assignmentName = u"认识动物"_s;
    return f.pushHub(true, other);
}

// The shared state the open hub works from, in words: its children, the
// three queues and each child's first answer list.
QStringList sharedStateInWords()
{
    const ModifyMode &state = ModifyMode::shared();
    QStringList words{u"children "_s + HubFixture::ids(state.stuAsmListArr).join(u','),
                      u"download "_s + HubFixture::ids(state.TaskWaitDownArr).join(u','),
                      u"upload "_s + HubFixture::ids(state.TaskWaitUpArr).join(u','),
                      u"batch "_s + HubFixture::ids(state.TaskWaitBatchArr).join(u',')};
    for (auto it = state.dataCountDic.cbegin(); it != state.dataCountDic.cend(); ++it)
        words << it.key() + u": "_s + listTexts(it.value().value(0)).join(u'|');
    return words;
}

BatchJobsView *openBatch(TaskViewController *hub)
{
    Fixture::tap(hub->panelButton(TaskViewController::BatchButton));
    for (BatchJobsView *view : hub->findChildren<BatchJobsView *>())
        if (!PopupShrink::isClosing(view))
            return view;
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(DocumentViewController::Shown)

class TestHandOver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        ReplyHandlerUi::install();
    }

    void downloadPickerStartsTheWaitingChildrenInOrder()
    {
        HubFixture f;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"4"_s), handIn(u"3"_s, u"2"_s)}));
        f.server->route(u"TeacherAssignment.action?downloadAnswerZip"_s, TestServer::Action::status(404));
        TaskViewController *hub = f.pushHub();
        hub->SelectBtn(TaskViewController::DownloadButton);
        auto *picker = hub->findChild<DownTaskView *>();
        QVERIFY(picker);
        QCOMPARE(picker->SelectedData().size(), 2);
        QTest::mouseClick(picker->button(DownTaskView::DownloadTag), Qt::LeftButton);
        QVERIFY(!hub->isUserInteractionEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(u"TeacherAssignment.action?downloadAnswerZip"_s), 2, 10000);
        QStringList order;
        for (const auto &request : f.server->requests()) {
            if (!request.matches(u"TeacherAssignment.action?downloadAnswerZip"_s))
                continue;
            order << request.queryValue(u"studentId"_s);
            QCOMPARE(request.queryValue(u"assignmentId"_s), u"88"_s);
            QCOMPARE(request.queryValue(u"classId"_s), u"5"_s);
            QCOMPARE(request.queryValue(u"getFull"_s), u"1"_s);
            QVERIFY(!request.queryValue(u"tokenId"_s).isEmpty());
        }
        QCOMPARE(order, (QStringList{u"1"_s, u"2"_s}));
        // Touches come back when the queue has run empty.
        QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 10000);
    }

    void tilesOpenMarkingOrThePicker()
    {
        HubFixture f;
        HubFixture::localRow(u"2"_s, u"8"_s, u"3"_s);
        f.server->route(kHandIn,
                        handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"8"_s, u"3"_s), handIn(u"3"_s, u"2"_s)}));
        TaskViewController *hub = f.pushHub();
        const auto indexOf = [hub](const QString &id) {
            for (int i = 0; i < hub->CollectionArr().size(); ++i)
                if (hub->CollectionArr().at(i)->stuId.text() == id)
                    return i;
            return -1;
        };
        // Not handed in: nothing.
        hub->didSelectTile(indexOf(u"3"_s));
        QVERIFY(!hub->findChild<DownTaskView *>());
        QCOMPARE(f.nav->topViewController(), hub);
        // Handed in, not fetched: the picker over every waiting child.
        hub->didSelectTile(indexOf(u"1"_s));
        QVERIFY(hub->findChild<DownTaskView *>());
        hub->findChild<DownTaskView *>()->deleteLater();
        // A child whose answers are on the device opens marking, even sent back.
        hub->didSelectTile(indexOf(u"2"_s));
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);
        QCOMPARE(marking->sMode()->stuId.text(), u"2"_s);
        QCOMPARE(ModifyMode::shared().selectedStuId, u"2"_s);
    }

    void markingScreenOpensAttachmentsAsTheHub_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<DocumentViewController::Shown>("shown");
        using Shown = DocumentViewController::Shown;
        QTest::newRow("PNG") << 0 << u"picture viewer"_s << Shown::Nothing;
        QTest::newRow("jpeg") << 1 << u"document viewer"_s << Shown::Picture;
        QTest::newRow("pdf") << 2 << u"document viewer"_s << Shown::Pdf;
        QTest::newRow("MP4") << 3 << u"movie player"_s << Shown::Nothing;
        QTest::newRow("rmvb") << 4 << u"alert"_s << Shown::Nothing;
        QTest::newRow("docx") << 5 << u"document viewer"_s << Shown::Message;
        QTest::newRow("txt") << 6 << u"document viewer"_s << Shown::Text;
    }

    void markingScreenOpensAttachmentsAsTheHub()
    {
        QFETCH(int, index);
        QFETCH(QString, opens);
        QFETCH(DocumentViewController::Shown, shown);
        const OfficeConverter::Options office = OfficeConverter::defaults();
        HubFixture f;
        OfficeConverter::defaults().program = f.home.filePath(u"no-office/soffice"_s);
        Fixtures::VideoShape shape;
        shape.frames = 40;
        QVERIFY(Fixtures::writeVideo(HubFixture::unpacked() + u"/res/clip"_s, shape));
        HubFixture::localRow(u"2"_s, u"5"_s);
        f.server->route(kHandIn, handInReply({handIn(u"2"_s, u"5"_s)}));
        TaskViewController *hub = f.pushHub();
        hub->didSelectTile(0);
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);

        // Unfolded, the header shows the hub's attachment box.
        QTest::mouseClick(marking->TaskView()->TaskDetailView(), Qt::LeftButton);
        QWidget *attach = marking->TaskView()->AttachView();
        QVERIFY(attach);
        QWidget *box = attach->findChild<QWidget *>(u"resourceBox"_s);
        QVERIFY(box);
        QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共7个"_s);
        QCOMPARE(box->geometry(), QRect(5, 0, marking->width() - 20, 7 * 30 + 40));
        QCOMPARE(attach->height(), box->height() + 10);
        QWidget *row = box->findChild<QWidget *>(u"resource%1"_s.arg(index));
        QVERIFY(row);
        QCOMPARE(row->property("iconName").toString(),
                 QuestionContent::iconName(f.resources.at(index).toObject().value(u"fileSuffix"_s).toString()));

        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        auto *panel = marking->findChild<QuestionPanel *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(panel);
        if (opens == u"picture viewer"_s) {
            ScanImageView *viewer = panel->pictureViewer();
            QTRY_VERIFY(viewer && viewer->isVisible());
            QCOMPARE(viewer->parentWidget(), marking);
            QTRY_COMPARE(viewer->geometry(), marking->rect());
            // Keys typed while it is up, Tab first, reach no input under it.
            QWindow *window = f.window->windowHandle();
            QTest::keyClick(window, Qt::Key_Tab);
            QTest::keyClick(window, 'X');
            QTest::keyClick(window, 'Y');
            QTest::keyClick(window, Qt::Key_Return);
            QLineEdit *field = marking->ChatkeyBordView()->textField();
            QVERIFY(!field->hasFocus());
            for (const ChartMessage &m : marking->ShowMessageCellArr())
                QVERIFY(!m.isTeacher());
            screen_test::tapAt(viewer, viewer->rect().center());
            QTRY_VERIFY(!viewer->isVisible());
            QVERIFY(!f.nav->isNavigationBarHidden());
            QVERIFY(!field->hasFocus());
        } else if (opens == u"movie player"_s) {
            QTRY_VERIFY(panel->moviePlayer());
            QCOMPARE(f.nav->presentedViewController(), static_cast<BaseViewController *>(panel->moviePlayer()));
            panel->moviePlayer()->done();
            QTRY_VERIFY(!f.nav->presentedViewController());
        } else if (opens == u"alert"_s) {
            AlertView *alert = AlertView::findOpen(u"暂不支持此格式视频播放"_s);
            QVERIFY(alert);
            alert->clickButton(u"确定"_s);
        } else {
            DocumentViewController *viewer = nullptr;
            QTRY_VERIFY((viewer = qobject_cast<DocumentViewController *>(f.nav->topViewController())));
            QTRY_VERIFY(viewer->shown() != DocumentViewController::Shown::Nothing);
            QCOMPARE(viewer->shown(), shown);
            f.nav->popViewController(false);
        }
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(marking));
        OfficeConverter::defaults() = office;
    }

    void broadcastTileWithoutAnswersDoesNothing()
    {
        HubFixture f;
        f.assignment->assignmentType = u"4"_s;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
        TaskViewController *hub = f.pushHub();
        hub->didSelectTile(0);
        QVERIFY(!hub->findChild<DownTaskView *>());
    }

    void nextChildWalksOnThenReturnsToTheHub()
    {
        HubFixture f;
        for (const QString &id : {u"1"_s, u"2"_s})
            HubFixture::localRow(id, u"5"_s);
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"4"_s)}));
        TaskViewController *hub = f.pushHub();
        ModifyMode::shared().dataCountDic.insert(u"1"_s, {{}});
        ModifyMode::shared().dataCountDic.insert(u"2"_s, {{}});
        const StuAsmModeList &shown = hub->CollectionArr();
        int at = 0;
        while (at < shown.size() && shown.at(at)->stuId.text() != u"1"_s)
            ++at;
        QVERIFY(at + 1 < shown.size() && shown.at(at + 1)->stuId.text() == u"2"_s);
        const auto first = shown.at(at);
        hub->didSelectTile(at);
        auto *marking = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(marking);
        QTest::mouseClick(marking->TaskView()->flower(2), Qt::LeftButton);
        QTest::mouseClick(marking->navigationItem()->rightBarButton(), Qt::LeftButton);
        auto *second = qobject_cast<StuTaskInfViewController *>(f.nav->topViewController());
        QVERIFY(second && second != marking);
        QCOMPARE(first->statusId.text(), u"7"_s);
        QCOMPARE(first->score.text(), u"3"_s);
        QString stored;
        for (const auto &row : HubFixture::rows())
            if (row.value(u"stuId"_s) == first->stuId.text())
                stored = row.value(u"statusId"_s) + u"/"_s + row.value(u"score"_s);
        QCOMPARE(stored, u"7/3"_s);

        // Nothing follows with answers on the device: back to the hub, every
        // marking screen closed.
        QTest::mouseClick(second->navigationItem()->rightBarButton(), Qt::LeftButton);
        QTRY_COMPARE(f.nav->topViewController(), hub);
    }

    void teachersRoundTripThroughTheHub()
    {
        HubFixture f;
        const QJsonObject accepted{{u"errorCode"_s, u"0"_s}};
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s), handIn(u"2"_s, u"4"_s), handIn(u"3"_s, u"4"_s)}));
        f.server->route(kConfirm, TestServer::Action::json(accepted));
        f.server->routeSequence(kDownload, {TestServer::Action::bytes(answerPackage(u"1"_s)),
                                            TestServer::Action::bytes(answerPackage(u"2"_s)),
                                            TestServer::Action::bytes(answerPackage(u"3"_s))});
        f.server->route(kSubmit, TestServer::Action::json(accepted));
        CommonStatusBar *status = CommonStatusBar::shareStatusBar();
        StatusLog log;
        TaskViewController *hub = f.pushHub();

        // Panel button 1: the three children are fetched.
        QCOMPARE(hub->panelLabel(TaskViewController::DownloadButton)->text(), u"待下载:3"_s);
        Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
        auto *picker = hub->findChild<DownTaskView *>();
        QVERIFY(picker);
        Fixture::tap(picker->button(DownTaskView::DownloadTag));
        const int lists = f.server->count(kHandIn);
        QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 15000);
        QTRY_VERIFY(status->isHidden());
        QVERIFY2(log.shown(u"正在下载王子涵作业:"_s), qPrintable(log.texts.join(u'\n')));
        QCOMPARE(log.texts.last(), u"下载完成，刷新列表..."_s);
        // The grid and panel come from the device; the list is not fetched again.
        QCOMPARE(f.server->count(kHandIn), lists);
        for (int row = 0; row < hub->gridModel()->rowCount(); ++row)
            QCOMPARE(hub->gridModel()->childAt(row)->statusId.text(), u"5"_s);
        QCOMPARE(hub->panelLabel(TaskViewController::DownloadButton)->text(), u"待下载:0"_s);
        QVERIFY(hub->panelButton(TaskViewController::BatchButton)->isEnabled());
        for (const QString &id : {u"1"_s, u"2"_s, u"3"_s})
            QCOMPARE(filedTexts(id), QStringList{u"答案"_s + id});

        // The first child marked on the marking screen: a comment, three flowers.
        int at = -1;
        QVERIFY(shownChild(hub, u"1"_s, &at));
        hub->didSelectTile(at);
        QVERIFY(markOnTheScreen(f.nav, u"画得真好"_s, 2));
        QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));

        // The app starts again: the hub reads everything from the device.
        f.nav->popViewController(false);
        QTRY_COMPARE(f.nav->viewControllers().size(), 1);
        ModifyMode::shared().dataCountDic.clear();
        ModifyMode::shared().stuAsmListArr.clear();
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s), handIn(u"3"_s, u"5"_s)}));
        hub = f.pushHub();
        QCOMPARE(hub->panelLabel(TaskViewController::UploadButton)->text(), u"待上传:1"_s);

        // Panel button 2: the first child goes back through the upload chooser.
        Fixture::tap(hub->panelButton(TaskViewController::UploadButton));
        auto *chooser = hub->findChild<CommitTaskView *>();
        QVERIFY(chooser);
        QCOMPARE(HubFixture::ids(chooser->DataSource()), QStringList{u"1"_s});
        const int listsBeforeUpload = f.server->count(kHandIn);
        Fixture::tap(chooser->BtnStartDownLoad());
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 1, 10000);
        // The upload run ends with a fresh list from the server.
        QTRY_VERIFY_WITH_TIMEOUT(f.server->count(kHandIn) > listsBeforeUpload, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(shownChild(hub, u"1"_s)->statusId.text(), u"8"_s, 10000);
        QCOMPARE(sentBack(*f.server, u"1"_s), u"1:答案1|画得真好:3"_s);

        // Panel button 3: the other two in one batch, as the teacher taps.
        QTRY_VERIFY(hub->isUserInteractionEnabled() && hub->panelButton(TaskViewController::BatchButton)->isEnabled());
        BatchJobsView *batch = openBatch(hub);
        QVERIFY(batch);
        QStringList offered = HubFixture::ids(batch->dataSource());
        offered.sort();
        QCOMPARE(offered, (QStringList{u"2"_s, u"3"_s}));
        QWidget *window = f.window.get();
        // The panel lies above the veil: a tap on a child ticks, not closes.
        QVERIFY(batch->tile(0) && batch->tile(0)->isVisible());
        QWidget *tapped = tapThrough(window, batch->tile(0));
        QVERIFY(batch->tile(0)->isAncestorOf(tapped));
        QVERIFY(!PopupShrink::isClosing(batch));
        QVERIFY(!batch->dataSource().at(0)->Selected);
        tapThrough(window, batch->tile(0));
        QCOMPARE(batch->selectedSource().size(), 2);
        tapThrough(window, batch->flower(3));
        QCOMPARE(batch->score(), 4);
        QVERIFY(batch->remarkTextView()->isVisible());
        tapThrough(window, batch->remarkTextView()->viewport());
        QVERIFY(batch->remarkTextView()->hasFocus());
        batch->remarkTextView()->insertPlainText(u"都很认真"_s);
        auto *strip = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(batch->remarkTextView()));
        QVERIFY(strip);
        QTest::mouseClick(strip->doneButton(), Qt::LeftButton);
        QCOMPARE(batch->RemarkText(), u"都很认真"_s);
        QVERIFY(!PopupShrink::isClosing(batch));
        const int listsBeforeBatch = f.server->count(kHandIn);
        tapThrough(window, batch->button(BatchJobsView::UploadTag));
        // It closes at once, without waiting for the uploads.
        QVERIFY(PopupShrink::isClosing(batch));
        // Opened again while the two are on their way: nobody is offered twice.
        BatchJobsView *again = openBatch(hub);
        QVERIFY(again);
        QVERIFY(again->dataSource().isEmpty());
        Fixture::tap(again->button(BatchJobsView::CancelTag));

        QTRY_VERIFY(log.shown(u"等待上传..."_s));

        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 3, 10000);
        QTRY_VERIFY(log.shown(u"学生李欣怡上成功!"_s) && log.shown(u"学生张浩然上成功!"_s));
        QTRY_VERIFY_WITH_TIMEOUT(f.server->count(kHandIn) > listsBeforeBatch, 10000);
        QCOMPARE(sentBack(*f.server, u"2"_s), u"2:答案2|都很认真:4"_s);
        QCOMPARE(sentBack(*f.server, u"3"_s), u"3:答案3|都很认真:4"_s);
        // Every child is sent back, on the device and in the grid.
        const auto allSentBack = [] {
            const auto rows = HubFixture::rows();
            return rows.size() == 3 && std::all_of(rows.cbegin(), rows.cend(), [](const DataBase::Row &row) {
                       return row.value(u"statusId"_s) == u"8"_s;
                   });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allSentBack(), 10000);
        QTRY_COMPARE(shownChild(hub, u"2"_s)->statusId.text(), u"8"_s);
        QTRY_COMPARE(shownChild(hub, u"3"_s)->statusId.text(), u"8"_s);
        // The remark stays with each child's answers.
        QCOMPARE(filedTexts(u"2"_s), (QStringList{u"答案2"_s, u"都很认真"_s}));
        QCOMPARE(filedTexts(u"3"_s), (QStringList{u"答案3"_s, u"都很认真"_s}));
    }

    // A picture comment written late, after the teacher has left for another
    // assignment's hub: it joins its own child of its own assignment, in that
    // assignment's answers file, and the other assignment's answers, in the
    // shared state and on disk, stay as they were.
    void lateCommentStaysWithItsAssignment()
    {
        HubFixture f;
        HubFixture::localRow(u"1"_s, u"5"_s);
        HubFixture::childItem(u"1"_s, u"答案1"_s, u"1"_s);
        writeAnswers(u"88"_s, {{u"1"_s, {u"答案1"_s}}, {u"2"_s, {u"答案2"_s}}});
        writeAnswers(u"89"_s, {{u"1"_s, {u"乙答案1"_s}}, {u"3"_s, {u"乙答案3"_s}}});
        const QString otherFile = QuestionPackage::paths(u"89"_s).folder + u"/StuAnswer_89.plist"_s;
        const QByteArray otherBefore = readFile(otherFile);
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s)}));
        TaskViewController *hub = f.pushHub();
        StuTaskInfViewController *marking = openChild(f, hub, u"1"_s);
        QVERIFY(marking);

        // A picture chosen, still on its way to the marking folder...
        const QString photo = f.home.filePath(u"photos/p.png"_s);
        QVERIFY(writeFile(photo, png(Qt::darkGreen)));
        const std::optional<Asset> asset = Asset::fromFile(photo);
        QVERIFY(asset);
        PictureGate gate(photo);
        QVERIFY(gate.isReady());
        marking->imagePickerControllerDidSelectAssets(nullptr, {*asset}, false);

        // ...while she goes back to the list and opens another assignment.
        QSignalSpy hubHandled(hub, &TaskViewController::listHandled);
        QTest::mouseClick(marking->navigationItem()->leftBarButton(), Qt::LeftButton);
        QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
        QVERIFY(hubHandled.wait(tc_test::kWaitMs));
        f.nav->popViewController(false);
        TaskViewController *otherHub = openOtherHub(f);
        QVERIFY(otherHub);
        ModifyMode &state = ModifyMode::shared();
        QCOMPARE(listTexts(state.dataCountDic.value(u"1"_s).value(0)), QStringList{u"乙答案1"_s});
        const auto otherAnswers = state.dataCountDic;
        const QByteArray otherShown = readFile(otherFile);

        // The picture is written and filed now.
        QVERIFY(gate.release());
        QTRY_COMPARE(DataBase::sharedDataBase().selectAllItemInTable(u"AnswerItemList_88_1"_s, AnswerItemMode()).size(),
                     2);
        QVERIFY(QFile::exists(StringHelper::getSaveZipFile(u"88"_s, u"1"_s, u"5"_s) + u"/q1/2.cmimg"_s));
        QCOMPARE(filedTexts(u"1"_s), (QStringList{u"答案1"_s, u"q1/2.cmimg"_s}));
        QCOMPARE(filedTexts(u"2"_s), QStringList{u"答案2"_s});
        QCOMPARE(state.dataCountDic, otherAnswers);
        QCOMPARE(readFile(otherFile), otherShown);
        QCOMPARE(otherShown, otherBefore);
    }

    // The hand-in list of an assignment the teacher has already left comes
    // after she opened another assignment's hub: it still files what it says
    // of its own children, and leaves the open hub's answers, children and
    // queues, in memory and on disk, as they are.
    void lateListOfALeftHubLeavesTheOpenHubAlone()
    {
        HubFixture f;
        HubFixture::localRow(u"1"_s, u"5"_s);
        writeAnswers(u"88"_s, {{u"1"_s, {u"答案1"_s}}, {u"2"_s, {u"答案2"_s}}});
        writeAnswers(u"89"_s, {{u"3"_s, {u"乙答案3"_s}}});
        const QString ownFile = HubFixture::assignmentFolder() + u"/StuAnswer_88.plist"_s;
        const QString otherFolder = QuestionPackage::paths(u"89"_s).folder;
        const QString otherFile = otherFolder + u"/StuAnswer_89.plist"_s;
        const QByteArray ownBefore = readFile(ownFile);
        const TestServer::Action own = TestServer::Action::heldUntil(
            u"88"_s, handInReply({handIn(u"1"_s, u"8"_s, u"3"_s), handIn(u"2"_s, u"4"_s)}));
        f.server->routeSequence(kHandIn, {own, own, handInReply({handIn(u"3"_s, u"4"_s), handIn(u"4"_s, u"4"_s)})});

        // She opens the assignment and goes back before its list has come...
        TaskViewController *hub = f.pushHub(false);
        QSignalSpy ownHandled(hub, &TaskViewController::listHandled);
        QTRY_COMPARE(f.server->count(kHandIn), 2);
        QTest::mouseClick(hub->navigationItem()->leftBarButton(), Qt::LeftButton);
        QCOMPARE(f.nav->viewControllers().size(), 1);
        // ...and opens another one, whose lists come at once.
        TaskViewController *otherHub = openOtherHub(f);
        QVERIFY(otherHub);
        const QStringList shared = sharedStateInWords();
        QCOMPARE(shared.first(), u"children 3,4"_s);
        const QByteArray otherShown = readFile(otherFile);
        const QByteArray otherListShown = readFile(otherFolder + u"/StuList_5.plist"_s);

        // Now the first assignment's lists arrive.
        f.server->release(u"88"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ownHandled.count(), 2, 10000);
        // Its own answers file is as it was; its child's row and its
        // children-list file take what its list says.
        QCOMPARE(readFile(ownFile), ownBefore);
        QCOMPARE(filedTexts(u"1"_s), QStringList{u"答案1"_s});
        QCOMPARE(filedTexts(u"3"_s), QStringList());
        QCOMPARE(HubFixture::rows().value(0).value(u"statusId"_s), u"8"_s);
        QCOMPARE(storedChildren(u"88"_s), (QStringList{u"2"_s, u"1"_s}));
        // The open hub's state and files are untouched.
        QCOMPARE(sharedStateInWords(), shared);
        QCOMPARE(ModifyMode::shared().stuAsmListArr, otherHub->CollectionArr());
        QCOMPARE(readFile(otherFile), otherShown);
        QCOMPARE(readFile(otherFolder + u"/StuList_5.plist"_s), otherListShown);
        // Its download picker offers its own children.
        Fixture::tap(otherHub->panelButton(TaskViewController::DownloadButton));
        auto *picker = otherHub->findChild<DownTaskView *>();
        QVERIFY(picker);
        QCOMPARE(HubFixture::ids(picker->SelectedData()), (QStringList{u"3"_s, u"4"_s}));
    }

    // An upload run started on an assignment's hub ends after the teacher has
    // left that hub (a list it asked for still on its way) for another
    // assignment's: the refresh the run asks of the left hub does not load
    // its assignment into the shared state the open hub works from.
    void uploadsEndingAfterTheHubWasLeftLeaveTheOpenHubAlone()
    {
        HubFixture f;
        const QJsonObject accepted{{u"errorCode"_s, u"0"_s}};
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"4"_s)}));
        f.server->route(kConfirm, TestServer::Action::json(accepted));
        f.server->route(kDownload, TestServer::Action::bytes(answerPackage(u"1"_s)));
        f.server->route(kSubmit, TestServer::Action::heldUntil(u"upload"_s, TestServer::Action::json(accepted)));
        writeAnswers(u"89"_s, {{u"3"_s, {u"乙答案3"_s}}});
        const QString otherFile = QuestionPackage::paths(u"89"_s).folder + u"/StuAnswer_89.plist"_s;
        TaskViewController *hub = f.pushHub();

        // The child fetched, marked and sent back through the upload chooser;
        // the server keeps its answer to the upload for now.
        Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
        Fixture::tap(hub->findChild<DownTaskView *>()->button(DownTaskView::DownloadTag));
        QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 15000);
        hub->didSelectTile(0);
        QVERIFY(markOnTheScreen(f.nav, u"画得真好"_s, 2));
        QTRY_COMPARE(hub->panelLabel(TaskViewController::UploadButton)->text(), u"待上传:1"_s);
        QTRY_VERIFY(hub->isUserInteractionEnabled());
        Fixture::tap(hub->panelButton(TaskViewController::UploadButton));
        auto *chooser = hub->findChild<CommitTaskView *>();
        QVERIFY(chooser);
        Fixture::tap(chooser->BtnStartDownLoad());
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kSubmit), 1, 10000);

        // She pulls the list, and goes back before it has come...
        const TestServer::Action own = TestServer::Action::heldUntil(u"88"_s, handInReply({handIn(u"1"_s, u"7"_s)}));
        f.server->route(kHandIn, own);
        QSignalSpy ownHandled(hub, &TaskViewController::listHandled);
        const int asked = f.server->count(kHandIn);
        hub->refreshControl()->beginRefreshing();
        Q_EMIT hub->refreshControl()->refreshStarted(); // the teacher pulled
        QTRY_COMPARE(f.server->count(kHandIn), asked + 1);
        QTest::mouseClick(hub->navigationItem()->leftBarButton(), Qt::LeftButton);
        QCOMPARE(f.nav->viewControllers().size(), 1);
        // ...and opens another assignment.
        const TestServer::Action other = handInReply({handIn(u"3"_s, u"4"_s), handIn(u"4"_s, u"4"_s)});
        f.server->routeSequence(kHandIn, {other, other, own});
        TaskViewController *otherHub = openOtherHub(f);
        QVERIFY(otherHub);
        const QStringList shared = sharedStateInWords();
        QCOMPARE(shared.first(), u"children 3,4"_s);
        const QByteArray otherShown = readFile(otherFile);

        // The upload is answered: the run, at its end, has the left hub
        // ask for its list again.
        f.server->release(u"upload"_s);
        QTRY_COMPARE_WITH_TIMEOUT(f.server->count(kHandIn), asked + 4, 10000);
        QCOMPARE(sharedStateInWords(), shared);
        // Its lists come.
        f.server->release(u"88"_s);
        QTRY_COMPARE_WITH_TIMEOUT(ownHandled.count(), 2, 10000);
        QCOMPARE(sharedStateInWords(), shared);
        QCOMPARE(ModifyMode::shared().stuAsmListArr, otherHub->CollectionArr());
        QCOMPARE(readFile(otherFile), otherShown);
        // The child is sent back, with her comment in her own assignment.
        QCOMPARE(HubFixture::rows().value(0).value(u"statusId"_s), u"8"_s);
        QCOMPARE(filedTexts(u"1"_s), (QStringList{u"答案1"_s, u"画得真好"_s}));
    }

    // Leaving the marking screen when the child's row cannot be written (a
    // full disk): the hub that comes back, its list answered, still shows
    // "保存失败", and the child is not shown marked.
    void markingThatCannotBeStoredIsShownOnTheHub()
    {
        HubFixture f;
        HubFixture::localRow(u"1"_s, u"5"_s, u"0"_s);
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s)}));
        TaskViewController *hub = f.pushHub();
        StuTaskInfViewController *marking = openChild(f, hub, u"1"_s);
        QVERIFY(marking);
        const QSharedPointer<StuAsmMode> child = marking->sMode();
        // An error stays up until the test has looked.
        Dispatch::setDelayScale(100);
        QSignalSpy handled(hub, &TaskViewController::listHandled);
        {
            FullDisk full;
            QTest::mouseClick(marking->navigationItem()->leftBarButton(), Qt::LeftButton);
        }
        QCOMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
        QCOMPARE(child->statusId.text(), u"5"_s);
        QVERIFY(handled.wait(tc_test::kWaitMs));
        QCOMPARE(ProgressHUD::shared().kind(), ProgressHUD::Kind::Error);
        QCOMPARE(ProgressHUD::shared().text(), u"保存失败"_s);
        QCOMPARE(HubFixture::rows().value(0).value(u"statusId"_s), u"5"_s);
        QCOMPARE(shownChild(hub, u"1"_s)->statusId.text(), u"5"_s);
        QCOMPARE(hub->panelLabel(TaskViewController::UploadButton)->text(), u"待上传:0"_s);
    }

    void failedDownloadIsFetchedAgainWhenPickedAgain()
    {
        HubFixture f;
        f.server->route(kHandIn, handInReply({handIn(u"1"_s, u"5"_s), handIn(u"2"_s, u"5"_s)}));
        // The first child fails; the second is slow (held until the hub has
        // been opened again and asked once more), so the run goes on.
        f.server->routeSequence(
            kDownload, {TestServer::Action::status(404),
                        TestServer::Action::heldUntil(u"second"_s, TestServer::Action::bytes(answerPackage(u"2"_s))),
                        TestServer::Action::bytes(answerPackage(u"1"_s))});
        TaskViewController *hub = f.pushHub();
        Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
        Fixture::tap(hub->findChild<DownTaskView *>()->button(DownTaskView::DownloadTag));
        QTRY_VERIFY_WITH_TIMEOUT(CommonStatusBar::shareStatusBar()->text().startsWith(u"学生"_s), 10000);
        QVERIFY(DownloadHelp::shareDownloadHelp().isQueued(u"88"_s, u"2"_s));

        // The teacher opens the hub again while the second child downloads.
        f.nav->popViewController(false);
        hub = f.pushHub();
        QVERIFY(hub->isUserInteractionEnabled());
        Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
        auto *picker = hub->findChild<DownTaskView *>();
        QVERIFY(picker);
        QStringList offered = HubFixture::ids(picker->SelectedData());
        offered.sort();
        QCOMPARE(offered, (QStringList{u"1"_s, u"2"_s}));
        Fixture::tap(picker->button(DownTaskView::DownloadTag));
        f.server->release(u"second"_s);
        QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 15000);
        QStringList fetched;
        for (const auto &request : f.server->requests())
            if (request.matches(kDownload))
                fetched << request.queryValue(u"studentId"_s);
        // The failed child again, the running one not twice.
        QCOMPARE(fetched, (QStringList{u"1"_s, u"2"_s, u"1"_s}));
        QTRY_COMPARE(HubFixture::rows().size(), 2);
    }
};

QTEST_MAIN(TestHandOver)
#include "tst_handover.moc"
