#pragma once
#include <QUrl>

// One recorded segment: its length in seconds and its movie file.
struct SBVideoData
{
    double duration = 0;
    QUrl fileURL;
};
