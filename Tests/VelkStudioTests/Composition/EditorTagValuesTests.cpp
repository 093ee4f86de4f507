// The tag layer of the waveform and the tag rail without a display: regions,
// handles, the band and the draft; what a press takes; the rail's slots,
// icons, badges, help and menus.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"

namespace velk {
namespace {

using namespace EditorTagValues;

// A 20-second recording over 400 points (20 points a second), showing
// `lower` … `upper`, the drawer open on `tool`.
TagOverlayFacts overlayOver(std::optional<WaveformTool> tool, double lower = 0, double upper = 20) {
    TagOverlayFacts f;
    WaveformViewport viewport(20);
    // The range has to be set before the timeline is built, because the timeline is made from this
    // viewport.
    viewport.visible = {lower, upper};
    f.timeline = EditorTimeline::of(20, viewport, 400);
    f.drawer.open();
    // No tool is a valid choice here: the drawer is then open with nothing selected.
    f.drawer.select(tool);
    return f;
}

SoundTag userTag(std::int64_t id, double start, double end, std::string sound = "Birds") {
    // The id, the sound and the range are what the tests vary; the second field is the same for
    // all these tags.
    return {id, 1, std::move(sound), start, end};
}

TEST(EditorTagValues, RegionsFollowTheVisibleRangeAndTheSelection) {
    TagOverlayFacts f = overlayOver(WaveformTool::tag, 5, 15);  // 40 points a second
    f.tags = {userTag(1, 2, 6), userTag(2, 10, 10.01), userTag(3, 15, 17), userTag(4, 14, 30, "Wind")};
    f.selectedSoundTagID = 4;
    const auto regions = tagRegions(f);
    // A tag that starts exactly where the view ends has no visible part. The one reaching past the
    // end, 14 to 30, stays.
    ASSERT_EQ(regions.size(), 3u);  // the one starting at the end is left out

    // The tag starts 3 seconds before the view, so its frame begins at -3 × 40 = -120 and keeps
    // its full width of 4 × 40. Cutting it at the edge would draw a start line where the tag
    // doesn't start.
    EXPECT_EQ(regions[0].frame, (PointSpan{-120, 160}));  // not held inside the view
    EXPECT_EQ(regions[0].opacity, regionOpacity);
    EXPECT_EQ(regions[0].lineWidth, 1);
    // The end line is placed from the region's own left edge, 2 points before its width: 160 - 2 =
    // 158. For the narrowest region this gives 0, so the line never falls outside.
    EXPECT_EQ(regions[0].endLineX, 158);
    EXPECT_FALSE(regions[0].hasHandles);

    EXPECT_EQ(regions[1].frame.width, narrowest);  // 0.4 points drawn 2 wide
    EXPECT_EQ(regions[1].endLineX, 0);

    EXPECT_EQ(regions[2].id, 4);
    EXPECT_EQ(regions[2].opacity, selectedRegionOpacity);
    EXPECT_EQ(regions[2].lineWidth, 2);
    EXPECT_TRUE(regions[2].hasHandles);
    // The help gives the tag's own range, although the view stops at 0:15.
    EXPECT_EQ(regions[2].help, "Wind from 0:14 to 0:30");

    // The selection hasn't changed; the handles go because they belong to the tag tool.
    f.drawer.select(WaveformTool::trim);
    EXPECT_FALSE(tagRegions(f)[2].hasHandles);
    EXPECT_TRUE(tagHandles(f).empty());
}

TEST(EditorTagValues, AResizedRegionShowsTheDragsRangeAndItsHelp) {
    TagOverlayFacts f = overlayOver(WaveformTool::tag);
    f.tags = {userTag(7, 10, 12), userTag(8, 1, 2)};
    f.selectedSoundTagID = 7;
    // The drag has to be accepted before it can be moved, so a refusal ends the test here.
    ASSERT_TRUE(f.drawer.beginTagResize(7, TagEdge::end, 12, {10, 12}));
    f.drawer.moveTagDrag(14.6);
    const auto regions = tagRegions(f);
    EXPECT_EQ(regions[0].shown, (ClosedRange{10, 14.6}));
    // The width follows the drag: (14.6 - 10) × 20 = 92.
    EXPECT_EQ(regions[0].frame, (PointSpan{200, 92}));
    // The help drops the fraction of a second, so 14.6 reads 0:14 and not 0:15.
    EXPECT_EQ(regions[0].help, "Birds from 0:10 to 0:14");
    // The other tag keeps its stored range, so the drag applies by id and not to whatever is
    // drawn.
    EXPECT_EQ(regions[1].shown, (ClosedRange{1, 2}));
    EXPECT_EQ(regionHelp("Birds", {10, 12}), "Birds from 0:10 to 0:12");
    // The handles keep the stored range, which anchors the other edge.
    const auto handles = tagHandles(f);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[1].stored, (ClosedRange{10, 12}));
}

TEST(EditorTagValues, HandlesAre14PointZonesCentredOnTheSelectedRegionsEdges) {
    TagOverlayFacts f = overlayOver(WaveformTool::tag);
    f.tags = {userTag(5, 5, 6)};
    f.selectedSoundTagID = 5;
    const auto handles = tagHandles(f);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0].edge, TagEdge::start);
    EXPECT_EQ(handles[0].restX, 100);
    // The edge at 5 seconds lies at 100, and the 14-point zone reaches 7 to either side of it.
    // With the end's zone starting at 113, this 20-point region keeps 6 points in the middle where
    // it can be pressed itself.
    EXPECT_EQ(handles[0].zone, (PointSpan{93, 14}));
    EXPECT_EQ(handles[0].help, "Drag to move where the tag starts");
    EXPECT_EQ(handles[1].edge, TagEdge::end);
    EXPECT_EQ(handles[1].restX, 120);
    EXPECT_EQ(handles[1].zone, (PointSpan{113, 14}));
    EXPECT_EQ(handles[1].help, "Drag to move where the tag ends");
}

TEST(EditorTagValues, APressTakesHandlesThenRegionsThenTheSurfaceOnlyWhileOpen) {
    TagOverlayFacts f = overlayOver(WaveformTool::tag);
    f.tags = {userTag(5, 5, 6), userTag(6, 10, 12)};
    f.selectedSoundTagID = 5;
    using K = TagGrab::Kind;
    // The number in a grab is the handle's place, 0 for the start and 1 for the end, or the
    // region's place in the list. The regions cover 100 to 120 and 200 to 240. At 95 the press is
    // outside the region but inside the start's zone, so it takes the handle with the tag tool and
    // nothing with trim. Regions can be taken with any tool or none, but an empty spot needs the
    // tag tool.
    const struct {
        std::optional<WaveformTool> tool;
        SampleEditorDrawer::Presentation presentation;
        double x;
        TagGrab grab;
    } cases[] = {
        {WaveformTool::tag, SampleEditorDrawer::Presentation::open, 95, {K::handle, 0}},
        {WaveformTool::tag, SampleEditorDrawer::Presentation::open, 118, {K::handle, 1}},  // over the region's end
        {WaveformTool::tag, SampleEditorDrawer::Presentation::open, 110, {K::region, 0}},
        {WaveformTool::tag, SampleEditorDrawer::Presentation::open, 210, {K::region, 1}},
        {WaveformTool::tag, SampleEditorDrawer::Presentation::open, 300, {K::surface, 0}},
        {WaveformTool::trim, SampleEditorDrawer::Presentation::open, 95, {K::none, 0}},
        {WaveformTool::trim, SampleEditorDrawer::Presentation::open, 110, {K::region, 0}},
        {WaveformTool::trim, SampleEditorDrawer::Presentation::open, 300, {K::none, 0}},
        {std::nullopt, SampleEditorDrawer::Presentation::open, 210, {K::region, 1}},
        {WaveformTool::tag, SampleEditorDrawer::Presentation::compact, 110, {K::none, 0}},
        {WaveformTool::tag, SampleEditorDrawer::Presentation::closed, 300, {K::none, 0}},
    };
    for (const auto& c : cases) {
        f.drawer.select(c.tool);
        // Set after the tool, so the case's presentation holds whatever selecting a tool does to
        // it.
        f.drawer.presentation = c.presentation;
        EXPECT_EQ(tagGrab(f, c.x), c.grab) << c.x;
    }
}

TEST(EditorTagValues, TheBandMarksARailTagOtherThanTheUsersClippedAndAtLeast2Wide) {
    TagOverlayFacts f = overlayOver(std::nullopt, 5, 15);
    EXPECT_EQ(selectionBand(f), std::nullopt);
    // Each call replaces the selected tag in the shared facts, so the cases don't build on one
    // another.
    const auto chosen = [&](EditorTagKind kind, double start, double end) {
        f.selectedTag = EditorTag{kind, "Birds", std::nullopt, {start, end}, std::nullopt};
        return selectionBand(f);
    };
    // Unlike a region's frame, the band is cut to the view: 2 to 8 shows from 5, which gives 3 ×
    // 40 = 120 points.
    EXPECT_EQ(chosen(EditorTagKind::detectedSound, 2, 8), (PointSpan{0, 120}));
    EXPECT_EQ(chosen(EditorTagKind::species, 12, 40), (PointSpan{280, 120}));
    // 0.01 seconds is 0.4 points, widened to 2 so that it can still be seen.
    EXPECT_EQ(chosen(EditorTagKind::species, 9, 9.01), (PointSpan{160, 2}));
    EXPECT_EQ(chosen(EditorTagKind::detectedSound, 15, 18), std::nullopt);
    // This tag lies inside the view; it gets no band because it is the user's own, which is drawn
    // as a region.
    EXPECT_EQ(chosen(EditorTagKind::manualSound, 6, 8), std::nullopt);
}

TEST(EditorTagValues, TheDraftFollowsANewTagsDragInEitherDirection) {
    TagOverlayFacts f = overlayOver(WaveformTool::tag);
    EXPECT_EQ(draft(f), std::nullopt);
    ASSERT_TRUE(f.drawer.beginTagDrag(12));
    f.drawer.moveTagDrag(10);
    // The drag went backwards, from 12 to 10, and the span still starts at the earlier time.
    EXPECT_EQ(draft(f), (PointSpan{200, 40}));
    f.drawer.moveTagDrag(12);
    // Back at the starting point the drag has no length, yet a draft is still drawn at the
    // smallest width.
    EXPECT_EQ(draft(f)->width, narrowest);
}

TEST(EditorTagValues, RailRangeIsTheViewportOrTheWholeRecording) {
    WaveformViewport zoomed(60);
    zoomed.visible = {15, 30};
    EXPECT_EQ(railVisibleRange(zoomed, 60), (ClosedRange{15, 30}));
    zoomed.visible = {20, 20};  // a viewport with a duration is used even when it shows nothing
    EXPECT_EQ(railVisibleRange(zoomed, 60), (ClosedRange{20, 20}));
    EXPECT_EQ(railVisibleRange(WaveformViewport{}, 754.5), (ClosedRange{0, 754.5}));
    // An empty recording gets a sliver of 0.001 seconds, so dividing by the range's length doesn't
    // divide by 0.
    EXPECT_EQ(railVisibleRange(WaveformViewport{}, 0), (ClosedRange{0, 0.001}));
    // A duration that isn't a number counts as 0 and must not reach the range, where every
    // comparison with it would fail.
    EXPECT_EQ(railVisibleRange(WaveformViewport{}, std::nan("")), (ClosedRange{0, 0}));
    EXPECT_TRUE(railSlots({{EditorTagKind::detectedSound, "Wind", std::nullopt, {1, 2}, std::nullopt}}, {0, 60}, 0)
                    .empty());
}

EditorTag railTag(double start, EditorTagKind kind = EditorTagKind::detectedSound, std::string name = "Wind") {
    // A manual tag gets a stored id and the others none, matching how the menus tell them apart.
    return {kind, std::move(name), std::nullopt, {start, start + 1}, kind == EditorTagKind::manualSound
                                                                          ? std::optional<std::int64_t>(9)
                                                                          : std::nullopt};
}

TEST(EditorTagValues, RailSlotsStackTwoAndBadgeTheRest) {
    // 600 points for 60 s: 10 points a second.
    const std::vector<EditorTag> two = {railTag(30), railTag(31)};
    auto slots = railSlots(two, {0, 60}, 600);
    // The tags start 10 points apart, too close for two icons side by side, so they share a slot.
    ASSERT_EQ(slots.size(), 1u);
    RailSlotPlace place = railSlotPlace(slots[0], 600, two[1]);
    // The slot sits at its first tag, 30 seconds or 300 points, and the 18-point icon is centred
    // there. The second icon goes 18 points lower.
    EXPECT_EQ(place.x, 291);
    ASSERT_EQ(place.icons.size(), 2u);
    EXPECT_EQ(place.icons[0].y, 4);
    EXPECT_EQ(place.icons[1].y, 22);
    EXPECT_FALSE(place.icons[0].selected);
    EXPECT_TRUE(place.icons[1].selected);
    EXPECT_EQ(place.badge, std::nullopt);

    const std::vector<EditorTag> three = {railTag(30), railTag(30, EditorTagKind::manualSound, "Birds"), railTag(32)};
    slots = railSlots(three, {0, 60}, 600);
    ASSERT_EQ(slots.size(), 1u);
    place = railSlotPlace(slots[0], 600, std::nullopt);
    // With three tags the badge takes the second icon's place, so one icon is left and the badge
    // counts the other two.
    ASSERT_EQ(place.icons.size(), 1u);
    EXPECT_TRUE(place.icons[0].teal);  // the user's tag leads and is teal
    ASSERT_TRUE(place.badge);
    EXPECT_EQ(place.badge->label, "+2");
    EXPECT_EQ(place.badge->help, "2 more tags");
    EXPECT_EQ(place.badge->x, 288);
    EXPECT_EQ(place.badge->y, 22);
    // Two tags fit as two icons, so there is never a badge for a single tag.
    EXPECT_EQ(railSlotPlace({0.5, {railTag(1), railTag(2)}}, 600, std::nullopt).badge, std::nullopt);
    EXPECT_EQ(railSlotPlace({0.5, {railTag(1), railTag(2), railTag(3), railTag(4)}}, 600, std::nullopt).badge->help,
              "3 more tags");
    EXPECT_EQ(railSlotPlace({0.5, {railTag(1), railTag(2), railTag(3)}}, 600, std::nullopt).badge->help,
              "2 more tags");

    // Zoomed in fourfold the pair lies 40 points apart.
    EXPECT_EQ(railSlots(two, {25, 40}, 600).size(), 2u);
}

TEST(EditorTagValues, IconsAndBadgesStayInsideTheRail) {
    const struct {
        double fraction, width, icon, badge;
    } cases[] = {
        {1, 600, 582, 576}, {0, 600, 0, 0}, {0.5, 600, 291, 288}, {0.01, 600, 0, 0}, {0.5, 10, 0, 0}, {1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(iconX(c.fraction, c.width), c.icon) << c.fraction << " " << c.width;
        EXPECT_EQ(badgeX(c.fraction, c.width), c.badge) << c.fraction << " " << c.width;
    }
}

TEST(EditorTagValues, TagTextsMenusAndSymbols) {
    const EditorTag detected{EditorTagKind::detectedSound, "Birds", std::nullopt, {65, 72}, std::nullopt};
    const EditorTag mine{EditorTagKind::manualSound, "Birds", std::nullopt, {5, 6}, 12};
    const EditorTag unsaved{EditorTagKind::manualSound, "Birds", std::nullopt, {5, 6}, std::nullopt};
    const EditorTag wren{EditorTagKind::species, "Troglodytes troglodytes", "Eurasian Wren", {3600, 3725},
                         std::nullopt};
    EXPECT_EQ(editorTagHelp(detected), "Birds, detected, 1:05\u20131:12");
    EXPECT_EQ(editorTagHelp(mine), "Birds, your tag, 0:05\u20130:06");
    // A species shows its common name when it has one, and the times gain hours from 3600 seconds
    // on.
    EXPECT_EQ(editorTagHelp(wren), "Eurasian Wren, species, 1:00:00\u20131:02:05");
    EXPECT_EQ(editorTagKindName(EditorTagKind::detectedSound), "Detected sound");
    EXPECT_EQ(editorTagKindName(EditorTagKind::manualSound), "Your tag");
    EXPECT_EQ(editorTagKindName(EditorTagKind::species), "Species");

    EXPECT_EQ(editorTagMenuItems(mine),
              (std::vector<TagMenuItem>{{"Remove Tag", "Removes your tag. Edit > Undo brings it back."}}));
    // Without a stored id there is nothing to remove, so the user's unsaved tag has no menu.
    EXPECT_TRUE(editorTagMenuItems(unsaved).empty());
    for (const EditorTag& other : {detected, wren})
        EXPECT_EQ(editorTagMenuItems(other),
                  (std::vector<TagMenuItem>{
                      {"Dismiss This Timestamp", "Hides this one timestamp. Edit > Undo brings it back."}}));

    EXPECT_EQ(editorTagSymbol(wren, SpeciesKind::bird), "bird");
    EXPECT_EQ(editorTagSymbol(wren, SpeciesKind::insect), "ant");
    // An unknown kind of species falls back to a neutral symbol.
    EXPECT_EQ(editorTagSymbol(wren, std::nullopt), "waveform");
    // The species kind is ignored for a detected sound, whose symbol comes from its name.
    EXPECT_EQ(editorTagSymbol(detected, SpeciesKind::insect), SoundCategories::symbol("Birds"));
}

TEST(EditorTagValues, AnOpenSlotIsFoundAgainByItsFirstTag) {
    const std::vector<TagRailSlot> slots = {{0.1, {railTag(6), railTag(7)}}, {0.5, {railTag(30), railTag(31)}}};
    // The tag is built anew here and still matches, so a slot can be found again after the rail's
    // tags were rebuilt.
    EXPECT_EQ(slotStartingWith(slots, railTag(30).id()), 1u);
    // The tag is still in the second slot, but as its second entry, and that doesn't count.
    EXPECT_EQ(slotStartingWith(slots, railTag(31).id()), std::nullopt);  // no longer first
    EXPECT_EQ(slotStartingWith({}, railTag(30).id()), std::nullopt);
}

}  // namespace
}  // namespace velk
