/*
 * Builds a school record that holds only its id and name.
 */
#include "core/SchoolMode.h"

SchoolMode::SchoolMode(const QString &id, const QString &name)
{
    schoolId = id;
    schoolName = name;
}
