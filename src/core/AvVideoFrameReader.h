#pragma once
#include "core/VideoFrameReader.h"

// Reads the first video frame with libavformat and libavcodec and converts
// it to RGB with libswscale.
class AvVideoFrameReader : public VideoFrameReader
{
public:
    QImage firstFrame(const QString &path, QString *error) const override;
};
