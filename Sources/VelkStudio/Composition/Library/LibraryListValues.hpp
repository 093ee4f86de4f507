#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"

namespace velk {

class Preferences;

// Which columns of the sample list are shown, and the header menu that
// shows and hides them. Name is always shown.
namespace LibraryListColumns {

inline constexpr std::string_view hiddenColumnsKey = "libraryList.hiddenColumns";
inline constexpr std::string_view columnStateKey = "libraryList.columnState";

// The stored hidden ids (a stored "name" is ignored); with nothing stored,
// the columns hidden by default.
std::set<std::string> hidden(const Preferences& preferences);

struct MenuItem {
    std::string id;
    std::string title;
    bool checked = false;
    bool operator==(const MenuItem&) const = default;
};
// Every column but Name, in order, checked when shown.
std::vector<MenuItem> headerMenu(const std::function<bool(std::string_view id)>& shown);

// Flips one column and stores the hidden ids in column order (all shown
// stores an empty list). False when the id is Name or no column.
bool toggle(Preferences& preferences, std::set<std::string>& hidden, std::string_view id);

}  // namespace LibraryListColumns

// Shift with the up or down arrow grows and shrinks a run of rows from a
// fixed anchor while the table still shows that run.
struct KeyboardRange {
    std::int64_t anchorRow = -1;
    std::int64_t cursorRow = -1;

    using Selectable = std::function<bool(std::int64_t row)>;

    // The run as [low, high] while the selection is still it (rows that
    // cannot be selected left out); none otherwise.
    std::optional<std::pair<std::int64_t, std::int64_t>> tracked(const std::vector<std::int64_t>& selected,
                                                                 const Selectable& selectable) const;
    // The row the keyboard is at.
    std::int64_t keyboardRow(const std::vector<std::int64_t>& selected, std::int64_t currentRow,
                             const Selectable& selectable) const;
    // Moves the cursor by `delta`; the rows to select, [low, high], and the
    // cursor to scroll to. None with no rows or no selection.
    std::optional<std::pair<std::int64_t, std::int64_t>> extend(std::int64_t delta,
                                                                const std::vector<std::int64_t>& selected,
                                                                std::int64_t currentRow, std::int64_t rowCount,
                                                                const Selectable& selectable);
    // A click ends the run.
    void reset() { anchorRow = cursorRow = -1; }
};

// The single keys of the sample list, asked before the table's own keys.
namespace SampleListKeys {

struct Outcome {
    KeyRoute route;        // what to do; pass does nothing
    bool handled = false;  // false: the table handles the key itself
    bool operator==(const Outcome&) const = default;
};
// `press.text` must be exactly one character; Shift only changes letters
// into capitals, which match nothing. Digits 1 to 9 play that cue when the
// editor holds it and are consumed either way; 0 is consumed.
Outcome route(const KeyPress& press, const KeyContext& context, std::size_t cueCount);

}  // namespace SampleListKeys

// Clicks and header clicks of the sample list.
namespace SampleListClicks {

// A plain click on the row that was already the only selected one,
// released less than 4 px from where it went down, plays it again.
struct Press {
    bool wasOnlySelected = false;
    bool modified = false;  // Shift, Ctrl, Alt or Meta held at the press
    double x = 0, y = 0;
};
bool isReclick(const Press& press, double releaseX, double releaseY);

// The sort a click on a column's header asks for: the sorted column flips,
// another starts ascending.
LibrarySortChoice sortAfterClick(const LibrarySortChoice& shown, LibrarySortChoice::Column clicked);

}  // namespace SampleListClicks

}  // namespace velk
