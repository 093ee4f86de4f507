#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Search/Microphone/RecordingPhase.hpp"

namespace velk {

class ExampleQuery;
class LibraryState;

// Every control of the filter bar edits one value, the browse filter: each
// edit takes the current filter and gives the new one. `apply` reads the
// filter from the library state, edits a copy and stores it; the state
// ignores an equal filter, so an edit that changes nothing rebuilds nothing.
namespace FilterEdits {

using Edit = std::function<DescriptorFilter(DescriptorFilter)>;
// True when the edit changed the filter (and so the list is rebuilt).
bool apply(LibraryState& state, const Edit& edit);

DescriptorFilter chooseKind(DescriptorFilter filter, DescriptorFilter::Kind kind);
DescriptorFilter anyKey(DescriptorFilter filter);
DescriptorFilter chooseKey(DescriptorFilter filter, const std::string& tonic);
// A chip's close button: only that chip's part goes (one mood for a mood chip).
DescriptorFilter removeChip(DescriptorFilter filter, const ActiveFilter::Subject& subject);
DescriptorFilter clearAll(const DescriptorFilter& filter);

// Tempo and length bounds are stored as entered: never ordered, never limited.
DescriptorFilter tempoMin(DescriptorFilter filter, std::optional<double> bpm);
DescriptorFilter tempoMax(DescriptorFilter filter, std::optional<double> bpm);
DescriptorFilter tempoRange(DescriptorFilter filter, int lower, int upper);
DescriptorFilter anyTempo(DescriptorFilter filter);
DescriptorFilter lengthMin(DescriptorFilter filter, std::optional<double> seconds);
DescriptorFilter lengthMax(DescriptorFilter filter, std::optional<double> seconds);

// Category and moods never clear each other.
DescriptorFilter anyCategory(DescriptorFilter filter);
DescriptorFilter chooseCategory(DescriptorFilter filter, const std::string& name);
DescriptorFilter anyMood(DescriptorFilter filter);
DescriptorFilter switchMood(DescriptorFilter filter, const std::string& name, bool on);

}  // namespace FilterEdits

// What the strip and its popovers show for a filter.
namespace FilterBarTexts {

inline constexpr std::string_view filtersTitle = "Filters\u2026";
inline constexpr std::string_view filtersHelp = "Filter by type, tempo, length, key, category or mood";
inline constexpr std::string_view clearAllTitle = "Clear All";
inline constexpr std::string_view clearAllHelp = "Take every property filter away";
inline constexpr std::string_view typeHelp = "Show only one kind of sound";
inline constexpr std::string_view lengthHelp =
        "How long the sound lasts, in seconds. Leave one field empty for no limit at that end.";

// "Tempo", "≥ 120 BPM", "≤ 90 BPM" or "90–110 BPM": the tempo chip's rule.
std::string tempoTitle(const DescriptorFilter& filter);
// "Key: C#" or "Any key".
std::string keyTitle(const DescriptorFilter& filter);
// The category's display name, or "Category".
std::string categoryTitle(const DescriptorFilter& filter);
// "Mood"; one or two display names as one phrase; "3 moods" from three on.
std::string moodTitle(const DescriptorFilter& filter);
// A chip's close button: accessibility label and tooltip.
std::string removeChipLabel(std::string_view chipTitle);

}  // namespace FilterBarTexts

// The chips of the strip: one per active part, and "Clear All" from two on.
struct FilterChips {
    std::vector<ActiveFilter> chips;
    bool clearAll = false;

    bool operator==(const FilterChips&) const = default;
};
FilterChips filterChips(const DescriptorFilter& filter);

// The rows of the filters popover, in order.
enum class FilterRow : std::uint8_t { type, tempo, key, length, category, mood };
std::string_view label(FilterRow row);
// Places list field recordings only and ignore tempo and key; the Category
// and Mood rows need counts to choose from.
std::vector<FilterRow> filterRows(ViewMode mode, bool hasCategoryCounts, bool hasMoodCounts);
bool popoverClearAllEnabled(const DescriptorFilter& filter);

// One item of the key, category or mood menu.
struct FilterMenuItem {
    enum class Role : std::uint8_t { any, divider, choice };
    Role role = Role::choice;
    std::string title;
    std::string name;  // the stored name a choice sets
    bool checked = false;

    bool operator==(const FilterMenuItem&) const = default;
};
// "Any key", a divider, the twelve tonics; none is checked.
std::vector<FilterMenuItem> keyMenu();
// "Any category", a divider, "Name (count)" per category; a divider follows
// the field-recording category only.
std::vector<FilterMenuItem> categoryMenu(const std::vector<LibraryCount>& counts);
// "Any mood", a divider, a checkable "Name (count)" per mood, checked while chosen.
std::vector<FilterMenuItem> moodMenu(const std::vector<LibraryCount>& counts, const DescriptorFilter& filter);

// The tempo editor's presets and the text its fields show and read. A field
// reads a finite decimal number in the user's locale, the whole text; an
// empty field clears the bound and anything else leaves it as it was.
struct TempoPreset {
    int lower = 0;
    int upper = 0;
    std::string title() const;  // "90–110"
};
inline constexpr std::array<TempoPreset, 5> tempoPresets{
        {{70, 90}, {90, 110}, {110, 130}, {130, 150}, {150, 180}}};
namespace TempoField {
std::string text(std::optional<double> bpm);
std::optional<double> committed(std::string_view text, std::optional<double> current);
}  // namespace TempoField

// An optional number of seconds in a text field: empty is none, the locale's
// decimals with at most two fraction digits, never negative.
namespace SecondsField {
std::string text(std::optional<double> seconds);
// The locale's decimal format first, then the text with commas as points.
std::optional<double> number(std::string_view text);
// The value once editing ends: empty text clears, unreadable text keeps
// `current`, a negative or not-a-number value becomes 0.
std::optional<double> committed(std::string_view text, std::optional<double> current);
// An arrow key: none when the step does nothing (down from no value);
// up from no value gives 1; never below 0.
std::optional<double> stepped(std::optional<double> current, int step);
}  // namespace SecondsField

// The single row when it fits the width, else two rows with icon-only
// shuffle buttons; the second row holds the chips, so it shows only with some.
struct FilterBarLayout {
    int rows = 1;
    bool chipsRow = false;
    bool shuffleIconOnly = false;

    bool operator==(const FilterBarLayout&) const = default;
};
FilterBarLayout filterBarLayout(int availableWidth, int singleRowWidth, bool hasChips);

// Shuffling: possible with rows listed, no search text (spaces and tabs do
// not count), no search by example and a smart list that is not an order of
// its own.
bool canShuffle(bool rowsListed, std::string_view searchText, bool exampleSearch, SmartFilter smart);
struct ShuffleButtons {
    bool shuffle = false;
    bool tinted = false;  // the list is shuffled
    bool backToSorted = false;

    bool operator==(const ShuffleButtons&) const = default;
};
// Nothing outside the library list or with an empty list.
ShuffleButtons shuffleButtons(ViewMode mode, bool rowsListed, bool canShuffle, bool shuffled);
// The Shuffle button's tooltip, naming the menu command's key.
std::string shuffleHelp();

// The microphone button and the recording capsule.
struct RecordControl {
    enum class Form : std::uint8_t { none, button, capsule };
    Form form = Form::none;
    bool enabled = false;

    bool operator==(const RecordControl&) const = default;
};
RecordControl recordControl(const RecordingPhase& phase, bool canCompareNewAudio);
// The red part of a meter `width` wide: width × min(√level, 1); nothing for
// a level below 0 or not finite.
double meterFill(double level, double width = 60);
// "3.0 s": one decimal, always.
std::string elapsedText(double seconds);

// The strip of a search by example.
struct ExampleBarState {
    std::string title;  // "Like <name>"
    bool refinement = false;  // "but", the words field and "Add Word"
    bool refining = false;    // the progress indicator
    bool clearWordsEnabled = false;

    bool operator==(const ExampleBarState&) const = default;
};
ExampleBarState exampleBar(const ExampleQuery& example, bool textSearchAvailable, bool hasExampleSearcher);
// The ready-made refinement words, shown as written.
const std::vector<std::string>& readyMadeWords();

}  // namespace velk
