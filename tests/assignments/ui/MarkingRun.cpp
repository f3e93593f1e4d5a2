// The teacher's run that tst_killedmarking kills: a program of its own,
// linking the app's libraries, pointed at the test's scripted server and
// home folder.
//
//   tc-marking-run --server URL --home DIR [--voice] --stop-at POINT
//     signs in, opens the hub of assignment 88, downloads the answers of
//     children 1 to 3, marks child 1 on the marking screen (flowers, a typed
//     comment, a picture and, with --voice, a voice comment), goes back and
//     sends child 1 back through the upload chooser. At each point it
//     prints "AT <point>" (download, flowers, text, picture, recording,
//     encoding, voice, upload); at POINT it stays there, whatever runs going
//     on, until it is killed.
//   tc-marking-run --server URL --home DIR --resume
//     starts as the app starts after a kill, signs in, opens the hub and
//     prints "STATE <json>": what the device holds of child 1 (its rows,
//     the answers file, the marking folder, the child folder). Then it sends
//     child 1 back through the upload chooser ("AT sent"), or fetches its
//     answers again when it has none ("AT fetched").
//
// A step that does not come within its time prints "FAILED <why>" on the
// error output and ends the program with 3.
#include "HandOver.h"
#include "HubFixture.h"

#include "app/ui/AppDelegate.h"
#include "marking/AnswerItemMode.h"
#include "marking/ui/CommitTaskView.h"
#include "marking/ui/DownTaskView.h"
#include "marking/ui/KeyBordVIew.h"
#include "marking/ui/MarkingHeaderView.h"
#include "marking/ui/StuTaskInfViewController.h"
#include "platform/Asset.h"
#include "core/ui/CommonStatusBar.h"

#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>

#include <cstdlib>

using namespace hub_test;

namespace {

const QString kChild = u"1"_s;

void say(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

[[noreturn]] void fail(const QString &why)
{
    QTextStream(stderr) << "FAILED " << why << Qt::endl;
    std::_Exit(3);
}

void waitFor(const char *what, const std::function<bool()> &done, int ms = 30000)
{
    if (!QTest::qWaitFor(done, ms))
        fail(QString::fromUtf8(what));
}

// Child 1's rows in its items table: the texts, in order.
QJsonArray rowsOfTheChild()
{
    QString table;
    for (const auto &row : HubFixture::rows())
        if (row.value(u"stuId"_s) == kChild)
            table = row.value(u"AnsItemTableName"_s);
    QJsonArray items;
    if (table.isEmpty())
        return items;
    for (const auto &row : DataBase::sharedDataBase().selectAllItemInTable(table, AnswerItemMode()))
        items.append(QJsonObject{{u"item"_s, row.value(u"answerItem"_s)}, {u"teacher"_s, row.value(u"isPiGai"_s)}});
    return items;
}

bool hasRow(const QString &suffix)
{
    for (const QJsonValue &row : rowsOfTheChild())
        if (row.toObject().value(u"item"_s).toString().endsWith(suffix))
            return true;
    return false;
}

// Every file and folder below `folder`, relative, sorted; hidden ones too.
QJsonArray below(const QString &folder, bool deep)
{
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        if (!deep || !it.fileInfo().isDir())
            names << QDir(folder).relativeFilePath(it.filePath());
    }
    names.sort();
    return QJsonArray::fromStringList(names);
}

QString childFolder()
{
    return StringHelper::getStuAsmDictrity(u"88"_s, kChild, u"5"_s);
}

class Run
{
public:
    Run(const QString &stopAt, bool voice) : m_stopAt(stopAt), m_voice(voice)
    {
        QObject::connect(CommonStatusBar::shareStatusBar(), &CommonStatusBar::textShown,
                         CommonStatusBar::shareStatusBar(), [this](const QString &text) { m_shown << text; });
    }

    void open()
    {
        screen_test::signIn(kToken, u"t01"_s, QString(), u"t01"_s);
        ModifyMode::shared().selectedClassId = u"5"_s;
        DataBase::sharedDataBase().createDataBaseWithUserName(u"t01"_s);
        m_nav = screen_test::openWindow(m_window);
        const auto assignment = setUpClassAndAssignment();
        m_hub = new TaskViewController;
        m_hub->SetTmode(assignment);
        QSignalSpy handled(m_hub, &TaskViewController::listHandled);
        m_nav->pushViewController(m_hub, false);
        waitFor("the hub's lists", [&handled] { return handled.count() >= 2; });
    }

    void reach(const QString &point)
    {
        say(u"AT "_s + point);
        if (point == m_stopAt) {
            QCoreApplication::exec(); // until killed
            fail(u"the run went on past "_s + point);
        }
    }

    void download()
    {
        Fixture::tap(m_hub->panelButton(TaskViewController::DownloadButton));
        auto *picker = m_hub->findChild<DownTaskView *>();
        if (!picker)
            fail(u"no download picker"_s);
        Fixture::tap(picker->button(DownTaskView::DownloadTag));
        const QString part = childFolder() + u"/"_s + kChild + u".zip.part"_s;
        if (m_stopAt == u"download"_s) {
            waitFor("the download under way", [&] { return shown(u"正在下载王子涵作业:"_s) && QFile::exists(part); });
            reach(u"download"_s);
        }
        waitFor("the downloads", [&] { return m_hub->isUserInteractionEnabled() && shown(u"下载完成"_s); });
        waitFor("child 1 filed", [] { return !filedTexts(kChild).isEmpty(); });
    }

    // Taps child 1's tile: its marking screen.
    StuTaskInfViewController *openChild()
    {
        int at = -1;
        if (!shownChild(m_hub, kChild, &at))
            fail(u"child 1 is not in the grid"_s);
        m_hub->didSelectTile(at);
        auto *marking = qobject_cast<StuTaskInfViewController *>(m_nav->topViewController());
        if (!marking)
            fail(u"no marking screen"_s);
        return marking;
    }

    void goBack(StuTaskInfViewController *marking)
    {
        QTest::mouseClick(marking->navigationItem()->leftBarButton(), Qt::LeftButton);
        waitFor("back on the hub",
                [this] { return m_nav->topViewController() == static_cast<BaseViewController *>(m_hub); });
    }

    void mark()
    {
        StuTaskInfViewController *marking = openChild();

        QTest::mouseClick(marking->TaskView()->flower(2), Qt::LeftButton);
        reach(u"flowers"_s);

        QLineEdit *field = marking->ChatkeyBordView()->textField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->setText(u"画得真好"_s);
        QTest::keyClick(field, Qt::Key_Return);
        waitFor("the typed comment stored", [] { return hasRow(u"画得真好"_s); });
        reach(u"text"_s);

        QImage image(800, 600, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        const QString photo = AppSettings::instance().home + u"/photo.jpg"_s;
        if (!image.save(photo))
            fail(u"no photo"_s);
        marking->imagePickerControllerDidSelectAssets(nullptr, {*Asset::fromFile(photo)}, false);
        StuTaskInfViewController::waitForFileWrites();
        waitFor("the picture stored", [] { return hasRow(u".cmimg"_s); });
        reach(u"picture"_s);

        if (m_voice) {
            Dispatch::setDelayScale(1.0);
            QTest::mouseClick(marking->ChatkeyBordView()->voiceBtn(), Qt::LeftButton);
            QPushButton *talk = marking->ChatkeyBordView()->speakBtn();
            QTest::mousePress(talk, Qt::LeftButton, {}, talk->rect().center());
            waitFor("the recording", [marking] { return marking->isRecording(); });
            reach(u"recording"_s);
            QTest::qWait(1500); // the length of the press
            QTest::mouseRelease(talk, Qt::LeftButton, {}, talk->rect().center());
            reach(u"encoding"_s);
            waitFor("the voice comment stored", [] { return hasRow(u".cmaud"_s); });
            reach(u"voice"_s);
        }
        goBack(marking);
    }

    // Reopens child 1 and goes back, as she looks over her marking.
    void lookOver() { goBack(openChild()); }

    void upload()
    {
        waitFor("the hub taking touches", [this] { return m_hub->isUserInteractionEnabled(); });
        Fixture::tap(m_hub->panelButton(TaskViewController::UploadButton));
        auto *chooser = m_hub->findChild<CommitTaskView *>();
        if (!chooser || shownChild(m_hub, kChild).isNull())
            fail(u"no upload chooser"_s);
        Fixture::tap(chooser->BtnStartDownLoad());
        reach(u"upload"_s);
        waitFor("the upload", [this] { return shown(u"学生王子涵上成功!"_s); });
        say(u"AT sent"_s);
    }

    static void printState()
    {
        QString score, status;
        for (const auto &row : HubFixture::rows())
            if (row.value(u"stuId"_s) == kChild) {
                score = row.value(u"score"_s);
                status = row.value(u"statusId"_s);
            }
        const QString child = childFolder();
        const QJsonObject state{{u"rows"_s, rowsOfTheChild()},
                                {u"filed"_s, QJsonArray::fromStringList(filedTexts(kChild))},
                                {u"marking"_s, below(child + u"/"_s + kChild + u"_c"_s, true)},
                                {u"child"_s, below(child, false)},
                                {u"assignment"_s, below(HubFixture::assignmentFolder(), false)},
                                {u"score"_s, score},
                                {u"status"_s, status}};
        say(u"STATE "_s + QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
    }

private:
    bool shown(const QString &prefix) const
    {
        return std::any_of(m_shown.cbegin(), m_shown.cend(),
                           [&prefix](const QString &t) { return t.startsWith(prefix); });
    }

    QString m_stopAt;
    bool m_voice = false;
    QStringList m_shown;
    std::unique_ptr<AppWindow> m_window;
    NavigationController *m_nav = nullptr;
    TaskViewController *m_hub = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const QString &name) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QString server = option(u"--server"_s), home = option(u"--home"_s);
    if (server.isEmpty() || home.isEmpty())
        fail(u"usage: tc-marking-run --server URL --home DIR [--voice] (--stop-at POINT | --resume)"_s);
    screen_test::pointAppAt(server, home);
    Dispatch::setDelayScale(0.1);
    ReplyHandlerUi::install();

    Run run(option(u"--stop-at"_s), args.contains(u"--voice"_s));
    if (args.contains(u"--resume"_s)) {
        AppDelegate::removeLeftovers();
        run.open();
        Run::printState();
        if (filedTexts(kChild).isEmpty()) {
            run.download();
            Run::printState();
            say(u"AT fetched"_s);
            return 0;
        }
        run.lookOver();
        run.upload();
        return 0;
    }
    run.open();
    run.download();
    run.mark();
    run.upload();
    return 0;
}
