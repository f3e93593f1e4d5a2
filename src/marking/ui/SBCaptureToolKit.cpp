/*
 * Sets one coordinate of a widget's geometry, rounding real values to whole pixels and doing
 * nothing for a null view, and passes the video folder and file path requests on to VideoFiles.
 */
#include "marking/ui/SBCaptureToolKit.h"

#include "marking/VideoFiles.h"

#include <QWidget>

void SBCaptureToolKit::setViewToSizeWidth(QWidget *view, qreal width)
{
    if (!view)
        return;
    QRect frame = view->geometry();
    // Rounded to the nearest pixel, so 39.5 becomes 40; x, y and height stay as they were.
    frame.setWidth(qRound(width));
    view->setGeometry(frame);
}

void SBCaptureToolKit::setViewToOriginX(QWidget *view, qreal x)
{
    if (view)
        view->move(qRound(x), view->y());
}

void SBCaptureToolKit::setViewToOriginY(QWidget *view, qreal y)
{
    if (view)
        view->move(view->x(), qRound(y));
}

void SBCaptureToolKit::setViewToOrigin(QWidget *view, QPointF origin)
{
    // toPoint rounds each coordinate as qRound does.
    if (view)
        view->move(origin.toPoint());
}

bool SBCaptureToolKit::createVideoFolderIfNotExist()
{
    return VideoFiles::createFolderIfNotExist();
}

QString SBCaptureToolKit::getVideoSaveFolderPathString()
{
    return VideoFiles::folderPath();
}

QString SBCaptureToolKit::getVideoSaveFilePathString()
{
    return VideoFiles::newSegmentPath();
}

QString SBCaptureToolKit::getVideoMergeFilePathString()
{
    return VideoFiles::newMergePath();
}
