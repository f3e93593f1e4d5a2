#pragma once

// The pictures of class administration ("Pic_yellowman.png", "But_Modify.png",
// the attendance badges, "Pic_Calendar.png"), found through
// Common::imageNamed once registered.
class AdministrationImages
{
public:
    AdministrationImages() = delete;
    static void registerImages(); // idempotent
};
