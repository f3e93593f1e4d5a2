#pragma once
#include "core/Record.h"

#include <QJsonObject>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

// One assignment of the teacher, as the assignment list receives it.
//
// The fields below are declared in this order, which is also the column
// order of the per-user table "assignmentList". The two flags come first and
// always hold "1" or "0" (a new record has both "0"); every other field is
// absent until the list answer fills it.
//
//   isDown             the unpacked question package folder exists
//   isDowning          a package download for this record is running
//   assignmentType     "4" broadcast, "5" done alone, "6" with the parents
//   createTime, startTime, finishTime   decimal seconds since 1970
//   classId            the class the assignment belongs to (sent with the download)
//   statusId           the assignment's status at the server
//   assignmentZipSize, submittedCount, correctedCount   shown as received
//   subjectId, textbookId, chapterId, sectionId, assignTime   stored only
#define ASM_MODE_FIELDS(X)                                                                                             \
    X(isDown)                                                                                                          \
    X(isDowning)                                                                                                       \
    X(assignmentId)                                                                                                    \
    X(assignmentName)                                                                                                  \
    X(assignmentType)                                                                                                  \
    X(createTime)                                                                                                      \
    X(startTime)                                                                                                       \
    X(finishTime)                                                                                                      \
    X(subjectId)                                                                                                       \
    X(textbookId)                                                                                                      \
    X(chapterId)                                                                                                       \
    X(sectionId)                                                                                                       \
    X(classId)                                                                                                         \
    X(assignTime)                                                                                                      \
    X(statusId)                                                                                                        \
    X(assignmentZipSize)                                                                                               \
    X(submittedCount)                                                                                                  \
    X(correctedCount)

class AsmMode : public Record
{
    TC_RECORD(AsmMode, ASM_MODE_FIELDS)

public:
    AsmMode();
    AsmMode(const AsmMode &) = default;
    AsmMode &operator=(const AsmMode &) = default;

    // The table the records are stored in.
    static QString tableName();
    // The sixteen keys of one "assignList" entry: every field but the flags.
    static QStringList listKeys();

    bool down() const { return isDown.text() == QLatin1String("1"); }
    bool downing() const { return isDowning.text() == QLatin1String("1"); }
    void setDown(bool value);
    void setDowning(bool value);

    // A new record from one "assignList" entry: each of the sixteen keys
    // fills the field of its name (numbers as their digits, null and
    // missing keys leave the field absent); the flags stay "0" whatever
    // the entry holds.
    static QSharedPointer<AsmMode> fromListEntry(const QJsonObject &entry);
};

using AsmModeList = QList<QSharedPointer<AsmMode>>;
