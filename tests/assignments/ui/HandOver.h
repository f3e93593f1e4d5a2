// What the hand-over tests share: the children's answer packages the
// scripted server hands out, and what the server and the device hold of a
// child afterwards.
#pragma once
#include "HubFixture.h"

#include "core/ui/CommonStatusBar.h"
#include "support/Fixtures.h"
#include "support/ZipContents.h"

namespace hub_test {

inline const QString kDownload = u"TeacherAssignment.action?downloadAnswerZip"_s;
inline const QString kConfirm = u"TeacherAssignment.action?confirmDownloadStuAsm"_s;
inline const QString kSubmit = u"TeacherAssignment.action?submitAnswerZip"_s;

// A child's answer package for assignment 88 in class 5: one text answer
// of its own, "答案<id>".
inline QByteArray answerPackage(const QString &stuId)
{
    const QJsonObject item{{u"answerItem"_s, u"答案"_s + stuId}, {u"answerNum"_s, u"1"_s}, {u"answerType"_s, u"1"_s},
                           {u"createTime"_s, u"1700000100"_s},   {u"cycleNum"_s, u"0"_s},  {u"isPiGai"_s, u"0"_s}};
    const QJsonObject json{{u"assignmentId"_s, u"88"_s},
                           {u"classId"_s, u"5"_s},
                           {u"studentId"_s, stuId},
                           {u"beginSendbackTime"_s, u"0"_s},
                           {u"answerList"_s, QJsonArray{QJsonObject{{u"questionId"_s, u"q1"_s},
                                                                    {u"studentScore"_s, u"0"_s},
                                                                    {u"answerItemList"_s, QJsonArray{item}}}}}};
    QTemporaryDir dir;
    const QString path = dir.filePath(u"p.zip"_s);
    if (!Fixtures::writeZip(path, {Fixtures::ZipEntry::file(u"88.json"_s, QJsonDocument(json).toJson())}))
        return {};
    return readFile(path);
}

// What the server received for a child: the items' texts and the score of
// the marked JSON in its last package.
inline QString sentBack(const TestServer &server, const QString &stuId)
{
    QString found;
    for (const auto &request : server.requests()) {
        if (!request.matches(kSubmit) || request.queryValue(u"studentId"_s) != stuId)
            continue;
        const auto entries = ZipContents::read(request.body);
        if (!entries)
            return u"not a zip"_s;
        for (const auto &entry : *entries) {
            if (entry.name != u"88.json"_s)
                continue;
            const QJsonObject marked = QJsonDocument::fromJson(entry.data).object();
            const QJsonObject answer = marked.value(u"answerList"_s).toArray().at(0).toObject();
            QStringList texts;
            for (const auto &item : answer.value(u"answerItemList"_s).toArray())
                texts << item.toObject().value(u"answerItem"_s).toString();
            found = marked.value(u"studentId"_s).toString() + u":"_s + texts.join(u'|') + u":"_s +
                    answer.value(u"studentScore"_s).toString();
        }
    }
    return found;
}

// The texts of the child's first list in the assignment's answers file.
inline QStringList filedTexts(const QString &stuId)
{
    const QVariantMap root = PlistFile::read(HubFixture::assignmentFolder() + u"/StuAnswer_88.plist"_s).toMap();
    QStringList texts;
    for (const QVariant &item : root.value(stuId).toList().value(0).toList())
        texts << item.toMap().value(u"answerItem"_s).toString();
    return texts;
}

// Every text the status window shows, in order, as the teacher sees them
// come and go (each one as it is shown).
class StatusLog : public QObject
{
public:
    StatusLog()
    {
        connect(CommonStatusBar::shareStatusBar(), &CommonStatusBar::textShown, this,
                [this](const QString &text) { texts << text; });
    }
    bool shown(const QString &prefix) const
    {
        return std::any_of(texts.cbegin(), texts.cend(), [&prefix](const QString &t) { return t.startsWith(prefix); });
    }
    QStringList texts;
};

inline QSharedPointer<StuAsmMode> shownChild(TaskViewController *hub, const QString &id, int *index = nullptr)
{
    for (int i = 0; i < hub->CollectionArr().size(); ++i)
        if (hub->CollectionArr().at(i)->stuId.text() == id) {
            if (index)
                *index = i;
            return hub->CollectionArr().at(i);
        }
    return {};
}

} // namespace hub_test
