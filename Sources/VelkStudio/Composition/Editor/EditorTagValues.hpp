#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/EditorTags.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Model/Records/SpeciesKinds.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkStudio/Composition/Editor/EditorTimeline.hpp"

namespace velk {

// A stretch across a view: its left edge and width in points.
struct PointSpan {
    double x = 0;
    double width = 0;
    bool operator==(const PointSpan&) const = default;
};

// What the waveform's tag layer decides from, read once per redraw.
struct TagOverlayFacts {
    EditorTimeline timeline;
    SampleEditorDrawer drawer{SampleEditorDrawer::Presentation::compact, std::nullopt, WaveformDisplay::waveform,
                              false, false};
    std::vector<SoundTag> tags;  // the user's tags of the selected sound
    std::optional<std::int64_t> selectedSoundTagID;
    std::optional<EditorTag> selectedTag;  // chosen on the rail
};

namespace EditorTagValues {

// The waveform's tag layer.
inline constexpr double regionOpacity = 0.18;
inline constexpr double selectedRegionOpacity = 0.32;
inline constexpr double draftOpacity = 0.22;
inline constexpr double bandOpacity = 0.16;
inline constexpr double narrowest = 2;
inline constexpr double handleZoneWidth = 14;
inline constexpr double handleLineWidth = 2;
inline constexpr double surfaceDragDistance = 2;
inline constexpr double handleDragDistance = 1;
inline constexpr double cornerRadius = 3;

// The rail above the waveform.
inline constexpr double railHeight = 40;
inline constexpr double iconSize = 18;
inline constexpr double firstRowY = 4;
inline constexpr double secondRowY = 22;
inline constexpr double badgeWidth = 24;
inline constexpr double railSpacingPoints = 20;
inline constexpr double speciesConfidence = 0.8;

// The drawer is open on the tag tool.
bool isTagging(const SampleEditorDrawer& drawer);

// One of the user's tags as the layer draws it.
struct TagRegion {
    std::int64_t id = 0;
    ClosedRange shown{0, 0};  // the stored range, or the resize drag's
    PointSpan frame;
    bool selected = false;
    double opacity = regionOpacity;
    double lineWidth = 1;
    double endLineX = 0;  // within the frame
    bool hasHandles = false;
    std::string help;
    bool operator==(const TagRegion&) const = default;
};
// The tags overlapping the visible range, in stored order.
std::vector<TagRegion> tagRegions(const TagOverlayFacts& facts);
// "Birds from 0:10 to 0:12".
std::string regionHelp(std::string_view sound, ClosedRange shown);

// The grab zone of one edge of the selected tag while tagging.
struct TagHandleZone {
    std::int64_t tagID = 0;
    TagEdge edge = TagEdge::start;
    double restX = 0;  // the edge's x when a drag begins
    PointSpan zone;
    ClosedRange stored{0, 0};
    std::string_view help;
    bool operator==(const TagHandleZone&) const = default;
};
std::vector<TagHandleZone> tagHandles(const TagOverlayFacts& facts);

// The accent band over a detected sound or species chosen on the rail,
// clipped to the visible range; none for the user's tags.
std::optional<PointSpan> selectionBand(const TagOverlayFacts& facts);
// The new tag while it is drawn.
std::optional<PointSpan> draft(const TagOverlayFacts& facts);

// What a press at x takes, above the layers below and under the cue markers.
struct TagGrab {
    enum class Kind { none, handle, region, surface };
    Kind kind = Kind::none;
    std::size_t index = 0;  // into tagHandles or tagRegions
    bool operator==(const TagGrab&) const = default;
};
TagGrab tagGrab(const TagOverlayFacts& facts, double x);

// ---- The rail.

// The editor's viewport's visible range while the viewport has a duration,
// else the whole recording (at least 0.001 s; 0 for a length that is not a
// number).
ClosedRange railVisibleRange(const WaveformViewport& viewport, double sampleDuration);
// Slots 20 points apart on a rail `width` wide; none while it has no width.
std::vector<TagRailSlot> railSlots(const std::vector<EditorTag>& tags, ClosedRange visible, double width);

std::string_view editorTagKindName(EditorTagKind kind);
// "Birds, detected, 1:05–1:12".
std::string editorTagHelp(const EditorTag& tag);
struct TagMenuItem {
    std::string_view title;
    std::string_view help;
    bool operator==(const TagMenuItem&) const = default;
};
std::vector<TagMenuItem> editorTagMenuItems(const EditorTag& tag);
// A species' symbol from its kind (none: "other"), a sound's from its category.
std::string_view editorTagSymbol(const EditorTag& tag, std::optional<SpeciesKind> kind);

struct RailIcon {
    EditorTag tag;
    double x = 0;
    double y = 0;
    bool selected = false;
    bool teal = false;  // the user's own tag
    std::string help;
    bool operator==(const RailIcon&) const = default;
};
struct RailBadge {
    double x = 0;
    double y = secondRowY;
    std::string label;  // "+2"
    std::string help;   // "2 more tags"
    bool operator==(const RailBadge&) const = default;
};
struct RailSlotPlace {
    double x = 0;  // of the icons
    std::vector<RailIcon> icons;
    std::optional<RailBadge> badge;
    bool operator==(const RailSlotPlace&) const = default;
};
double iconX(double fraction, double width);
double badgeX(double fraction, double width);
// One icon, two stacked, or one and the badge of the rest.
RailSlotPlace railSlotPlace(const TagRailSlot& slot, double width, const std::optional<EditorTag>& selected);
// The slot whose first tag is `first`, if the layout still has one.
std::optional<std::size_t> slotStartingWith(const std::vector<TagRailSlot>& slots, const EditorTag::ID& first);

}  // namespace EditorTagValues

}  // namespace velk
