/*
 * Holds the app's shared session state in one instance and saves parts of it. Children lists and
 * per-child answer lists go to property-list files in an assignment's folder. The class list comes
 * from the teacher-information file. The assignment's children table in the local database decides
 * which of three wait queues each child record joins. Reads replace the in-memory fields as a
 * whole, and writes go ahead only when the assignment folder already exists. m_answersAsmId ties
 * dataCountDic to the assignment it was read for, so stuAnswer and storeStuAnswer use the file for
 * any other assignment. Chat and camera lists come from server requests whose accepted replies
 * post a notification.
 */
#include "session/ModifyMode.h"

#include "assignments/AsmMode.h"
#include "assignments/HandInList.h"
#include "core/ApiUrl.h"
#include "core/DataBase.h"
#include "core/Helper.h"
#include "core/JsonValue.h"
#include "core/PlistFile.h"
#include "core/Reply.h"
#include "core/ReplyHandler.h"
#include "core/RequestOperation.h"
#include "core/StringHelper.h"
#include "platform/ImKit.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>

// Every warning and info line below goes to "tc.state", so they can be filtered together.
Q_LOGGING_CATEGORY(lcState, "tc.state")

namespace {

// Reads text as an integer through jsonInt on a JSON string value; sortIntoQueues uses it to
// compare a status id such as "6" with 4.
qint64 intOf(const QString &text)
{
    return jsonInt(QJsonValue(text));
}

// Yields a null QString when JsonValue::variantText gives nothing, so a missing classId reads as
// an empty id, which getClassListFromInfoPlist skips.
QString textOf(const QVariant &value)
{
    return JsonValue::variantText(value).value_or(QString());
}

// Counts only records actually made, so skipped non-dictionary entries do not use up the limit;
// 600 dictionaries yield 500 records, and a class without "studentList" yields none.
StuModeList studentsOf(const QVariantMap &classDic)
{
    StuModeList list;
    for (const QVariant &entry : classDic.value(QStringLiteral("studentList")).toList()) {
        if (list.size() >= ModifyMode::kMaxChildrenPerClass)
            break;
        if (entry.typeId() == QMetaType::QVariantMap)
            list.append(StuMode::fromDictionary(entry.toMap()));
    }
    return list;
}

// The fields a child's row of the children table sets in the record, in this
// order (`AnsItemTableName` and `Selected` are left alone).
const QStringList &rowFields()
{
    // A function-local static, built on the first call; every later call returns the same list.
    static const QStringList names{QStringLiteral("stuName"),         QStringLiteral("portraitUrl"),
                                   QStringLiteral("stuId"),           QStringLiteral("statusId"),
                                   QStringLiteral("assignTime"),      QStringLiteral("beginAnswerTime"),
                                   QStringLiteral("endAnswerTime"),   QStringLiteral("beginSubmitTime"),
                                   QStringLiteral("endSubmitTime"),   QStringLiteral("beginSendbackTime"),
                                   QStringLiteral("endSendbackTime"), QStringLiteral("fileUrl"),
                                   QStringLiteral("score"),           QStringLiteral("questionId"),
                                   QStringLiteral("respath")};
    return names;
}

// Checks the folder that would hold the file, e.g. "/a/b" for "/a/b/StuList_1.plist"; the writers
// below return before writing when it is missing.
bool folderExists(const QString &filePath)
{
    return QFileInfo(QFileInfo(filePath).absolutePath()).isDir();
}

} // namespace

ModifyMode &ModifyMode::shareModify()
{
    // Built on the first call and kept until the program ends.
    static ModifyMode state;
    return state;
}

// Every database read and table drop below goes through this one pointer.
ModifyMode::ModifyMode() : m_dataBase(&DataBase::sharedDataBase())
{}

QString ModifyMode::stuListPath(const QString &asmId) const
{
    // The file name uses selectedClassId, not the assignment id, so the same asmId maps to another
    // file once a different class is selected.
    return StringHelper::getAssignmentDictrity(asmId) + QStringLiteral("/StuList_") +
           StringHelper::safeComponent(selectedClassId) + QStringLiteral(".plist");
}

QString ModifyMode::stuAnswerPath(const QString &asmId) const
{
    // The name repeats the assignment id, so each assignment folder holds one answers file.
    return StringHelper::getAssignmentDictrity(asmId) + QStringLiteral("/StuAnswer_") +
           StringHelper::safeComponent(asmId) + QStringLiteral(".plist");
}

// ------------------------------------------------------------ assignment files

void ModifyMode::updateAsmStuListArr(const QString &asmId)
{
    // Writes the shared list through the overload below.
    updateAsmStuListArr(asmId, stuAsmListArr);
}

void ModifyMode::updateAsmStuListArr(const QString &asmId, const StuAsmModeList &list)
{
    const QString path = stuListPath(asmId);
    // A missing assignment folder ends the call with nothing written and nothing logged.
    if (!folderExists(path))
        return;
    QVariantList root;
    for (const auto &stu : list) {
        // Null records are skipped, so the file can hold fewer entries than the list.
        if (stu)
            root.append(stu->toDictionary());
    }
    // A failed write only logs the file name; the caller gets no result.
    if (!PlistFile::write(path, root))
        qCWarning(lcState) << "children list not written" << QFileInfo(path).fileName();
}

void ModifyMode::getStuList(const QString &asmId)
{
    // Builds new records rather than updating the old ones, so queues built earlier still point at
    // the previous records.
    StuAsmModeList list;
    const QVariant root = PlistFile::read(stuListPath(asmId));
    // A root that is not a list, such as a missing file, leaves the list empty; entries that are
    // not dictionaries are skipped.
    if (root.typeId() == QMetaType::QVariantList) {
        for (const QVariant &entry : root.toList()) {
            if (entry.typeId() == QMetaType::QVariantMap)
                list.append(StuAsmMode::fromDictionary(entry.toMap()));
        }
    }
    stuAsmListArr = list;
}

bool ModifyMode::updateStuAnswer(const QString &asmId)
{
    const QString path = stuAnswerPath(asmId);
    if (!folderExists(path))
        return false;
    QVariantMap root;
    // The file is rebuilt from dataCountDic alone, so children the file held but the map lacks
    // disappear from it.
    for (auto it = dataCountDic.cbegin(); it != dataCountDic.cend(); ++it)
        root.insert(it.key(), answerListsToPlist(it.value()));
    if (PlistFile::write(path, root))
        return true;
    qCWarning(lcState) << "answers not written" << QFileInfo(path).fileName();
    return false;
}

void ModifyMode::getLocalStuAnswer(const QString &asmId)
{
    QMap<QString, StuAnswerLists> dic;
    // A missing file or a root that is not a dictionary gives an empty map; children whose value
    // is not a list are dropped.
    const QVariantMap map = PlistFile::read(stuAnswerPath(asmId)).toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (const auto lists = answerListsFromPlist(it.value()))
            dic.insert(it.key(), *lists);
    }
    dataCountDic = dic;
    // Set even when the read found nothing, so from now on holdsAnswersOf matches only this asmId.
    m_answersAsmId = asmId;
}

bool ModifyMode::holdsAnswersOf(const QString &asmId) const
{
    // An empty m_answersAsmId means no file was read yet, so dataCountDic counts for any
    // assignment.
    return m_answersAsmId.isEmpty() || m_answersAsmId == asmId;
}

std::optional<ModifyMode::StuAnswerLists> ModifyMode::stuAnswer(const QString &asmId, const QString &stuId) const
{
    // When memory holds this assignment but not the child, the code still falls through to the
    // file, so a child stored only on disk is found.
    if (holdsAnswersOf(asmId)) {
        const auto it = dataCountDic.constFind(stuId);
        if (it != dataCountDic.constEnd())
            return *it;
    }
    // A missing key gives an invalid QVariant, which answerListsFromPlist turns into nullopt.
    return answerListsFromPlist(PlistFile::read(stuAnswerPath(asmId)).toMap().value(stuId));
}

bool ModifyMode::storeStuAnswer(const QString &asmId, const QString &stuId, const StuAnswerLists &lists)
{
    // Memory is updated before the folder check, so a false return can still leave dataCountDic
    // changed.
    if (holdsAnswersOf(asmId))
        dataCountDic.insert(stuId, lists);
    const QString path = stuAnswerPath(asmId);
    if (!folderExists(path))
        return false;
    // The other children's entries stay as the file holds them.
    QVariant root = PlistFile::read(path);
    // A root that is not a dictionary starts a new map, so whatever else the file held is lost.
    QVariantMap map = root.typeId() == QMetaType::QVariantMap ? root.toMap() : QVariantMap();
    map.insert(stuId, answerListsToPlist(lists));
    if (PlistFile::write(path, map))
        return true;
    qCWarning(lcState) << "answers not written" << QFileInfo(path).fileName();
    return false;
}

// Produces a list of lists of dictionaries, the shape answerListsFromPlist reads back.
QVariant ModifyMode::answerListsToPlist(const StuAnswerLists &lists)
{
    QVariantList out;
    for (const AnswerItemList &items : lists) {
        QVariantList itemList;
        for (const AnswerItem &item : items)
            itemList.append(item);
        out.append(QVariant(itemList));
    }
    return out;
}

std::optional<ModifyMode::StuAnswerLists> ModifyMode::answerListsFromPlist(const QVariant &value)
{
    // Only an outer value that is not a list gives nullopt; inside it, a value that is not a list
    // becomes an empty entry, and items that are not maps are dropped.
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    StuAnswerLists lists;
    // For example, [[map, 5], "x"] gives two entries: one holding the map, then an empty one.
    for (const QVariant &itemList : value.toList()) {
        // A damaged entry keeps its place, so entry n still matches the
        // n-th answer of the child.
        AnswerItemList items;
        for (const QVariant &item : itemList.toList()) {
            if (item.typeId() == QMetaType::QVariantMap)
                items.append(item.toMap());
        }
        lists.append(items);
    }
    return lists;
}

// ------------------------------------------------------------ classes

void ModifyMode::getClassListFromInfoPlist()
{
    // The file is found through the signed-in user's name in Helper.
    const QVariant root = PlistFile::read(StringHelper::getUserInfoPath(Helper::shared().userName));
    const QVariantList classes = root.toMap().value(QStringLiteral("classList")).toList();

    QMap<QString, QVariantMap> dic;
    for (const QVariant &entry : classes) {
        // Duplicate ids overwrite the earlier dictionary and do not raise the count; the loop
        // stops once kMaxClasses distinct ids are stored.
        if (dic.size() >= kMaxClasses)
            break;
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap classDic = entry.toMap();
        const QString id = textOf(classDic.value(QStringLiteral("classId")));
        if (!id.isEmpty())
            dic.insert(id, classDic);
    }
    // Replaced as a whole, so classes gone from the file disappear from classListDic.
    classListDic = dic;

    // Tests the raw list, not dic, so a single entry is selected even without a classId, which
    // leaves selectedClassId empty.
    if (classes.size() == 1 && classes.first().typeId() == QMetaType::QVariantMap) {
        const QVariantMap only = classes.first().toMap();
        selectedClassId = textOf(only.value(QStringLiteral("classId")));
        SelectClassStudentList = studentsOf(only);
    }
}

void ModifyMode::changeClass(const QString &classId)
{
    const auto it = classListDic.constFind(classId);
    if (it == classListDic.constEnd()) {
        selectedClassId = QString();
        SelectClassStudentList.clear();
    } else {
        // The id is taken back from the stored dictionary; it equals the argument, because dic was
        // keyed by that same text.
        selectedClassId = textOf(it->value(QStringLiteral("classId")));
        SelectClassStudentList = studentsOf(*it);
    }
    qCInfo(lcState).noquote() << QStringLiteral("改变当前班级id1:%1").arg(selectedClassId);
}

QString ModifyMode::GetselectedClassName()
{
    // Reading the file again can also change the selection when the file holds exactly one class.
    getClassListFromInfoPlist();
    if (selectedClassId.isEmpty())
        return QString();
    const auto it = classListDic.constFind(selectedClassId);
    if (it == classListDic.constEnd())
        return QString();
    return textOf(it->value(QStringLiteral("className")));
}

// ------------------------------------------------------------ queues

QSharedPointer<StuAsmMode> ModifyMode::exitInDB(const QSharedPointer<StuAsmMode> &stu, const QString &asmId)
{
    if (!stu)
        return {};
    // Reads the whole children table for one look-up; to check many children, read childRows once
    // and use the overload.
    return exitInDB(stu, childRows(asmId));
}

ModifyMode::ChildRows ModifyMode::childRows(const QString &asmId) const
{
    // Selects only StuAsmMode's static field names from the assignment's HandInList table.
    return m_dataBase->selectAllItemInTable(HandInList::tableName(asmId), StuAsmMode::staticFieldNames());
}

QSharedPointer<StuAsmMode> ModifyMode::exitInDB(const QSharedPointer<StuAsmMode> &stu, const ChildRows &rows)
{
    if (!stu)
        return {};
    // Without a matching row the record is returned untouched and the caller gets null.
    const DataBase::Row *row = HandInList::rowFor(stu->stuId, rows);
    if (!row)
        return {};
    // Each listed field takes the row's value, and a field the row lacks is cleared, so these
    // fields end up exactly as the database holds them.
    for (const QString &name : rowFields()) {
        const auto it = row->constFind(name);
        if (it == row->constEnd())
            stu->clearValue(name);
        else
            stu->setValue(name, *it);
    }
    // Returns the caller's own record, changed in place; this is why the queues hold the very
    // records of the sorted list.
    return stu;
}

void ModifyMode::UpdateDownStateArr(StuAsmModeList list, const QString &asmId)
{
    // `list` is a copy: the caller may pass one of the queues themselves.
    WaitQueues queues = sortIntoQueues(list, asmId);
    TaskWaitDownArr = std::move(queues.down);
    TaskWaitUpArr = std::move(queues.up);
    TaskWaitBatchArr = std::move(queues.batch);
}

ModifyMode::WaitQueues ModifyMode::sortIntoQueues(const StuAsmModeList &list, const QString &asmId)
{
    WaitQueues queues;
    // The table is read once for the whole list.
    const ChildRows rows = childRows(asmId);
    for (const auto &stu : list) {
        if (!stu)
            continue;
        // With a row, "5" goes to batch, "7" goes to up and any other status to no queue; without
        // a row, a server status of 4 or more goes to down, e.g. "6" goes to down and "3" to none.
        if (exitInDB(stu, rows)) {
            // This is the row's status, just copied into the record by exitInDB.
            const QString status = stu->statusId;
            if (status == QLatin1String("5"))
                queues.batch.append(stu);
            else if (status == QLatin1String("7"))
                queues.up.append(stu);
        } else if (intOf(stu->statusId) >= 4) {
            queues.down.append(stu);
        }
    }
    return queues;
}

// ------------------------------------------------------------ answer sets

bool ModifyMode::ExistAnswerMode(const DownStuAnswerMode &set) const
{
    return AnswerSets::exists(DataAnswerDic, set);
}

void ModifyMode::UpdateMode(const QSharedPointer<DownStuAnswerMode> &set)
{
    AnswerSets::update(DataAnswerDic, set);
}

void ModifyMode::WipeData()
{
    // Drops are gathered first and run in one batch, and only when there is at least one.
    DataBase::Batch drop;
    for (const DataBase::Row &row :
         m_dataBase->selectAllItemInTable(AsmMode::tableName(), QStringList{QStringLiteral("assignmentId")}))
        drop.dropTable(HandInList::tableName(row.value(QStringLiteral("assignmentId"))));
    // Answer tables come only from the records in stuAsmListArr, so only the open assignment's
    // children lose theirs.
    for (const auto &stu : std::as_const(stuAsmListArr))
        if (stu && !stu->AnsItemTableName.text().isEmpty())
            drop.dropTable(stu->AnsItemTableName);
    if (!drop.isEmpty())
        m_dataBase->runBatch(drop, DataBase::BatchMode::EachOnItsOwn);
    // Cleared even when no table was dropped.
    DataAnswerDic.clear();
}

// ------------------------------------------------------------ chat partners and cameras

void ModifyMode::UpdateChatList(const QString &tokenId, std::function<void()> finished)
{
    // Taken now, so the reply can be checked against the selection current when it arrives.
    const QString classId = selectedClassId;
    const QUrl url = ApiUrl::action(QStringLiteral("TeacherInfo"), QStringLiteral("getUsersStudentList"), tokenId)
                         .text(QStringLiteral("classId"), classId)
                         .url();
    // The chat kit's session at sending time; a different value at reply time means the teacher
    // signed out in between.
    const quint64 session = ImKit::shared().session();
    RequestOperation::get(url)
        ->onSuccess([this, classId, session, finished](RequestOperation *op, const QByteArray &body) {
            // The partners of a class the teacher has left would name the
            // wrong children in the chat; those of a teacher who has signed
            // out would show in the next teacher's chat and go into her
            // chat store.
            if (session != ImKit::shared().session())
                qCInfo(lcState) << "dropped the chat partners of a teacher who has signed out";
            else if (selectedClassId == classId)
                applyChatReply(body, op->contentType());
            else
                qCInfo(lcState) << "dropped the chat partners of a class no longer selected";
            // Runs on every success branch, including dropped replies, so callers always hear that
            // the request ended.
            if (finished)
                finished();
        })
        ->onFailure([finished](RequestOperation *, const RequestError &error) {
            // A transport failure shows an alert and leaves ChatArr as it was.
            ReplyHandler::showTransportFailure(error);
            if (finished)
                finished();
        })
        ->start();
}

void ModifyMode::applyChatReply(const QByteArray &body, const QByteArray &contentType)
{
    // An empty body changes nothing and posts nothing.
    if (body.isEmpty())
        return;
    const std::optional<QJsonValue> reply = Reply::textJson(body, contentType);
    // "10005" raises the signed-in-elsewhere alert, "10001" shows the server
    // error; only a reply whose code is the text "0" is taken.
    if (ReplyHandler::check(reply) == ReplyHandler::Outcome::SignedInElsewhere)
        return;
    if (!Reply::isSuccessText0(reply))
        return;
    StuModeList list;
    // Entries that are not objects are skipped.
    for (const QJsonValue &entry : Reply::object(reply).value(QStringLiteral("studentList")).toArray()) {
        if (!entry.isObject())
            continue;
        auto stu = QSharedPointer<StuMode>::create();
        stu->fillFromJson(entry.toObject());
        list.append(stu);
    }
    // Replaced as a whole; "refreshother" is posted only for an accepted reply.
    ChatArr = list;
    NotificationCenter::defaultCenter().post(QStringLiteral("refreshother"));
}

void ModifyMode::UpdateCamList(const QString &tokenId)
{
    // No class id is sent, and no completion callback is offered.
    const QUrl url = ApiUrl::action(QStringLiteral("Common"), QStringLiteral("getCameraList"), tokenId).url();
    RequestOperation::get(url)
        ->onSuccess([this](RequestOperation *op, const QByteArray &body) { applyCamReply(body, op->contentType()); })
        ->onFailure([](RequestOperation *, const RequestError &error) { ReplyHandler::showTransportFailure(error); })
        ->start();
}

void ModifyMode::applyCamReply(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return;
    const std::optional<QJsonValue> reply = Reply::textJson(body, contentType);
    const QJsonObject obj = Reply::object(reply);
    const QJsonArray cameras = obj.value(QStringLiteral("cameraList")).toArray();
    // The camera addresses may carry access keys: the log shows the codes
    // and the count only.
    qCInfo(lcState).noquote() << QStringLiteral("获取到的数据为：errorCode=%1 canView=%2 cameras=%3")
                                     .arg(jsonText(obj.value(QStringLiteral("errorCode"))),
                                          jsonText(obj.value(QStringLiteral("canView"))))
                                     .arg(cameras.size());

    // Only these two outcomes stop here; any other code still goes on to the canView check.
    switch (ReplyHandler::check(reply)) {
    case ReplyHandler::Outcome::SignedInElsewhere:
    case ReplyHandler::Outcome::ServerError:
        return;
    default:
        break; // any other code still counts when viewing is granted
    }
    // Any canView value other than 1 keeps the old CamArr and posts nothing.
    if (jsonInt(obj.value(QStringLiteral("canView"))) != 1)
        return;

    // Cleared only after viewing is granted, so a refused reply keeps the previous list.
    CamArr.clear();
    for (const QJsonValue &value : cameras) {
        if (!value.isObject())
            continue;
        const QJsonObject cam = value.toObject();
        const QString clsId = jsonText(cam.value(QStringLiteral("clsId")));
        const QString schoolId = jsonText(cam.value(QStringLiteral("schoolId")));
        // GetClassName reads the teacher file again for every camera.
        CamArr.append(CamMode::InitW(jsonText(cam.value(QStringLiteral("cameraId"))),
                                     jsonText(cam.value(QStringLiteral("cameraUrl"))), clsId, GetClassName(clsId),
                                     schoolId, GetsSchoolName(schoolId),
                                     jsonText(cam.value(QStringLiteral("cameraName")))));
    }
    NotificationCenter::defaultCenter().post(QStringLiteral("getcamlistok"));
}

QString ModifyMode::GetClassName(const QString &classId)
{
    // Reading the file again can also change the selection when the file holds exactly one class.
    getClassListFromInfoPlist();
    const auto it = classListDic.constFind(classId);
    // An unknown id gives an empty string that is not null, unlike GetselectedClassName, which
    // returns a null one.
    if (it == classListDic.constEnd())
        return QStringLiteral("");
    return textOf(it->value(QStringLiteral("className")));
}

QString ModifyMode::GetsSchoolName(const QString &schoolId)
{
    Q_UNUSED(schoolId)
    return schoolInf.schoolName;
}
