/*
 * Translates the browser's enums to their raw texts and back through constant tables that also
 * hold each smart list's symbol and rule and each column's record field. Going from a value to its
 * text falls back to the table's first entry when nothing matches, while going from an unknown
 * text to a value gives none. The returned views point at string literals, so they stay valid for
 * the whole run.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"

#include <array>
#include <utility>

namespace velk {

namespace {

// Exact comparison from the front, so if two entries shared a text the first would win.
template <class Value, std::size_t N>
std::optional<Value> fromText(const std::array<std::pair<Value, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [value, raw] : table) {
        if (raw == text) return value;
    }
    return std::nullopt;
}

template <class Value, std::size_t N>
std::string_view textOf(const std::array<std::pair<Value, std::string_view>, N>& table, Value value) {
    for (const auto& [candidate, raw] : table) {
        if (candidate == value) return raw;
    }
    // Reached by a value that has no entry, such as a number cast to the enum. The table must not
    // be empty.
    return table.front().second;
}

constexpr std::array<std::pair<ViewMode, std::string_view>, 3> viewModeTexts{{
    {ViewMode::library, "Library"},
    {ViewMode::map, "Map"},
    {ViewMode::places, "Places"},
}};

// The entry does not name its SmartFilter: its position in the table does.
struct SmartFilterEntry {
    std::string_view raw;
    std::string_view symbol;
    LibrarySmartFilter rule;
};

// In case order.
constexpr std::array<SmartFilterEntry, 8> smartFilterEntries{{
    {"All Samples", "waveform", LibrarySmartFilter::all},
    {"Most Used", "flame", LibrarySmartFilter::mostUsed},
    {"Never Used", "circle.dashed", LibrarySmartFilter::neverUsed},
    {"Recently Grabbed", "clock", LibrarySmartFilter::recentlyGrabbed},
    {"Never Heard", "play.slash", LibrarySmartFilter::neverPlayed},
    {"Not Heard in 90 Days", "clock.arrow.circlepath", LibrarySmartFilter::notPlayedRecently},
    {"Favorites", "star", LibrarySmartFilter::favorites},
    {"Hidden", "eye.slash", LibrarySmartFilter::hidden},
}};

// The enum's number is the index, so the entries must keep the enum's order: notPlayedRecently is
// 5 and reads the sixth entry. A number of 8 or more reads entry 0, the list of all samples.
const SmartFilterEntry& entryOf(SmartFilter smart) {
    const auto index = static_cast<std::size_t>(smart);
    return smartFilterEntries[index < smartFilterEntries.size() ? index : 0];
}

struct ColumnEntry {
    LibrarySortChoice::Column column;
    std::string_view raw;
    LibraryField field;
};

using Column = LibrarySortChoice::Column;
// A new column needs a row here and a higher array size. Raising the size alone would leave a
// zeroed entry with an empty text, which sortColumnFrom would then match for an empty string.
constexpr std::array<ColumnEntry, 19> columnEntries{{
    {Column::name, "name", LibraryField::name},
    {Column::length, "length", LibraryField::duration},
    {Column::bpm, "bpm", LibraryField::bpm},
    {Column::key, "key", LibraryField::key},
    {Column::level, "level", LibraryField::level},
    {Column::bright, "bright", LibraryField::brightness},
    {Column::category, "category", LibraryField::category},
    {Column::mood, "mood", LibraryField::moods},
    {Column::cues, "cues", LibraryField::cueCount},
    {Column::uses, "uses", LibraryField::used},
    {Column::plays, "plays", LibraryField::played},
    {Column::lastPlayed, "lastPlayed", LibraryField::lastPlayed},
    {Column::tags, "tags", LibraryField::tag},
    {Column::folder, "folder", LibraryField::folder},
    {Column::format, "format", LibraryField::format},
    {Column::rate, "rate", LibraryField::rate},
    {Column::channels, "channels", LibraryField::channels},
    {Column::size, "size", LibraryField::size},
    {Column::modified, "modified", LibraryField::mtime},
}};

// Entries are found by their column value, so unlike the smart lists their order is free, except
// that the first one serves as the fallback.
const ColumnEntry& entryOf(Column column) {
    for (const auto& entry : columnEntries) {
        if (entry.column == column) return entry;
    }
    return columnEntries.front();
}

}  // namespace

std::string_view toString(ViewMode mode) { return textOf(viewModeTexts, mode); }
std::optional<ViewMode> viewModeFrom(std::string_view text) { return fromText(viewModeTexts, text); }
// English is the application's only language so far: the title is the raw text.
std::string title(ViewMode mode) { return std::string(toString(mode)); }

std::string_view toString(SmartFilter smart) { return entryOf(smart).raw; }
std::optional<SmartFilter> smartFilterFrom(std::string_view text) {
    // Walks allSmartFilters and not the entries, so a smart list left out there could be written
    // as text but not read back.
    for (const SmartFilter smart : allSmartFilters) {
        if (toString(smart) == text) return smart;
    }
    return std::nullopt;
}
std::string title(SmartFilter smart) { return std::string(toString(smart)); }
std::string_view symbol(SmartFilter smart) { return entryOf(smart).symbol; }
LibrarySmartFilter rule(SmartFilter smart) { return entryOf(smart).rule; }

LibraryField LibrarySortChoice::fieldsOf(Column column) { return entryOf(column).field; }
std::string_view toString(LibrarySortChoice::Column column) { return entryOf(column).raw; }
// The inverse of toString for columns, case-sensitive: "lastPlayed" gives the column, "lastplayed"
// gives none.
std::optional<LibrarySortChoice::Column> sortColumnFrom(std::string_view text) {
    for (const auto& entry : columnEntries) {
        if (entry.raw == text) return entry.column;
    }
    return std::nullopt;
}

}  // namespace velk
