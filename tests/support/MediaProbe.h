#pragma once
#include <QString>

// What a movie file holds, read with libavformat and libavcodec (all its
// pictures are decoded and counted).
struct MediaProbe
{
    bool ok = false;
    int width = 0;
    int height = 0;
    int videoFrames = 0; // decoded pictures
    double seconds = 0;  // the file's length
    bool hasAudio = false;
    double audioSeconds = 0; // decoded sound
    bool fastStart = false;  // the index ("moov") before the data ("mdat")
    QString videoCodec;
    QString audioCodec;

    static MediaProbe of(const QString &path);
};
