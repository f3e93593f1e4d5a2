#include "core/ModifyMode.h"

ModifyMode &ModifyMode::shareModify()
{
    static ModifyMode state;
    return state;
}
