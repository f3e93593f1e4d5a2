#pragma once

// What the voice recorder tells its owner.
class RecoderDelegate
{
public:
    virtual ~RecoderDelegate() = default;
    // The length limit is reached; sent on the main thread on every tick
    // until the owner stops or discards the recording.
    virtual void recoderTimeOut() = 0;
    // The MP3 file is in place; sent once, from the encoder's thread.
    virtual void SaveFileDone() = 0;
    // The MP3 could not be made or written; nothing stands at its path. Sent
    // instead of SaveFileDone, from the encoder's thread.
    virtual void SaveFileFailed() {}
};
