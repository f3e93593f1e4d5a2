/*
 * Keeps the one session record as a function-local static, built on the first call.
 */
#include "core/Helper.h"

Helper &Helper::shareHelper()
{
    static Helper session;
    return session;
}
