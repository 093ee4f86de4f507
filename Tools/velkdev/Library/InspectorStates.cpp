// Named states of the inspector column: nothing selected, a loop with a
// manual tempo, a one-shot not measured yet, a file with its own metadata,
// and a sample with similar sounds.
#include <memory>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// What indexing would have found in a short stereo sound.
void measured(velk::SampleRecord& record) {
    // Callers that need another length set the duration after calling this, since it would
    // overwrite theirs with 1.84.
    record.status = velk::SampleStatus::ok;
    record.duration = 1.84;
    record.sampleRate = 44100;
    record.channels = 2;
    record.loudnessDB = -14.2;
    record.peakDB = -0.8;
    // Agrees with the two values above: a peak of -0.8 less a loudness of -14.2 gives 13.4.
    record.crestDB = 13.4;
    record.centroidHz = 2430;
}

// Selects the sample at a position in the fixture; a position past the end leaves the selection
// alone instead of throwing, unlike the at() calls in the states below.
void focus(WindowStage& stage, std::size_t index) {
    if (index < stage.sampleIDs.size())
        stage.area<velk::FocusCoordinator>().select(stage.sampleIDs[index], false, false, false);
}

VELKDEV_WINDOW_STATE("inspector-none", [](WindowState& state) { state.samples = 6; });

// Fills in nearly every field the inspector can show for a loop, with a detected tempo and a
// manual one that differ, so it is visible which of them is displayed.
VELKDEV_WINDOW_STATE("inspector-loop-manual-tempo", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        // Position 5 is the last of the six samples asked for; with fewer, at() throws.
        const auto id = stage.sampleIDs.at(5);
        stage.area<velk::LibraryDataCoordinator>().mutate(id, [](velk::SampleRecord& record) {
            measured(record);
            // Replaces the 1.84 seconds that measured() has just set, so it has to come after that
            // call.
            record.duration = 8;
            record.isLoop = true;
            record.bpm = 119.7;
            record.bpmManual = 120;
            record.keyName = "C minor";
            record.category = "Pad";
            record.setMoodsAuto({"Dark", "Dreamy"});
            record.useCount = 3;
            record.lastUsed = 1'700'000'000.0;
            record.playCount = 2;
            record.lastPlayed = 1'700'000'000.0;
            record.tags = {"analog", "warm", "Brass & Winds"};
        });
        // Goes through the library's own action instead of the record mutation. It must follow the
        // mutation, which writes "Pad" and would otherwise replace "Synth".
        stage.area<velk::LibraryActionsCoordinator>().setCategory(id, std::string("Synth"));
        focus(stage, 5);
    };
});

// Leaves out measured(), so the status is ok and the basic format is known, while loudness, peak,
// crest and centroid stay as the fixture made them.
VELKDEV_WINDOW_STATE("inspector-oneshot-not-measured", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        stage.area<velk::LibraryDataCoordinator>().mutate(stage.sampleIDs.at(1), [](velk::SampleRecord& record) {
            record.status = velk::SampleStatus::ok;
            record.duration = 0.42;
            record.sampleRate = 48000;
            record.channels = 1;
            record.isLoop = false;
        });
        focus(stage, 1);
    };
});

// Combines values on the sample record with a separate metadata record in the store; the
// categories differ, "Rain" on the record and "Weather" in the metadata.
VELKDEV_WINDOW_STATE("inspector-file-info", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        const auto id = stage.sampleIDs.at(3);
        stage.area<velk::LibraryDataCoordinator>().mutate(id, [](velk::SampleRecord& record) {
            measured(record);
            record.duration = 42;
            record.isLoop = false;
            record.category = "Rain";
        });
        velk::FileMetadata meta;
        // The angle brackets are part of the title: a view that interprets markup would draw bold
        // text instead of showing the tags.
        meta.title = "<b>Rain on a tin roof</b>";
        meta.description = "Steady light rain on a corrugated tin roof, recorded from below with a pair of "
                           "small-diaphragm microphones; distant traffic now and then.";
        meta.category = "Weather";
        meta.subcategory = "Rain";
        meta.ucsID = "RAINMisc";
        meta.creator = "Field Kit";
        meta.originator = "Recorder 2.1";
        meta.date = "2024-05-03";
        meta.keywords = {"rain", "roof", "tin"};
        // Saved before the sample is selected, so the metadata is already stored when the
        // inspector turns to it. Without a store this step is skipped and the sample is still
        // selected.
        if (auto& store = stage.area<velk::AppServices>().store) store->fileMeta().saveFileMetadata({{id, meta}});
        focus(stage, 3);
    };
});

VELKDEV_WINDOW_STATE("inspector-similar", [](WindowState& state) {
    state.samples = 9;
    state.setup = [](WindowStage& stage) {
        auto& library = stage.area<velk::LibraryDataCoordinator>();
        const auto& ids = stage.sampleIDs;
        // Gives all nine samples the same measurements; the use counts cycle 0, 1, 2, 3 and start
        // again, so the ninth sample has 0.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            library.mutate(ids[i], [i](velk::SampleRecord& record) {
                measured(record);
                record.isLoop = false;
                record.useCount = static_cast<int>(i % 4);
            });
        }
        focus(stage, 0);
        // The ranking of the selection runs first; these results stand in for it.
        velkdev::settleQuiet(stage);
        // A default-constructed snapshot is put in place before the results, which come from the
        // hand-written scores below and not from an analysis.
        stage.area<velk::LibraryOpeningCoordinator>().setSnapshot(std::make_shared<velk::AnalysisSnapshot>());
        std::vector<velk::SimilarResult> similar;
        // Falls from a strong match to a negative score, so the display of values below zero is
        // covered too.
        const float scores[] = {0.92F, 0.81F, 0.64F, 0.4F, -0.1F};
        // The offset of one skips the selected sample at position 0: ids[1] gets 0.92 and ids[5]
        // gets -0.1. This needs at least six samples, as the index is not checked.
        for (std::size_t i = 0; i < 5; ++i) {
            // An id without a record is left out, and the remaining results keep their own scores.
            if (const velk::SampleRecord* record = library.sampleByID()[ids[i + 1]])
                similar.push_back({*record, scores[i]});
        }
        stage.area<velk::SearchCoordinator>().setSimilar(std::move(similar));
    };
});

}  // namespace
