/*
 * Keeps the process-wide frame reader in a function-local shared pointer and creates the
 * libav-based default reader lazily on first use.
 */
#include "core/VideoFrameReader.h"

#include "core/AvVideoFrameReader.h"

namespace {
std::shared_ptr<const VideoFrameReader> &sharedSlot()
{
    static std::shared_ptr<const VideoFrameReader> reader;
    return reader;
}
} // namespace

const VideoFrameReader &VideoFrameReader::shared()
{
    auto &slot = sharedSlot();
    // An empty slot, at start or after setShared(nullptr), gets a fresh default reader.
    if (!slot)
        slot = std::make_shared<AvVideoFrameReader>();
    return *slot;
}

void VideoFrameReader::setShared(std::shared_ptr<const VideoFrameReader> reader)
{
    sharedSlot() = std::move(reader);
}
