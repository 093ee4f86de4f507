// The drum machine's grooves: names cleaned and matched in any case, the
// settings key written and removed, choosing a groove as one step with its
// tempo, deleting the chosen one, and what loading keeps.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ModelFixture.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumGroovesCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

// A category is required here, as the tests need one kick and one snare. Id 2 gives "g2" at
// "g2.wav".
SampleRecord grooveSample(std::int64_t id, std::string category) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "g" + std::to_string(id) + ".wav";
    made.name = "g" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 1;
    made.categoryManual = std::move(category);
    return made;
}

// Preferences hold raw bytes, so the text is copied without a terminating zero.
std::vector<std::uint8_t> grooveBytes(std::string_view json) { return {json.begin(), json.end()}; }

// A kick and a snare track; documents go to the test's own folder and every
// write of "drums.json" is counted.
class DrumGroovesTest : public test::ModelFixture {
protected:
    // The writer is replaced before any track is added, so writes made by that first edit go
    // through it too.
    void SetUp() override {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachine = drums;
        options.dataFolder = data.path();
        model = makeAppModel(queue, options);
        const std::vector<SampleRecord> records{grooveSample(1, "Kick"), grooveSample(2, "Snare")};
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
        area<SequencerDocumentsCoordinator>(*model).setFileWriter(
            [this](const std::filesystem::path& file, std::string_view bytes) {
                // The file is really written before it is counted, and other documents pass
                // through without counting.
                FileBytes::writeAtomically(file, bytes);
                if (file.filename() == "drums.json") ++drumWrites;
            });
        area<DrumsCoordinator>(*model).addToDrums({1, 2}, std::nullopt);
    }

    DrumGroovesCoordinator& grooves() { return area<DrumGroovesCoordinator>(*model); }
    DrumState& state() { return area<DrumState>(*model); }
    const std::vector<DrumPreset>& user() { return state().userPresets(); }
    // Empty while no groove is chosen. It refers to the live session, so it changes with each
    // later call.
    const std::optional<std::string>& chosen() { return state().session().document.presetID; }
    std::size_t steps() { return area<UndoCoordinator>(*model).undoList().undoable().size(); }
    // Waiting for pending writes first keeps the count from being read too early. Tests compare
    // two of these counts, since the setup may have written already.
    int writesNow() {
        area<SequencerDocumentsCoordinator>(*model).waitForWrites();
        return drumWrites.load();
    }
    void setTempo(double bpm) {
        ProjectSettings project = area<PlaybackCoordinator>(*model).project();
        project.bpm = bpm;
        area<PlaybackCoordinator>(*model).setProject(project);
    }

    // Declared before the model, so it is destroyed after it and the folder exists as long as the
    // fixture holds the model.
    test::TempDir data{"grooves"};
    std::shared_ptr<AppModel> model;
    std::atomic<int> drumWrites{0};
};

TEST_F(DrumGroovesTest, SavedNamesAreCleanedCutAndMatchedInAnyCase) {
    // The leading space goes and the three inner spaces become one, which leaves "Deep House".
    grooves().saveDrumPreset(" Deep   House");
    grooves().saveDrumPreset("Second");
    ASSERT_EQ(user().size(), 2u);
    EXPECT_EQ(user()[0].name, "Deep House");
    const std::string id = user()[0].id;
    EXPECT_TRUE(id.starts_with("user."));
    // The prefix "user." has 5 characters and the unique part 36, so 41 in all.
    EXPECT_EQ(id.size(), 5u + 36u);
    // Saving a groove also chooses it, so the second one is now the chosen one.
    EXPECT_EQ(chosen(), user()[1].id);

    // This matches "Deep House" whatever the case. The groove keeps its id and its place in the
    // list, takes the new spelling and becomes the chosen one.
    grooves().saveDrumPreset("deep house");
    ASSERT_EQ(user().size(), 2u);
    EXPECT_EQ(user()[0].id, id);
    EXPECT_EQ(user()[0].name, "deep house");
    EXPECT_EQ(chosen(), id);

    // Names are cut to 40 characters, so 10 of these 50 are lost.
    grooves().saveDrumPreset(std::string(50, 'a'));
    EXPECT_EQ(user().back().name, std::string(40, 'a'));
    // Only spaces clean down to an empty name, and nothing is saved: the list stays at three.
    grooves().saveDrumPreset("   ");
    EXPECT_EQ(user().size(), 3u);

    // What the settings hold reads back as the same list.
    const auto stored = preferences->data(DrumGroovesCoordinator::userPresetsKey);
    ASSERT_TRUE(stored);
    const auto before = user();
    state().setUserPresets({});
    // The bytes are put back after the list is emptied, so the loading starts from what saving
    // wrote.
    preferences->set(DrumGroovesCoordinator::userPresetsKey, *stored);
    grooves().loadDrumGrooves();
    EXPECT_EQ(user(), before);
}

TEST_F(DrumGroovesTest, AnEmptyPatternIsNotSavedAsAGroove) {
    // The two tracks stay; only their steps go. A pattern with tracks but no hits still counts as
    // empty.
    area<DrumsCoordinator>(*model).clearDrumSteps();
    grooves().saveDrumPreset("Nothing");
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(),
              std::optional<std::string>("Turn on some steps before saving a groove."));
    EXPECT_TRUE(user().empty());
    EXPECT_FALSE(preferences->contains(DrumGroovesCoordinator::userPresetsKey));
}

TEST_F(DrumGroovesTest, ChoosingAGrooveIsOneStepWithItsTempo) {
    // A tempo of 100 is set before the steps are counted, so the undo has a known value to return
    // to.
    setTempo(100);
    const DrumPattern before = state().pattern();
    const DrumPreset& groove = DrumPreset::all().at(1);
    const auto stepsBefore = steps();
    // Pattern, chosen id and tempo all change here, yet the undo list grows by one.
    grooves().selectDrumPreset(groove.id);
    EXPECT_EQ(chosen(), groove.id);
    EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, groove.bpm);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(area<UndoCoordinator>(*model).undoList().undoable().back().name, "Choose Groove");
    area<UndoCoordinator>(*model).undoLastEdit();
    EXPECT_EQ(state().pattern(), before);
    // No groove had been chosen before, so the undo brings back none.
    EXPECT_EQ(chosen(), std::nullopt);
    EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, std::optional<double>(100));

    // No groove while none is chosen: no step, nothing written.
    const int writes = writesNow();
    // The undo has already left none chosen, so this asks for the state that is there.
    grooves().selectDrumPreset(std::nullopt);
    EXPECT_EQ(steps(), stepsBefore);
    EXPECT_EQ(writesNow(), writes);
}

TEST_F(DrumGroovesTest, DeletingTheChosenGrooveClearsItAndTheLastRemovesTheKey) {
    grooves().saveDrumPreset("One");
    grooves().saveDrumPreset("Two");
    const std::string one = user()[0].id;
    const std::string two = user()[1].id;
    ASSERT_EQ(chosen(), two);

    // Deleting a groove that is not chosen leaves the choice alone.
    grooves().deleteDrumPreset(one);
    EXPECT_EQ(chosen(), two);
    const int writes = writesNow();
    // This is both the chosen groove and the last one. The choice is cleared and written once to
    // the drums document, and the settings key is removed instead of holding an empty list.
    grooves().deleteDrumPreset(two);
    EXPECT_EQ(chosen(), std::nullopt);
    EXPECT_EQ(writesNow(), writes + 1);
    EXPECT_FALSE(preferences->contains(DrumGroovesCoordinator::userPresetsKey));
}

TEST_F(DrumGroovesTest, UndoingAStepWhoseGrooveWasDeletedLeavesNoneChosen) {
    grooves().saveDrumPreset("Mine");
    const std::string mine = user()[0].id;
    // Choosing another groove records a step whose earlier state still names "Mine", which is then
    // deleted.
    grooves().selectDrumPreset(DrumPreset::all().at(0).id);
    grooves().deleteDrumPreset(mine);
    area<UndoCoordinator>(*model).undoLastEdit();  // back to "Mine", which is gone
    EXPECT_EQ(chosen(), std::nullopt);
}

TEST_F(DrumGroovesTest, LoadingKeepsOnlyTheUsersNamedGrooves) {
    struct Case {
        const char* name;
        std::string stored;
        std::vector<std::string> keptIDs;
    };
    // Stored as not the user's and with spaces around the name. Loading goes by the "user." id, so
    // it is kept, cleaned to "Mine" and marked as the user's.
    const std::string userGroove =
        R"({"id":"user.A","name":"  Mine ","bpm":90,"swingPercent":50,"rhythms":{"Kick":["x"]},"isUser":false})";
    // The reverse case: marked as the user's, but without the id prefix, so it is dropped.
    const std::string builtInID =
        R"({"id":"house","name":"House","bpm":124,"swingPercent":50,"rhythms":{},"isUser":true})";
    // The id would pass, but the name cleans down to nothing.
    const std::string unnamed =
        R"({"id":"user.B","name":"   ","bpm":90,"swingPercent":50,"rhythms":{},"isUser":true})";
    const std::vector<Case> cases = {
        {"a built-in id and an empty name dropped", "[" + userGroove + "," + builtInID + "," + unnamed + "]", {"user.A"}},
        {"bytes that do not decode", "[{\"id\":", {}},
        {"a record missing a key", R"([{"id":"user.C"}])", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one model, so the list is emptied to keep one case's grooves out of the
        // next.
        state().setUserPresets({});
        preferences->set(DrumGroovesCoordinator::userPresetsKey, grooveBytes(c.stored));
        grooves().loadDrumGrooves();
        std::vector<std::string> ids;
        for (const DrumPreset& groove : user()) ids.push_back(groove.id);
        EXPECT_EQ(ids, c.keptIDs);
        // When nothing could be loaded, the stored bytes must still be there, so a failed reading
        // does not erase them.
        if (c.keptIDs.empty()) {
            // Left untouched until the list changes.
            EXPECT_EQ(preferences->data(DrumGroovesCoordinator::userPresetsKey), grooveBytes(c.stored));
        } else {
            EXPECT_EQ(user()[0].name, "Mine");
            EXPECT_TRUE(user()[0].isUser);
        }
    }
}

}  // namespace
}  // namespace velk
