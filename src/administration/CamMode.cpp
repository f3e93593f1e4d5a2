/*
 * Creates a shared camera and copies the seven arguments into its fields in declared order, url
 * into cameraUrl, without any checks.
 */
#include "administration/CamMode.h"

QSharedPointer<CamMode> CamMode::InitW(const QString &cameraId, const QString &url, const QString &cla,
                                       const QString &claNa, const QString &sch, const QString &schNa,
                                       const QString &cameraName)
{
    auto cam = QSharedPointer<CamMode>::create();
    cam->cameraId = cameraId;
    cam->cameraUrl = url;
    cam->clsId = cla;
    cam->clsname = claNa;
    cam->schoolId = sch;
    cam->schoolname = schNa;
    cam->cameraName = cameraName;
    return cam;
}
