/*
 * Computes what the filter bar, its popover and its menus show, and turns control input into new
 * filter values. The edit functions work on a copy of a DescriptorFilter and hand it back; apply
 * is the single place that reads from and stores into LibraryState. Titles, chips and menus are
 * built by value from what is passed in, so results obtained earlier do not follow a later edit.
 * Number fields go both ways: text formats a bound, and committed reads the typed text back.
 */
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"

namespace velk {

// ---- Edits --------------------------------------------------------------

bool FilterEdits::apply(LibraryState& state, const Edit& edit) {
    const DescriptorFilter before = state.descriptorFilterValue();
    DescriptorFilter after = edit(before);
    // The comparison has to come before the store, because the move on the next line leaves
    // `after` in an unspecified state. The filter is stored even when equal; the return value only
    // tells the caller whether it differed.
    const bool changed = after != before;
    state.setDescriptorFilter(std::move(after));
    return changed;
}

DescriptorFilter FilterEdits::chooseKind(DescriptorFilter filter, DescriptorFilter::Kind kind) {
    filter.setKind(kind);
    return filter;
}

DescriptorFilter FilterEdits::anyKey(DescriptorFilter filter) {
    filter.setTonic(std::nullopt);
    return filter;
}

DescriptorFilter FilterEdits::chooseKey(DescriptorFilter filter, const std::string& tonic) {
    filter.setTonic(tonic);
    return filter;
}

DescriptorFilter FilterEdits::removeChip(DescriptorFilter filter, const ActiveFilter::Subject& subject) {
    filter.remove(subject);
    return filter;
}

// The current filter is ignored and a default one returned; the parameter lets the function be
// passed as an Edit.
DescriptorFilter FilterEdits::clearAll(const DescriptorFilter&) { return DescriptorFilter(); }

DescriptorFilter FilterEdits::tempoMin(DescriptorFilter filter, std::optional<double> bpm) {
    // setBPM takes both bounds at once, so the upper one is read back and passed through; giving
    // nullopt there would drop it. tempoMax and the two length edits do the same for their other
    // bound.
    filter.setBPM(bpm, filter.currentBPMMax());
    return filter;
}

DescriptorFilter FilterEdits::tempoMax(DescriptorFilter filter, std::optional<double> bpm) {
    filter.setBPM(filter.currentBPMMin(), bpm);
    return filter;
}

DescriptorFilter FilterEdits::tempoRange(DescriptorFilter filter, int lower, int upper) {
    filter.setBPM(lower, upper);
    return filter;
}

DescriptorFilter FilterEdits::anyTempo(DescriptorFilter filter) {
    filter.setBPM(std::nullopt, std::nullopt);
    return filter;
}

DescriptorFilter FilterEdits::lengthMin(DescriptorFilter filter, std::optional<double> seconds) {
    filter.setLength(seconds, filter.currentLengthMax());
    return filter;
}

DescriptorFilter FilterEdits::lengthMax(DescriptorFilter filter, std::optional<double> seconds) {
    filter.setLength(filter.currentLengthMin(), seconds);
    return filter;
}

DescriptorFilter FilterEdits::anyCategory(DescriptorFilter filter) {
    filter.setCategory(std::nullopt);
    return filter;
}

DescriptorFilter FilterEdits::chooseCategory(DescriptorFilter filter, const std::string& name) {
    filter.setCategory(name);
    return filter;
}

DescriptorFilter FilterEdits::anyMood(DescriptorFilter filter) {
    filter.setMoods({});
    return filter;
}

DescriptorFilter FilterEdits::switchMood(DescriptorFilter filter, const std::string& name, bool on) {
    // This is a copy of the set, so moods other than `name` survive the switch. Inserting a mood
    // already present or erasing an absent one leaves the set unchanged.
    auto moods = filter.currentMoods();
    if (on) {
        moods.insert(name);
    } else {
        moods.erase(name);
    }
    filter.setMoods(std::move(moods));
    return filter;
}

// ---- Titles -------------------------------------------------------------

std::string FilterBarTexts::tempoTitle(const DescriptorFilter& filter) {
    // The tempo chip's title follows the same rule, so it is the one source.
    for (const auto& chip : filter.activeFilters()) {
        if (std::holds_alternative<ActiveFilter::Tempo>(chip.subject)) return chip.title;
    }
    return "Tempo";
}

std::string FilterBarTexts::keyTitle(const DescriptorFilter& filter) {
    const auto& tonic = filter.currentTonic();
    return tonic ? "Key: " + *tonic : "Any key";
}

std::string FilterBarTexts::categoryTitle(const DescriptorFilter& filter) {
    const auto& category = filter.currentCategory();
    return category ? SoundCategories::displayName(*category) : "Category";
}

std::string FilterBarTexts::moodTitle(const DescriptorFilter& filter) {
    const auto& moods = filter.currentMoods();
    if (moods.empty()) return "Mood";
    if (moods.size() >= 3) return Plural::count(static_cast<std::int64_t>(moods.size()), "%lld mood", "%lld moods");
    std::vector<std::string> names;
    // One or two moods get here, since none and three or more have already returned. Sorting works
    // on the stored names, before they are turned into display names.
    for (const auto& mood : SoundMoods::sorted({moods.begin(), moods.end()})) {
        names.push_back(SoundMoods::displayName(mood));
    }
    return localizedList(names);
}

std::string FilterBarTexts::removeChipLabel(std::string_view chipTitle) {
    std::string label = "Remove the ";
    label.append(chipTitle).append(" filter");
    return label;
}

FilterChips filterChips(const DescriptorFilter& filter) {
    FilterChips result;
    result.chips = filter.activeFilters();
    result.clearAll = result.chips.size() >= 2;
    return result;
}

// ---- The popover --------------------------------------------------------

std::string_view label(FilterRow row) {
    switch (row) {
        case FilterRow::type: return "Type";
        case FilterRow::tempo: return "Tempo";
        case FilterRow::key: return "Key";
        case FilterRow::length: return "Length";
        case FilterRow::category: return "Category";
        case FilterRow::mood: return "Mood";
    }
    return "";
}

std::vector<FilterRow> filterRows(ViewMode mode, bool hasCategoryCounts, bool hasMoodCounts) {
    const bool places = mode == ViewMode::places;
    std::vector<FilterRow> rows;
    for (const FilterRow row : {FilterRow::type, FilterRow::tempo, FilterRow::key, FilterRow::length,
                                FilterRow::category, FilterRow::mood}) {
        // Length keeps this starting value in every mode. For places with category counts but no
        // mood counts the result is length, category; in another mode with neither count it is
        // type, tempo, key, length.
        bool shown = true;
        switch (row) {
            case FilterRow::type:
            case FilterRow::tempo:
            case FilterRow::key: shown = !places; break;
            case FilterRow::length: break;
            case FilterRow::category: shown = hasCategoryCounts; break;
            case FilterRow::mood: shown = hasMoodCounts; break;
        }
        if (shown) rows.push_back(row);
    }
    return rows;
}

bool popoverClearAllEnabled(const DescriptorFilter& filter) { return filter.isActive(); }

namespace {

FilterMenuItem anyItem(std::string title) { return {FilterMenuItem::Role::any, std::move(title), {}, false}; }
FilterMenuItem divider() { return {FilterMenuItem::Role::divider, {}, {}, false}; }

std::string counted(const std::string& shown, std::int64_t count) {
    std::string title = shown;
    title.append(" (").append(Plural::grouped(count)).append(")");
    return title;
}

}  // namespace

std::vector<FilterMenuItem> keyMenu() {
    std::vector<FilterMenuItem> items{anyItem("Any key"), divider()};
    for (const auto& tonic : DescriptorFilter::tonics()) items.push_back({FilterMenuItem::Role::choice, tonic, tonic});
    return items;
}

std::vector<FilterMenuItem> categoryMenu(const std::vector<LibraryCount>& counts) {
    std::vector<FilterMenuItem> items{anyItem("Any category"), divider()};
    for (const auto& entry : counts) {
        // The title is for display only; the third field holds the stored name, which is what
        // chooseCategory expects. Entries keep the order of `counts`.
        items.push_back({FilterMenuItem::Role::choice, counted(SoundCategories::displayName(entry.name), entry.count),
                         entry.name});
        if (entry.name == SoundCategories::fieldRecording) items.push_back(divider());
    }
    return items;
}

std::vector<FilterMenuItem> moodMenu(const std::vector<LibraryCount>& counts, const DescriptorFilter& filter) {
    std::vector<FilterMenuItem> items{anyItem("Any mood"), divider()};
    for (const auto& entry : counts) {
        // The check is looked up by stored name, since the filter holds those and not the titles
        // with counts.
        items.push_back({FilterMenuItem::Role::choice, counted(SoundMoods::displayName(entry.name), entry.count),
                         entry.name, filter.currentMoods().contains(entry.name)});
    }
    return items;
}

// ---- Number fields ------------------------------------------------------

std::string TempoPreset::title() const {
    return NumberText::integer(lower) + "\u2013" + NumberText::integer(upper);
}

std::string TempoField::text(std::optional<double> bpm) { return bpm ? LocaleNumber::decimal(*bpm, 3) : std::string(); }

std::optional<double> TempoField::committed(std::string_view text, std::optional<double> current) {
    // Blank text has to be told apart before parsing: it clears the bound, while unreadable text
    // such as "abc" falls through to `current`.
    if (UnicodeText::trimmingWhitespacesAndNewlines(text).empty()) return std::nullopt;
    if (const auto number = LocaleNumber::parseDecimal(text)) return number;
    return current;
}

std::string SecondsField::text(std::optional<double> seconds) {
    return seconds ? LocaleNumber::decimal(*seconds, 2) : std::string();
}

std::optional<double> SecondsField::number(std::string_view text) {
    if (const auto number = LocaleNumber::parseDecimal(text)) return number;
    std::string plain(text);
    // Where the locale's format rejects "1,5", this fallback reads it as "1.5". Only the local
    // copy is changed.
    std::replace(plain.begin(), plain.end(), ',', '.');
    return NumberText::parseDouble(plain);
}

std::optional<double> SecondsField::committed(std::string_view text, std::optional<double> current) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    const auto read = number(trimmed);
    // An infinite length would show as a number it is not: it reads as unreadable.
    if (!read || std::isinf(*read)) return current;
    // The comparison is false for not-a-number as well as for negatives, so -3 and NaN both give
    // 0.0, while 2.5 passes unchanged.
    return *read > 0 ? *read : 0.0;
}

std::optional<double> SecondsField::stepped(std::optional<double> current, int step) {
    // With no value there is nothing to add to: a step up starts at 1.0 whatever its size, and a
    // step down or of zero stays at none.
    if (!current) return step > 0 ? std::optional<double>(1.0) : std::nullopt;
    return std::max(*current + step, 0.0);
}

// ---- Layout, shuffle, recording, the example ----------------------------

FilterBarLayout filterBarLayout(int availableWidth, int singleRowWidth, bool hasChips) {
    // Equal widths still count as fitting: a row of 800 in 800 stays single, 801 gives two rows.
    // The chips flag is false in the single-row case even when there are chips.
    if (singleRowWidth <= availableWidth) return {1, false, false};
    return {2, hasChips, true};
}

bool canShuffle(bool rowsListed, std::string_view searchText, bool exampleSearch, SmartFilter smart) {
    if (!rowsListed) return false;
    if (searchText.find_first_not_of(" \t") != std::string_view::npos) return false;
    if (exampleSearch) return false;
    return smart != SmartFilter::mostUsed && smart != SmartFilter::recentlyGrabbed &&
           smart != SmartFilter::notPlayedRecently;
}

ShuffleButtons shuffleButtons(ViewMode mode, bool rowsListed, bool canShuffle, bool shuffled) {
    if (mode != ViewMode::library || !rowsListed) return {};
    // backToSorted follows `shuffled` alone, so a list shuffled earlier can still be put back
    // while shuffling is not possible, for instance during a text search; the tint is off then.
    return {canShuffle, canShuffle && shuffled, shuffled};
}

std::string shuffleHelp() {
    return "Put the list in a random order (" + menuKey("R", true).text() + "). Press again for another one.";
}

RecordControl recordControl(const RecordingPhase& phase, bool canCompareNewAudio) {
    // Recording is tested first so that the capsule stays, enabled, even if new audio can no
    // longer be compared. While recording is starting, the button is shown but disabled.
    if (phase.isRecording()) return {RecordControl::Form::capsule, true};
    if (!canCompareNewAudio) return {};
    return {RecordControl::Form::button, !phase.isStarting()};
}

double meterFill(double level, double width) {
    // The check comes before the square root, which would give not-a-number for a negative level.
    // With width 60, a level of 0.25 fills 30 and a level of 4 is capped at 60.
    if (!std::isfinite(level) || level < 0) return 0;
    return width * std::min(std::sqrt(level), 1.0);
}

std::string elapsedText(double seconds) { return NumberText::fixed(seconds, 1) + " s"; }

ExampleBarState exampleBar(const ExampleQuery& example, bool textSearchAvailable, bool hasExampleSearcher) {
    ExampleBarState state;
    state.title = "Like " + example.name;
    state.refinement = textSearchAvailable && hasExampleSearcher;
    // Refining can show only together with the refinement controls; clearWordsEnabled depends on
    // the words alone, so it can be true without them.
    state.refining = state.refinement && example.isRefining();
    state.clearWordsEnabled = !example.refinementWords().empty();
    return state;
}

const std::vector<std::string>& readyMadeWords() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<std::string> words{"dark", "bright", "warm",      "punchy", "soft",
                                                "tight", "long",  "distorted", "clean",  "lo-fi",
                                                "vintage", "aggressive", "reverb", "noise"};
    return words;
}

}  // namespace velk
