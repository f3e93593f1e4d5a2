#pragma once
#include "core/Record.h"

// The teacher's school. Only the id and the name are ever filled (from the
// teacher information); the other fields are declared and stay absent.
#define SCHOOL_MODE_FIELDS(X)                                                                                          \
    X(schoolId)                                                                                                        \
    X(schoolName)                                                                                                      \
    X(schoolMotto)                                                                                                     \
    X(category)                                                                                                        \
    X(provinceId)                                                                                                      \
    X(cityId)                                                                                                          \
    X(regionId)

class SchoolMode : public Record
{
    TC_RECORD(SchoolMode, SCHOOL_MODE_FIELDS)

public:
    SchoolMode() = default;
    SchoolMode(const QString &id, const QString &name);
    SchoolMode(const SchoolMode &) = default;
    SchoolMode &operator=(const SchoolMode &) = default;
};
