/*
 * Keeps the selected ids, a revision number and a cached detail in step. Edits of the id set go
 * through changeIDs, which drops the cache and raises the revision when the set really differs;
 * the next call of detail then builds it anew. The focused id is held apart: changing the set does
 * not move it, and select is the method that writes both.
 */
#include "VelkCore/State/Library/SelectionState.hpp"

#include <algorithm>

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

SelectionState::Detail::Detail(SampleRowList rows) : records(std::move(rows)) {
    // Taken from the member, because `rows` has already been moved from.
    const SampleTable& table = records.table;
    const auto byID = [&](std::int32_t a, std::int32_t b) { return table.recordAt(a)->id < table.recordAt(b)->id; };
    // Read from the ordered selection they already are.
    auto& order = records.rows;
    if (!std::is_sorted(order.begin(), order.end(), byID)) std::sort(order.begin(), order.end(), byID);
    summary = SelectionSummary(records);
}

namespace {

// Numbers the records 0 to n-1 in the order given, so three records get rows 0, 1, 2, and puts
// them in a table of their own. The size is read before the records are moved away.
SampleRowList ownRows(std::vector<SampleRecord> records) {
    std::vector<std::int32_t> rows(records.size());
    for (std::size_t row = 0; row < rows.size(); ++row) rows[row] = static_cast<std::int32_t>(row);
    return SampleRowList(std::move(rows), SampleTable(std::move(records)));
}

}  // namespace

SelectionState::Detail::Detail(std::vector<SampleRecord> records) : Detail(ownRows(std::move(records))) {}

std::vector<std::int64_t> SelectionState::Detail::selectedIDs() const {
    std::vector<std::int64_t> out;
    out.reserve(static_cast<std::size_t>(records.size()));
    for (const SampleRecord& record : records) out.push_back(record.id);
    return out;
}

bool SelectionState::Detail::operator==(const Detail& other) const {
    // The cheaper comparisons come first, and the equal sizes checked here let the loop index both
    // lists with one counter.
    if (records.size() != other.records.size() || !(summary == other.summary)) return false;
    for (std::int64_t at = 0; at < records.size(); ++at)
        if (!(records[at] == other.records[at])) return false;
    return true;
}

SelectionState::SelectionState(IDs ids, std::optional<std::int64_t> selectedID) {
    setIDs(std::move(ids));
    setSelectedID(selectedID);
}

std::vector<std::int64_t> SelectionState::actionTargets() const {
    const IDs& selected = ids();
    // A single selected id is not consulted: with 7 selected and 9 focused the result is 9, and
    // with nothing focused it is empty.
    if (selected.size() < 2) {
        if (const auto focused = selectedID()) return {*focused};
        return {};
    }
    return {selected.begin(), selected.end()};
}

// The revision is read just to register the caller as its observer. The ids are read untracked, so
// a reader learns of a changed selection through the revision and the cache.
const SelectionState::Detail& SelectionState::detail(const SampleTable& table) {
    (void)revision_.get();
    // A cached detail is returned without looking at `table`. Whoever passes a table with changed
    // records must call invalidateDetail first, or the old records come back.
    if (const auto& cached = cachedDetail_.get()) return *cached;
    std::vector<std::int32_t> rows;
    rows.reserve(ids_.untracked().size());
    // Ids without a row in the table are skipped, so the detail can hold fewer records than there
    // are selected ids.
    for (std::int64_t id : ids_.untracked())
        if (const auto row = table.rowForID(id)) rows.push_back(static_cast<std::int32_t>(*row));
    cachedDetail_.set(Detail(SampleRowList(std::move(rows), table)));
    // The reference points into the cache and ends with the next change of the selection or
    // invalidateDetail.
    return *cachedDetail_.untracked();
}

const SelectionState::Detail& SelectionState::detail(
    const std::function<std::optional<SampleRecord>(std::int64_t)>& resolve) {
    (void)revision_.get();
    // Both overloads share one cache, so this may return a detail that was built from a table.
    if (const auto& cached = cachedDetail_.get()) return *cached;
    std::vector<SampleRecord> found;
    found.reserve(ids_.untracked().size());
    for (std::int64_t id : ids_.untracked())
        if (auto record = resolve(id)) found.push_back(std::move(*record));
    cachedDetail_.set(Detail(std::move(found)));
    return *cachedDetail_.untracked();
}

// Edits the held set directly when `inPlace` is true, otherwise changes a copy and stores that.
// Either way the result is compared with the set as it was before.
void SelectionState::changeIDs(const std::function<void(IDs&)>& change, bool inPlace) {
    const IDs before = ids_.untracked();
    if (inPlace) {
        ids_.modify(change);
    } else {
        IDs after = before;
        change(after);
        ids_.set(std::move(after));
    }
    // Removing 5 from a selection of 1 and 2 ends here, and the built detail and its revision stay
    // valid.
    if (ids_.untracked() == before) return;
    // Dropped before the revision rises, so that a reader who reacts to the new number does not
    // get the old detail.
    cachedDetail_.set(std::nullopt);
    bumpRevision();
}

void SelectionState::bumpRevision() { revision_.set(wrappingIncrement(revision_.untracked())); }

void SelectionState::setIDs(IDs ids) {
    // The lambda moves `ids` out, which works because changeIDs calls it exactly once.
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

// The revision rises even if no detail was cached and the ids are the same, since the records
// behind them may differ.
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
