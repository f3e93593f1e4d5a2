#pragma once

// The assignment screens' own resources: the pictures of the list rows and
// bar buttons, and the script that hands the new-assignment page its bridge.
class AssignmentResources
{
public:
    AssignmentResources() = delete;
    static void registerResources(); // idempotent
};
