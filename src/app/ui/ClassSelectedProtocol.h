#pragma once
#include <QString>

// Receives the class that the teacher chose in the class chooser.
class ClassSelectedProtocol
{
public:
    virtual ~ClassSelectedProtocol() = default;
    virtual void ChangeClassWithClassId(const QString &classId) = 0;
};
