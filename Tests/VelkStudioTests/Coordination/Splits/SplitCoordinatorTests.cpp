#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "../ModelLibrary.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::ModelLibrary;
using test::pumpUntil;

// 0.5 s of tone, 1 s of silence, 0.5 s of tone: two pieces at 44.1 kHz.
void writeTwoSounds(const fs::path& path) {
    std::vector<float> samples;
    for (int i = 0; i < 2 * 44100; ++i) {
        // At 44100 samples a second, 22050 is the end of the first half second and 66150 is 1.5 s.
        // Sample 22049 is thus the last of the first tone, and 66150 the first of the second.
        const bool loud = i < 22050 || i >= 66150;
        samples.push_back(loud ? 0.5f * float(std::sin(i * 0.05)) : 0.0f);
    }
    // A failed ASSERT leaves just this helper. The test is marked as failed but its caller runs
    // on.
    ASSERT_TRUE(test::writeSoundFile(path, test::SoundFormat::wav16, 44100, 1, samples));
}

// A library of three samples, a and b real two-piece recordings, c a stub.
struct SplitLibrary : ModelLibrary {
    AppModel& model;
    // The comma expression adds the files before open runs, and the reference is bound to the
    // model that open returns. The tones are written afterwards over the files of a and b, and c
    // keeps the content it was given.
    SplitLibrary() : model((addFiles({"a.wav", "b.wav", "c.wav"}), open())) {
        writeTwoSounds(data / "Sounds" / "a.wav");
        writeTwoSounds(data / "Sounds" / "b.wav");
    }
    std::int64_t id(const char* name) const { return idOf(name); }
    SplitState& split() { return area<SplitCoordinator>(model).state(); }
    RecordingSamplePlayer& player() { return dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model)); }
    // Asks for entries as well as for the end of measuring, because before a split has been opened
    // nothing is being measured either. Returns false if the wait runs out.
    bool measured() {
        return pumpUntil(queue,
                         [&] { return !split().analysis().entries().empty() && !split().analysis().isMeasuring(); });
    }
    // Opens a and b, waits for their pieces, confirms and lets the panel open.
    void confirmSheet() {
        area<SplitCoordinator>(model).openSplit({id("a"), id("b")});
        ASSERT_TRUE(measured());
        ASSERT_TRUE(split().queueFlow(split().recordingsValue()));
        area<SplitCoordinator>(model).splitSheetDismissed();
        queue.runPending();
    }
    // Both parts are needed: the flow has come to rest and the export task has been let go.
    bool finished() { return split().flow().isIdle() && !split().task; }
};

TEST(AppModelSplit, OpensWithTheReadableSamplesAndSaysWhichWereLeftOut) {
    SplitLibrary library;
    auto& model = library.model;
    auto& splits = area<SplitCoordinator>(model);
    // Ids that the library does not know are passed over in silence, with neither an error nor a
    // status line.
    splits.openSplit({9'998, 9'999});
    EXPECT_TRUE(library.split().flow().isIdle());
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.errorMessage(), std::nullopt);
    EXPECT_EQ(messages.statusMessage(), "");

    // Here the sample is known but its file is gone, so the user is told why no sheet opens.
    fs::remove(library.data / "Sounds" / "c.wav");
    splits.openSplit({library.id("c")});
    EXPECT_EQ(messages.errorMessage(), std::string(SplitCoordinator::splitUnavailableSentence));
    EXPECT_FALSE(splits.showSplit());

    // Only b is listed: it comes first and names the split.
    area<LibraryDataCoordinator>(model).setVisibleRows(
        {std::int32_t(*area<LibraryDataCoordinator>(model).sampleByID().rowForID(library.id("b")))});
    // The order asked for is a, c, b. The result is b, then a: c is dropped for its missing file,
    // and b leads because it is in the visible rows.
    splits.openSplit({library.id("a"), library.id("c"), library.id("b")});
    ASSERT_TRUE(splits.showSplit());
    const auto sources = library.split().sourcesValue();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].sampleID, library.id("b"));
    EXPECT_EQ(sources[1].sampleID, library.id("a"));
    EXPECT_EQ(library.split().nameValue(), "b");
    EXPECT_EQ(messages.statusMessage(), "Left out 1 sound that is not available.");
    ASSERT_TRUE(library.measured());
    EXPECT_EQ(library.split().recordingsValue().size(), 2u);
    EXPECT_EQ(library.split().recordingsValue()[0].spans.size(), 2u);
    // The rate comes with the measurement, and without one a piece cannot be previewed.
    EXPECT_TRUE(library.split().fileRate(library.split().analysis().entries()[0].id));
}

TEST(AppModelSplit, SensitivitySetsTheLevelAndStoresBothSettings) {
    SplitLibrary library;
    auto& model = library.model;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The level falls in a straight line from -20 dB at 0 to -80 dB at 1, so 0.5 gives -20 - 60 *
    // 0.5 = -50. A value of -1 is held at 0, and one that is not a number gives the same level as
    // the middle.
    for (const auto& [sensitivity, level] :
         std::vector<std::pair<double, float>>{{0, -20}, {1, -80}, {0.5, -50}, {-1, -20}, {nan, -50}}) {
        // Removed on each round so that finding 0.1 afterwards proves that a change of sensitivity
        // stores the silence length as well.
        area<Preferences>(model).remove("split.minimumSilence");
        library.split().setAnalysisSensitivity(sensitivity, area<Preferences>(model));
        area<SplitCoordinator>(model).splitCutsChanged();
        EXPECT_EQ(library.split().analysis().settings().silenceLevelDB(), level) << sensitivity;
        EXPECT_EQ(area<Preferences>(model).number("split.silenceLevel"), double(level)) << sensitivity;
        EXPECT_EQ(area<Preferences>(model).number("split.minimumSilence"), 0.1);
    }
    // 9 s is held at the upper limit of 5. The level is still -50 from the last round of the loop,
    // so setting one value leaves the other alone.
    library.split().setAnalysisMinimumSilence(9, area<Preferences>(model));
    EXPECT_EQ(area<Preferences>(model).number("split.minimumSilence"), 5.0);
    EXPECT_EQ(area<Preferences>(model).number("split.silenceLevel"), -50.0);
}

TEST(AppModelSplit, CancellingTheSheetStopsTheMeasurementAndTheChooserBringsTheSheetBack) {
    SplitLibrary library;
    auto& model = library.model;
    auto& splits = area<SplitCoordinator>(model);
    splits.openSplit({library.id("a")});
    ASSERT_TRUE(library.measured());
    // Started so that cancelling has a running preview to end, besides the measurement.
    splits.toggleSplitPreview();
    ASSERT_TRUE(library.split().isPreviewRunning());
    splits.setShowSplit(false);
    // Nothing was queued for the flow, so this dismissal means cancel: entries, preview and task
    // are cleared and no folder panel opens.
    splits.splitSheetDismissed();
    library.queue.runPending();
    EXPECT_TRUE(library.split().flow().isIdle());
    EXPECT_TRUE(library.split().analysis().entries().empty());
    EXPECT_FALSE(library.split().isPreviewRunning());
    EXPECT_FALSE(library.split().analysisTask());
    EXPECT_TRUE(library.platform->folderPanels.empty());

    // Opening again after a cancel also shows that the state can be used a second time.
    library.confirmSheet();
    ASSERT_EQ(library.platform->folderPanels.size(), 1u);
    EXPECT_EQ(library.platform->folderPanels[0],
              (FolderPanel{"Split Here", "Save the pieces in this folder", std::nullopt, true}));
    EXPECT_TRUE(splits.folderPanel());
    // An empty answer means that the folder panel was cancelled. The sheet returns with its
    // sources and measured entries, so the user does not have to wait for them again.
    ASSERT_TRUE(library.platform->answerFolder(std::nullopt));
    EXPECT_FALSE(splits.folderPanel());
    ASSERT_TRUE(splits.showSplit());
    EXPECT_EQ(library.split().sourcesValue().size(), 2u);
    EXPECT_EQ(library.split().analysis().entries().size(), 2u);
}

TEST(AppModelSplit, SavedPiecesAreReportedByWhereTheFolderLies) {
    for (const bool inside : {true, false}) {
        SplitLibrary library;
        auto& model = library.model;
        library.confirmSheet();
        // The library's folder is Sounds. Pieces lies within it and Elsewhere beside it, which
        // decides the sentence expected below.
        const fs::path folder = inside ? library.data / "Sounds" / "Pieces" : library.data / "Elsewhere";
        ASSERT_TRUE(library.platform->answerFolder(folder));
        // The measured entries are dropped as soon as a folder is chosen, and progress is there
        // before the queue has run again.
        EXPECT_TRUE(library.split().analysis().entries().empty());
        ASSERT_TRUE(library.split().progress());
        // Two recordings with two pieces each.
        EXPECT_EQ(library.split().progress()->total, 4);
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
        EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(),
                  inside ? "Saved 4 pieces. They appear in the library in a moment. Recordings were not changed."
                         : "Saved 4 pieces. That folder is not in the library, so they do not appear there. "
                           "Recordings were not changed.");
        // One request shows the four files together, not one request for each piece.
        ASSERT_EQ(library.platform->shownFiles.size(), 1u);
        EXPECT_EQ(library.platform->shownFiles[0].size(), 4u);
        for (const auto& file : library.platform->shownFiles[0]) EXPECT_EQ(file.parent_path(), folder);
        EXPECT_FALSE(library.split().progress());
    }
}

// Without a file manager to show the pieces, the status line says where they are.
TEST(AppModelSplit, PiecesNoFileManagerShowsAreToldWhereTheyAre) {
    SplitLibrary library;
    // Makes the platform refuse to show files. The message then has one more sentence with the
    // folder, as the user would otherwise not be shown where the pieces went.
    library.platform->fileManagerAnswers = false;
    library.confirmSheet();
    const fs::path folder = library.data / "Elsewhere";
    ASSERT_TRUE(library.platform->answerFolder(folder));
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
    EXPECT_EQ(area<MessagesCoordinator>(library.model).statusMessage(),
              "Saved 4 pieces. That folder is not in the library, so they do not appear there. Recordings were not "
              "changed. They are in \u201c" + folder.string() + "\u201d.");
}

TEST(AppModelSplit, CanceledExportSaysSoAndLateProgressIsIgnored) {
    SplitLibrary library;
    auto& model = library.model;
    // Keeps the progress callback beyond the export, so that the test can call it once the split
    // is over.
    SplitExporter::Progress late;
    // Atomic because the exporter sets it on another thread while the test waits for it here.
    std::atomic<bool> started = false;
    // Stands in for the real export: it reports one piece of four and then waits until it is
    // cancelled, which gives the test a fixed moment to cancel at.
    library.split().exporter = [&](const std::vector<SplitRecording>&, const std::string&, const fs::path&,
                                   const SplitExporter::Progress& progress, const CancelToken* cancel) {
        late = progress;
        progress(1, 4);
        started = true;
        while (!cancel->isCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Throws once cancelled, which is how the coordinator learns that the export was stopped.
        // The return below just satisfies the signature.
        cancel->throwIfCancelled();
        return std::vector<fs::path>{};
    };
    library.confirmSheet();
    ASSERT_TRUE(library.platform->answerFolder(library.data / "Out"));
    // Waits for the flag and for the reported progress, as the report reaches the state through
    // the queue and may land after the flag is set.
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return started && library.split().progress() == SplitState::Progress{1, 4};
    }));
    library.split().cancelSplitTask();
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.finished(); }));
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "Splitting canceled. Recordings were not changed.");
    EXPECT_EQ(area<MessagesCoordinator>(model).errorMessage(), std::nullopt);
    // A report that comes after the end must not bring the progress display back.
    late(3, 4);
    library.queue.runPending();
    EXPECT_FALSE(library.split().progress());
}

// The preview of recording a, measured, on the recording stand-in player.
struct PreviewLibrary : SplitLibrary {
    PreviewLibrary() {
        area<SplitCoordinator>(model).openSplit({id("a"), id("b")});
        // Throws because GoogleTest's ASSERT macros return from the function and cannot be used in
        // a constructor.
        if (!measured()) throw std::runtime_error("not measured");
        player().requests.clear();
    }
    // Acts as the player telling the app what it plays. Previewed pieces have negative ids,
    // positive ones belong to library samples, and no value means that nothing is playing.
    void report(std::optional<std::int64_t> playing) {
        PlaybackState state;
        if (playing) state.playing = PlaybackState::Playing{*playing, 0};
        player().report(state);
    }
};

TEST(AppModelSplitPreview, PlaysEachPieceThenPausesAndGoesRound) {
    PreviewLibrary library;
    auto& model = library.model;
    area<SplitCoordinator>(model).toggleSplitPreview();
    ASSERT_EQ(library.player().requests.size(), 1u);
    const auto first = library.player().requests[0];
    // The id is the preview token with its sign turned, which keeps a piece from being taken for a
    // library sample.
    EXPECT_EQ(first.sampleID, -1);
    EXPECT_TRUE(first.region);
    EXPECT_DOUBLE_EQ(first.fadeIn, 0.003);
    EXPECT_EQ(library.player().loops.back(), false);

    // Nothing playing before the piece was heard does not move on.
    library.report(std::nullopt);
    // A full second is well past the pause between pieces, so a pause wrongly begun by the idle
    // report would show as a second request.
    library.queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(library.player().requests.size(), 1u);

    // Heard and then silent is what counts as the end of a piece, and it starts a pause of 300 ms.
    // The steps of 299 and 2 ms check both sides of that limit.
    library.report(-1);
    library.report(std::nullopt);
    library.queue.advance(std::chrono::milliseconds(299));
    EXPECT_EQ(library.player().requests.size(), 1u);
    library.queue.advance(std::chrono::milliseconds(2));
    ASSERT_EQ(library.player().requests.size(), 2u);
    // The token went from 1 to 3 between the two pieces, so a late report about the first can be
    // told from one about the second.
    EXPECT_EQ(library.player().requests[1].sampleID, -3);
    EXPECT_GT(library.player().requests[1].start, first.start);  // the second piece

    library.report(-3);
    library.report(std::nullopt);
    library.queue.advance(std::chrono::milliseconds(301));
    ASSERT_EQ(library.player().requests.size(), 3u);
    EXPECT_EQ(library.player().requests[2].start, first.start);  // round to the first again
    EXPECT_EQ(library.player().requests[2].end, first.end);

    // A library sample takes the player: the preview stops without a stop call.
    const auto stops = library.player().stops.size();
    // Another sound now owns the player, and a stop call from the preview would cut it off. Hence
    // the number of stops must not change.
    library.report(42);
    EXPECT_FALSE(library.split().isPreviewRunning());
    EXPECT_EQ(library.player().stops.size(), stops);
    EXPECT_EQ(library.player().loops.back(), false);  // one-shot playback mode
}

TEST(AppModelSplitPreview, OnePieceRepeatsAndAnIdenticalSpanPlaysOnThroughNewCuts) {
    PreviewLibrary library;
    auto& model = library.model;
    auto& split = library.split();
    const std::string a = split.analysis().entries()[0].id;
    // A single piece: the first one alone.
    split.startPreview({split.analysis().spans(a)[0]});
    // The step carries the current token, which ties it to the preview that was just started.
    area<SplitCoordinator>(model).performSplitPreview(SplitPreview::Play{0, split.previewToken()});
    library.report(-split.previewToken());
    library.report(std::nullopt);
    library.queue.advance(std::chrono::milliseconds(301));
    ASSERT_EQ(library.player().requests.size(), 2u);
    // With one piece in the list, the next one after the last is the same piece again.
    EXPECT_EQ(library.player().requests[1].start, library.player().requests[0].start);

    // New cuts with the playing span unchanged keep it playing.
    const auto token = split.previewToken();
    area<SplitCoordinator>(model).splitCutsChanged();
    // An unchanged token and no new request show that playback was not restarted: the span that is
    // playing is also among the new cuts.
    EXPECT_EQ(split.previewToken(), token);
    EXPECT_EQ(library.player().requests.size(), 2u);
    EXPECT_EQ(split.playingPieceValue(), 0);
}

TEST(AppModelSplitPreview, NoCutsStaysStoppedAndNoRateStops) {
    SplitLibrary library;
    auto& model = library.model;
    auto& splits = area<SplitCoordinator>(model);
    splits.toggleSplitPreview();  // nothing measured, nothing chosen
    EXPECT_FALSE(library.split().isPreviewRunning());

    splits.openSplit({library.id("a")});
    // Before the measurement lands the entry has no rate: a piece cannot play.
    library.split().startPreview({TimeSpan{0, 0.5}});
    // The preview has a span to play but no rate for the file, so it ends itself. The player gets
    // a single stop call and no play request.
    splits.performSplitPreview(SplitPreview::Play{0, library.split().previewToken()});
    EXPECT_FALSE(library.split().isPreviewRunning());
    EXPECT_TRUE(library.player().requests.empty());
    EXPECT_EQ(library.player().stops, std::vector<bool>{true});

    // A silent recording has no cuts: toggling leaves the preview stopped.
    ASSERT_TRUE(library.measured());
    // One second of zeros. It is written after a has been measured, so the next opening begins
    // with no measurement under way.
    ASSERT_TRUE(test::writeSoundFile(library.data / "Sounds" / "c.wav", test::SoundFormat::wav16, 44100, 1,
                                     std::vector<float>(44100, 0.0f)));
    splits.openSplit({library.id("c")});
    ASSERT_TRUE(library.measured());
    // The silent file does have an entry, or measured() would not have returned true, but without
    // pieces it is left out of the recordings.
    EXPECT_TRUE(library.split().recordingsValue().empty());
    splits.toggleSplitPreview();
    EXPECT_FALSE(library.split().isPreviewRunning());
    EXPECT_TRUE(library.player().requests.empty());
}

}  // namespace
}  // namespace velk
