#pragma once
#include "core/Record.h"

// The signed-in teacher's session: one instance for the process, created
// empty on first use and never cleared. Every field is text.
#define HELPER_FIELDS(X)                                                                                               \
    X(version)                                                                                                         \
    X(tokenId)                                                                                                         \
    X(userName)                                                                                                        \
    X(userId)                                                                                                          \
    X(account)                                                                                                         \
    X(phoneNum)                                                                                                        \
    X(portraitUrl)                                                                                                     \
    X(thumbPortraitUrl)

class Helper : public Record
{
    TC_RECORD(Helper, HELPER_FIELDS)

public:
    Helper() = default;
    Helper(const Helper &) = default;
    Helper &operator=(const Helper &) = default;

    // The session object (created on first use, thread-safely). Belongs to
    // the main thread like all shared state; copies are plain records (for
    // example the "UserInfo" row).
    static Helper &shareHelper();
    static Helper &shared() { return shareHelper(); }
};
