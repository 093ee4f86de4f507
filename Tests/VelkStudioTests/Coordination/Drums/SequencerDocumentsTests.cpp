// Saving the drum and melody documents on the manual queue's clock, their
// problems, what a restore or a screenshot run writes, reading them back
// at opening and checking their sounds against the library once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ModelFixture.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Composition/Window/ToolbarValues.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Toolbar/ToolbarCoordinator.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Builds a plain usable library row from its id alone: 3 gives "d3.wav" under /music, status ok,
// one second long, filed by hand as a Kick. No audio file is made.
SampleRecord documentSample(std::int64_t id) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "d" + std::to_string(id) + ".wav";
    made.name = "d" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 1;
    made.categoryManual = "Kick";
    return made;
}

// A missing file and one that does not decode both come back as none.
std::optional<DrumDocument> drumFile(const std::filesystem::path& folder) {
    const auto bytes = FileBytes::read(folder / "drums.json");
    return bytes ? DrumDocument::decodedJSON(*bytes) : std::nullopt;
}

std::optional<MelodyDocument> melodyFile(const std::filesystem::path& folder) {
    const auto bytes = FileBytes::read(folder / "melody.json");
    return bytes ? MelodyDocument::decodedJSON(*bytes) : std::nullopt;
}

// A model whose documents go to a folder of the test's own; every write is
// counted by file name before it lands.
class SequencerDocumentsTest : public test::ModelFixture {
protected:
    void SetUp() override { build(data.path()); }

    // May be called again within a test: it replaces the model but keeps the fixture's preferences
    // and the write counts. The table gets samples 1 to 6, so any other id stands for a sound the
    // library does not have.
    void build(const std::filesystem::path& folder) {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachine = drums;
        options.dataFolder = folder;
        model = makeAppModel(queue, options);
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 6; ++id) records.push_back(documentSample(id));
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
        documents().setFileWriter([this](const std::filesystem::path& file, std::string_view bytes) {
            FileBytes::writeAtomically(file, bytes);
            // The count rises after the write returns, so a write that throws is not counted.
            // Every name other than drums.json counts as the melody. The counters are atomic
            // because writes run apart from the test's own thread.
            ++(file.filename() == "drums.json" ? drumWrites : melodyWrites);
        });
    }

    SequencerDocumentsCoordinator& documents() { return area<SequencerDocumentsCoordinator>(*model); }
    DrumsCoordinator& drumEdits() { return area<DrumsCoordinator>(*model); }
    MelodyCoordinator& melody() { return area<MelodyCoordinator>(*model); }
    AppServices& services() { return area<AppServices>(*model); }
    // Lets the writers write what they were given.
    void drainWriters() { documents().waitForWrites(); }

    // Declared before the model, so on destruction the fixture gives up the model first and the
    // folder after it.
    TempDir data{"documents"};
    std::shared_ptr<AppModel> model;
    std::atomic<int> drumWrites{0};
    std::atomic<int> melodyWrites{0};
};

// The edits fall at 100, 200 and so on to 1000 ms, and each must restart the delay. Nothing is
// written at 1399 ms and one file each at 1400 ms, which makes the delay 400 ms. Were it counted
// from the first edit, a write would already land at 500 ms, inside the loop.
TEST_F(SequencerDocumentsTest, ABurstOfEditsIsWrittenOnceAFullDelayAfterTheLast) {
    drumEdits().addToDrums({1}, std::nullopt);
    melody().addToMelody({2});
    const std::string drumTrack = area<DrumState>(*model).pattern().tracks[0].id;
    const std::string melodyTrack = area<MelodyState>(*model).pattern().tracks[0].id;
    for (int edit = 0; edit < 10; ++edit) {
        queue.advance(100ms);
        drumEdits().toggleDrumStep(drumTrack, edit);
        melody().setMelodyVolume(melodyTrack, 0.1f * static_cast<float>(edit));
    }
    // A write is queued only when its delay ends, so none can be under way.
    queue.advance(399ms);
    EXPECT_EQ(drumWrites, 0);
    EXPECT_EQ(melodyWrites, 0);
    queue.advance(1ms);
    // The clock only hands the save to the writer, so the count is settled only after draining.
    drainWriters();
    ASSERT_EQ(drumWrites, 1);
    ASSERT_EQ(melodyWrites, 1);
    // Long enough for a leftover save from an earlier edit to show itself as a second write.
    queue.advance(2s);
    drainWriters();
    EXPECT_EQ(drumWrites, 1);
    EXPECT_EQ(melodyWrites, 1);
    EXPECT_EQ(drumFile(data.path())->pattern, area<DrumState>(*model).pattern());
    EXPECT_EQ(melodyFile(data.path())->pattern, area<MelodyState>(*model).pattern());
}

// The writers encode the very document on screen, shared: edits made while a
// queued save waits its turn must reach neither that save's file nor the
// snapshot it took, and must stay on screen.
TEST_F(SequencerDocumentsTest, AQueuedSaveWritesTheDocumentAsItWasWhenAsked) {
    drumEdits().addToDrums({1}, std::nullopt);
    melody().addToMelody({2});
    melody().addMelodyNoteAfterLast();
    std::promise<void> editsMade;
    // Shared, because both held writes wait on the same release.
    const std::shared_future<void> released = editsMade.get_future().share();
    // Counts the writes of both documents together: two held ones and the two queued behind them
    // make 4.
    std::atomic<int> calls{0};
    documents().setFileWriter([&](const std::filesystem::path& file, std::string_view bytes) {
        // The first write of each writer holds it, so the next waits behind.
        if (calls++ < 2) released.wait();
        FileBytes::writeAtomically(file, bytes);
    });
    documents().storeDrumPattern();
    documents().storeMelodyPattern();
    const std::string drumTrack = area<DrumState>(*model).pattern().tracks[0].id;
    const std::string melodyTrack = area<MelodyState>(*model).pattern().tracks[0].id;
    // Remembered rather than assumed, since adding a sample may already fill steps. The first
    // toggle gives the opposite value, which the queued save must hold, and the second brings this
    // value back on screen.
    const bool stepWasOn = area<DrumState>(*model).pattern().tracks[0].hits()[3];
    drumEdits().toggleDrumStep(drumTrack, 3);
    melody().setMelodyVolume(melodyTrack, 0.25f);
    // These are copies by value, so the later edits cannot change what the files are compared
    // with.
    const DrumPattern drumsAsked = area<DrumState>(*model).pattern();
    const MelodyPattern melodyAsked = area<MelodyState>(*model).pattern();
    documents().storeDrumPattern();
    documents().storeMelodyPattern();
    // From here on nothing asks for a save directly, and the manual clock stands still, so these
    // edits must show up on screen only.
    drumEdits().toggleDrumStep(drumTrack, 3);
    drumEdits().setDrumBars(2);
    melody().setMelodyVolume(melodyTrack, 0.75f);
    melody().addMelodyNoteAfterLast();
    // The release has to come before draining: the held writes wait for it, and draining waits for
    // them.
    editsMade.set_value();
    drainWriters();
    // The test's writer refers to local variables, so it is taken out once no write is running and
    // before those variables go. An empty writer means the built-in one.
    documents().setFileWriter({});

    EXPECT_EQ(calls, 4);
    // The drum file is compared with the sanitized form of the pattern, the melody file with the
    // pattern as it stands.
    EXPECT_EQ(drumFile(data.path())->pattern, drumsAsked.sanitized());
    EXPECT_EQ(drumFile(data.path())->pattern.tracks[0].hits()[3], !stepWasOn);
    EXPECT_EQ(melodyFile(data.path())->pattern, melodyAsked);
    EXPECT_EQ(area<DrumState>(*model).pattern().bars, 2);
    EXPECT_EQ(area<DrumState>(*model).pattern().tracks[0].hits()[3], stepWasOn);
    EXPECT_EQ(area<MelodyState>(*model).pattern().tracks[0].volume, 0.75f);
    EXPECT_EQ(area<MelodyState>(*model).pattern().tracks[0].notes.size(), melodyAsked.tracks[0].notes.size() + 1);
}

TEST_F(SequencerDocumentsTest, DriveSamplesStayOnScreenButOffTheFiles) {
    drumEdits().addToDrums({1, 3}, std::nullopt);
    melody().addToMelody({3});
    melody().addMelodyNoteAfterLast();
    // Sample 3 is marked as being on a drive only after both patterns use it, so what is left out
    // is decided when saving, not when adding.
    area<LibraryCache>(*model).usbSampleIDs.insert(3);
    ASSERT_TRUE(documents().flushDrumPattern());
    ASSERT_TRUE(documents().flushMelodyPattern());

    ASSERT_EQ(area<DrumState>(*model).pattern().tracks.size(), 2u);
    const auto drumsSaved = drumFile(data.path());
    ASSERT_TRUE(drumsSaved);
    // The drum track of a drive sample is left out of the file whole, and the pattern's length
    // stays as on screen.
    ASSERT_EQ(drumsSaved->pattern.tracks.size(), 1u);
    EXPECT_EQ(drumsSaved->pattern.tracks[0].sampleID, 1);
    EXPECT_EQ(drumsSaved->pattern.bars, area<DrumState>(*model).pattern().bars);

    const auto melodySaved = melodyFile(data.path());
    ASSERT_TRUE(melodySaved);
    ASSERT_EQ(melodySaved->pattern.tracks.size(), 1u);
    // A melody track is kept for its notes and loses only its sound, while the screen still plays
    // sample 3.
    EXPECT_EQ(melodySaved->pattern.tracks[0].sampleID, std::nullopt);
    EXPECT_EQ(melodySaved->pattern.tracks[0].notes, area<MelodyState>(*model).pattern().tracks[0].notes);
    EXPECT_EQ(area<MelodyState>(*model).pattern().tracks[0].sampleID, 3);
}

TEST_F(SequencerDocumentsTest, TheFirstSaveProblemOfARunStays) {
    const std::string drumText(SequencerDocumentsCoordinator::drumSaveProblem);
    const std::string melodyText(SequencerDocumentsCoordinator::melodySaveProblem);
    EXPECT_EQ(drumText,
              "The drum pattern could not be saved, so it will not be here next time. Check that the data folder can "
              "be written.");
    // Both orders are run through both ways of saving, as a flush reports its failure by its
    // return value and a queued save only afterwards.
    struct Case {
        bool drumsFirst;
        bool queued;  // through the writer rather than a flush
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "drums first " << c.drumsFirst << ", queued " << c.queued);
        // A data folder below a plain file cannot be made, whoever runs the test.
        TempDir blocked{"blocked"};
        FileBytes::writeAtomically(blocked / "file", "x");
        // The model is made anew for each case, so the problem kept from the previous case is gone
        // with the old one.
        build(blocked / "file" / "data");
        const auto fail = [&](bool drumSide) {
            if (!c.queued) {
                EXPECT_FALSE(drumSide ? documents().flushDrumPattern() : documents().flushMelodyPattern());
                return;
            }
            drumSide ? documents().storeDrumPattern() : documents().storeMelodyPattern();
            documents().waitForWrites();
            // The writer's failure reaches the model through the main queue, so after the write
            // ends the queue must run before the problem can be read.
            queue.runPending();
            // This assertion ends only the lambda: the case goes on and the comparison below still
            // runs.
            ASSERT_FALSE(documents().patternSaveProblem().empty());
        };
        fail(c.drumsFirst);
        fail(!c.drumsFirst);
        // Both fail once more, drums first whatever the case. With the melody failing first, its
        // text must outlast the drum failure and this repeat.
        documents().flushDrumPattern();
        documents().flushMelodyPattern();
        queue.runPending();
        EXPECT_EQ(documents().patternSaveProblem(), c.drumsFirst ? drumText : melodyText);
    }
}

// The built-in writer hands a long document's text to the file in parts as
// it is made: the file must hold the very bytes of the whole text, and a
// file that cannot be replaced must leave what was there.
TEST_F(SequencerDocumentsTest, TheBuiltInWriterWritesTheWholeTextInParts) {
    // Takes out the counting writer that the set-up installed, so the write counts do not move in
    // this test.
    documents().setFileWriter({});
    DrumPattern drums;
    for (std::int64_t id = 1; id <= 3; ++id) drums.addTrack(id, "Kick", std::string("Kick"), {}, false);
    drums.setBars(20'000);  // about 1.9 MB of text a track, past several parts
    for (std::size_t i = 0; i < drums.tracks.size(); ++i) {
        DrumTrack::Hits hits(drums.tracks[i].hits().size(), false);
        // Each track gets its own rhythm: steps 0, 3, 6 for the first, 1, 5, 9 for the second and
        // 2, 7, 12 for the third. Parts written twice, dropped or swapped would therefore change
        // the text.
        for (std::size_t step = i; step < hits.size(); step += 3 + i) hits[step] = true;
        drums.tracks[i].setHits(std::move(hits));
    }
    area<DrumState>(*model).setPattern(drums);
    MelodyPattern melody;
    melody.addTrack(2, "Melody", 60);
    melody.bars = 4'000;
    // Fields run in cycles of different lengths so that neighbours differ. Note 4 is "N4" with
    // pitch 44, start 16, length 1.5 and volume 0.4.
    for (int note = 0; note < 15'000; ++note)
        melody.tracks[0].notes.push_back(
            MelodyNote{"N" + std::to_string(note), 40 + note % 50, 4.0 * note, 0.5 + note % 3, 0.1f * (note % 9)});
    area<MelodyState>(*model).setPattern(melody);

    // The drums go through a flush and the melody through the queued writer, so both ways of
    // saving are held to the same bytes.
    ASSERT_TRUE(documents().flushDrumPattern());
    documents().storeMelodyPattern();
    drainWriters();
    EXPECT_EQ(FileBytes::read(data / "drums.json"), documents().drumDocumentForSaving().encodedJSON());
    EXPECT_EQ(FileBytes::read(data / "melody.json"), documents().melodyDocumentForSaving().encodedJSON());
    // Three tracks of about 1.9 MB pass the 4 MB limit here, which proves the text really was a
    // long one.
    EXPECT_GT(FileBytes::read(data / "drums.json")->size(), std::size_t{4} << 20);

    // A folder where the file should be cannot be replaced by a file.
    std::filesystem::remove(data / "melody.json");
    std::filesystem::create_directory(data / "melody.json");
    // A flush reports the failure straight away, so no draining or queue run is needed before the
    // problem is read.
    EXPECT_FALSE(documents().flushMelodyPattern());
    EXPECT_EQ(documents().patternSaveProblem(), SequencerDocumentsCoordinator::melodySaveProblem);
    EXPECT_TRUE(std::filesystem::is_directory(data / "melody.json"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data.path())) names.push_back(entry.path().filename());
    // A directory is listed in no set order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"drums.json", "melody.json"})) << "no temporary file left behind";
}

TEST_F(SequencerDocumentsTest, ARestoreOrAScreenshotRunWritesNothingButFlushesCountAsWritten) {
    drumEdits().addToDrums({1}, std::nullopt);
    melody().addToMelody({2});
    // Lets the saves asked for by the two edits finish first, so they cannot be mistaken for
    // writes made under a restore.
    queue.advance(1s);
    drainWriters();
    const int drumsBefore = drumWrites, melodyBefore = melodyWrites;

    for (const bool restoring : {true, false}) {
        SCOPED_TRACE(restoring ? "restoring" : "screenshot run");
        // Filled only in the second pass, and emptied at the end of it, so each pass tests one
        // reason for not writing by itself.
        std::optional<test::ScopedEnv> snapshot;
        if (restoring) services().isRestoringLibrary = true;
        else snapshot.emplace("TESSMERE_SNAPSHOT", "1");
        documents().storeDrumPattern();
        documents().storeDrumPatternSoon();
        documents().storeMelodyPattern();
        // Longer than the save delay, so a save that was put off rather than refused would be
        // written here.
        queue.advance(1s);
        if (restoring) {
            // During a restore a flush answers true although the counts below show that nothing
            // was written: callers must not take this for a failed save.
            EXPECT_TRUE(documents().flushDrumPattern());
            EXPECT_TRUE(documents().flushMelodyPattern());
        }
        // Cleared before the next pass, or the screenshot run would be silent because of the
        // restore.
        services().isRestoringLibrary = false;
        EXPECT_EQ(drumWrites, drumsBefore);
        EXPECT_EQ(melodyWrites, melodyBefore);
    }
    // A flush writes in a screenshot run: a backup must match the screen.
    test::ScopedEnv snapshot("TESSMERE_SNAPSHOT", "1");
    EXPECT_TRUE(documents().flushDrumPattern());
    EXPECT_EQ(drumWrites, drumsBefore + 1);
}

// The drum flush takes over the waiting save, so one write is all there is. The melody flush
// leaves its waiting save in place, which writes again when the delay ends: one write at once,
// then two.
TEST_F(SequencerDocumentsTest, AFlushOfTheDrumsCancelsTheirWaitingSaveAndOneOfTheMelodyDoesNot) {
    documents().storeDrumPatternSoon();
    documents().storeMelodyPatternSoon();
    EXPECT_TRUE(documents().flushDrumPattern());
    EXPECT_TRUE(documents().flushMelodyPattern());
    EXPECT_EQ(drumWrites, 1);
    EXPECT_EQ(melodyWrites, 1);
    queue.advance(1s);
    drainWriters();
    ASSERT_EQ(melodyWrites, 2);
    drainWriters();
    EXPECT_EQ(drumWrites, 1);
    EXPECT_EQ(melodyWrites, 2);
}

TEST_F(SequencerDocumentsTest, OpeningPutsTheDocumentsBackAndThePanelsAsTheyWere) {
    DrumPattern oneTrack;
    oneTrack.addTrack(1, "Kick", std::string("Kick"));
    MelodyPattern twoTracks;
    twoTracks.addTrack(1, "one", 60);
    twoTracks.addTrack(2, "two", 60);
    struct Case {
        bool withTracks;
        bool open;  // as the panels were left
    };
    // A panel opens only if its document has tracks and its setting says open, so each condition
    // fails alone once. The preferences outlive the rebuilt model and are therefore set in every
    // case.
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(testing::Message() << "tracks " << c.withTracks << ", open " << c.open);
        build(data.path());
        preferences->set(DrumState::openKey, c.open);
        preferences->set(MelodyState::openKey, c.open);
        // The last argument says whether moving an old settings copy into its file failed. With
        // false, no save problem may appear.
        documents().applyDrumPattern(c.withTracks ? std::optional(DrumDocument{oneTrack, std::nullopt}) : std::nullopt,
                                     false);
        documents().applyMelodyPattern(c.withTracks ? std::optional(MelodyDocument{twoTracks}) : std::nullopt, false);
        const bool opens = c.withTracks && c.open;
        EXPECT_EQ(area<DrumState>(*model).isOpen(), opens);
        EXPECT_EQ(area<MelodyState>(*model).isOpen(), opens);
        // Applying a document does not check its sounds against the library: that waits for a
        // later step.
        EXPECT_FALSE(area<DrumState>(*model).session().reconciled);
        // With two tracks the first becomes the selected one. With no document there is nothing to
        // select.
        EXPECT_EQ(area<MelodyState>(*model).session().selectedTrack,
                  c.withTracks ? std::optional(twoTracks.tracks[0].id) : std::nullopt);
        EXPECT_EQ(area<DrumState>(*model).pattern().tracks.size(), c.withTracks ? 1u : 0u);
        EXPECT_EQ(area<MelodyState>(*model).pattern().bars, 1);
        EXPECT_TRUE(documents().patternSaveProblem().empty());
    }
    // A settings copy that could not be moved into its file.
    documents().applyMelodyPattern(std::nullopt, true);
    EXPECT_EQ(documents().patternSaveProblem(), SequencerDocumentsCoordinator::melodySaveProblem);
}

TEST_F(SequencerDocumentsTest, ADeletedUserGrooveIsDroppedAndWrittenAtOnce) {
    // No groove of this name exists here, so the document's link to it cannot be resolved and is
    // dropped, while the pattern itself stays.
    documents().applyDrumPattern(DrumDocument{DrumPattern(), std::string("my-deleted-groove")}, false);
    EXPECT_EQ(area<DrumState>(*model).session().document.presetID, std::nullopt);
    // The clock is not advanced, so a save waiting for the usual delay would not be counted: this
    // one must have gone to the writer at once.
    drainWriters();
    ASSERT_EQ(drumWrites, 1);
    EXPECT_EQ(drumFile(data.path())->presetID, std::nullopt);
}

TEST_F(SequencerDocumentsTest, SoundsAreCheckedOnceWithTheFirstLoadedTable) {
    MelodyPattern melodyPattern;
    melodyPattern.addTrack(1, "kept", 60);
    melodyPattern.addTrack(99, "gone", 60);
    // Empties the table that the set-up filled, to stand for a library that has not loaded yet.
    area<LibraryDataCoordinator>(*model).modifySampleByID([](SampleTable& table) { table = SampleTable(); });
    documents().applyMelodyPattern(MelodyDocument{melodyPattern}, false);
    documents().restoreMelodySounds();
    // An empty table must not count as a check. Otherwise every sound would be judged gone before
    // the library was read, and the real check would be skipped.
    EXPECT_FALSE(area<MelodyState>(*model).session().reconciled) << "no table yet";

    std::vector<SampleRecord> records{documentSample(1)};
    area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
    // Counted after the first attempt, so exactly one push of sources to the drum machine belongs
    // to the check that does its work.
    const auto pushes = drums->melodySources.size();
    documents().restoreMelodySounds();
    EXPECT_TRUE(area<MelodyState>(*model).session().reconciled);
    const auto& tracks = area<MelodyState>(*model).pattern().tracks;
    ASSERT_EQ(tracks.size(), 2u) << "a track keeps its notes without its sound";
    EXPECT_EQ(tracks[0].sampleID, 1);
    EXPECT_EQ(tracks[1].sampleID, std::nullopt);
    EXPECT_EQ(drums->melodySources.size(), pushes + 1);
    // The session is already marked as checked, so a second call changes nothing and pushes
    // nothing.
    documents().restoreMelodySounds();
    EXPECT_EQ(drums->melodySources.size(), pushes + 1) << "once a run";
    // Dropping the sound of sample 99 changed the document, so it is saved after the usual delay,
    // and only once.
    queue.advance(1s);
    drainWriters();
    ASSERT_EQ(melodyWrites, 1);
}

TEST_F(SequencerDocumentsTest, AFailingLibraryCheckKeepsEverySoundAndSaysSoOnce) {
    const auto ids = test::giveStandInStore(*model, data.path(), {"a.wav"});
    // With its table renamed, every query for samples fails. That differs from an answer of "not
    // found": only the latter may cost a track its sound.
    test::runSQL(data / "library.sqlite", "ALTER TABLE samples RENAME TO samples_gone");
    DrumPattern drumPattern;
    // An id the store never gave out. Had the check succeeded, this drum track would be removed
    // and the melody track below would lose its sound.
    drumPattern.addTrack(ids[0] + 100, "Away", std::string("Kick"));
    MelodyPattern melodyPattern;
    melodyPattern.addTrack(ids[0] + 100, "Away", 60);
    documents().applyDrumPattern(DrumDocument{drumPattern, std::nullopt}, false);
    documents().applyMelodyPattern(MelodyDocument{melodyPattern}, false);
    // Both checks fail, yet one message speaks for the drums and the melody together. The cause
    // sits between the fixed beginning and end that are compared below.
    documents().restoreDrumSounds();
    documents().restoreMelodySounds();
    const std::string message = area<MessagesCoordinator>(*model).errorMessage().value_or("");
    EXPECT_TRUE(message.starts_with(
        "Could not check whether the saved drum and melody sounds are still in the library: "))
        << message;
    EXPECT_TRUE(message.ends_with(". Every sound was kept. Try Rescan.")) << message;
    // Another message replaces the first, so a repeated report would be seen: it would put its own
    // text in place of "later".
    area<MessagesCoordinator>(*model).showFailure("later");
    documents().reportSavedSoundProblem("again");
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), std::optional<std::string>("later")) << "once a run";
    EXPECT_EQ(area<DrumState>(*model).pattern().tracks.size(), 1u);
    EXPECT_EQ(area<MelodyState>(*model).pattern().tracks[0].sampleID, ids[0] + 100);
    // The failed check still counts as done, so it is not tried again in this session.
    EXPECT_TRUE(area<DrumState>(*model).session().reconciled);
}

TEST_F(SequencerDocumentsTest, SettingsCopiesMoveIntoTheirFilesOnce) {
    DrumPattern pattern;
    pattern.addTrack(4, "Snare", std::string("Snare"));
    // The pattern and its groove sit in two separate settings and must end up together in one
    // file. Both settings go away after the move, so a later start reads the file alone.
    preferences->set("drum.pattern", pattern.toJson());
    preferences->set("drum.preset", std::string("four-on-the-floor"));
    const auto read = SequencerDocumentsCoordinator::readDrumDocument(*preferences, data.path());
    EXPECT_FALSE(read.saveFailed);
    ASSERT_TRUE(read.document);
    EXPECT_EQ(read.document->pattern.tracks.size(), 1u);
    EXPECT_EQ(read.document->presetID, "four-on-the-floor");
    EXPECT_EQ(drumFile(data.path()), read.document);
    EXPECT_FALSE(preferences->value("drum.pattern"));
    EXPECT_FALSE(preferences->value("drum.preset"));

    // Without a folder the copy stays, is still read, and the move is reported.
    preferences->set("melody.pattern", MelodyPattern().toJson());
    // The drums.json written above is a plain file, so no folder can be made below it and the move
    // has to fail.
    const auto stuck = SequencerDocumentsCoordinator::readMelodyDocument(*preferences, data / "drums.json" / "x");
    EXPECT_TRUE(stuck.saveFailed);
    EXPECT_TRUE(stuck.document);
    // The setting is the only copy left after a failed move: removing it would lose the melody.
    EXPECT_TRUE(preferences->value("melody.pattern"));
}

// On a real library: a saved pattern whose sounds all left the library and
// its database loses every track with the first table, and its panel closes.
TEST(SequencerDocumentsOpeningTest, TracksOfSamplesGoneFromTheLibraryGoAndTheOpenPanelCloses) {
    test::ModelLibrary library;
    library.addFiles({"kept.wav"});
    DrumPattern pattern;
    pattern.addTrack(4242, "Gone", std::string("Kick"));
    // The file and the open setting must both be in place before opening, as that is when they are
    // read.
    FileBytes::writeAtomically(library.data / "drums.json", DrumDocument{pattern, std::nullopt}.encodedJSON());
    auto model = library.make();
    area<Preferences>(*model).set(DrumState::openKey, true);
    area<LibraryOpeningCoordinator>(*model).bootstrap();
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return HeadlessModel::hasOpened(*model); }));
    // Opening may be reported before all its work is done, so the rest is let run before looking
    // at the pattern.
    library.settle();
    EXPECT_TRUE(area<DrumState>(*model).session().reconciled);
    EXPECT_TRUE(area<DrumState>(*model).pattern().tracks.empty());
    EXPECT_FALSE(area<DrumState>(*model).isOpen());
    // The setting is turned off along with the panel, so an empty panel does not come back at the
    // next start.
    EXPECT_EQ(area<Preferences>(*model).boolValue(DrumState::openKey), false);
}

// The window takes keys while the library still opens (a slow disk, a big
// database): a panel the user opens then stays open once the documents are
// back, though they hold no tracks, as its setting says.
TEST(SequencerDocumentsOpeningTest, APanelOpenedWhileTheLibraryOpensStaysOpen) {
    struct Case {
        SecondaryControlID panel;
        std::string_view key;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        bool (*isOpen)(AppModel&);
    };
    const Case cases[] = {
        {SecondaryControlID::drumMachine, DrumState::openKey,
         [](AppModel& model) { return area<DrumState>(model).isOpen(); }},
        {SecondaryControlID::melody, MelodyState::openKey,
         [](AppModel& model) { return area<MelodyState>(model).isOpen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::ModelLibrary library;
        auto model = library.make();
        area<LibraryOpeningCoordinator>(*model).bootstrap();
        // Guards the timing: bootstrap must return with the opening unfinished, or the panel would
        // be opened too late to test anything.
        ASSERT_FALSE(HeadlessModel::hasOpened(*model));
        // Goes through the toolbar as a click does, so the setting is changed together with the
        // panel. The empty documents arriving later must not close it.
        area<ToolbarCoordinator>(*model).setSecondaryControl(c.panel, true);
        ASSERT_TRUE(c.isOpen(*model));
        ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return HeadlessModel::hasOpened(*model); }));
        library.settle();
        EXPECT_TRUE(c.isOpen(*model));
        EXPECT_EQ(area<Preferences>(*model).boolValue(c.key), true);
    }
}

}  // namespace
}  // namespace velk
