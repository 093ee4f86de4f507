/*
 * Holds the sample list's decisions apart from any table widget: which columns are hidden, how a
 * Shift and arrow selection grows, what a single key does and what a click means. Column choices
 * are read from and written to Preferences, with LibraryColumn::all giving the order.
 * KeyboardRange is the one part that keeps state between calls, an anchor and a cursor row, and it
 * checks them against the table's real selection before trusting them. The key and click functions
 * depend on their arguments alone.
 */
#include "VelkStudio/Composition/Library/LibraryListValues.hpp"

#include <algorithm>

#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

namespace velk {

namespace LibraryListColumns {

namespace {

bool isName(std::string_view id) {
    return id == toString(LibrarySortChoice::Column::name);
}

}  // namespace

std::set<std::string> hidden(const Preferences& preferences) {
    std::set<std::string> ids;
    // A stored empty list is still a stored choice and means that every column is shown, so the
    // defaults apply only when nothing was stored.
    if (const auto stored = preferences.strings(hiddenColumnsKey)) {
        for (const std::string& id : *stored)
            if (!isName(id)) ids.insert(id);
        return ids;
    }
    for (const LibraryColumn& column : LibraryColumn::all())
        if (column.hiddenByDefault) ids.emplace(column.id());
    return ids;
}

std::vector<MenuItem> headerMenu(const std::function<bool(std::string_view id)>& shown) {
    std::vector<MenuItem> items;
    for (const LibraryColumn& column : LibraryColumn::all()) {
        if (isName(column.id())) continue;
        items.push_back({std::string(column.id()), column.title, shown(column.id())});
    }
    return items;
}

bool toggle(Preferences& preferences, std::set<std::string>& hidden, std::string_view id) {
    // Both refusals come before any change, so on false neither the set nor the preferences have
    // been touched.
    if (isName(id) || !LibraryColumn::byID().contains(id)) return false;
    const std::string key(id);
    // erase returns 0 when the column was not hidden, and only then is it inserted, which makes
    // this a flip.
    if (!hidden.erase(key)) hidden.insert(key);
    std::vector<std::string> stored;
    // Walking the columns gives column order, where the set itself is sorted by text. It also
    // leaves out of the stored list any id in the set that is no longer a column.
    for (const LibraryColumn& column : LibraryColumn::all())
        if (hidden.contains(std::string(column.id()))) stored.emplace_back(column.id());
    preferences.set(hiddenColumnsKey, stored);
    return true;
}

}  // namespace LibraryListColumns

std::optional<std::pair<std::int64_t, std::int64_t>> KeyboardRange::tracked(const std::vector<std::int64_t>& selected,
                                                                            const Selectable& selectable) const {
    // -1 marks that there is no run, as after reset.
    if (anchorRow < 0 || cursorRow < 0) return std::nullopt;
    const auto [low, high] = std::minmax(anchorRow, cursorRow);
    // Compares the run with the selection row by row, so `selected` must be ascending and free of
    // duplicates. With anchor 3, cursor 6 and row 5 refused, a selection of 3, 4, 6 fails the
    // strict pass and matches the one that skips refused rows.
    const auto matches = [&](bool skipRefused) {
        std::size_t at = 0;
        for (std::int64_t row = low; row <= high; ++row) {
            if (skipRefused && selectable && !selectable(row)) continue;
            if (at >= selected.size() || selected[at] != row) return false;
            ++at;
        }
        // Rows selected beyond the run make it fail too, for instance one added elsewhere.
        return at == selected.size();
    };
    if (matches(false) || (selectable && matches(true))) return std::pair{low, high};
    return std::nullopt;
}

std::int64_t KeyboardRange::keyboardRow(const std::vector<std::int64_t>& selected, std::int64_t currentRow,
                                        const Selectable& selectable) const {
    // While the run holds, the cursor end is the keyboard's row; otherwise the table's current row
    // is.
    return tracked(selected, selectable) ? cursorRow : currentRow;
}

std::optional<std::pair<std::int64_t, std::int64_t>> KeyboardRange::extend(std::int64_t delta,
                                                                           const std::vector<std::int64_t>& selected,
                                                                           std::int64_t currentRow,
                                                                           std::int64_t rowCount,
                                                                           const Selectable& selectable) {
    // With no rows the clamp below would have an upper bound under its lower one, and front and
    // back need a non-empty selection.
    if (rowCount <= 0 || selected.empty()) return std::nullopt;
    const std::int64_t first = selected.front();
    const std::int64_t last = selected.back();
    // The selection was changed by other means, so a new run is seeded from it. The cursor is the
    // current row if that is selected, else the last selected row.
    if (!tracked(selected, selectable)) {
        cursorRow = std::binary_search(selected.begin(), selected.end(), currentRow) ? currentRow : last;
        const bool contiguous = static_cast<std::int64_t>(selected.size()) == last - first + 1;
        // With gaps there is no single run to keep, so it starts over at the cursor. Otherwise the
        // anchor goes to the end opposite the cursor: with 2 to 5 selected and current row 2, a
        // delta of 1 gives anchor 5, cursor 3 and the range 3 to 5.
        if (!contiguous) {
            anchorRow = cursorRow;
        } else if (cursorRow == first) {
            anchorRow = last;
        } else if (cursorRow == last) {
            anchorRow = first;
        } else {
            // A current row inside the block belongs to neither end, so the run shrinks to that
            // row before it moves: 2 to 5 with current row 3 and a delta of 1 becomes 3 to 4.
            anchorRow = cursorRow;
        }
    }
    cursorRow = std::clamp<std::int64_t>(cursorRow + delta, 0, rowCount - 1);
    // The cursor may cross the anchor, so the two are put in order here while the members keep
    // their roles for the next call.
    return std::minmax(cursorRow, anchorRow);
}

SampleListKeys::Outcome SampleListKeys::route(const KeyPress& press, const KeyContext& context,
                                              std::size_t cueCount) {
    // The default outcome is unhandled, which leaves these combinations to the table. Shift is not
    // tested here.
    if (press.ctrl || press.alt || press.meta) return {};
    // The window's own table, with the number pad's digits read as digits and
    // a held Space as Space: the list has the focus, nothing is being typed.
    KeyPress plain = press;
    plain.keypad = false;
    plain.isRepeat = false;
    KeyContext listed = context;
    listed.editingText = false;
    KeyRoute route = WindowKeys::root(plain, listed);
    // A digit is the cue key.
    if (route.action == "playCue") {
        // Digits are the list's whether or not the editor holds that cue.
        if (route.cueNumber < 1 || static_cast<std::size_t>(route.cueNumber) > cueCount) route = {};
        // Handled stays true even when the route was emptied: with three cues, pressing 5 plays
        // nothing and the table does not see the key either. The test for numbers below 1 is what
        // catches 0, which would pass the upper bound.
        return {route, true};
    }
    return {route, !route.passes()};
}

bool SampleListClicks::isReclick(const Press& press, double releaseX, double releaseY) {
    if (!press.wasOnlySelected || press.modified) return false;
    const double dx = releaseX - press.x;
    const double dy = releaseY - press.y;
    // Compares squares to spare a root: 16 is 4 squared, so a move of (3, 2) gives 13 and counts,
    // while (4, 0) gives 16 and does not.
    return dx * dx + dy * dy < 16.0;
}

LibrarySortChoice SampleListClicks::sortAfterClick(const LibrarySortChoice& shown, LibrarySortChoice::Column clicked) {
    if (shown.column == clicked) return {clicked, !shown.ascending};
    return {clicked, true};
}

}  // namespace velk

