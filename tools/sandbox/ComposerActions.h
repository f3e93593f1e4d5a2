#pragma once

class SandboxServer;
class SandboxStore;

// The two composers' uploads: Common.action?sendClassSnsMessage (a class-
// circle post, shown first in its class's feed with its pictures) and
// TeacherCommon.action?sendNotification (a notice to each listed class of
// the teacher), each a zip in the one multipart part "uploadFile". Any
// package that fails its checks answers "10002" and stores nothing.
// Pictures are stored under the sandbox's own names.
class ComposerActions
{
public:
    static bool install(SandboxServer &server, SandboxStore &store);
};
