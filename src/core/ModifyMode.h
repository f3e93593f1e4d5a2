#pragma once
#include <QString>

// The app-wide shared state; one instance, belonging to the main thread.
class ModifyMode
{
public:
    static ModifyMode &shareModify();
    static ModifyMode &shared() { return shareModify(); }

    // Id of the class the teacher works in; empty while none is selected.
    QString selectedClassId;

private:
    ModifyMode() = default;
    ModifyMode(const ModifyMode &) = delete;
    ModifyMode &operator=(const ModifyMode &) = delete;
};
