#pragma once

// The two stores of the media settings: the voice comment limit under
// "__audioTimeKey" (slider position times 120 s, at least 10 s) and the
// video limit under "__videoTimekey" (times 60 s, at least 2 s), each as the
// decimal text of whole seconds, synchronised at once.
class MediaSettings
{
public:
    MediaSettings() = delete;

    static constexpr int kAudioMax = 120;
    static constexpr int kAudioMin = 10;
    static constexpr int kVideoMax = 60;
    static constexpr int kVideoMin = 2;

    // `slider` is the slider's position from 0 to 1; a position below the
    // minimum is pushed up to it first. Returns the seconds stored.
    static int audioAction(double slider);
    static int videoAction(double slider);
};
