#pragma once
#include "assignments/StuAsmMode.h"
#include "marking/AnswerItems.h"
#include "marking/DownStuAnswerMode.h"

#include <QJsonObject>
#include <QString>

class DataBase;

// Filing one child's unpacked answer package: the child record, the
// assignment's tables and what the shared state keeps of the answers.
class AnswerFiling
{
public:
    AnswerFiling() = delete;

    // What the shared state takes from a filed package.
    struct Result
    {
        // The answer set, for the sets filed since start-up.
        QSharedPointer<DownStuAnswerMode> answerSet;
        // The child's answer lists: one list of item copies per answer
        // entry, in order, every key kept.
        AnswerItems::Lists lists;
        // The child's answer table was dropped and filled anew (status 10).
        bool tableRebuilt = false;
    };

    // Files the package unpacked in `folder` for assignment `asmId`:
    //  - the record's `respath` becomes `folder`; "4" becomes "5";
    //  - the answer JSON "<asmId>.json" in the folder is read (missing or
    //    damaged: an empty object); the record's `score` becomes the last
    //    entry's `studentScore`;
    //  - the child's answer table takes one row per item of every entry
    //    (each with its entry's `questionId`, which the record keeps) when it
    //    holds no rows; at status 10 it is dropped and filled anew; otherwise
    //    it and the record's `questionId` stay as they are;
    //  - the child's row of the children table is inserted, or, when it
    //    exists, gives the record its stored status and is updated with the
    //    record.
    // The table writes go through one batch. Runs on the main thread, where
    // the record lives.
    static Result file(const QString &asmId, StuAsmMode &stu, const QString &folder, DataBase &db);

    // The answer JSON of the assignment in `folder`; an empty object when
    // the file is missing or is no JSON object.
    static QJsonObject readAnswerJson(const QString &folder, const QString &asmId);
    // "<folder>/<asmId>.json", the id as one checked path component.
    static QString answerJsonPath(const QString &folder, const QString &asmId);

    // "ExitAnsList_<asmId>": one row per child whose answers were filed.
    static QString childTableName(const QString &asmId);
    // "AnswerItemList_<asmId>_<stuId>": the items of one child.
    static QString itemTableName(const QString &asmId, const QString &stuId);
};
