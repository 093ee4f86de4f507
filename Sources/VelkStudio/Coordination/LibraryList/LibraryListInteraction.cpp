// The sample list's user side: what clicks, keys, drags, right-clicks and
// header clicks do, between the table and the application model.

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkStudio/Composition/Library/LibraryListValues.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"

namespace velk {

// Turns table rows into sample ids and acts on the application model with them, so that
// selections, clicks, drags and menus read the rows alike. A changed selection reaches
// selectionDidChange, from chooseRows or from the table, and either plays the one sample chosen or
// writes the whole set to SelectionState and plays just the newly added row. Both that and reclick
// end in play, which tells a moment from a whole recording. Drags and menus weigh missing files
// against the unavailable roots, fetched once per call. Sorting and expansion look at what is
// shown before asking for a change.
std::vector<std::int64_t> LibraryListCoordinator::idsOfRows(const std::vector<std::int64_t>& rows,
                                                            bool skipMoments) const {
    std::vector<std::int64_t> ids;
    ids.reserve(rows.size());
    const bool plain = lines_.isPlain();
    // Distinct rows of a plain list are distinct samples: nothing to skip.
    if (plain && std::adjacent_find(rows.begin(), rows.end(), std::greater_equal<>()) == rows.end()) {
        // Strictly ascending rows such as 2, 5, 9 come here. Rows 5, 5 or 9, 2 go through the set
        // below instead, because only strict order rules out a repeat without remembering ids.
        for (const std::int64_t row : rows)
            if (const SampleRecord* record = lines_.sample(row)) ids.push_back(record->id);
        return ids;
    }
    // Sized by the table's largest id: a negative one is raised to 0 and a huge one is held at
    // maxBitID.
    IDSet seen(std::clamp<std::int64_t>(lines_.rows().table.maxID(), 0, IDSet::maxBitID));
    for (const std::int64_t row : rows) {
        if (!plain && skipMoments && lines_.timestamp(row)) continue;
        const SampleRecord* record = lines_.sample(row);
        if (record && seen.insert(record->id)) ids.push_back(record->id);
    }
    return ids;
}

void LibraryListCoordinator::selectionDidChange(std::optional<std::int64_t> eventRow) {
    if (!table_) return;
    const std::vector<std::int64_t> rows = table_->selectedRows();
    const std::vector<std::int64_t> ids = idsOfRows(rows);
    if (ids.size() == 1) {
        // The row the table calls selected: the one pressed, else the first.
        std::int64_t row = rows.front();
        // One id can come from several selected rows, such as a recording and its moments, so the
        // pressed row decides where playing starts. The binary search relies on selectedRows being
        // ascending.
        if (eventRow && std::binary_search(rows.begin(), rows.end(), *eventRow)) row = *eventRow;
        play(ids.front(), row, false);
        return;
    }
    SelectionState& selection = model_->selection();
    std::set<std::int64_t> added;
    // Must run before setSelection replaces the old set. With 4 and 7 selected and the table now
    // showing 4, 7 and 9, added is {9}; 9 plays if the event row stands for it, and nothing plays
    // without an event row.
    for (const std::int64_t id : ids)
        if (!selection.selectedIDs().contains(id)) added.insert(id);
    const std::int64_t newest = added.empty() ? -1 : newestRow(added, eventRow).value_or(-1);
    // No ids at all also leads here: the model's selection is cleared and newest stays -1.
    selection.setSelection(std::set<std::int64_t>(ids.begin(), ids.end()));
    if (newest < 0) return;
    if (const SampleRecord* record = lines_.sample(newest)) play(record->id, newest, true);
}

void LibraryListCoordinator::chooseRows(const std::vector<std::int64_t>& rows, std::optional<std::int64_t> eventRow) {
    if (!table_) return;
    // The ordered set sorts and drops repeats, so 5, 2, 5 becomes 2, 5 and can be compared
    // directly with the table's ascending rows.
    std::set<std::int64_t> chosen;
    const auto unavailable = model_->unavailableRootIDs();
    for (const std::int64_t row : rows)
        if (row >= 0 && row < lines_.rowCount() && lines_.shouldSelectRow(row, unavailable)) chosen.insert(row);
    const std::vector<std::int64_t> wanted(chosen.begin(), chosen.end());
    // Stops an unchanged choice, since selectionDidChange would play a single selected sample
    // again.
    if (wanted == table_->selectedRows()) return;
    table_->selectRows(wanted);
    selectionDidChange(eventRow);
}

std::optional<std::int64_t> LibraryListCoordinator::newestRow(const std::set<std::int64_t>& among,
                                                               std::optional<std::int64_t> eventRow) const {
    if (!eventRow || *eventRow < 0) return std::nullopt;
    const SampleRecord* record = lines_.sample(*eventRow);
    // A press that removed a sample from the selection, or hit one already in it, ends here, as
    // its id is not among the added ones.
    if (!record || !among.contains(record->id)) return std::nullopt;
    return eventRow;
}

void LibraryListCoordinator::play(std::int64_t id, std::int64_t row, bool keepSelection) {
    const SampleRecord* record = lines_.sample(row);
    if (!record || isNotFound(*record)) return;
    if (const auto moment = lines_.isPlain() ? std::nullopt : lines_.timestamp(row)) {
        const double start = moment->span.start;
        // Selected without playing, because placing the marker starts playback from the moment.
        model_->select(id, false, false, keepSelection);
        // Keeping the selection may leave another sample focused, and the marker acts on the
        // focused recording, so the id is then selected alone.
        if (model_->selection().selectedID() != id) model_->select(id, false, false, false);
        model_->placeStartMarker(start);
        return;
    }
    model_->select(id, true, false, keepSelection);
}

void LibraryListCoordinator::reclick(std::int64_t row) {
    const SampleRecord* record = lines_.sample(row);
    if (!record || isNotFound(*record)) return;
    play(record->id, row, false);
}

bool LibraryListCoordinator::handleKey(const KeyPress& press) {
    // The route decides whether the model performs anything; the table gets the separate handled
    // flag, which tells it whether the key is used up.
    const auto outcome = SampleListKeys::route(press, model_->keyContext(), model_->cueCount());
    if (!outcome.route.passes()) model_->performKey(outcome.route);
    return outcome.handled;
}

LibraryListCoordinator::Drag LibraryListCoordinator::dragOf(std::vector<std::int64_t> rows) const {
    // Sorts the function's own copy, leaving the caller's order alone. The three lists of the drag
    // are then filled together, so an index means the same sample in each.
    std::sort(rows.begin(), rows.end());
    Drag drag;
    IDSet seen(std::clamp<std::int64_t>(lines_.rows().table.maxID(), 0, IDSet::maxBitID));
    const bool plain = lines_.isPlain();
    const auto unavailable = model_->unavailableRootIDs();
    for (const std::int64_t row : rows) {
        // A matching moment is a place in its recording, not a file.
        if (!plain && lines_.timestamp(row)) continue;
        const SampleRecord* record = lines_.sample(row);
        if (!record || SampleAvailability::isNotFound(*record, unavailable)) continue;
        if (!seen.insert(record->id)) continue;
        drag.ids.push_back(record->id);
        drag.files.push_back(record->url());
        drag.names.push_back(record->name);
    }
    return drag;
}

LibraryListCoordinator::Drag LibraryListCoordinator::startDrag(const std::vector<std::int64_t>& rows) {
    // Repeats are already gone here, so a sample selected on three rows is registered once.
    Drag drag = dragOf(rows);
    // Counted when the drag starts, whether or not it ends in a drop.
    model_->registerGrabs(drag.ids);
    return drag;
}

std::optional<std::vector<SampleMenuEntry>> LibraryListCoordinator::menuForRows(
    const std::vector<std::int64_t>& rows) {
    if (rows.size() == 1 && lines_.pool) {
        if (const auto* folder = lines_.folder(rows.front())) {
            auto entries = model_->poolFolderMenu(*lines_.pool, folder->folder.path);
            // A folder without entries opens no menu instead of falling through to the sample
            // menu.
            if (entries.empty()) return std::nullopt;
            return entries;
        }
    }
    // Moments are skipped, so right-clicking nothing but moments gives no ids and no menu.
    const std::vector<std::int64_t> ids = idsOfRows(rows, true);
    if (ids.empty()) return std::nullopt;
    const SampleTable& library = lines_.rows().table;
    const auto unavailable = model_->unavailableRootIDs();
    const bool allMissing = std::all_of(ids.begin(), ids.end(), [&](std::int64_t id) {
        const SampleRecord* record = library[id];
        // An id absent from the table counts as not missing. One such id, or one present file
        // among three, is enough for the full sample menu.
        return record && SampleAvailability::isNotFound(*record, unavailable);
    });
    if (allMissing) {
        auto entry = model_->removeFromLibraryEntry(ids);
        if (!entry) return std::nullopt;
        return std::vector<SampleMenuEntry>{std::move(*entry)};
    }
    auto entries = model_->sampleMenu(ids);
    if (entries.empty()) return std::nullopt;
    return entries;
}

void LibraryListCoordinator::sortClicked(LibrarySortChoice::Column column) {
    if (!table_) return;
    // Starts from the header's sort, not the model's, so a second click before the next update
    // builds on the first.
    const LibrarySortChoice shown = table_->shownSort().value_or(LibrarySortChoice{});
    const LibrarySortChoice wanted = SampleListClicks::sortAfterClick(shown, column);
    // The header shows the choice at once, as a click does; the new order
    // arrives with a later update, which then finds it shown.
    table_->showSort(wanted);
    model_->setSort(wanted);
}

std::optional<bool> LibraryListCoordinator::expansion(std::int64_t row) const {
    if (const auto* folder = lines_.folder(row)) return folder->expanded;
    // Tested before the record, because sample(row) also answers for a moment's row and would lend
    // it the disclosure of its recording.
    if (!lines_.isPlain() && (lines_.timestamp(row) || lines_.joinedPart(row))) return std::nullopt;
    const SampleRecord* record = lines_.sample(row);
    if (!record) return std::nullopt;
    // Moments come before joined parts: a record with both reports the state of its moments, in
    // line with what toggle acts on.
    if (const auto moments = lines_.timestampDisclosure(*record)) return lines_.expandedTimestamps.contains(record->id);
    return lines_.joinedExpanded(*record);
}

void LibraryListCoordinator::setExpanded(std::int64_t row, bool expanded) {
    const auto now = expansion(row);
    // Both ways of changing a row below are toggles, so asking to open an open row has to stop
    // here or it would close.
    if (!now || *now == expanded) return;
    if (const auto* folder = lines_.folder(row)) {
        if (lines_.pool) model_->togglePoolFolder(*lines_.pool, folder->folder.path);
        return;
    }
    if (const SampleRecord* record = lines_.sample(row)) {
        // Copied before toggling, so that toggle does not work on a record reached through lines
        // that are rebuilt after a toggle.
        const SampleRecord sample = *record;
        toggle(sample);
    }
}

}  // namespace velk
