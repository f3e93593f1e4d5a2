// Shared set-up of the task hub tests: the assignment screens' fixture plus
// class "5" 大一班 with its children in the teacher information, the
// unpacked question package of assignment 88 with one attachment of each
// kind, and helpers to push the hub and answer its hand-in list.
#pragma once
#include "assignments/QuestionPackage.h"
#include "assignments/ui/AsmListFixture.h"
#include "assignments/ui/StudentGridView.h"
#include "assignments/ui/StudentTileModel.h"
#include "assignments/ui/TaskTitleTableViewCell.h"
#include "assignments/ui/TaskViewController.h"
#include "core/PlistFile.h"
#include "core/StringHelper.h"
#include "marking/AnswerItemMode.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

namespace hub_test {

using namespace list_test;

inline const QString kHandIn = u"TeacherAssignment.action?getStuAsmList"_s;
inline const QString kDelete = u"TeacherAssignment.action?deleteAssignment"_s;

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PDF of `pages` pages, each with its number.
inline QByteArray pdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A6));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        QFont font = p.font();
        font.setPointSize(40);
        p.setFont(font);
        p.drawText(QRect(0, 0, writer.width(), writer.height()), Qt::AlignCenter, QString::number(i + 1));
    }
    p.end();
    return bytes;
}

inline QByteArray png(const QColor &colour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QJsonObject resource(const QString &file, const QString &suffix, const QString &name)
{
    return QJsonObject{{u"filePath"_s, file}, {u"fileSuffix"_s, suffix}, {u"resourceName"_s, name}};
}

// One hand-in entry.
inline QJsonObject handIn(const QString &id, const QString &status, const QString &score = u"0"_s)
{
    return QJsonObject{{u"stuId"_s, id},
                       {u"statusId"_s, status},
                       {u"score"_s, score},
                       {u"assignTime"_s, u"100"_s},
                       {u"beginSubmitTime"_s, u"200"_s},
                       {u"fileUrl"_s, u"f/"_s + id}};
}

inline TestServer::Action handInReply(const QJsonArray &list, const QString &errorCode = u"0"_s)
{
    return TestServer::Action::gzipJson(QJsonObject{{u"errorCode"_s, errorCode}, {u"assignList"_s, list}});
}

// Class 5 大一班 with children 1 to 6 in the teacher information of "t01",
// the class selected, and the unpacked question package of assignment 88
// with one attachment of each kind (their list in `resources`). The
// assignment's record.
inline QSharedPointer<AsmMode> setUpClassAndAssignment(QJsonArray *resources = nullptr);

class HubFixture : public Fixture
{
public:
    HubFixture() { assignment = setUpClassAndAssignment(&resources); }

    ~HubFixture()
    {
        // What a test left presented or pushed goes with the window.
        ModifyMode::shared().stuAsmListArr.clear();
    }

    static QString unpacked() { return QuestionPackage::paths(u"88"_s).unpacked; }
    static QString assignmentFolder() { return QuestionPackage::paths(u"88"_s).folder; }

    static void writeQuestion(const QJsonArray &list)
    {
        const QJsonObject json{{u"questionList"_s, QJsonArray{QJsonObject{{u"questionId"_s, u"q1"_s}}}},
                               {u"resourceList"_s, list}};
        writeFile(unpacked() + u"/88.json"_s, QJsonDocument(json).toJson());
    }

    // A row of the children table ExitAnsList_88.
    static void localRow(const QString &id, const QString &status, const QString &score = u"0"_s)
    {
        StuAsmMode row;
        row.stuId = id;
        row.statusId = status;
        row.score = score;
        row.respath = u"Stu_5_"_s + id;
        row.AnsItemTableName = u"AnswerItemList_88_"_s + id;
        DataBase &db = DataBase::sharedDataBase();
        db.createTableWithObject(row, u"ExitAnsList_88"_s);
        db.insertWithObject(row, u"ExitAnsList_88"_s);
    }

    // One item the child handed in for question q1 (`type` as answerType),
    // in the child's answer table AnswerItemList_88_<id>.
    static void childItem(const QString &id, const QString &item, const QString &type)
    {
        AnswerItemMode own;
        own.questionId = u"q1"_s;
        own.answerItem = item;
        own.answerNum = u"1"_s;
        own.answerType = type;
        own.createTime = u"1700000100"_s;
        own.cycleNum = u"0"_s;
        own.isPiGai = u"0"_s;
        DataBase &db = DataBase::sharedDataBase();
        db.createTableWithObject(own, u"AnswerItemList_88_"_s + id);
        db.insertWithObject(own, u"AnswerItemList_88_"_s + id);
    }

    static QList<DataBase::Row> rows()
    {
        return DataBase::sharedDataBase().selectAllItemInTable(u"ExitAnsList_88"_s, StuAsmMode());
    }

    // Pushes the hub of `of` (of the fixture's assignment when none is given)
    // and waits until both first list requests are answered.
    TaskViewController *pushHub(bool waitForLists = true, const QSharedPointer<AsmMode> &of = {})
    {
        auto *hub = new TaskViewController;
        hub->SetTmode(of ? of : assignment);
        QSignalSpy handled(hub, &TaskViewController::listHandled);
        nav->pushViewController(hub, false);
        if (waitForLists && !QTest::qWaitFor([&handled] { return handled.count() >= 2; }, 10000))
            QTest::qFail("the hub's two list requests were not answered", __FILE__, __LINE__);
        return hub;
    }

    static QStringList ids(const StuAsmModeList &list)
    {
        QStringList out;
        for (const auto &stu : list)
            out << stu->stuId.text();
        return out;
    }

    // Unfolds the title row as the teacher does.
    static void unfold(TaskViewController *hub)
    {
        if (!hub->tableView()->isExpanded(0, 0))
            Fixture::tap(hub->titleCell());
    }

    // Taps the attachment row `index` in the unfolded attachment box.
    static void tapAttachment(TaskViewController *hub, int index)
    {
        unfold(hub);
        QWidget *box = hub->tableView()->subRowView(0, 0, 2);
        auto *row = box ? box->findChild<QWidget *>(u"resource%1"_s.arg(index)) : nullptr;
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }

    QSharedPointer<AsmMode> assignment;
    QJsonArray resources;
};

inline QSharedPointer<AsmMode> setUpClassAndAssignment(QJsonArray *resources)
{
    // Class 5 with children 1 to 6; child 9 belongs to another class.
    QVariantList children;
    const QStringList names{u"王子涵"_s, u"李欣怡"_s, u"张浩然"_s, u"刘诗琪"_s, u"陈宇轩"_s, u"杨梓萱"_s};
    for (int i = 0; i < names.size(); ++i)
        children.append(QVariantMap{{u"studentId"_s, QString::number(i + 1)}, {u"studentName"_s, names[i]}});
    const QVariantMap info{
        {u"classList"_s,
         QVariantList{QVariantMap{{u"classId"_s, u"5"_s}, {u"className"_s, u"大一班"_s}, {u"studentList"_s, children}},
                      QVariantMap{{u"classId"_s, u"6"_s}, {u"className"_s, u"大二班"_s}}}}};
    const QString infoPath = StringHelper::getUserInfoPath(u"t01"_s);
    QDir().mkpath(QFileInfo(infoPath).path());
    PlistFile::write(infoPath, info);
    ModifyMode &state = ModifyMode::shared();
    state.getClassListFromInfoPlist();
    state.changeClass(u"5"_s);

    // The unpacked question package.
    const QString folder = HubFixture::unpacked();
    const QJsonArray list{resource(u"res/a.PNG"_s, u"PNG"_s, u"手工.PNG"_s),
                          resource(u"res/b.jpeg"_s, u"jpeg"_s, u"照片.jpeg"_s),
                          resource(u"res/P"_s, u"pdf"_s, u"lesson.plan.pdf"_s),
                          resource(u"res/clip"_s, u"MP4"_s, u"视频.MP4"_s),
                          resource(u"res/film.rmvb"_s, u"rmvb"_s, u"动画.rmvb"_s),
                          resource(u"res/plan.docx"_s, u"docx"_s, u"方案.docx"_s),
                          resource(u"res/notes.txt"_s, u"txt"_s, u"须知.txt"_s)};
    if (resources)
        *resources = list;
    HubFixture::writeQuestion(list);
    writeFile(folder + u"/q1/q1.html"_s, "<html><body><p>数一数家里的勺子。</p></body></html>");
    writeFile(folder + u"/res/a.PNG"_s, png(Qt::red));
    writeFile(folder + u"/res/b.jpeg"_s, png(Qt::blue)); // any picture Qt reads
    writeFile(folder + u"/res/P"_s, pdf(3));
    writeFile(folder + u"/res/clip"_s, QByteArray(2048, '\0'));
    writeFile(folder + u"/res/film.rmvb"_s, ".RMF");
    writeFile(folder + u"/res/plan.docx"_s, "PK\x03\x04");
    writeFile(folder + u"/res/notes.txt"_s, u"家长须知：按时完成。"_s.toUtf8());

    auto assignment = QSharedPointer<AsmMode>::create();
    assignment->assignmentId = u"88"_s;
    assignment->assignmentName = u"认识四季"_s;
    assignment->assignmentType = u"5"_s;
    assignment->classId = u"5"_s;
    assignment->startTime = QString::number(QDateTime::currentSecsSinceEpoch() - 86400);
    assignment->finishTime = QString::number(QDateTime::currentSecsSinceEpoch() + 86400);
    return assignment;
}

} // namespace hub_test
