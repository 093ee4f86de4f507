#include "VelkCore/State/Library/SelectionState.hpp"

#include <algorithm>

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

SelectionState::Detail::Detail(std::vector<SampleRecord> sorted) : records(std::move(sorted)) {
    const auto byID = [](const SampleRecord& a, const SampleRecord& b) { return a.id < b.id; };
    // Read from the ordered selection they already are, and a large
    // selection's records are costly to move.
    if (!std::is_sorted(records.begin(), records.end(), byID)) std::sort(records.begin(), records.end(), byID);
    summary = SelectionSummary(records);
}

std::vector<std::int64_t> SelectionState::Detail::selectedIDs() const {
    std::vector<std::int64_t> out;
    out.reserve(records.size());
    for (const SampleRecord& record : records) out.push_back(record.id);
    return out;
}

SelectionState::SelectionState(IDs ids, std::optional<std::int64_t> selectedID) {
    setIDs(std::move(ids));
    setSelectedID(selectedID);
}

std::vector<std::int64_t> SelectionState::actionTargets() const {
    const IDs& selected = ids();
    if (selected.size() < 2) {
        if (const auto focused = selectedID()) return {*focused};
        return {};
    }
    return {selected.begin(), selected.end()};
}

const SelectionState::Detail& SelectionState::detail(
    const std::function<std::optional<SampleRecord>(std::int64_t)>& resolve) {
    (void)revision_.get();
    if (const auto& cached = cachedDetail_.get()) return *cached;
    std::vector<SampleRecord> found;
    found.reserve(ids_.untracked().size());
    for (std::int64_t id : ids_.untracked())
        if (auto record = resolve(id)) found.push_back(std::move(*record));
    cachedDetail_.set(Detail(std::move(found)));
    return *cachedDetail_.untracked();
}

void SelectionState::changeIDs(const std::function<void(IDs&)>& change, bool inPlace) {
    const IDs before = ids_.untracked();
    if (inPlace) {
        ids_.modify(change);
    } else {
        IDs after = before;
        change(after);
        ids_.set(std::move(after));
    }
    if (ids_.untracked() == before) return;
    cachedDetail_.set(std::nullopt);
    bumpRevision();
}

void SelectionState::bumpRevision() { revision_.set(wrappingIncrement(revision_.untracked())); }

void SelectionState::setIDs(IDs ids) {
    changeIDs([&](IDs& held) { held = std::move(ids); }, false);
}

void SelectionState::keepOnly(const IDs& keep) {
    changeIDs([&](IDs& held) { std::erase_if(held, [&](std::int64_t id) { return !keep.contains(id); }); }, true);
}

void SelectionState::remove(const IDs& gone) {
    changeIDs([&](IDs& held) { std::erase_if(held, [&](std::int64_t id) { return gone.contains(id); }); }, true);
}

void SelectionState::select(std::optional<std::int64_t> id) {
    setSelectedID(id);
    setIDs(id ? IDs{*id} : IDs{});
}

void SelectionState::invalidateDetail() {
    cachedDetail_.set(std::nullopt);
    bumpRevision();
}

std::vector<std::pair<std::string_view, const ObservedBase*>> SelectionState::observables() const {
    return {{"ids", &ids_},
            {"revision", &revision_},
            {"cachedDetail", &cachedDetail_},
            {"selectedID", &selectedID_},
            {"mapSelection", &mapSelection_}};
}

}  // namespace velk
