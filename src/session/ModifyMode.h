#pragma once
#include "administration/CamMode.h"
#include "administration/StuMode.h"
#include "assignments/StuAsmMode.h"
#include "core/SchoolMode.h"
#include "marking/DownStuAnswerMode.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

class DataBase;

// The app-wide shared state: the teacher's school and classes, the class she
// works in and its children, the child whose work is open, the children of
// the open assignment with their answer bookkeeping and the three queues
// (download, upload, batch marking), and the chat partner and camera lists.
//
// One instance for the whole run. It belongs to the main thread: every field
// is read and written there. A background job takes the values it needs on
// the main thread before it leaves, and hands its changes back with
// Dispatch::onMain to be applied there.
//
// Per assignment it keeps two files in the assignment folder: the children
// list "StuList_<selected class id>.plist" and the answers file
// "StuAnswer_<assignment id>.plist". Files are replaced as a whole; a write
// that cannot happen (no folder, a value a property list cannot hold) keeps
// the previous file and reports nothing. Missing or damaged files read as
// empty.
class ModifyMode
{
public:
    // One answer item: the item's dictionary with all its keys ("answerItem",
    // "answerNum", "answerType", "createTime", "cycleNum", "isPiGai", …).
    using AnswerItem = QVariantMap;
    // The items of one answer entry, in order.
    using AnswerItemList = QList<AnswerItem>;
    // A child's answer lists, one per answer entry; the first is the
    // child's working list, to which the teacher's items are appended.
    using StuAnswerLists = QList<AnswerItemList>;

    // The one instance, created on first use exactly once (thread-safe).
    static ModifyMode &shareModify();
    static ModifyMode &shared() { return shareModify(); }

    // The teacher's school (set by the home screen from the teacher information).
    SchoolMode schoolInf;
    // Id of the class the teacher works in; null while none is selected.
    QString selectedClassId;
    // Id of the child whose work is open.
    QString selectedStuId;
    // Answer bookkeeping of the open assignment: child id → answer lists.
    QMap<QString, StuAnswerLists> dataCountDic;
    // The children of the open assignment, one shared record each.
    StuAsmModeList stuAsmListArr;
    // The teacher's classes: class id → the class dictionary as stored in
    // the teacher-information file.
    QMap<QString, QVariantMap> classListDic;
    // The children of the selected class.
    StuModeList SelectClassStudentList;
    // The queues built by UpdateDownStateArr(): the very records of the list
    // that was sorted, not copies.
    StuAsmModeList TaskWaitDownArr;  // answers can be fetched
    StuAsmModeList TaskWaitUpArr;    // marked on the device, waiting for upload
    StuAsmModeList TaskWaitBatchArr; // fetched, can be marked in a batch
    // Chat partners of the selected class, in the order of the server's reply.
    StuModeList ChatArr;
    // The campus cameras the teacher may watch, in the order of the reply.
    CamModeList CamArr;

    // Writes stuAsmListArr to the children-list file of the assignment for
    // the selected class.
    void updateAsmStuListArr(const QString &asmId);
    // Writes the given children of the assignment to that file instead (a
    // hub whose children the shared state no longer holds).
    void updateAsmStuListArr(const QString &asmId, const StuAsmModeList &list);
    // Replaces stuAsmListArr with new records read from that file (empty
    // when the file is missing or damaged).
    void getStuList(const QString &asmId);
    // Writes dataCountDic to the answers file of the assignment. False when
    // the file could not be written (no assignment folder, a failed write).
    bool updateStuAnswer(const QString &asmId);
    // Replaces dataCountDic with the answers file's content (empty when the
    // file is missing or damaged); dataCountDic holds that assignment's
    // answers from then on.
    void getLocalStuAnswer(const QString &asmId);
    // Whether dataCountDic stands for the answers of `asmId`: it was last
    // read for that assignment, or was never read from a file.
    bool holdsAnswersOf(const QString &asmId) const;
    // One child's lists of an assignment: from dataCountDic when it holds
    // that assignment's answers and has the child, otherwise from the
    // assignment's answers file; none when neither has an entry.
    std::optional<StuAnswerLists> stuAnswer(const QString &asmId, const QString &stuId) const;
    // Files one child's lists of an assignment wherever they belong: into
    // dataCountDic when it holds that assignment's answers, and into the
    // assignment's answers file, whose other entries stay as they are. So
    // answers filed for one assignment never land in another's file, and
    // they are kept whether or not that assignment's hub is open. False when
    // the file could not be written (no assignment folder, a failed write).
    bool storeStuAnswer(const QString &asmId, const QString &stuId, const StuAnswerLists &lists);

    // A teacher's classes, and a class's children, as many as a teacher
    // information file may bring: the rest of a longer list is left out
    // before any record is made of it.
    static constexpr qsizetype kMaxClasses = 200;
    static constexpr qsizetype kMaxChildrenPerClass = 500;

    // Reads the class list of the session user's teacher-information file
    // (its first kMaxClasses) into classListDic (empty when the file is
    // missing or damaged). With exactly one class, that class becomes the
    // selected one and its children fill SelectClassStudentList; otherwise
    // the selection stays.
    void getClassListFromInfoPlist();
    // Makes the class current. An id that is not among the classes leaves no
    // class selected and an empty child list.
    void changeClass(const QString &classId);
    // The selected class's name after reading the class list again; null
    // when no class is selected or the id is unknown.
    QString GetselectedClassName();

    // Rebuilds the three queues from the children of an assignment (each
    // looked up with exitInDB(), so a local row overrides the server's status).
    void UpdateDownStateArr(StuAsmModeList list, const QString &asmId);
    // The three queues of an assignment's children as UpdateDownStateArr()
    // sorts them (each record takes its local row), without keeping them.
    struct WaitQueues
    {
        StuAsmModeList down;
        StuAsmModeList up;
        StuAsmModeList batch;
    };
    WaitQueues sortIntoQueues(const StuAsmModeList &list, const QString &asmId);
    // Copies the child's row of the assignment's children table into the
    // record and returns the record; null (record untouched) without a row.
    QSharedPointer<StuAsmMode> exitInDB(const QSharedPointer<StuAsmMode> &stu, const QString &asmId);

    // --- task hub: one read of the children table for many look-ups ---------
    // A child row is found by id as text, or by number when both ids are all
    // digits ("7" finds "07", "ab" never finds "cd").
    using ChildRows = QList<QMap<QString, QString>>;
    // Every row of the assignment's children table (none without a table).
    ChildRows childRows(const QString &asmId) const;
    // exitInDB() against rows read before.
    QSharedPointer<StuAsmMode> exitInDB(const QSharedPointer<StuAsmMode> &stu, const ChildRows &rows);
    // ---------------------------------------------------------------------------

    // Fetches the chat partners of the selected class; a successful reply
    // replaces ChatArr and posts "refreshother". An answer that arrives after
    // the teacher chose another class, or after she signed out (the chat
    // kit's session ended), is dropped. `finished`, when given,
    // runs once the request has ended, whatever the outcome.
    void UpdateChatList(const QString &tokenId, std::function<void()> finished = {});
    // Fetches the camera list; a reply that grants viewing refills CamArr
    // and posts "getcamlistok".
    void UpdateCamList(const QString &tokenId);
    // What UpdateChatList and UpdateCamList do with a reply body.
    void applyChatReply(const QByteArray &body, const QByteArray &contentType);
    void applyCamReply(const QByteArray &body, const QByteArray &contentType);
    // The name of one of the teacher's classes (after reading the class list
    // again); "" for an id that is not among them.
    QString GetClassName(const QString &classId);
    // The teacher's own school name, whatever school id is given.
    QString GetsSchoolName(const QString &schoolId);

    // ---- Answer sets of the answer download
    // The answer sets filed since start-up, one per assignment and child;
    // emptied when the cache is cleared.
    DownStuAnswerModeList DataAnswerDic;
    // Whether DataAnswerDic holds a set of the same assignment and child.
    bool ExistAnswerMode(const DownStuAnswerMode &set) const;
    // Puts a re-filed set in the place of the stored one of its assignment
    // and child (appends it when there is none).
    void UpdateMode(const QSharedPointer<DownStuAnswerMode> &set);
    // Part of clearing the cache: drops the children tables of the teacher's
    // assignments and the answer tables of the open assignment's children,
    // and forgets the answer sets.
    void WipeData();
    // ---- end of the answer sets

    ModifyMode(const ModifyMode &) = delete;
    ModifyMode &operator=(const ModifyMode &) = delete;

private:
    ModifyMode();

    QString stuListPath(const QString &asmId) const;
    QString stuAnswerPath(const QString &asmId) const;
    static QVariant answerListsToPlist(const StuAnswerLists &lists);
    static std::optional<StuAnswerLists> answerListsFromPlist(const QVariant &value);

    DataBase *m_dataBase;
    // The assignment whose answers file dataCountDic was last read from.
    QString m_answersAsmId;
};
