#pragma once

// The pictures of the account pages ("But_PerCenter.png", "Pic_pac.png",
// "Pic_phone.png"), found through Common::imageNamed once registered.
class AccountImages
{
public:
    AccountImages() = delete;
    static void registerImages(); // idempotent
};
