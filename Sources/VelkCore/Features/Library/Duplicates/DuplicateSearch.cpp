/*
 * Holds one duplicate search as a variant and filters its groups as samples are hidden. While the
 * search runs, hid collects ids in the searching state and finish takes them out of the result;
 * once groups are found, hid filters them directly. When idle, hid does nothing.
 */
#include "VelkCore/Features/Library/Duplicates/DuplicateSearch.hpp"

namespace velk {

std::optional<std::vector<DuplicateGroup>> DuplicateSearch::groups() const {
    if (const auto* found = std::get_if<Found>(&state_)) return found->groups;
    return std::nullopt;
}

bool DuplicateSearch::begin() {
    if (isSearching()) return false;
    state_ = Searching{};
    return true;
}

bool DuplicateSearch::finish(const std::vector<DuplicateGroup>& groups) {
    const auto* searching = std::get_if<Searching>(&state_);
    if (!searching) return false;
    // The pruned copy is complete before the assignment destroys the searching state that owns the
    // hidden set.
    state_ = Found{pruned(groups, searching->hidden)};
    return true;
}

void DuplicateSearch::hid(const std::unordered_set<std::int64_t>& ids) {
    if (auto* searching = std::get_if<Searching>(&state_)) {
        searching->hidden.insert(ids.begin(), ids.end());
    } else if (auto* found = std::get_if<Found>(&state_)) {
        found->groups = pruned(found->groups, ids);
    }
}

std::vector<DuplicateGroup> DuplicateSearch::pruned(const std::vector<DuplicateGroup>& groups,
                                                    const std::unordered_set<std::int64_t>& removing) {
    std::vector<DuplicateGroup> kept;
    kept.reserve(groups.size());
    for (const auto& group : groups) {
        DuplicateGroup left{group.id, {}};
        for (auto id : group.ids) {
            if (!removing.contains(id)) left.ids.push_back(id);
        }
        // Hiding 8 from a group of 7 and 8 leaves a single copy with nothing to duplicate, so the
        // group goes.
        if (left.ids.size() > 1) kept.push_back(std::move(left));
    }
    return kept;
}

}  // namespace velk
