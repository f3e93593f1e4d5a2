#pragma once
#include <QString>

class SandboxStore;

// The demo school that a fresh sandbox starts with: one teacher with two
// classes of children and the campus cameras.
class DemoData
{
public:
    // Fills an empty store; a store that has a school already is left alone.
    static bool seedIfEmpty(SandboxStore &store);
    // The line printed at start so that a developer can sign in.
    static QString banner();
};
