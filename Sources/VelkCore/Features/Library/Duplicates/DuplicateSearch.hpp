#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <variant>
#include <vector>

#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"

namespace velk {

// One duplicate search from start to result, keeping the shown groups right
// while the user hides samples during or after it. Owned and changed on the
// main thread only.
class DuplicateSearch {
public:
    struct Searching {
        std::unordered_set<std::int64_t> hidden;  // hidden while the search runs
        bool operator==(const Searching&) const = default;
    };
    struct Found {
        std::vector<DuplicateGroup> groups;
        bool operator==(const Found&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    using State = std::variant<Searching, Found, Idle>;

    DuplicateSearch() = default;
    explicit DuplicateSearch(State state) : state_(std::move(state)) {}

    const State& state() const noexcept { return state_; }
    bool isSearching() const noexcept { return std::holds_alternative<Searching>(state_); }
    // The found groups; nothing while searching or idle.
    std::optional<std::vector<DuplicateGroup>> groups() const;

    // Starts a search; false (and nothing changes) when one is running.
    bool begin();
    // Takes the result of the running search, without what was hidden
    // meanwhile; false (and nothing changes) when no search is running, so a
    // late result is dropped.
    bool finish(const std::vector<DuplicateGroup>& groups);
    // The user hid these samples.
    void hid(const std::unordered_set<std::int64_t>& ids);

    bool operator==(const DuplicateSearch&) const = default;

private:
    // Without the removed ids; a group stays only with two or more left.
    static std::vector<DuplicateGroup> pruned(const std::vector<DuplicateGroup>& groups,
                                              const std::unordered_set<std::int64_t>& removing);

    State state_ = Idle{};
};

}  // namespace velk
