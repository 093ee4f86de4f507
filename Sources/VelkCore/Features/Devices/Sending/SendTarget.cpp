/*
 * Edits one send's sample list in memory, along with the channel picks tied to sample ids. A pick
 * is stored only for an id in the list and removing an id clears both, so the two stay in step.
 * Reordering touches the list alone.
 */
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace velk {

DeviceSendSession::DeviceSendSession(DeviceProfile device, std::vector<std::int64_t> items, DeviceTarget target)
    : device_(std::move(device)), items_(std::move(items)), target_(std::move(target)) {}

std::vector<std::int64_t> DeviceSendSession::add(const std::vector<std::int64_t>& ids) {
    // Seeded from the list and grown by each insert, so one lookup rejects ids already held and
    // repeats within `ids`: items 1, 2 with ids 2, 3, 3 append one 3.
    std::unordered_set<std::int64_t> present(items_.begin(), items_.end());
    std::vector<std::int64_t> appended;
    for (const std::int64_t id : ids) {
        if (!present.insert(id).second) continue;
        items_.push_back(id);
        appended.push_back(id);
    }
    return appended;
}

void DeviceSendSession::remove(std::int64_t id) {
    std::erase(items_, id);
    channels_.erase(id);
}

bool DeviceSendSession::setChannel(std::optional<std::int64_t> channel, std::int64_t id) {
    if (std::find(items_.begin(), items_.end(), id) == items_.end()) return false;
    if (channel) {
        channels_[id] = *channel;
    } else {
        channels_.erase(id);
    }
    return true;
}

void DeviceSendSession::move(const std::set<std::int64_t>& offsets, std::int64_t toOffset) {
    const auto count = static_cast<std::int64_t>(items_.size());
    std::vector<std::int64_t> kept;
    for (const std::int64_t offset : offsets)
        if (offset >= 0 && offset < count) kept.push_back(offset);
    if (kept.empty()) return;

    std::vector<std::int64_t> block;
    block.reserve(kept.size());
    for (const std::int64_t offset : kept) block.push_back(items_[static_cast<std::size_t>(offset)]);
    // Taking the block out shifts the target left by one for each moved item ahead of it. With A B
    // C D, offsets 0 and 2 and toOffset 3, the block A C lands at 3 - 2 = 1, giving B A C D.
    const auto before = std::count_if(kept.begin(), kept.end(), [&](std::int64_t offset) { return offset < toOffset; });
    // Back to front, since an erase shifts only later offsets, which are already done.
    for (auto offset = kept.rbegin(); offset != kept.rend(); ++offset) items_.erase(items_.begin() + *offset);

    const auto remaining = static_cast<std::int64_t>(items_.size());
    const std::int64_t at = std::clamp<std::int64_t>(toOffset - before, 0, remaining);
    items_.insert(items_.begin() + at, block.begin(), block.end());
}

}  // namespace velk
