/*
 * Computes the geometry, texts and hit targets of the tags over a waveform, and of the rail that
 * shows tags as icons and badges. For the overlay, tagRegions is the base: tagHandles derives its
 * zones from those regions, and tagGrab searches both lists to tell what lies under a point. For
 * the rail, railVisibleRange supplies the time range, railSlots groups the tags, and railSlotPlace
 * sets each slot out. Nothing is cached, so results agree only when they come from the same facts.
 */
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk::EditorTagValues {

namespace {

// Both comparisons are strict: a tag that ends exactly where the visible range starts does not
// count as overlapping.
bool overlaps(double start, double end, const EditorTimeline& line) {
    return end > line.lower() && start < line.upper();
}

// Half-open, so a point on the border of two adjoining spans belongs to the right one only.
bool inside(const PointSpan& span, double x) { return span.x <= x && x < span.x + span.width; }

}  // namespace

bool isTagging(const SampleEditorDrawer& drawer) { return drawer.isOpen() && drawer.tool == WaveformTool::tag; }

std::string regionHelp(std::string_view sound, ClosedRange shown) {
    return SoundCategories::displayName(sound) + " from " + Format::timestamp(shown.lowerBound) + " to " +
           Format::timestamp(shown.upperBound);
}

std::vector<TagRegion> tagRegions(const TagOverlayFacts& facts) {
    const EditorTimeline& line = facts.timeline;
    const auto& drag = facts.drawer.tagDrag;
    const bool tagging = isTagging(facts.drawer);
    std::vector<TagRegion> regions;
    for (const SoundTag& tag : facts.tags) {
        // Tests the stored times, not the dragged ones, so a drag does not add or remove regions
        // and their indexes hold while it lasts.
        if (!overlaps(tag.start, tag.end, line)) continue;
        TagRegion region;
        region.id = tag.id;
        region.shown = drag && drag->tagID == tag.id ? drag->range(line.duration) : ClosedRange{tag.start, tag.end};
        const double xs = line.x(region.shown.lowerBound);
        const double xe = line.x(region.shown.upperBound);
        // A very short tag is widened to the right only; its left edge stays at the true start
        // time.
        region.frame = {xs, std::max(xe - xs, narrowest)};
        region.selected = facts.selectedSoundTagID == tag.id;
        region.opacity = region.selected ? selectedRegionOpacity : regionOpacity;
        region.lineWidth = region.selected ? 2 : 1;
        // Measured from the region's own left edge: a width of 10 gives 8, and a width below 2
        // gives 0.
        region.endLineX = std::max(region.frame.width - 2, 0.0);
        region.hasHandles = region.selected && tagging;
        region.help = regionHelp(tag.sound, region.shown);
        regions.push_back(std::move(region));
    }
    return regions;
}

std::vector<TagHandleZone> tagHandles(const TagOverlayFacts& facts) {
    std::vector<TagHandleZone> handles;
    for (const TagRegion& region : tagRegions(facts)) {
        if (!region.hasHandles) continue;
        // The handle carries the tag's stored range, while its position follows the shown range,
        // which differs during a drag.
        ClosedRange stored{region.shown};
        for (const SoundTag& tag : facts.tags)
            if (tag.id == region.id) stored = {tag.start, tag.end};
        const double half = handleZoneWidth / 2;
        const double xe = facts.timeline.x(region.shown.upperBound);
        handles.push_back({region.id, TagEdge::start, region.frame.x, {region.frame.x - half, handleZoneWidth}, stored,
                           "Drag to move where the tag starts"});
        // The zone is centred on the right edge of the frame, not on xe. The two differ when the
        // frame was widened to the narrowest width.
        handles.push_back({region.id, TagEdge::end, xe,
                           {region.frame.x + region.frame.width - half, handleZoneWidth}, stored,
                           "Drag to move where the tag ends"});
    }
    return handles;
}

std::optional<PointSpan> selectionBand(const TagOverlayFacts& facts) {
    if (!facts.selectedTag || facts.selectedTag->kind == EditorTagKind::manualSound) return std::nullopt;
    const EditorTimeline& line = facts.timeline;
    const TimeSpan span = facts.selectedTag->span;
    if (!overlaps(span.start, span.end, line)) return std::nullopt;
    // Clipped to the visible range, unlike the frames of tagRegions, which may run past it.
    const double xs = line.x(std::max(span.start, line.lower()));
    const double xe = line.x(std::min(span.end, line.upper()));
    return PointSpan{xs, std::max(xe - xs, narrowest)};
}

std::optional<PointSpan> draft(const TagOverlayFacts& facts) {
    const auto& drag = facts.drawer.tagDrag;
    // A drag that carries a tagID changes an existing tag, which tagRegions already shows; only a
    // drag without one is a draft.
    if (!drag || drag->tagID) return std::nullopt;
    const ClosedRange range = drag->range(facts.timeline.duration);
    const double xs = facts.timeline.x(range.lowerBound);
    const double xe = facts.timeline.x(range.upperBound);
    return PointSpan{xs, std::max(xe - xs, narrowest)};
}

TagGrab tagGrab(const TagOverlayFacts& facts, double x) {
    if (!facts.drawer.isOpen()) return {};
    const bool tagging = isTagging(facts.drawer);
    if (tagging) {
        const auto handles = tagHandles(facts);
        // Handles are tried before regions because their zones reach into the frames. Searching
        // backwards lets the later entry win an overlap. The index refers to the list from
        // tagHandles, or from tagRegions below, not to facts.tags, from which hidden tags have
        // been skipped.
        for (std::size_t i = handles.size(); i-- > 0;)
            if (inside(handles[i].zone, x)) return {TagGrab::Kind::handle, i};
    }
    const auto regions = tagRegions(facts);
    for (std::size_t i = regions.size(); i-- > 0;)
        if (inside(regions[i].frame, x)) return {TagGrab::Kind::region, i};
    if (tagging) return {TagGrab::Kind::surface, 0};
    return {};
}

ClosedRange railVisibleRange(const WaveformViewport& viewport, double sampleDuration) {
    if (viewport.duration > 0) return viewport.visible;
    // Without a usable viewport the whole sample is shown. A duration of 0 becomes 0.001, so the
    // range is not empty; an infinite or NaN duration gives the empty range 0 to 0.
    const double duration = std::isfinite(sampleDuration) ? std::max(sampleDuration, 0.001) : 0;
    return {0, duration};
}

std::vector<TagRailSlot> railSlots(const std::vector<EditorTag>& tags, ClosedRange visible, double width) {
    // Written as a negation so that a NaN width is turned away along with zero and negative ones,
    // before the division below.
    if (!(width > 0)) return {};
    return TagRailLayout::slots(tags, visible, railSpacingPoints / width);
}

std::string_view editorTagKindName(EditorTagKind kind) {
    switch (kind) {
        case EditorTagKind::detectedSound: return "Detected sound";
        case EditorTagKind::manualSound: return "Your tag";
        case EditorTagKind::species: return "Species";
    }
    return "";
}

std::string editorTagHelp(const EditorTag& tag) {
    std::string_view kind = ", detected, ";
    if (tag.kind == EditorTagKind::manualSound) kind = ", your tag, ";
    if (tag.kind == EditorTagKind::species) kind = ", species, ";
    return tag.displayName() + std::string(kind) + Format::timestamp(tag.span.start) + "\u2013" +
           Format::timestamp(tag.span.end);
}

std::vector<TagMenuItem> editorTagMenuItems(const EditorTag& tag) {
    if (tag.kind == EditorTagKind::manualSound) {
        // A manual tag without a tagID gets an empty menu.
        if (!tag.tagID) return {};
        return {{"Remove Tag", "Removes your tag. Edit > Undo brings it back."}};
    }
    return {{"Dismiss This Timestamp", "Hides this one timestamp. Edit > Undo brings it back."}};
}

std::string_view editorTagSymbol(const EditorTag& tag, std::optional<SpeciesKind> kind) {
    if (tag.kind == EditorTagKind::species) return SpeciesKinds::systemImage(kind.value_or(SpeciesKind::other));
    return SoundCategories::symbol(tag.name);
}

double iconX(double fraction, double width) {
    // Centres the icon on its fraction of the width, then keeps it inside: fraction 0 gives 0,
    // fraction 1 gives width - iconSize. A rail narrower than the icon gives 0.
    return std::min(std::max(width - iconSize, 0.0), std::max(fraction * width - iconSize / 2, 0.0));
}

double badgeX(double fraction, double width) {
    return std::min(std::max(width - badgeWidth, 0.0), std::max(fraction * width - badgeWidth / 2, 0.0));
}

RailSlotPlace railSlotPlace(const TagRailSlot& slot, double width, const std::optional<EditorTag>& selected) {
    RailSlotPlace place;
    place.x = iconX(slot.fraction, width);
    const auto icon = [&](const EditorTag& tag, double y) {
        const bool chosen = selected && selected->id() == tag.id();
        return RailIcon{tag, place.x, y, chosen, tag.kind == EditorTagKind::manualSound, editorTagHelp(tag)};
    };
    const std::size_t n = slot.tags.size();
    if (n == 0) return place;
    place.icons.push_back(icon(slot.tags[0], firstRowY));
    if (n == 2) place.icons.push_back(icon(slot.tags[1], secondRowY));
    // From three tags on, the badge takes the second row and counts all but the first: four tags
    // show one icon and "+3".
    if (n >= 3) {
        const auto more = static_cast<std::int64_t>(n - 1);
        place.badge = RailBadge{badgeX(slot.fraction, width), secondRowY, "+" + std::to_string(more),
                                Plural::count(more, "%lld more tag", "%lld more tags")};
    }
    return place;
}

std::optional<std::size_t> slotStartingWith(const std::vector<TagRailSlot>& slots, const EditorTag::ID& first) {
    // The empty check must come first, since front() on an empty vector is undefined.
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].tags.empty() && slots[i].tags.front().id() == first) return i;
    return std::nullopt;
}

}  // namespace velk::EditorTagValues
