#pragma once

class SandboxServer;

// Common.action, account part: unread counts, chat token, camera list,
// portrait upload and password change.
class CommonActions
{
public:
    static void install(SandboxServer &server);
};
