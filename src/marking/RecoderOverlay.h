#pragma once
#include <QColor>
#include <QString>

// The recording overlay as the voice recorder drives it (the app's one is
// RecoderShowView, a screen-side view).
class RecoderOverlay
{
public:
    virtual ~RecoderOverlay() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The prompt and the background colour behind it.
    virtual void setTitleString(const QString &text, const QColor &background) = 0;
    // The input level, 1 to 10; brings the recording picture back.
    virtual void setProgress(int level) = 0;
    // Shows limit - elapsed seconds in place of the pictures.
    virtual void setRemainTime(int elapsed, int limit) = 0;
    virtual void hiddenRemainTime() = 0;
    // The cancel picture.
    virtual void setBackimage() = 0;
};
