/*
 * Each call to next cuts a block at position and moves position past it, so the constructor's
 * clamps keep the later subtractions in range.
 */
#include "VelkCore/Features/Music/Effects/Live/LivePlayCursor.hpp"

#include <algorithm>
#include <limits>

namespace velk {

LivePlayCursor::LivePlayCursor(std::int64_t inputFrames, std::int64_t startFrame, bool looping, std::int64_t tailFrames)
    : inputFrames(std::max<std::int64_t>(0, inputFrames)), looping(looping) {
    const std::int64_t tail = std::max<std::int64_t>(0, tailFrames);
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Compared by subtraction because the sum itself could overflow.
    totalFrames = this->inputFrames > largest - tail ? largest : this->inputFrames + tail;
    // A start at or past the end falls back to the last input frame.
    position = inputFrames > 0 ? std::min(inputFrames - 1, std::max<std::int64_t>(0, startFrame)) : 0;
}

std::optional<LivePlayCursor::Block> LivePlayCursor::next(std::int64_t maxFrames) {
    if (maxFrames < 1 || inputFrames < 1) return std::nullopt;
    if (looping) {
        // A loop block stops at the region's end, so it may be shorter than asked; the wrap shows
        // in the following block.
        const std::int64_t count = std::min(inputFrames - position, maxFrames);
        const Block block{position, count, count, false};
        position = (position + count) % inputFrames;
        return block;
    }
    if (position >= totalFrames) return std::nullopt;
    const std::int64_t count = std::min(totalFrames - position, maxFrames);
    // With 100 input frames, position 90 and count 20, 10 are available; from 110 the difference
    // is negative and becomes 0.
    const std::int64_t available = std::max<std::int64_t>(0, std::min(inputFrames - position, count));
    const Block block{position, available, count, position + count == totalFrames};
    position += count;
    return block;
}

void LivePlayCursor::extend(std::int64_t newTotal) {
    // Raising the total lets a finished cursor hand out blocks again.
    if (!looping && newTotal > totalFrames) totalFrames = newTotal;
}

}  // namespace velk
