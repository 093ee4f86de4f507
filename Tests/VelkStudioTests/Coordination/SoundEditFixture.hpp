/*
 * Opens a fresh library before each test, waits until its three samples can be looked up, and
 * gives them the same length and rate. The accessors then reach into the model by area type: tests
 * act through the model, read the recording player or workbench to see what was asked of it, and
 * read the store to see what was saved. Nothing here works before SetUp has opened the library,
 * because the accessors go through its model.
 */
#pragma once

// A model over three 10-second sounds on disk, for the focus, trim, effects,
// noise and tag actions: the recording player and workbench, and the store's rows.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ModelLibrary.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk::test {

class SoundEditFixture : public testing::Test {
protected:
    void SetUp() override {
        library.addFiles({"a.wav", "b.wav", thirdFile});
        library.open();
        // The first snapshot may land a little after the opening ends.
        ASSERT_TRUE(
            pumpUntil(library.queue, [&] { return area<LibraryDataCoordinator>(model()).sampleByID().count() == 3; }));
        a = library.idOf("a");
        b = library.idOf("b");
        // Samples are looked up by name without the extension, so a thirdFile of another format
        // must still be called c.
        c = library.idOf("c");
        // Fixed values let tests calculate with 10 s at 44.1 kHz, whatever the files on disk hold.
        for (const std::int64_t id : {a, b, c})
            area<LibraryDataCoordinator>(model()).mutate(id, [](SampleRecord& record) {
                record.duration = 10;
                record.sampleRate = 44100;
            });
    }

    AppModel& model() { return *library.model; }
    void setDuration(std::int64_t id, double seconds) {
        area<LibraryDataCoordinator>(model()).mutate(id,
                                                     [seconds](SampleRecord& record) { record.duration = seconds; });
    }
    // Returns a copy, so later changes to the library do not show in it. The id must belong to a
    // loaded sample, as the lookup is dereferenced unchecked.
    SampleRecord record(std::int64_t id) { return *area<LibraryDataCoordinator>(model()).sampleByID()[id]; }
    // The cast to a reference throws std::bad_cast if the model was put together with another
    // player, so a wrong setup ends the test at once.
    RecordingSamplePlayer& player() {
        return dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model()));
    }
    RecordingEffectsWorkbench& effects() {
        return dynamic_cast<RecordingEffectsWorkbench&>(area<EffectsControls>(model()));
    }
    LibraryStore& store() { return *area<AppServices>(model()).store; }
    // Reads the trims anew on each call, past the model's own records. An empty result means that
    // the store has no trim for the sample.
    std::optional<SampleTrim> stored(std::int64_t id) {
        const auto trims = store().snapshotReads().trims();
        const auto found = trims.find(id);
        return found == trims.end() ? std::nullopt : std::optional(found->second);
    }
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : area<UndoCoordinator>(model()).undoList().undoable()) names.push_back(step.name);
        return names;
    }
    // Every later write of sample_trims fails.
    void refuseTrimWrites() {
        // SQLite ties a trigger to one kind of event, hence three of them with names of their own.
        // The names are fixed, so a second call on the same library would clash with them. Reading
        // the table still works.
        for (const char* event : {"INSERT", "UPDATE", "DELETE"})
            runSQL(library.file(), std::string("CREATE TRIGGER refuse_") + event + " BEFORE " + event +
                                           " ON sample_trims BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }

    // Set before SetUp for a third sound of another format.
    std::string thirdFile = "c.wav";
    ModelLibrary library;
    std::int64_t a = 0, b = 0, c = 0;
};

}  // namespace velk::test
