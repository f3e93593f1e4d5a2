/*
 * The shared record is made first, then filled in place by fillFromMap.
 */
#include "administration/StuMode.h"

QSharedPointer<StuMode> StuMode::fromDictionary(const QVariantMap &dic)
{
    auto stu = QSharedPointer<StuMode>::create();
    stu->fillFromMap(dic);
    return stu;
}
