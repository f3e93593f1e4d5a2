// The assignment screens against the sandbox server, as the run command
// shows them: the list of a demo class, a package downloaded and opened, an
// assignment created on the new-assignment page in the list she returns to
// (and one made elsewhere in a pull), and the children's answers
// fetched, marked and sent back from the hub.
#include "assignments/QuestionPackage.h"
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/MarkingSteps.h"
#include "assignments/ui/NewTaskBridge.h"
#include "assignments/ui/NewTaskViewController.h"
#include "assignments/ui/DocumentViewController.h"
#include "assignments/ui/QuestionPanel.h"
#include "assignments/ui/StudentTileModel.h"
#include "assignments/ui/TaskTitleTableViewCell.h"
#include "assignments/ui/TaskViewController.h"
#include "core/PlistFile.h"
#include "core/StringHelper.h"
#include "core/ui/PopupShrink.h"
#include "marking/ui/BatchJobsView.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/KeyboardToolbar.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "sandbox/SandboxProcess.h"
#include "support/Fixtures.h"
#include "support/ui/PageScript.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTextEdit>
#include <QToolButton>
#include <QWebEngineView>

#include <httplib.h>

using namespace list_test;

namespace {

// The sandbox with its demo teacher signed in.
class Sandbox : public sandbox_test::Sandbox
{
public:
    // Constructs the sandbox in the given data directory and asks for the demo teacher's token
    // only when the base reports itself up, so m_token stays empty when it is down.
    explicit Sandbox(const QString &dataDir) : sandbox_test::Sandbox(dataDir)
    {
        if (sandbox_test::Sandbox::isUp())
            m_token = QString::fromStdString(sandbox_test::Sandbox::token());
    }

    // Hides the base class's isUp: the sandbox counts as up only once a non-empty token was
    // obtained, so a running server that handed back an empty token fails every test's first
    // check.
    bool isUp() const { return !m_token.isEmpty(); }
    QString token() const { return m_token; }
    // The port is read from the base URL, so every httplib client below talks to the same server
    // the app is pointed at through baseUrl().
    quint16 port() const { return quint16(QUrl(baseUrl()).port()); }

private:
    // Empty until the constructor has fetched a token; token() and isUp() both read it.
    QString m_token;
};

// The teacher information as the home screen keeps it.
bool storeTeacherInfo(const Sandbox &sandbox)
{
    httplib::Client client("127.0.0.1", sandbox.port());
    sandbox_test::waitLong(client);
    // Fetches the teacher's information with the token; the reply body is inflated before it is
    // parsed.
    const auto res = client.Get(
        ("/velmora/mobile/TeacherInfo.action?getTeacherInfoV2&tokenId=" + sandbox.token().toStdString()).c_str());
    // Only a missing response fails here; a body that does not parse to a JSON object makes the
    // final check false instead.
    if (!res)
        return false;
    const QJsonDocument info = QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body)));
    // The directory for the user's info file is created first, because PlistFile::write is given a
    // path whose parent may not exist in a fresh run.
    const QString path = StringHelper::getUserInfoPath(Helper::shared().userName);
    QDir().mkpath(QFileInfo(path).path());
    // Short-circuits: nothing is written unless the reply is a JSON object.
    return info.isObject() && PlistFile::write(path, info.object().toVariantMap());
}

// The app pointed at the sandbox, its teacher signed in and working in 大一班.
bool workIn201(const Sandbox &sandbox)
{
    // With no token nothing in the app is changed, and the caller's QVERIFY fails.
    if (!sandbox.isUp())
        return false;
    // The server and token are set before the teacher info is stored, and the class list is read
    // only after the plist has been written, because getClassListFromInfoPlist reads that file and
    // changeClass needs the loaded list to select class 201.
    AppSettings::instance().server = sandbox.baseUrl();
    Helper::shared().tokenId = sandbox.token();
    if (!storeTeacherInfo(sandbox))
        return false;
    ModifyMode::shared().getClassListFromInfoPlist();
    ModifyMode::shared().changeClass(u"201"_s);
    return true;
}

// Loads the new-assignment form and sends it filled in, as the page does
// when 发布 is tapped; true once the sandbox has confirmed it.
bool publishOnTheSandbox(const Sandbox &sandbox, const QString &classId, const QString &name)
{
    // Fetches the form page first: its hidden inputs must be sent back with the three visible
    // fields, and anything but 200 ends the attempt.
    httplib::Client client("127.0.0.1", sandbox.port());
    sandbox_test::waitLong(client);
    const auto form = client.Get(("/velmora/vlteacreateasmaction?tokenId=" + sandbox.token().toStdString()).c_str());
    if (!form || form->status != 200)
        return false;
    // The visible fields are fixed: the given name and class, with type "5".
    httplib::Params fields{{"name", name.toStdString()}, {"classId", classId.toStdString()}, {"type", "5"}};
    // Matches hidden inputs only in exactly this attribute order and quoting; the pattern is
    // static so it is compiled once across calls.
    static const QRegularExpression hidden(u"<input type=\"hidden\" name=\"(\\w+)\" value=\"([^\"]*)\">"_s);
    for (const auto &match : hidden.globalMatch(QString::fromStdString(form->body)))
        fields.emplace(match.captured(1).toStdString(), match.captured(2).toStdString());
    // httplib::Params is a multimap, so a hidden field named like one of the three is sent as a
    // second value rather than replacing it.
    const auto sent = client.Post("/velmora/vlteacreateasmaction?createasm", fields);
    // Success is only the 303 redirect to the confirmation page; a 200, such as the form shown
    // again, counts as a failure.
    return sent && sent->status == 303 &&
           sent->get_header_value("Location") == "vlteacreateasmaction?getcreateasmmsgpage";
}

// Assignment names in AsmListArr order, which the tests compare against the expected newest-first
// order.
QStringList names(AssignmentListViewController *list)
{
    QStringList out;
    for (const auto &record : list->AsmListArr())
        out << record->assignmentName.text();
    return out;
}

// Index of the first record with this assignment id, or -1 when the list does not hold it (yet);
// the tests use it as the table row.
int rowOf(AssignmentListViewController *list, const QString &id)
{
    for (int i = 0; i < list->AsmListArr().size(); ++i)
        if (list->AsmListArr().at(i)->assignmentId.text() == id)
            return i;
    return -1;
}

} // namespace

// Each test builds its own Sandbox in a fresh temporary directory, so deletions and uploads in one
// test do not reach the others.
class TestSandboxAssignments : public QObject
{
    Q_OBJECT

private slots:
    // Installs the reply handler once, before any test runs.
    void initTestCase() { ReplyHandlerUi::install(); }
    void listsAndServesOnlyTheTeachersClass();
    void listDownloadOpenAndCreate();
    void handInListAndDeletion();
    void answersFetchedMarkedAndSentBack();
};

// Talks to the sandbox over HTTP only, with no app screens involved.
void TestSandboxAssignments::listsAndServesOnlyTheTeachersClass()
{
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(sandbox.isUp());
    httplib::Client client("127.0.0.1", sandbox.port());
    sandbox_test::waitLong(client);
    const std::string token = sandbox.token().toStdString();
    // Builds the list query for a class up to the given end time; the start time is a fixed
    // constant, and a missing response yields an empty object.
    const auto list = [&](const std::string &classId, const std::string &end) {
        const auto res = client.Get(("/velmora/mobile/TeacherAssignment.action?iosgetTeaAsmList&tokenId=" + token +
                                     "&classId=" + classId + "&startTime=1293811200000&endTime=" + end)
                                        .c_str());
        return res ? QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body))).object()
                   : QJsonObject();
    };
    // Milliseconds made by appending "000" to the seconds, e.g. 1700000000 becomes
    // "1700000000000".
    const std::string now = std::to_string(QDateTime::currentSecsSinceEpoch()) + "000";
    QStringList ids;
    for (const QJsonValue &entry : list("202", now).value(u"assignList"_s).toArray())
        ids << entry[u"assignmentId"_s].toString();
    // Class 202 holds four assignments, listed newest id first.
    QCOMPARE(ids, (QStringList{u"5104"_s, u"5103"_s, u"5102"_s, u"5101"_s}));
    // A window that ends 30 days ago leaves out what was made since.
    const std::string monthAgo = std::to_string(QDateTime::currentSecsSinceEpoch() - 30 * 86400) + "000";
    // Only the two older ones fall inside the window that ends a month ago.
    QCOMPARE(list("202", monthAgo).value(u"assignList"_s).toArray().size(), 2);
    // A class that is not the teacher's gets error code 10002 instead of a list.
    QCOMPARE(list("999", now).value(u"errorCode"_s).toString(), u"10002"_s);

    // Returns the raw response, so status, headers and body can each be checked.
    const auto package = [&](const std::string &id, const std::string &classId) {
        return client.Get(("/velmora/mobile/TeacherAssignment.action?downloadQuestionZip&tokenId=" + token +
                           "&assignmentId=" + id + "&classId=" + classId)
                              .c_str());
    };
    const auto ok = package("5101", "202");
    QVERIFY(ok);
    QCOMPARE(ok->status, 200);
    // The declared length must match the bytes received, so the app's download can tell when it is
    // complete.
    QCOMPARE(ok->get_header_value("Content-Length"), std::to_string(ok->body.size()));
    // The body must begin with the ZIP local file header signature.
    QVERIFY(QByteArray::fromStdString(ok->body).startsWith("PK\x03\x04"));
    QCOMPARE(package("5101", "201")->status, 404); // not that assignment's class
}

void TestSandboxAssignments::listDownloadOpenAndCreate()
{
    // Declared before the temporary directory and the sandbox, so the sandbox is destroyed first,
    // while its data directory still exists.
    Fixture f;
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(workIn201(sandbox));
    // The confirmation stays long enough for its bridge message (3 s become 0.9 s).
    Dispatch::setDelayScale(0.3);

    AssignmentListViewController *list = f.pushList();
    QTRY_COMPARE(names(list), (QStringList{u"周末观察：月亮的样子"_s, u"听儿歌《小星星》"_s, u"亲子手工：纸盘小鱼"_s,
                                           u"认识四季"_s}));
    QVERIFY(Fixture::cell(list, 0)->advanceTime->isVisible()); // pre-published

    // Download and open "认识四季".
    const int row = rowOf(list, u"5001"_s);
    // The download runs in the background; the row turning to a disclosure indicator, waited for
    // up to 15 s, is taken as the sign that it finished.
    Fixture::tap(Fixture::cell(list, row)->downloadBtn);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::cell(list, row)->accessoryType(), TableViewCell::Accessory::DisclosureIndicator,
                              15000);
    // Both the question page and its sound resource must be unpacked under the package's path.
    QVERIFY(QFileInfo::exists(QuestionPackage::paths(u"5001"_s).unpacked + u"/q5001/q5001.html"_s));
    QVERIFY(QFileInfo::exists(QuestionPackage::paths(u"5001"_s).unpacked + u"/res/tone.mp3"_s));
    // The hub: the children of 大一班 with their states, the task text, and
    // attachments that open.
    Fixture::tapRow(list, row);
    // The hub is pushed asynchronously; the static_cast follows only once qobject_cast has found
    // it on top.
    QTRY_VERIFY(qobject_cast<TaskViewController *>(f.nav->topViewController()));
    auto *hub = static_cast<TaskViewController *>(f.nav->topViewController());
    QCOMPARE(hub->navigationItem()->title(), u"任务批改"_s);
    QTRY_COMPARE(hub->gridModel()->rowCount(), 6); // the child of 中二班 is left out
    QCOMPARE(hub->ContentText(), u"请孩子说一说四个季节各有什么特点，并画出最喜欢的季节。"_s);
    // Only the prefix is fixed; the completion count after it is not checked.
    QVERIFY(hub->titleCell()->TaskStatus()->text().startsWith(u"班级:大一班   完成:"_s));
    Fixture::tap(hub->titleCell());
    QWidget *box = hub->tableView()->subRowView(0, 0, 2);
    // The attachment box appears after the title cell was tapped and reports nine attachments.
    QCOMPARE(box->findChild<QLabel *>(u"resourceCount"_s)->text(), u"附件: 共9个"_s);
    // Clicks the centre of the attachment widget found by its object name resource<index>.
    const auto tapAttachment = [box](int index) {
        QWidget *attachment = box->findChild<QWidget *>(u"resource%1"_s.arg(index));
        QTest::mouseClick(attachment, Qt::LeftButton, {}, attachment->rect().center());
    };
    tapAttachment(2); // guide.pdf
    QTRY_VERIFY(qobject_cast<DocumentViewController *>(f.nav->topViewController()));
    auto *document = static_cast<DocumentViewController *>(f.nav->topViewController());
    // The viewer loads asynchronously, so its mode is polled until it shows the PDF.
    QTRY_COMPARE(document->shown(), DocumentViewController::Shown::Pdf);
    QVERIFY(document->pdfDocument()->pageCount() >= 1);
    // The spy is set up before popping so the listHandled emitted on returning to the hub is not
    // missed.
    QSignalSpy listed(hub, &TaskViewController::listHandled);
    f.nav->popViewController(false);
    QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
    QTRY_VERIFY(listed.count() >= 1); // touches are off until the list is in
    tapAttachment(6);                 // clip.mp4
    QTRY_VERIFY(hub->questionPanel()->moviePlayer());
    // The player's file is expected to end in "clip.mp4.mp4", the attachment's name with a further
    // .mp4 appended.
    QVERIFY(hub->questionPanel()->moviePlayer()->contentUrl().toLocalFile().endsWith(u"clip.mp4.mp4"_s));
    hub->questionPanel()->moviePlayer()->done();
    QTRY_VERIFY(!f.nav->presentedViewController());
    // Leaves the hub so the list's navigation bar button is reachable next.
    f.nav->popViewController(false);

    // Create one on the page: fill in the form and send it.
    Fixture::tap(f.nav->navigationBar()->rightWidget());
    // Tapping the list's right bar widget pushes the new-assignment page.
    QTRY_VERIFY(qobject_cast<NewTaskViewController *>(f.nav->topViewController()));
    auto *page = static_cast<NewTaskViewController *>(f.nav->topViewController());
    QWebEngineView *view = page->NewTaskWebView();
    // The form is there once the page has loaded (which may have happened already).
    QVERIFY(page_script::waitFor(view->page(), u"document.getElementById('name') !== null"_s).toBool());
    // Fills in name, type "6" and text, then submits the form the way the page's own button would;
    // the type is checked on the list at 487.
    view->page()->runJavaScript(u"document.getElementById('name').value = '认识颜色';"
                                "document.getElementById('type').value = '6';"
                                "document.getElementById('text').value = '找一找家里红色的东西。';"
                                "document.forms[0].submit();"_s);
    // Waits, up to 10 s, for the page's bridge to pass on the sandbox's confirmation.
    QTRY_COMPARE_WITH_TIMEOUT(page->bridge()->messageCount(), 1, 10000);
    // The page closes itself and the list she returns to asks again, up to
    // now: the new assignment is the first row.
    QTRY_COMPARE_WITH_TIMEOUT(f.nav->topViewController(), static_cast<BaseViewController *>(list), 10000);
    QTRY_COMPARE(names(list).value(0), u"认识颜色"_s);
    QCOMPARE(list->AsmListArr().at(0)->assignmentType.text(), u"6"_s);
    QCOMPARE(list->AsmListArr().at(0)->classId.text(), u"201"_s);
    QCOMPARE(Fixture::cell(list, 0)->nameLabel->text(), u"认识颜色"_s);

    // One made meanwhile elsewhere (the page sent from another device)
    // comes with a pull.
    QVERIFY(publishOnTheSandbox(sandbox, u"201"_s, u"找影子"_s));
    // A pull makes the list ask the sandbox again, which brings in the assignment published
    // outside the app.
    Fixture::pull(list);
    QTRY_COMPARE(names(list).mid(0, 2), (QStringList{u"找影子"_s, u"认识颜色"_s}));
    QCOMPARE(Fixture::cell(list, 0)->nameLabel->text(), u"找影子"_s);

    // Opened anew from home, the list shows both as well.
    f.nav->popViewController(false);
    // A newly pushed list makes its own request and must show both new assignments on top.
    AssignmentListViewController *again = f.pushList();
    QTRY_COMPARE(names(again).mid(0, 2), (QStringList{u"找影子"_s, u"认识颜色"_s}));
}

// HTTP only: checks the hand-in list for 5001 and then deletes it.
void TestSandboxAssignments::handInListAndDeletion()
{
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(sandbox.isUp());
    httplib::Client client("127.0.0.1", sandbox.port());
    sandbox_test::waitLong(client);
    const std::string token = sandbox.token().toStdString();
    // Asks for the children's hand-ins of an assignment in a class; a missing response yields an
    // empty object.
    const auto handIn = [&](const std::string &id, const std::string &classId) {
        const auto res = client.Get(("/velmora/mobile/TeacherAssignment.action?getStuAsmList&tokenId=" + token +
                                     "&assignmentId=" + id + "&classId=" + classId)
                                        .c_str());
        return res ? QJsonDocument::fromJson(Fixtures::inflate(QByteArray::fromStdString(res->body))).object()
                   : QJsonObject();
    };
    const QJsonObject reply = handIn("5001", "201");
    QCOMPARE(reply.value(u"errorCode"_s).toString(), u"0"_s);
    const QJsonArray list = reply.value(u"assignList"_s).toArray();
    QCOMPARE(list.size(), 6); // the six children of 大一班
    QSet<QString> statuses;
    for (const QJsonValue &entry : list) {
        statuses.insert(entry[u"statusId"_s].toString());
        // Every entry must carry these keys; the failure message names the missing one.
        for (const QString &key : {u"stuId"_s, u"assignTime"_s, u"beginSubmitTime"_s, u"score"_s, u"fileUrl"_s})
            QVERIFY2(entry.toObject().contains(key), qPrintable(key));
        // A child at status 8 or above must have a score of at least 1.
        if (entry[u"statusId"_s].toString().toInt() >= 8)
            QVERIFY(entry[u"score"_s].toString().toInt() >= 1);
    }
    QCOMPARE(statuses, (QSet<QString>{u"8"_s, u"4"_s})); // two sent back, four handed in
    // 300106 comes last in the list.
    QCOMPARE(list.last()[u"stuId"_s].toString(), u"300106"_s);
    // Reading again returns an identical object: the request itself changes nothing.
    QCOMPARE(handIn("5001", "201"), reply); // the same state on the next request
    // 5001 asked for in class 202 gets error 10002.
    QCOMPARE(handIn("5001", "202").value(u"errorCode"_s).toString(), u"10002"_s);

    // Deletion is a form POST, and its reply is parsed without inflating it, unlike the GET
    // replies.
    const auto remove = [&](const std::string &id) {
        const auto res = client.Post("/velmora/mobile/TeacherAssignment.action?deleteAssignment",
                                     httplib::Params{{"tokenId", token}, {"asmId", id}});
        return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object() : QJsonObject();
    };
    // Only the first deletion succeeds; deleting it again, or an unknown id, gives "fail".
    QCOMPARE(remove("5001").value(u"result"_s).toString(), u"ok"_s);
    QCOMPARE(remove("5001").value(u"result"_s).toString(), u"fail"_s);
    QCOMPARE(remove("9999").value(u"result"_s).toString(), u"fail"_s);
    const auto res = client.Get(
        ("/velmora/mobile/TeacherAssignment.action?iosgetTeaAsmList&tokenId=" + token +
         "&classId=201&startTime=1293811200000&endTime=" + std::to_string(QDateTime::currentSecsSinceEpoch()) + "000")
            .c_str());
    QVERIFY(res);
    // Searched as raw bytes: 5002 must still be listed, and 5001 is searched with its quotes so
    // digits inside timestamps or other numbers do not match.
    const QByteArray assignments = Fixtures::inflate(QByteArray::fromStdString(res->body));
    QVERIFY(assignments.contains("5002"));
    QVERIFY(!assignments.contains("\"5001\""));
}

// The marked JSON the sandbox keeps for a child: its items' texts and score.
QString markedOnTheSandbox(const QString &dataDir, const QString &stuId)
{
    // Reads the JSON the sandbox stored for this child's upload of 5001.
    QFile file(dataDir + u"/marked/5001_"_s + stuId + u"/5001.json"_s);
    // Returned when no upload arrived; it never ends like the expected text, so the check fails
    // and prints it.
    if (!file.open(QIODevice::ReadOnly))
        return u"nothing received"_s;
    // Uses only the first answer; a missing list yields an empty object and zero counts.
    const QJsonObject answer =
        QJsonDocument::fromJson(file.readAll()).object().value(u"answerList"_s).toArray().at(0).toObject();
    // Items with isPiGai "1" count as the teacher's, all others as the child's; the text kept is
    // the last item's.
    int teacher = 0, child = 0;
    QString last;
    for (const auto &value : answer.value(u"answerItemList"_s).toArray()) {
        const QJsonObject item = value.toObject();
        (item.value(u"isPiGai"_s).toString() == u"1"_s ? teacher : child)++;
        last = item.value(u"answerItem"_s).toString();
    }
    // E.g. "2 of the child, 1 of the teacher, last 画得真好, 5 flowers".
    return u"%1 of the child, %2 of the teacher, last %3, %4 flowers"_s.arg(child).arg(teacher).arg(
        last, answer.value(u"studentScore"_s).toString());
}

// Walks the whole flow through the app: download the package, fetch the hand-ins, mark one alone,
// mark the rest in a batch, and check what reached the sandbox.
void TestSandboxAssignments::answersFetchedMarkedAndSentBack()
{
    Fixture f;
    QTemporaryDir data;
    Sandbox sandbox(data.path());
    QVERIFY(workIn201(sandbox));

    AssignmentListViewController *list = f.pushList();
    // The row is looked up once after the list has loaded and reused by the counts lambda.
    QTRY_VERIFY(rowOf(list, u"5001"_s) >= 0);
    const int row = rowOf(list, u"5001"_s);
    // The row's counts as the teacher reads them.
    const auto counts = [list, row] {
        TaskListTableViewCell *cell = Fixture::cell(list, row);
        return cell ? cell->commitedLabel->text() + u" "_s + cell->correctedLabel->text() : u"no row"_s;
    };
    // Six handed in, two of them already marked and sent back, as in the sandbox's hand-in list.
    QCOMPARE(counts(), u"提交(6) 批改(2)"_s);
    Fixture::tap(Fixture::cell(list, row)->downloadBtn);
    QTRY_COMPARE_WITH_TIMEOUT(Fixture::cell(list, row)->accessoryType(), TableViewCell::Accessory::DisclosureIndicator,
                              15000);
    Fixture::tapRow(list, row);
    QTRY_VERIFY(qobject_cast<TaskViewController *>(f.nav->topViewController()));
    auto *hub = static_cast<TaskViewController *>(f.nav->topViewController());
    QTRY_COMPARE(hub->gridModel()->rowCount(), 6);
    // The hub takes touches only after its list is in, so taps before this would be lost.
    QTRY_VERIFY(hub->isUserInteractionEnabled());
    // Ids of the hub's children at the given status, in CollectionArr order.
    const auto waiting = [hub](const QString &status) {
        QStringList ids;
        for (const auto &child : hub->CollectionArr())
            if (child->statusId.text() == status)
                ids << child->stuId.text();
        return ids;
    };
    // Four children are handed in at status 4 and still to be fetched.
    const QStringList handedIn = waiting(u"4"_s);
    QCOMPARE(handedIn.size(), 4);

    // All four handed-in children are fetched.
    Fixture::tap(hub->panelButton(TaskViewController::DownloadButton));
    // Starts the download from the chooser the download button brings up.
    Fixture::tap(hub->findChild<DownTaskView *>()->button(DownTaskView::DownloadTag));
    // Waiting for the hub to stop taking touches first proves the fetch began; otherwise the next
    // wait could pass before anything started.
    QTRY_VERIFY_WITH_TIMEOUT(!hub->isUserInteractionEnabled(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(hub->isUserInteractionEnabled(), 30000);
    // After fetching, the same four children are at status 5, in the same order.
    QTRY_COMPARE(waiting(u"5"_s), handedIn);

    // The first is marked alone and sent back through the upload chooser.
    int at = -1;
    for (int i = 0; i < hub->CollectionArr().size(); ++i)
        if (hub->CollectionArr().at(i)->stuId.text() == handedIn.first())
            at = i;
    // Opens the first fetched child's marking screen; the check at the end expects 5 flowers for
    // this mark, as it expects 3 for flower(2) in the batch.
    hub->didSelectTile(at);
    QVERIFY(markOnTheScreen(f.nav, u"画得真好"_s, 4));
    QTRY_COMPARE(f.nav->topViewController(), static_cast<BaseViewController *>(hub));
    // Back on the hub, uploading becomes possible only once the mark has been taken.
    QTRY_VERIFY(hub->panelButton(TaskViewController::UploadButton)->isEnabled());
    QTRY_VERIFY(hub->isUserInteractionEnabled());
    Fixture::tap(hub->panelButton(TaskViewController::UploadButton));
    auto *chooser = hub->findChild<CommitTaskView *>();
    QVERIFY(chooser);
    Fixture::tap(chooser->BtnStartDownLoad());
    // The first child reaches status 8 once the sandbox has taken the upload, waited for up to 15
    // s.
    QTRY_COMPARE_WITH_TIMEOUT(waiting(u"8"_s).contains(handedIn.first()), true, 15000);

    // The other three in one batch.
    QTRY_VERIFY(hub->isUserInteractionEnabled() && hub->panelButton(TaskViewController::BatchButton)->isEnabled());
    // The batch view lists only the three still unsent children.
    Fixture::tap(hub->panelButton(TaskViewController::BatchButton));
    BatchJobsView *batch = hub->findChild<BatchJobsView *>();
    QVERIFY(batch);
    QCOMPARE(batch->dataSource().size(), 3);
    QTest::mouseClick(batch->flower(2), Qt::LeftButton);
    QTest::mouseClick(batch->remarkTextView()->viewport(), Qt::LeftButton);
    batch->remarkTextView()->insertPlainText(u"都很认真"_s);
    auto *strip = qobject_cast<KeyboardToolbar *>(Keyboard::inputAccessoryView(batch->remarkTextView()));
    QVERIFY(strip);
    // Closing the keyboard through its toolbar's done button ends editing of the remark before the
    // upload is tapped.
    QTest::mouseClick(strip->doneButton(), Qt::LeftButton);
    QTest::mouseClick(batch->button(BatchJobsView::UploadTag), Qt::LeftButton);
    // All six children, the two marked before included, end at status 8.
    QTRY_COMPARE_WITH_TIMEOUT(waiting(u"8"_s).size(), 6, 20000);
    // Back on the list, the row counts every child sent back.
    f.nav->popViewController(false);
    // The list row's counts are read again after popping back and must show all six marked.
    QTRY_COMPARE(counts(), u"提交(6) 批改(6)"_s);

    // Each child's own answers came back with its own marking.
    for (const QString &id : handedIn) {
        const QString marked = markedOnTheSandbox(data.path(), id);
        // The first child carries its own remark and flowers, the other three the batch's.
        const QString expected = id == handedIn.first() ? u"1 of the teacher, last 画得真好, 5 flowers"_s
                                                        : u"1 of the teacher, last 都很认真, 3 flowers"_s;
        QVERIFY2(marked.endsWith(expected), qPrintable(id + u": "_s + marked));
        // The child's own items must still be there next to the teacher's.
        QVERIFY2(!marked.startsWith(u"0 of the child"_s), qPrintable(id + u": "_s + marked));
    }
}

QTEST_MAIN(TestSandboxAssignments)
#include "tst_sandboxassignments.moc"
