#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

namespace velk {

struct SidebarRow;

// What the collections on screen show and offer, decided without the
// toolkit: the sidebar section's rows and menus, the rename and delete
// alerts, the header above the list and the description sheet's counter.

// ---- The sidebar section --------------------------------------------------------

namespace CollectionRowMetrics {
inline constexpr int subIndent = 20;   // a sub-collection's leading padding
inline constexpr int icon = 16;        // the cover or symbol, square
inline constexpr int coverRadius = 3;
inline constexpr int outlineWidth = 2;  // the drop outline, in the accent colour
inline constexpr int outlineRadius = 5;
}  // namespace CollectionRowMetrics

inline constexpr std::string_view coverIconSymbol = "cover";

// The section's rows: each top-level collection in tree order, under an open
// one its sub-collections, then "New Collection". `covered` holds the
// collections whose cover thumbnail is drawn now.
void addCollectionRows(std::vector<SidebarRow>& rows, const std::vector<CollectionRecord>& records,
                       const SidebarNestingState& nesting, const std::set<std::int64_t>& covered);

struct CollectionDeleteAlert {
    std::string title;
    std::string message;
    std::string confirm = "Delete Collection and Sub-collections";
    std::string cancel = "Cancel";
};
CollectionDeleteAlert collectionDeleteAlert(const CollectionRecord& record, std::int64_t subCollections);

namespace CollectionRenameAlert {
inline constexpr std::string_view title = "Rename Collection";
inline constexpr std::string_view placeholder = "Name";
inline constexpr std::string_view confirm = "Rename";
inline constexpr std::string_view cancel = "Cancel";
}  // namespace CollectionRenameAlert

// "1 sub-collection", "3 sub-collections", grouped in the locale.
std::string subCollectionPhrase(std::int64_t count, std::string_view locale = {});

// ---- The header ------------------------------------------------------------------

namespace CollectionHeaderMetrics {
inline constexpr int cover = 56;
inline constexpr int coverRadius = 8;
inline constexpr int spacing = 12;
inline constexpr int lineSpacing = 4;
inline constexpr int horizontalPadding = 14;
inline constexpr int verticalPadding = 8;
inline constexpr int plainHeight = 76;    // neither cover nor description
inline constexpr int fullerHeight = 88;   // either
inline constexpr int titleSize = 20;
}  // namespace CollectionHeaderMetrics

enum class CoverFace { busy, image, placeholder };
std::string_view toString(CoverFace face);

// How the description line shows.
enum class DescriptionLine {
    add,        // no description: "Add a Description…"
    whole,      // it fits on one line: no toggle
    folded,     // its first line, cut, with "More"
    unfolded,   // all of it, with "Less"
};

struct CollectionHeaderInputs {
    std::int64_t subCollections = 0;
    std::optional<std::int64_t> busyCoverID{};
    std::optional<std::string> coverFailure{};
    std::optional<std::int64_t> coverFailureID{};
    bool hasCoverImage = false;       // the stored cover decoded
    bool showFullDescription = false;
    bool fitsOnOneLine = true;        // the whole description at the label's width
};

struct CollectionHeaderLook {
    std::string title;
    CoverFace cover = CoverFace::placeholder;
    std::optional<std::string> metadata;
    DescriptionLine line = DescriptionLine::add;
    std::string description;           // the text the line shows
    std::optional<std::string> toggle;  // "More" or "Less"
    std::optional<std::string> toggleAccessibility;
    std::optional<std::string> failure;
    int minHeight = CollectionHeaderMetrics::plainHeight;
    std::string accessibility;
    bool operator==(const CollectionHeaderLook&) const = default;
};

inline constexpr std::string_view addDescriptionTitle = "Add a Description…";
inline constexpr std::string_view noCoverText = "No cover image";
inline constexpr std::string_view coverPlaceholderLabel = "No cover image. Set Cover Image…";
inline constexpr std::string_view setCoverTitle = "Set Cover Image…";
inline constexpr std::string_view collectionActionsTitle = "Collection actions";

CollectionHeaderLook collectionHeader(const CollectionRecord& record, const CollectionHeaderInputs& inputs);
// Whether the text holds a line break (U+000A to U+000D, U+0085, U+2028, U+2029).
bool hasLineBreak(std::string_view text);
// The text up to its first line break.
std::string_view firstLine(std::string_view text);

// ---- The description sheet -------------------------------------------------------

namespace DescriptionSheetTexts {
inline constexpr std::string_view title = "Collection Description";
inline constexpr std::string_view note = "Included in the exported pack's readme.";
inline constexpr std::string_view placeholder = "Recorded at…";
inline constexpr std::string_view cancel = "Cancel";
inline constexpr std::string_view save = "Save";
inline constexpr int width = 520;
inline constexpr int editorMinHeight = 170;
inline constexpr int textInset = 4;
inline constexpr int editorSideInset = 5;
}  // namespace DescriptionSheetTexts

// "4,000 of 4,000 characters": user-perceived characters, grouped in the locale.
std::string descriptionCounter(std::string_view text, std::string_view locale = {});
// The text cut to the description's limit; none when it is within it.
std::optional<std::string> limitedDescription(std::string_view text);

}  // namespace velk
