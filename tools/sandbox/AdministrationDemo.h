#pragma once

class SandboxServer;
class SandboxStore;

// Demo data of class administration, made once on a fresh sandbox: each
// child's record (birthday, relatives' numbers), a portrait for all but the
// last child of each class (drawn here), and the two weeks of attendance
// before today (school days).
class AdministrationDemo
{
public:
    static bool seedIfEmpty(SandboxStore &store, const SandboxServer &server);
};
