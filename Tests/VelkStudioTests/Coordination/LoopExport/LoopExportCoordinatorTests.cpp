/*
 * Follows a loop export from the suggested file name, through the gathered request and the save
 * panel, to the written file or the error shown. Each test opens a library with two sounds, puts
 * patterns into the drum and melody states and reads the result from the coordinators, the
 * preferences and a platform object that records save panels. An export ends through the library's
 * queue, so a test has to pump that queue until the export is idle before it looks at the outcome.
 */
#include <gtest/gtest.h>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/LoopExport/LoopExportCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::ModelLibrary;
using test::pumpUntil;

// Makes a track of 16 steps of which only the first can be on. With it off, the track still has a
// sound but nothing to play.
DrumTrack drumTrack(std::int64_t sampleID, bool on) {
    DrumTrack track;
    track.sampleID = sampleID;
    DrumTrack::Hits hits(16, false);
    hits[0] = on;
    track.setHits(std::move(hits));
    return track;
}

// An empty sampleID gives a melody track that uses no library sound.
MelodyTrack melodyTrack(std::optional<std::int64_t> sampleID, bool withNote) {
    MelodyTrack track;
    track.sampleID = sampleID;
    if (withNote) track.notes.push_back(MelodyNote{"", 60, 0, 2, 1});
    return track;
}

struct LoopLibrary : ModelLibrary {
    AppModel& model;
    // The reference has to be bound in the initializer list, yet the files must be added before
    // opening. The comma operator runs addFiles first and yields the result of open().
    LoopLibrary() : model((addFiles({"kick.wav", "keys.wav"}), open())) {}
    std::int64_t id(const char* name) const { return idOf(name); }
    // Only replaces the two patterns. It doesn't ask the playback coordinator to start.
    void play(DrumPattern drums, MelodyPattern melody) {
        area<DrumState>(model).setPattern(std::move(drums));
        area<MelodyState>(model).setPattern(std::move(melody));
    }
    bool idle() { return !area<LoopExportCoordinator>(model).loopExportRunning(); }
};

TEST(AppModelLoopExport, SuggestsANameByWhatPlaysAndTheProjectTempo) {
    LoopLibrary library;
    auto& model = library.model;
    // Both tracks have a sample but no hit and no note, so the export stops before it opens a
    // panel.
    library.play(DrumPattern({drumTrack(1, false)}, 0, 1), MelodyPattern({melodyTrack(2, false)}, 1));
    area<LoopExportCoordinator>(model).exportDrumAndMelodyLoop();  // nothing to play
    EXPECT_TRUE(library.platform->fileSavePanels.empty());

    struct Case {
        bool drums, melody;
        std::optional<double> bpm;
        std::string name;
    };
    // The name depends on which side has something on, and a project without a tempo counts as
    // 120. A fraction is kept, as in 97.5, while a whole tempo is written without decimals.
    for (const auto& c : std::vector<Case>{{true, true, std::nullopt, "Drum and Melody Loop 120 BPM.wav"},
                                           {true, false, 97.5, "Drum Loop 97.5 BPM.wav"},
                                           {false, true, 120, "Melody Loop 120 BPM.wav"}}) {
        library.play(DrumPattern({drumTrack(1, c.drums)}, 0, 1), MelodyPattern({melodyTrack(2, c.melody)}, 1));
        ProjectSettings project;
        project.bpm = c.bpm;
        area<PlaybackCoordinator>(model).setProject(project);
        EXPECT_EQ(area<LoopExportCoordinator>(model).defaultLoopName(), c.name);
    }
}

TEST(AppModelLoopExport, ListsEachLibrarySoundOnceWithItsTrim) {
    LoopLibrary library;
    auto& model = library.model;
    const auto kick = library.id("kick"), keys = library.id("keys");
    // A duration of 2 leaves room for the trim set next, whose 0.5 and 1.5 both lie inside it.
    area<LibraryDataCoordinator>(model).mutate(kick, [](SampleRecord& record) { record.duration = 2; });
    area<EditorState>(model).replaceTrims({{kick, SampleTrim(0.5, 1.5, 0.1)}});
    library.play(
        DrumPattern({drumTrack(kick, true), drumTrack(kick, false), drumTrack(9'999, true)}, 0, 1),
        MelodyPattern({melodyTrack(kick, true), melodyTrack(keys, false), melodyTrack(std::nullopt, true)}, 1));
    ProjectSettings project;
    project.tonic = "D";
    area<PlaybackCoordinator>(model).setProject(project);
    area<PlaybackCoordinator>(model).setVolume(0.4f);
    const LoopExportRequest request = area<LoopExportCoordinator>(model).loopExportRequest();
    // Six tracks come down to two sounds: kick is used three times, 9'999 isn't in the library and
    // one melody track has no sample. A silent track still counts, since keys is listed without a
    // note.
    ASSERT_EQ(request.audio.size(), 2u);
    EXPECT_EQ(request.audio.at(kick).trim, SampleTrim(0.5, 1.5, 0.1));
    EXPECT_EQ(request.audio.at(kick).url, library.data / "Sounds" / "kick.wav");
    ASSERT_EQ(request.sources.size(), 2u);
    EXPECT_EQ(request.sources[0].sampleID, kick);
    EXPECT_EQ(request.sources[0].name, "kick");
    EXPECT_EQ(request.sources[1].sampleID, keys);
    EXPECT_EQ(request.bpm, 120);
    EXPECT_EQ(request.key, "D");
    // The volume was set from a float, so it is compared as one; 0.4f is not exactly 0.4.
    EXPECT_FLOAT_EQ(float(request.volume), 0.4f);
}

TEST(AppModelLoopExport, SavesOnceAtATimeAndRemembersTheFolder) {
    LoopLibrary library;
    auto& model = library.model;
    library.play(DrumPattern({drumTrack(library.id("kick"), true)}, 0, 1), MelodyPattern());
    // Stores a folder that existed once and is then removed, to see that a stale preference isn't
    // offered.
    const fs::path gone = library.data / "Gone";
    fs::create_directories(gone);
    area<Preferences>(model).set(LoopExportCoordinator::loopFolderKey, gone.string());
    fs::remove(gone);

    // Without a window no panel opens, and the refused attempt doesn't block the next one.
    library.platform->window = false;
    auto& loopExport = area<LoopExportCoordinator>(model);
    loopExport.exportDrumAndMelodyLoop();
    EXPECT_TRUE(library.platform->fileSavePanels.empty());
    library.platform->window = true;
    loopExport.exportDrumAndMelodyLoop();
    ASSERT_EQ(library.platform->fileSavePanels.size(), 1u);
    // The nullopt is the starting folder: the remembered one is gone, so the panel gets none.
    EXPECT_EQ(library.platform->fileSavePanels[0], (FileSavePanel{"Drum Loop 120 BPM.wav", std::nullopt, true}));

    const fs::path file = library.data / "Loops" / "Beat.wav";
    // Answering the panel is what starts the export. It counts as running at once, before the
    // queue has been pumped.
    ASSERT_TRUE(library.platform->answerSave(file));
    EXPECT_TRUE(loopExport.loopExportRunning());
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "Rendering loop");
    loopExport.exportDrumAndMelodyLoop();  // ignored while one runs
    EXPECT_EQ(library.platform->fileSavePanels.size(), 1u);
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.idle(); }));
    // No file manager is asked: the line itself says where the loop went.
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(),
              "Saved Beat.wav in \u201c" + (library.data / "Loops").string() + "\u201d");
    EXPECT_TRUE(fs::exists(file));
    // The folder of the saved file replaces the stale one, and because it exists
    // rememberedLoopFolder() now returns it.
    EXPECT_EQ(area<Preferences>(model).string(LoopExportCoordinator::loopFolderKey), (library.data / "Loops").string());
    EXPECT_EQ(loopExport.rememberedLoopFolder(), library.data / "Loops");
}

TEST(AppModelLoopExport, FailureShowsTheSentenceWithTheExportersText) {
    LoopLibrary library;
    auto& model = library.model;
    DrumTrack track = drumTrack(library.id("kick"), true);
    DrumTrack::Hits hits = track.hits();
    // The pattern below has 100 bars, so the track needs 100 times 16 steps to fill it.
    hits.resize(100 * 16);
    track.setHits(std::move(hits));
    library.play(DrumPattern({track}, 0, 100), MelodyPattern());
    ProjectSettings project;
    // At 20 beats a minute, 100 bars of four beats are 400 beats and last 20 minutes, twice the
    // limit named in the error.
    project.bpm = 20;
    area<PlaybackCoordinator>(model).setProject(project);
    // Starts with a given path and so skips the save panel.
    area<LoopExportCoordinator>(model).startLoopExport(library.data / "Long.wav");
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return library.idle(); }));
    auto& messages = area<MessagesCoordinator>(model);
    EXPECT_EQ(messages.errorMessage(), std::string(LoopExportCoordinator::loopFailedSentence));
    ASSERT_TRUE(messages.errorDetail());
    // The general sentence and the exporter's own text are kept apart. The detail is searched and
    // not compared whole, so text around it is allowed.
    EXPECT_NE(messages.errorDetail()->find("This loop is 20.0 minutes long. Export loops up to 10 minutes."),
              std::string::npos);
    // A refused export leaves no file at the chosen path.
    EXPECT_FALSE(fs::exists(library.data / "Long.wav"));
}

}  // namespace
}  // namespace velk
