#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"

// The small vocabularies of the library browser. Their raw texts are stable
// identifiers: other parts store and compare them.
namespace velk {

// What the main window shows.
enum class ViewMode : std::uint8_t { library, map, places };
inline constexpr ViewMode allViewModes[] = {ViewMode::library, ViewMode::map, ViewMode::places};
std::string_view toString(ViewMode mode);
// Case-sensitive: any other text gives none.
std::optional<ViewMode> viewModeFrom(std::string_view text);
std::string title(ViewMode mode);

// The smart lists of the sidebar, in sidebar order. Their raw texts are the
// English titles.
enum class SmartFilter : std::uint8_t {
    all,
    mostUsed,
    neverUsed,
    recentlyGrabbed,
    neverPlayed,
    notPlayedRecently,
    favorites,
    hidden,
};
inline constexpr SmartFilter allSmartFilters[] = {
    SmartFilter::all,         SmartFilter::mostUsed,          SmartFilter::neverUsed, SmartFilter::recentlyGrabbed,
    SmartFilter::neverPlayed, SmartFilter::notPlayedRecently, SmartFilter::favorites, SmartFilter::hidden,
};
std::string_view toString(SmartFilter smart);
std::optional<SmartFilter> smartFilterFrom(std::string_view text);
std::string title(SmartFilter smart);
// The name of the smart list's symbol image.
std::string_view symbol(SmartFilter smart);
// Which samples the list holds.
LibrarySmartFilter rule(SmartFilter smart);

// The library table's sort: a column and a direction.
struct LibrarySortChoice {
    enum class Column : std::uint8_t {
        name,
        length,
        bpm,
        key,
        level,
        bright,
        category,
        mood,
        cues,
        uses,
        plays,
        lastPlayed,
        tags,
        folder,
        format,
        rate,
        channels,
        size,
        modified,
    };
    static constexpr Column allColumns[] = {
        Column::name,   Column::length,     Column::bpm,    Column::key,    Column::level,    Column::bright,
        Column::category, Column::mood,     Column::cues,   Column::uses,   Column::plays,    Column::lastPlayed,
        Column::tags,   Column::folder,     Column::format, Column::rate,   Column::channels, Column::size,
        Column::modified,
    };

    Column column = Column::name;
    bool ascending = true;

    // The record field the column reads.
    static LibraryField fieldsOf(Column column);
    LibraryField fields() const { return fieldsOf(column); }

    bool operator==(const LibrarySortChoice&) const = default;
};
std::string_view toString(LibrarySortChoice::Column column);
std::optional<LibrarySortChoice::Column> sortColumnFrom(std::string_view text);

}  // namespace velk
