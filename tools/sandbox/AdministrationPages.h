#pragma once

class SandboxServer;

// The server's web pages of class administration:
//   /velmora/vlmasterattend?tokenId=…  the month's attendance of the
//       signed-in teacher's classes;
//   /velmora/vlparentmobilepage?viewuserrelatedinfo&classId=…&userId=…
//       one child's record (the child must be in that class).
// Both are also reached with the slashes doubled ("//velmora/…").
class AdministrationPages
{
public:
    static void install(SandboxServer &server);
};
