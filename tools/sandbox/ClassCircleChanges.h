#pragma once

class SandboxServer;

// What the teacher changes in the class circle: favour and cancel, comment,
// delete her post, delete a comment (hers, or any under her post). Each
// answers "10002" and changes nothing for a post or comment she may not
// touch or that does not exist.
class ClassCircleChanges
{
public:
    static void install(SandboxServer &server);
};
