#pragma once

class SandboxServer;
class SandboxStore;

// The class circle: Common.action?refreshClassSnsMessage over the tables of
// posts, pictures, favours and comments, and the posts' pictures and the
// parents' portraits, drawn at first start and served under
// /velmora/classcircle/.
class ClassCircleActions
{
public:
    // Creates the tables (with the demo posts when they are empty), draws the
    // missing pictures and registers the action and the files.
    static bool install(SandboxServer &server, SandboxStore &store);
};
