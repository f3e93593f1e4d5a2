/*
 * Builds the answer zip a child's device would hand in, from a Child record. answerJson writes the
 * JSON with times counted back from submitTime. entries pairs that JSON with a drawing, a tone and
 * one clip shared by every package, and ensure writes the zip once under <data>/answers.
 * writeMerged builds a second zip by laying the teacher's uploaded files over those entries. Both
 * write to a ".part" file under the g_making mutex and rename it into place.
 */
#include "AnswerPackages.h"

#include "CameraClips.h"
#include "QuestionPackages.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace {

std::mutex g_making; // packages and the shared clip are made one at a time

// Every field is sent as a string; isPiGai stays "0" for the child's items and is "1" only for the
// teacher's remark.
QJsonObject item(const QString &text, int number, const char *type, qint64 time, const char *piGai = "0")
{
    return {{QStringLiteral("answerItem"), text},
            {QStringLiteral("answerNum"), QString::number(number)},
            {QStringLiteral("answerType"), QString::fromLatin1(type)},
            {QStringLiteral("createTime"), QString::number(time)},
            {QStringLiteral("cycleNum"), QStringLiteral("0")},
            {QStringLiteral("isPiGai"), QString::fromLatin1(piGai)}};
}

QString questionId(const QString &assignmentId)
{
    return QStringLiteral("q") + assignmentId;
}

// One short clip for every package.
QByteArray sharedClip(const QString &dataDir)
{
    // The clip is written once and read back on later calls. A failed write or read gives an empty
    // array, which makes entries return nothing.
    const QString path = QDir(dataDir).filePath(QStringLiteral("answers/clip.mp4"));
    if (!QFile::exists(path)) {
        QString error;
        if (!CameraClips::write(path, QStringLiteral("我的作业"), 2, &error))
            return {};
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString AnswerPackages::path(const QString &dataDir, const QString &assignmentId, const QString &studentId)
{
    return QDir(dataDir).filePath(QStringLiteral("answers/%1_%2.zip").arg(assignmentId, studentId));
}

QByteArray AnswerPackages::answerJson(const Child &child)
{
    const QString q = questionId(child.assignmentId);
    // Times count back from submitTime. For submitTime 10000, answering begins at 9400, the four
    // items are stamped 9460, 9520, 9580 and 9640, and answering ends at 9700.
    const qint64 begin = child.submitTime - 600;
    QJsonArray items{
        item(QStringLiteral("我画了%1最喜欢的东西，还录了一段话。").arg(child.studentName), 1, "1", begin + 60),
        item(q + QStringLiteral("/1.png"), 2, "2", begin + 120),
        item(q + QStringLiteral("/2.mp3"), 3, "3", begin + 180),
        item(q + QStringLiteral("/4.video"), 4, "4", begin + 240)};
    // The remark item is added only after the child was sent back, stamped with the sendback time.
    if (child.sendbackTime > 0)
        items.append(item(QStringLiteral("画得真棒，继续加油！"), 5, "1", child.sendbackTime, "1"));
    // An empty score is sent as "0".
    const QJsonObject entry{{QStringLiteral("questionId"), q},
                            {QStringLiteral("studentScore"), child.score.isEmpty() ? QStringLiteral("0") : child.score},
                            {QStringLiteral("answerItemList"), items}};
    const QJsonObject json{
        {QStringLiteral("assignmentId"), child.assignmentId},
        {QStringLiteral("classId"), child.classId},
        {QStringLiteral("studentId"), child.studentId},
        {QStringLiteral("beginAnswerTime"), QString::number(begin)},
        {QStringLiteral("endAnswerTime"), QString::number(begin + 300)},
        {QStringLiteral("beginSubmitTime"), QString::number(child.submitTime)},
        {QStringLiteral("endSubmitTime"), QString::number(child.submitTime + 5)},
        {QStringLiteral("beginSendbackTime"), QString::number(child.sendbackTime)},
        {QStringLiteral("endSendbackTime"), QString::number(child.sendbackTime ? child.sendbackTime + 5 : 0)},
        {QStringLiteral("deviceNote"), QStringLiteral("家长用平板提交")},
        {QStringLiteral("answerList"), QJsonArray{entry}}};
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

QList<QuestionPackages::Entry> AnswerPackages::entries(const QString &dataDir, const Child &child)
{
    const QByteArray clip = sharedClip(dataDir);
    if (clip.isEmpty())
        return {};
    const QString q = questionId(child.assignmentId);
    // The tone's second argument follows the student id's last digit: id "1207" gives 330 + 20 × 7
    // = 470, and an id that is not a number gives 330.
    return {
        {child.assignmentId + QStringLiteral(".json"), answerJson(child)},
        {q + QStringLiteral("/1.png"), QuestionPackages::picture(child.studentName), true},
        {q + QStringLiteral("/2.mp3"), QuestionPackages::tone(1.0, 330 + 20 * (child.studentId.toInt() % 10)), true},
        // The child's device names its clips with a five-letter extension.
        {q + QStringLiteral("/4.video"), clip, true},
    };
}

bool AnswerPackages::ensure(const QString &dataDir, const Child &child)
{
    const QString target = path(dataDir, child.assignmentId, child.studentId);
    // The lock is taken before the existence check, so two requests cannot both write the same
    // package. It also covers making the shared clip inside entries.
    std::lock_guard lock(g_making);
    // An existing package is returned as it is, without comparing it with the Child record.
    if (QFile::exists(target))
        return true;
    if (!QDir().mkpath(QFileInfo(target).path()))
        return false;
    const QList<QuestionPackages::Entry> list = entries(dataDir, child);
    if (list.isEmpty())
        return false;
    // The zip is written under a ".part" name and renamed, so a failed write leaves nothing at the
    // package's path.
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QuestionPackages::writeZip(part, list) || !QFile::rename(part, target)) {
        QFile::remove(part);
        return false;
    }
    return true;
}

QString AnswerPackages::mergedPath(const QString &dataDir, const QString &assignmentId, const QString &studentId)
{
    return QDir(dataDir).filePath(QStringLiteral("answers/%1_%2_marked.zip").arg(assignmentId, studentId));
}

bool AnswerPackages::writeMerged(const QString &dataDir, const Child &child, const QString &markedFolder)
{
    QList<QuestionPackages::Entry> list = entries(dataDir, child);
    if (list.isEmpty())
        return false;
    // The stored marked JSON (the child's items with the teacher's) takes the
    // package JSON's place; the teacher's files join the child's.
    QDirIterator it(markedFolder, QDir::Files, QDirIterator::Subdirectories);
    // Each file's path relative to the marked folder is its entry name. A name already in the
    // list, such as "<assignment>.json", has its data replaced; any other file is appended,
    // flagged unless it ends in ".json".
    while (it.hasNext()) {
        const QString file = it.next();
        const QString name = QDir(markedFolder).relativeFilePath(file);
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray data = in.readAll();
        bool replaced = false;
        for (QuestionPackages::Entry &entry : list) {
            if (entry.name == name) {
                entry.data = data;
                replaced = true;
            }
        }
        if (!replaced)
            list.append({name, data, !name.endsWith(QLatin1String(".json"))});
    }
    const QString target = mergedPath(dataDir, child.assignmentId, child.studentId);
    // Only the writing is locked; the entries and the teacher's files were gathered before.
    std::lock_guard lock(g_making);
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QuestionPackages::writeZip(part, list)) {
        QFile::remove(part);
        return false;
    }
    // The merged zip is rebuilt on every call and replaces the previous one.
    QFile::remove(target);
    return QFile::rename(part, target);
}
