#include "VelkCore/Features/Music/Drums/DrumSteps.hpp"

#include <algorithm>
#include <atomic>

namespace velk {

namespace {

constexpr std::size_t drumStepWords(std::size_t steps) { return (steps + 63) / 64; }

}  // namespace

DrumSteps::DrumSteps(std::size_t count, bool on) { resize(count, on); }

DrumSteps::DrumSteps(std::initializer_list<bool> steps) {
    for (const bool on : steps) push_back(on);
}

DrumSteps::DrumSteps(const std::vector<bool>& steps) {
    for (const bool on : steps) push_back(on);
}

DrumSteps::Block& DrumSteps::ownBlock(std::size_t index) {
    std::shared_ptr<Block>& block = blocks_[index];
    if (block.use_count() == 1) {
        // Whoever let go of it last has finished reading it.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *block;
    }
    block = std::make_shared<Block>(*block);
    return *block;
}

void DrumSteps::set(std::size_t at, bool on) {
    std::uint64_t& word = ownBlock(at / blockSteps)[(at % blockSteps) / 64];
    const std::uint64_t bit = std::uint64_t{1} << (at % 64);
    word = on ? word | bit : word & ~bit;
}

void DrumSteps::push_back(bool on) {
    if (size_ % blockSteps == 0) blocks_.push_back(std::make_shared<Block>());
    Block& last = ownBlock(blocks_.size() - 1);
    if (size_ % 64 == 0) last.push_back(0);
    if (on) last.back() |= std::uint64_t{1} << (size_ % 64);
    ++size_;
}

void DrumSteps::resize(std::size_t count, bool on) {
    if (count < size_) {
        blocks_.resize((count + blockSteps - 1) / blockSteps);
        size_ = count;
        if (blocks_.empty()) return;
        Block& last = ownBlock(blocks_.size() - 1);
        const std::size_t inLast = count - (blocks_.size() - 1) * blockSteps;
        last.resize(drumStepWords(inLast));
        if (inLast % 64 != 0) last.back() &= (std::uint64_t{1} << (inLast % 64)) - 1;
        return;
    }
    // Whole words at a time: a long pattern's track is millions of steps.
    while (size_ < count) {
        if (size_ % 64 != 0) {
            if (on) {
                push_back(true);
            } else {
                // The last word's bits past the end are already off.
                size_ = std::min(count, (size_ + 63) / 64 * 64);
            }
            continue;
        }
        if (size_ % blockSteps == 0) blocks_.push_back(std::make_shared<Block>());
        Block& last = ownBlock(blocks_.size() - 1);
        const std::size_t adding = std::min(blockSteps - size_ % blockSteps, count - size_);
        last.resize(last.size() + drumStepWords(adding), on ? ~std::uint64_t{0} : 0);
        if (on && adding % 64 != 0) last.back() = (std::uint64_t{1} << (adding % 64)) - 1;
        size_ += adding;
    }
}

bool DrumSteps::any() const {
    return std::any_of(blocks_.begin(), blocks_.end(), [](const std::shared_ptr<Block>& block) {
        return std::any_of(block->begin(), block->end(), [](std::uint64_t word) { return word != 0; });
    });
}

bool operator==(const DrumSteps& a, const DrumSteps& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.blocks_.size(); ++i)
        if (a.blocks_[i] != b.blocks_[i] && *a.blocks_[i] != *b.blocks_[i]) return false;
    return true;
}

bool operator==(const DrumSteps& a, const std::vector<bool>& b) {
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
}

}  // namespace velk
