/*
 * Stores steps as bits, 64 to a word, in blocks that copies share until one of them writes.
 * Writers get their block through ownBlock() or ownBlockWithRoom(), which copy it first if another
 * holder remains. Bits past the end are kept at zero, so growing with rests, any() and comparison
 * can work on whole words.
 */
#include "VelkCore/Features/Music/Drums/DrumSteps.hpp"

#include <algorithm>
#include <atomic>
#include <bit>

namespace velk {

namespace {

constexpr std::size_t drumStepWords(std::size_t steps) { return (steps + 63) / 64; }

// A block with room for `room` words, the first `words` of them taken from
// `from`, the rest zero.
std::shared_ptr<std::uint64_t[]> drumStepBlock(std::size_t room, const std::uint64_t* from, std::size_t words) {
    auto made = std::make_shared_for_overwrite<std::uint64_t[]>(room);
    if (words > 0) std::copy_n(from, words, made.get());
    std::fill(made.get() + words, made.get() + room, std::uint64_t{0});
    return made;
}

}  // namespace

DrumSteps::DrumSteps(std::size_t count, bool on) { resize(count, on); }

DrumSteps::DrumSteps(std::initializer_list<bool> steps) {
    for (const bool on : steps) push_back(on);
}

DrumSteps::DrumSteps(const std::vector<bool>& steps) {
    for (const bool on : steps) push_back(on);
}

// Depends on the current size_, so callers that change the size must ask before they update it.
// The last block can be partly filled: 100 steps in it make 2 words.
std::size_t DrumSteps::wordsIn(std::size_t index) const noexcept {
    return drumStepWords(std::min(blockSteps, size_ - index * blockSteps));
}

std::uint64_t* DrumSteps::ownBlock(std::size_t index) {
    Block& held = blockAt(index);
    if (held.use_count() == 1) {
        // Whoever let go of it last has finished reading it.
        std::atomic_thread_fence(std::memory_order_acquire);
        return held.get();
    }
    // Only this block is copied; the others stay shared.
    const std::size_t words = wordsIn(index);
    held = drumStepBlock(std::bit_ceil(words), held.get(), words);
    return held.get();
}

// Room grows by powers of two, so repeated push_back() seldom copies: a block with 2 words in use
// that needs a third gets room for 4. A block not yet made counts as 0 words.
std::uint64_t* DrumSteps::ownBlockWithRoom(std::size_t index, std::size_t words) {
    Block& held = blockAt(index);
    const std::size_t holds = held ? wordsIn(index) : 0;
    // Every block has room for the power of two at or above its words.
    if (held && words <= std::bit_ceil(holds)) return ownBlock(index);
    held = drumStepBlock(std::bit_ceil(words), held.get(), holds);
    return held.get();
}

void DrumSteps::set(std::size_t at, bool on) {
    std::uint64_t& word = ownBlock(at / blockSteps)[(at % blockSteps) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    word = on ? word | bit : word & ~bit;
}

void DrumSteps::push_back(bool on) {
    const std::size_t index = size_ / blockSteps;
    // A full last block means the next step opens a new one. The first block has its own member,
    // so `more_` gains an entry only from the second block on.
    if (size_ % blockSteps == 0 && index > 0) more_.emplace_back();
    std::uint64_t* words = ownBlockWithRoom(index, (size_ % blockSteps) / 64 + 1);
    if (on) words[(size_ % blockSteps) / 64] |= std::uint64_t{1} << (size_ % 64);
    ++size_;
}

void DrumSteps::resize(std::size_t count, bool on) {
    if (count < size_) {
        const std::size_t blocks = (count + blockSteps - 1) / blockSteps;
        more_.resize(blocks > 0 ? blocks - 1 : 0);
        if (blocks == 0) {
            first_.reset();
            size_ = 0;
            return;
        }
        // Owned while it still holds its steps, so a copy takes them all.
        const std::size_t held = wordsIn(blocks - 1);
        std::uint64_t* last = ownBlock(blocks - 1);
        const std::size_t inLast = count - (blocks - 1) * blockSteps;
        const std::size_t words = drumStepWords(inLast);
        std::fill(last + words, last + held, std::uint64_t{0});
        // Clears the dropped bits of the last kept word. Cutting 100 steps to 70 within a block
        // keeps 2 words, the second masked to its low 6 bits; otherwise a later growth with rests
        // would bring old hits back.
        if (inLast % 64 != 0) last[words - 1] &= (std::uint64_t{1} << (inLast % 64)) - 1;
        size_ = count;
        return;
    }
    // Whole words at a time: a long pattern's track is millions of steps.
    while (size_ < count) {
        if (size_ % 64 != 0) {
            if (on) {
                // Single steps only up to the next word boundary, at most 63 of them; whole words
                // follow.
                push_back(true);
            } else {
                // The last word's bits past the end are already off.
                size_ = std::min(count, (size_ + 63) / 64 * 64);
            }
            continue;
        }
        const std::size_t index = size_ / blockSteps;
        if (size_ % blockSteps == 0 && index > 0) more_.emplace_back();
        const std::size_t from = (size_ % blockSteps) / 64;
        const std::size_t adding = std::min(blockSteps - size_ % blockSteps, count - size_);
        const std::size_t words = drumStepWords(adding);
        // Growing 16 steps to 100 with rests first moves size_ to 64, then adds 36 from word 1, so
        // room for 2 words is asked for. size_ must still be the old one here, as it tells how
        // many words to carry over.
        std::uint64_t* last = ownBlockWithRoom(index, from + words);
        if (on) {
            std::fill(last + from, last + from + words, ~std::uint64_t{0});
            if (adding % 64 != 0) last[from + words - 1] = (std::uint64_t{1} << (adding % 64)) - 1;
        }
        size_ += adding;
    }
}

bool DrumSteps::any() const {
    for (std::size_t index = 0; index < blockCount(); ++index) {
        const std::uint64_t* words = block(index);
        if (std::any_of(words, words + wordsIn(index), [](std::uint64_t word) { return word != 0; })) return true;
    }
    return false;
}

bool operator==(const DrumSteps& a, const DrumSteps& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t index = 0; index < a.blockCount(); ++index) {
        const std::uint64_t* words = a.block(index);
        const std::uint64_t* other = b.block(index);
        // Blocks still shared are equal without being read, so comparing a pattern with a lightly
        // edited copy reads little more than the changed blocks.
        if (words != other && !std::equal(words, words + a.wordsIn(index), other)) return false;
    }
    return true;
}

bool operator==(const DrumSteps& a, const std::vector<bool>& b) {
    // The sizes are compared first, because std::equal takes its length from `b` alone and would
    // otherwise run past the end of `a`.
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
}

}  // namespace velk
