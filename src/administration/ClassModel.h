#pragma once
#include "core/Record.h"

#include <QList>
#include <QSharedPointer>
#include <QVariantList>
#include <QVariantMap>

// One class of the teacher, as the choosers and the class management screen
// show it. `studentList` keeps the class's child dictionaries exactly as they
// came (they are not turned into StuMode records); `selected` is the check
// mark of the class's row in a chooser.
#define CLASS_MODEL_FIELDS(X)                                                                                          \
    X(classId)                                                                                                         \
    X(className)

class ClassModel : public Record
{
    TC_RECORD(ClassModel, CLASS_MODEL_FIELDS)

public:
    bool selected = false;
    QVariantList studentList;

    ClassModel() = default;
    ClassModel(const ClassModel &) = default;
    ClassModel &operator=(const ClassModel &) = default;

    // Key-value filling from one class dictionary of the teacher
    // information: "classId", "className" and "studentList" set the fields of
    // the same names; every other key is ignored. A "studentList" that is
    // not a list leaves the field as it is.
    void fillFromDictionary(const QVariantMap &dic);
    static QSharedPointer<ClassModel> fromDictionary(const QVariantMap &dic);
};

using ClassModelList = QList<QSharedPointer<ClassModel>>;
