/*
 * Declares the camera record whose fields CameraStream reads to build the player address and the
 * tile's location line. TC_RECORD takes the field list, and each named field becomes a member that
 * is set from a string and read back with text(). InitW fills all seven at once and returns a
 * shared pointer, which is what CamModeList holds.
 */
#pragma once
#include "core/Record.h"

#include <QList>
#include <QSharedPointer>

// One campus camera the teacher may watch.
#define CAM_MODE_FIELDS(X)                                                                                             \
    X(cameraId)                                                                                                        \
    X(cameraUrl)                                                                                                       \
    X(clsId)                                                                                                           \
    X(clsname)                                                                                                         \
    X(schoolId)                                                                                                        \
    X(schoolname)                                                                                                      \
    X(cameraName)

class CamMode : public Record
{
    // Each name in CAM_MODE_FIELDS becomes a member of this class.
    TC_RECORD(CamMode, CAM_MODE_FIELDS)

public:
    // The defaulted copy copies every field; the lists share pointers instead.
    CamMode() = default;
    CamMode(const CamMode &) = default;
    CamMode &operator=(const CamMode &) = default;

    // A new camera with its seven fields set, in this order.
    static QSharedPointer<CamMode> InitW(const QString &cameraId, const QString &url, const QString &cla,
                                         const QString &claNa, const QString &sch, const QString &schNa,
                                         const QString &cameraName);
};

using CamModeList = QList<QSharedPointer<CamMode>>;
