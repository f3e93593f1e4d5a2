#pragma once

class SandboxServer;

// TeacherLogin.action: sign-in with account and password (form post).
class TeacherLoginActions
{
public:
    static void install(SandboxServer &server);
};
