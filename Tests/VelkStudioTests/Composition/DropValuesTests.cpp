// Dragging samples out and dropping files on the window: what a drag
// offers, which dropped URLs count, the zones' frames and the window's
// delegate keeping dropHover and handing drops to the model.

#include <gtest/gtest.h>

#include "../Coordination/ModelFixture.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Composition/Library/DropValues.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drops/WindowDropDelegate.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {
namespace {

// The path is the root and the relative path joined by a slash. The unknown extension makes no
// difference to the offer, and "copy" as the sole action means the receiver is not offered a move
// of the library's file.
TEST(SampleDragOffer, IsTheSamplesOwnFileForCopyingOnly) {
    SampleRecord record{};
    record.rootPath = "/media/sounds";
    record.relPath = "Kicks/Deep Kick.weird";
    const auto offer = SampleDragOffer::of(record);
    EXPECT_EQ(offer.paths, std::vector<std::string>{"/media/sounds/Kicks/Deep Kick.weird"});
    EXPECT_EQ(offer.actions, std::vector<std::string>{"copy"});
}

// An entry needs both the local flag and a path that starts with a slash. The others are dropped
// one by one without rejecting the rest, and the order of the drop is kept, not sorted.
TEST(DroppedFiles, OnlyAbsoluteLocalFilesCountInTheirOrder) {
    struct Case {
        const char* what;
        std::vector<DroppedURL> urls;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"web only", {{false, ""}}, {}},
        {"relative", {{true, "Kicks/a.wav"}}, {}},
        {"mix", {{true, "/s/b.wav"}, {false, ""}, {true, "c.wav"}, {true, "/s/a.wav"}}, {"/s/b.wav", "/s/a.wav"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DroppedFiles::accepted(c.urls), c.files) << c.what;
}

TEST(DropZones, LaterReportsWinAndTheInnermostFrameIsHit) {
    const DropZone drums{DropZone::Drums{}};
    const DropZone track{DropZone::DrumTrack{"t1"}};
    // Drums is reported twice, first as a small square and then at its real place. Merging keeps
    // one frame per zone, so two remain out of three reports.
    const auto frames =
        DropZones::merge({{drums, {0, 0, 10, 10}}, {track, {0, 600, 400, 40}}, {drums, {0, 500, 400, 300}}});
    EXPECT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames.at(drums), (ScreenRect{0, 500, 400, 300}));
    EXPECT_EQ(DropZones::at(frames, 5, 5), std::nullopt);  // the earlier frame is gone
    // The point y = 620 lies in the track's 600 to 640 and in the drums' 500 to 800; 400 x 40 is
    // the smaller area.
    EXPECT_EQ(DropZones::at(frames, 100, 620), track);     // inside both: the smaller
    EXPECT_EQ(DropZones::at(frames, 100, 700), drums);
    EXPECT_EQ(DropZones::at(frames, 400, 700), std::nullopt);  // the right edge is outside
}

// Gives each test a model with one drop zone and a library of three samples, so a drop can be
// followed from the delegate through the coordinator to the melody tracks.
class WindowDropDelegateTest : public test::ModelFixture {
protected:
    void SetUp() override {
        model = make();
        // The zone covers x from 0 to 200 and y from 0 to 100. Pointer positions in the tests are
        // chosen to fall inside or outside of it.
        area<DropsCoordinator>(*model).setDropZones(DropZones::merge({{track, {0, 0, 200, 100}}}));
        std::vector<SampleRecord> records;
        for (const auto& [id, name] : std::vector<std::pair<std::int64_t, std::string>>{{1, "a"}, {2, "b"}, {3, "c"}}) {
            SampleRecord made{};
            made.id = id;
            made.rootID = 1;
            // Root and relative path must join to the path a test drops: "/s" and "a.wav" match
            // "/s/a.wav", which is sample 1.
            made.rootPath = "/s";
            made.relPath = name + ".wav";
            made.name = name;
            made.ext = "wav";
            made.status = SampleStatus::ok;
            made.duration = 1;
            records.push_back(made);
        }
        // Replaces the whole table, so the library holds these three records and nothing else.
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
    }
    std::vector<std::int64_t> melodySamples() {
        std::vector<std::int64_t> ids;
        // A track without a sample is listed as 0, an ID none of the records use, so it would show
        // up in a comparison.
        for (const auto& track : area<MelodyState>(*model).pattern().tracks) ids.push_back(track.sampleID.value_or(0));
        return ids;
    }
    // The melody panel: the library's samples among the files become its tracks.
    const DropZone track{DropZone::Melody{}};
    std::shared_ptr<AppModel> model;
};

// The hover follows each position: set inside the zone, empty at x = 500, set again on return. It
// must be empty after both ways a drag can end, or the zone would stay highlighted.
TEST_F(WindowDropDelegateTest, FollowsThePointerAndClearsOnLeaveAndDrop) {
    WindowDropDelegate delegate(*model);
    EXPECT_TRUE(delegate.entered({"/s/a.wav"}, std::make_pair(50.0, 50.0)));
    auto& drops = area<DropsCoordinator>(*model);
    EXPECT_EQ(drops.dropHover(), track);
    delegate.moved(std::make_pair(500.0, 50.0));
    EXPECT_EQ(drops.dropHover(), std::nullopt);
    delegate.moved(std::make_pair(10.0, 10.0));
    EXPECT_EQ(drops.dropHover(), track);
    delegate.exited();
    EXPECT_EQ(drops.dropHover(), std::nullopt);

    delegate.entered({"/s/a.wav"}, std::make_pair(10.0, 10.0));
    // Both files are in the library, so one drop is recorded with both paths and adds tracks for
    // samples 1 and 2 in that order.
    EXPECT_TRUE(delegate.dropped({"/s/a.wav", "/s/b.wav"}, std::make_pair(10.0, 10.0)));
    EXPECT_EQ(drops.dropHover(), std::nullopt);
    // Stops the test if nothing was recorded, as the next lines read the first entry.
    ASSERT_EQ(drops.handledDrops().size(), 1U);
    EXPECT_EQ(drops.handledDrops()[0].files,
              (std::vector<std::string>{"/s/a.wav", "/s/b.wav"}));
    EXPECT_EQ(drops.handledDrops()[0].zone, track);
    EXPECT_EQ(melodySamples(), (std::vector<std::int64_t>{1, 2}));

    // No pointer position: a drop over no zone, which adds no track.
    delegate.dropped({"/s/c.wav"}, std::nullopt);
    EXPECT_EQ(drops.handledDrops().back().zone, std::nullopt);
    EXPECT_EQ(melodySamples(), (std::vector<std::int64_t>{1, 2}));
}

// The pointer is well inside the zone both times, so the refusal comes from the empty file list
// and not from the position.
TEST_F(WindowDropDelegateTest, ADragWithoutFilesIsRefusedAndNeverReachesTheModel) {
    WindowDropDelegate delegate(*model);
    EXPECT_FALSE(delegate.entered({}, std::make_pair(10.0, 10.0)));
    EXPECT_EQ(area<DropsCoordinator>(*model).dropHover(), std::nullopt);
    // Dropping checks the list for itself: nothing is recorded and no track is added.
    EXPECT_FALSE(delegate.dropped({}, std::make_pair(10.0, 10.0)));
    EXPECT_TRUE(area<DropsCoordinator>(*model).handledDrops().empty());
    EXPECT_TRUE(melodySamples().empty());
}

}  // namespace
}  // namespace velk
