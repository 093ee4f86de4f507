// Playing a sample over a small library on disk, through the recording
// player: trims and edits, failures, loop previews, grabs and hover plays.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "../ModelLibrary.hpp"
#include "../ModelRoot.hpp"
#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::pumpUntil;
using Request = SamplePlayerControls::Request;

using PlaybackTest = test::SoundEditFixture;

// One row of the table below. The edit, start position, full-file flag and duration go in; the
// remaining fields are what the player should be asked for.
struct TrimCase {
    const char* name;
    SampleEdit edit;
    double from;
    bool fullFile;
    double duration;
    bool region;
    double start;
    std::optional<double> end;
    std::optional<double> startAt;
    bool withEdit;
};

TEST_F(PlaybackTest, TheWayOfPlayingFollowsTheTrimAndItsEdit) {
    SampleEdit louder;
    louder.gainDB = 3;
    SampleEdit reversed;
    reversed.reverse = true;
    // The trim runs from 1.0 to 2.5 in each row. Starting at 0 plays all of it, and starting at
    // 2.0 keeps the same region and enters it at 2.0. Starting at 3.0 lies past the trim, so
    // playback runs on to the end of the file, as a region only when the edit changes the sound.
    const std::vector<TrimCase> cases{
        {"trim from 0", {}, 0, false, 10, true, 1.0, 2.5, std::nullopt, true},
        {"inside the trim", {}, 2.0, false, 10, true, 1.0, 2.5, 2.0, true},
        {"after a neutral trim", {}, 3.0, false, 10, false, 3.0, std::nullopt, std::nullopt, false},
        {"after a louder trim", louder, 3.0, false, 10, true, 3.0, std::nullopt, std::nullopt, true},
        {"reversed from 2", reversed, 2.0, false, 10, true, 2.0, std::nullopt, std::nullopt, true},
        {"full file from 0", louder, 0, true, 10, false, 0, std::nullopt, std::nullopt, false},
        {"full file from 150 s", louder, 150, true, 200, true, 150, std::nullopt, std::nullopt, true},
    };
    for (const TrimCase& row : cases) {
        // The length is set for each row, since the last one starts at 150 s and needs a file
        // longer than that.
        setDuration(a, row.duration);
        area<EditorState>(model()).replaceTrims({{a, SampleTrim(1.0, 2.5, 0, row.edit)}});
        // Cleared for each row, so the first request is the one this row caused.
        player().requests.clear();
        area<PlaybackCoordinator>(model()).playSample(record(a), row.from, row.fullFile, false, 0);
        ASSERT_EQ(player().requests.size(), 1u) << row.name;
        const Request& played = player().requests[0];
        EXPECT_EQ(played.region, row.region) << row.name;
        EXPECT_EQ(played.start, row.start) << row.name;
        EXPECT_EQ(played.end, row.end) << row.name;
        EXPECT_EQ(played.startAt, row.startAt) << row.name;
        EXPECT_EQ(played.edit.has_value(), row.withEdit) << row.name;
        if (played.edit) {
            // The player gets the edit with its values clamped, so the comparison clamps the
            // expected one as well.
            EXPECT_EQ(*played.edit, row.edit.clamped()) << row.name;
        }
        // Fades are checked for regions only. Three milliseconds is the exact fade in but just the
        // lower limit for the fade out.
        if (played.region) {
            EXPECT_EQ(played.fadeIn, 0.003) << row.name;
            EXPECT_GE(played.fadeOut, 0.003) << row.name;
        }
    }
}

TEST_F(PlaybackTest, SoundingSecondsCountTheTrimOrTheRestOfTheFile) {
    area<EditorState>(model()).replaceTrims({{a, SampleTrim(2, 6, 0)}});
    // The trim lasts 6 - 2 = 4 s, and from 3 there are 3 left. From 7, past the trim, the rest of
    // the ten-second file counts, again 3. Starting at 12 lies past the end and gives 0, not a
    // negative length.
    for (const auto& [from, seconds] : std::vector<std::pair<double, double>>{{0, 4}, {3, 3}, {7, 3}, {12, 0}})
        EXPECT_EQ(area<PlaybackCoordinator>(model()).soundingSeconds(record(a), from, false), seconds) << from;
}

TEST_F(PlaybackTest, AnUnreadableFilePlaysNothingAndSaysWhy) {
    // Removes the file behind the library's back: the record is still there, so the failure shows
    // up only when playing.
    std::filesystem::remove(library.data / "Sounds" / "b.wav");
    area<PlaybackCoordinator>(model()).playSample(record(b), 0, false, true, 0);
    EXPECT_TRUE(player().requests.empty());
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "b is not available. Put the file back or connect its drive, then Rescan.");
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);
}

TEST_F(PlaybackTest, APlayerErrorIsShownUnderTheSamplesName) {
    area<PlaybackCoordinator>(model()).playSample(record(a), 0, false, false, 0);
    // Guards the index on the next line, since the recording player keeps the completion for the
    // test to call.
    ASSERT_EQ(player().completions.size(), 1u);
    // Plays the part of a decoder that fails after the request was accepted. The exception's own
    // text stays out of the message.
    player().completions[0](std::make_exception_ptr(std::runtime_error("decoder")));
    // The completion's result travels through the queue, so the message can be read only after it
    // has settled.
    library.settle();
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), "Cannot play a.");
}

TEST_F(PlaybackTest, LoopPreviewsStepThroughTheCuesAndSelectEach) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    area<PlaybackStore>(model()).setMode(PlaybackMode::loop);
    // Cue positions are in frames. At 44100 frames a second, 22050 is 0.5 s, 52920 is 1.2 s and
    // 132300 is 3.0 s.
    const std::vector<CuePoint> cues{{1, a, 22050, ""}, {2, a, 52920, ""}, {3, a, 132300, ""}};
    area<EditorState>(model()).setCues(cues);
    // The fourth preview goes back to the first cue, so the stepping wraps around after the last
    // one.
    const std::vector<std::pair<double, std::int64_t>> expected{{0.5, 1}, {1.2, 2}, {3.0, 3}, {0.5, 1}};
    for (const auto& [seconds, cue] : expected) {
        player().requests.clear();
        area<PlaybackCoordinator>(model()).startPreview();
        ASSERT_EQ(player().requests.size(), 1u);
        // Compared with a small tolerance, because the seconds come from dividing frames by the
        // sample rate.
        EXPECT_NEAR(player().requests[0].start, seconds, 1e-9);
        EXPECT_EQ(area<EditorState>(model()).selectedCueID(), cue);
    }
}

TEST_F(PlaybackTest, GrabsCountOncePerSecondAndTheRecentDragsKeepSixtyFour) {
    double clock = 1000;
    // The clock is read through the model's options; a fresh model over the
    // same library sees it.
    library.model.reset();
    test::ModelParts options;
    options.dataFolder = library.data.path();
    options.platform = library.platform;
    options.indexingWork = library.indexingWork;
    // Captures the local clock by reference, so adding to it in the test moves the model's time.
    options.now = [&clock] { return clock; };
    library.model = test::makeModel(library.queue, options);
    // A new model starts closed. Samples can be read only once opening has finished, which is what
    // the pump below waits for.
    area<LibraryOpeningCoordinator>(*library.model).bootstrap();
    ASSERT_TRUE(
        pumpUntil(library.queue, [&] { return !area<LibraryDataCoordinator>(model()).libraryPhase().isOpening(); }));
    library.settle();
    // The library on disk outlives the model, so the count is measured from here and not assumed
    // to be zero.
    const int before = record(a).useCount;
    auto& playing = area<PlaybackCoordinator>(model());
    playing.registerGrab(a);
    // Only 0.4 s after a counted grab, so the next one does not add to the count. The 1.2 s added
    // later takes it past the one-second limit.
    clock += 0.4;
    playing.registerGrab(a);
    EXPECT_EQ(record(a).useCount, before + 1);
    clock += 1.2;
    playing.registerGrab(a);
    EXPECT_EQ(record(a).useCount, before + 2);
    EXPECT_EQ(record(a).lastUsed, clock);

    // Grabs 65 ids, 1000 to 1064. The list holds 64, so the oldest entries fall out and 1001 is
    // left at the front. An id needs no sample in the library to be remembered.
    for (std::int64_t id = 1000; id < 1065; ++id) playing.registerGrab(id);
    const auto& drags = area<AppServices>(model()).recentDrags;
    ASSERT_EQ(drags.size(), 64u);
    EXPECT_EQ(drags.front(), 1001);
    EXPECT_EQ(drags.back(), 1064);
}

TEST_F(PlaybackTest, HoverPlaysAvailableDotsAndIgnoresRowsOutsideTheMap) {
    auto analysis = std::make_shared<AnalysisSnapshot>();
    // Row 0 is a and row 1 is b, each with a vector of two numbers; the hover calls below use
    // these row numbers.
    analysis->index = VectorIndex({a, b}, std::vector<float>{0, 1, 1, 0}, 2);
    analysis->clusters = {0, 1};
    area<LibraryOpeningCoordinator>(model()).setSnapshot(analysis);
    auto& playing = area<PlaybackCoordinator>(model());
    // Two rows are mapped, so 5 and -1 lie outside on either side and must be ignored, not used as
    // an index.
    playing.previewRow(5);
    playing.previewRow(-1);
    EXPECT_TRUE(player().requests.empty());
    playing.previewRow(1);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].sampleID, b);
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);  // hover plays never count

    area<LibraryDataCoordinator>(model()).setUnavailableRootIDs({library.rootID});
    playing.previewRow(0);
    EXPECT_EQ(player().requests.size(), 1u);
    // The hovered row is still updated when its sample can't be played; only the sound is left
    // out.
    EXPECT_EQ(playing.hoverRow(), 0);
}

}  // namespace
}  // namespace velk
