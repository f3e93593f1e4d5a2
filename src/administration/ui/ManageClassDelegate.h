#pragma once
#include "administration/ClassModel.h"

#include <QString>

// The receiver of the class drop-down's choices (the home screen).
class ManageClassDelegate
{
public:
    virtual ~ManageClassDelegate() = default;
    // The row's "管理班级" button: open the management screen of that class.
    virtual void ManageClass(const QSharedPointer<ClassModel> &classModel) = 0;
    // A row: make that class the current one.
    virtual void ChangeClassWithClassId(const QString &classId) = 0;
};
