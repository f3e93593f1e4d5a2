#pragma once
#include <QPointF>
#include <QString>

class QWidget;

// Small frame operations on views, and the video recorder's file paths.
class SBCaptureToolKit
{
public:
    SBCaptureToolKit() = delete;

    // Replace the width, the x, the y or the origin of the view's frame.
    static void setViewToSizeWidth(QWidget *view, qreal width);
    static void setViewToOriginX(QWidget *view, qreal x);
    static void setViewToOriginY(QWidget *view, qreal y);
    static void setViewToOrigin(QWidget *view, QPointF origin);

    // The videos folder: true when it exists or could be made.
    static bool createVideoFolderIfNotExist();
    static QString getVideoSaveFolderPathString();
    // A new segment path ("yyyyMMddHHmmss.mp4") and a new joined-file path
    // ("yyyyMMddHHmmssmerge.mp4"), both in the videos folder.
    static QString getVideoSaveFilePathString();
    static QString getVideoMergeFilePathString();
};
