#pragma once

#include <cstdint>
#include <optional>

namespace velk {

// Where a live audition is in its decoded region and the effect tail after
// it: hands out blocks of frames, the tail's as silence, and wraps at the
// end of the region when looping (a loop has no tail and never ends).
struct LivePlayCursor {
    struct Block {
        std::int64_t sourceStart = 0;  // first input frame of the block
        std::int64_t available = 0;    // input frames in it; the rest is silence
        std::int64_t count = 0;        // frames in the block
        bool isFinal = false;          // the block ends the playback

        bool operator==(const Block&) const = default;
    };

    std::int64_t inputFrames = 0;
    bool looping = false;
    std::int64_t totalFrames = 0;  // input and tail
    std::int64_t position = 0;     // next frame handed out

    LivePlayCursor(std::int64_t inputFrames, std::int64_t startFrame, bool looping, std::int64_t tailFrames);

    // The next block of at most `maxFrames`; none when nothing is left.
    std::optional<Block> next(std::int64_t maxFrames);
    // A longer total for a tail that grew; a cursor never shrinks.
    void extend(std::int64_t newTotal);

    bool reachedSoundEnd() const { return !looping && position >= inputFrames; }
    bool isFinished() const { return !looping && position >= totalFrames; }

    bool operator==(const LivePlayCursor&) const = default;
};

}  // namespace velk
