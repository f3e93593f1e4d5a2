#include "marking/ui/TeacherComments.h"

#include "core/DataBase.h"
#include "core/StringHelper.h"
#include "marking/AnswerFiling.h"
#include "marking/MarkingConversation.h"
#include "session/ModifyMode.h"

#include <optional>

QString CommentTarget::childFolder() const
{
    return StringHelper::getStuAsmDictrity(assignmentId(), stuId(), classId);
}

QString CommentTarget::markingFolder() const
{
    return StringHelper::getSaveZipFile(assignmentId(), stuId(), classId);
}

namespace TeacherComments {

bool store(const CommentTarget &target, const ChartMessage &entry)
{
    if (!target.tMode || !target.sMode)
        return false;
    ModifyMode &modify = ModifyMode::shared();
    const QString asmId = target.assignmentId();
    const AnswerItems::Item item = MarkingConversation::itemDictionary(entry, target.questionId);

    // The row first: the answers file catches up with the rows when the hub
    // opens, should the run end in between (MarkingConversation::catchUpWithRows).
    DataBase &db = DataBase::sharedDataBase();
    const AnswerItemMode row = MarkingConversation::modeForDic(item, target.questionId);
    StuAsmMode &stu = *target.sMode;
    const QString table = MarkingConversation::storeRow(db, stu.AnsItemTableName, asmId, stu.stuId, row);
    if (table.isEmpty())
        return false;
    if (table != stu.AnsItemTableName.text()) {
        stu.AnsItemTableName = table;
        // The row is found again after a restart even if the screen is never
        // left: the children table learns the name at once.
        StuAsmMode nameOnly;
        nameOnly.AnsItemTableName = table;
        db.updateWithObject(nameOnly, AnswerFiling::childTableName(asmId), QStringLiteral("stuId"), stu.stuId);
    }
    // The comment joins the child's lists of its own assignment only: a
    // picture or a recording filed late may find the shared state holding
    // another assignment's answers by then (its hub was opened meanwhile).
    // Those stay as they are, and of this assignment's answers file only the
    // child's entry changes.
    std::optional<ModifyMode::StuAnswerLists> lists = modify.stuAnswer(asmId, target.stuId());
    if (lists && MarkingConversation::appendItem(*lists, item))
        return modify.storeStuAnswer(asmId, target.stuId(), *lists);
    return true;
}

} // namespace TeacherComments
