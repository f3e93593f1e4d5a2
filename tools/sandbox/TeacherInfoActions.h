#pragma once
#include <QJsonArray>
#include <QString>

class SandboxServer;
class SandboxStore;

// TeacherInfo.action: the teacher information (school and classes with
// their children, gzip-packed), a class's chat partners and the bound phone.
class TeacherInfoActions
{
public:
    static void install(SandboxServer &server);
    // The children of one class as the app's child objects.
    static QJsonArray children(SandboxStore &store, const SandboxServer &server, const QString &classId);
};
