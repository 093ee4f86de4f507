// Named states of the inspector for several samples: values that differ
// (speeds, moods, a tag on some, places of two recordings) with the sound
// edit panel open, and three samples of which two are loops.
#include <set>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/Inspector/SeveralSamplesPanel.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;
using IDs = std::vector<std::int64_t>;

// Selects all the ids and makes the first one the selected sample. The set orders ids by value, so
// the first is taken from the vector. ids must not be empty, because front() needs an element.
void selectAll(WindowStage& stage, const IDs& ids) {
    auto& selection = stage.area<velk::SelectionState>();
    selection.setIDs(std::set<std::int64_t>(ids.begin(), ids.end()));
    selection.setSelectedID(ids.front());
}

// Finds the inspector's panel for several samples, or null if there is no inspector or the panel
// is of another type. The view is rendered first so that it reflects a selection made just before;
// call this after selectAll.
velk::SeveralSamples* severalOf(WindowStage& stage) {
    velk::InspectorView* view = velk::InspectorView::of(stage.app.mainView().view(velk::ViewKinds::inspector));
    if (!view) return nullptr;
    view->renderNow();
    return dynamic_cast<velk::SeveralSamples*>(&view->severalSamples());
}

// Gives a record the values of a file that was found and measured, so the states don't depend on
// real audio. Only the duration varies between callers.
void measuredSeveralSamplesStates(velk::SampleRecord& record, double duration) {
    record.status = velk::SampleStatus::ok;
    record.duration = duration;
    record.sampleRate = 48000;
    record.channels = 2;
}

VELKDEV_WINDOW_STATE("multi-mixed", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        const IDs ids{stage.sampleIDs.at(0), stage.sampleIDs.at(1), stage.sampleIDs.at(2), stage.sampleIDs.at(3)};
        for (std::size_t i = 0; i < ids.size(); ++i)
            stage.area<velk::LibraryDataCoordinator>().mutate(ids[i], [i](velk::SampleRecord& record) {
                // The first two become recordings of 600 seconds in the field recording category,
                // the last two sounds of 3.5 seconds. Only the fourth has a key, so the keys
                // differ between "A minor" and none.
                measuredSeveralSamplesStates(record, i < 2 ? 600 : 3.5);
                if (i < 2) record.categoryManual = std::string(velk::FieldRecording::categoryName);
                record.keyName = i == 3 ? std::optional<std::string>("A minor") : std::nullopt;
            });
        auto& trims = stage.area<velk::TrimCoordinator>();
        // The speeds cut across the two kinds: samples 0 and 2 get +2 semitones, 1 and 3 get -3.
        // So the recordings differ from each other, and so do the short sounds.
        trims.changeEdits({ids[0], ids[2]}, std::nullopt, [](velk::SampleEdit& edit) { edit.speedSemitones = 2; });
        trims.changeEdits({ids[1], ids[3]}, std::nullopt, [](velk::SampleEdit& edit) { edit.speedSemitones = -3; });
        // Reverse is set on one sample alone, which makes it a value that differs as well.
        trims.changeEdits({ids[0]}, std::nullopt, [](velk::SampleEdit& edit) { edit.reverse = true; });
        // The function ignores the moods it is handed and returns "Dreamy" alone. Samples 2 and 3
        // are left out, so the mood is not shared by the four.
        stage.area<velk::LibraryActionsCoordinator>().changeMoods(
                {ids[0], ids[1]}, "Set Mood",
                [](const std::vector<std::string>&) { return std::vector<std::string>{"Dreamy"}; });
        auto& tags = stage.area<velk::TempoAndTagsCoordinator>();
        // One tag goes to all four samples and the next to only two, so the panel has both a
        // shared and a partial tag to show.
        tags.addTag("outdoors", ids);
        tags.addTag("drums", {ids[2], ids[3]});
        auto& inspector = stage.area<velk::InspectorCoordinator>();
        // The two recordings get different points; the short sounds get none.
        inspector.writePlace(velk::GeoPoint::make(47.3769, 8.5417), {ids[0]});
        inspector.writePlace(velk::GeoPoint::make(46.948, 7.4474), {ids[1]});
        // Selecting comes after all the edits, and the panel is fetched after that, because
        // severalOf renders the inspector for the current selection. If no panel is found, the
        // state is shown without the edit panel open.
        selectAll(stage, ids);
        if (auto* several = severalOf(stage)) several->openEditPanel();
    };
});

VELKDEV_WINDOW_STATE("multi-loops-note", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        const IDs ids{stage.sampleIDs.at(0), stage.sampleIDs.at(1), stage.sampleIDs.at(2)};
        for (std::size_t i = 0; i < ids.size(); ++i)
            stage.area<velk::LibraryDataCoordinator>().mutate(ids[i], [i](velk::SampleRecord& record) {
                measuredSeveralSamplesStates(record, 4);
                // Samples 0 and 1 are loops and sample 2 is not. The tempo of 120 goes to the
                // loops alone, while duration, key and the tag below are the same for all three,
                // so the loop setting and the tempo are what differ.
                record.isLoop = i < 2;
                if (i < 2) record.bpm = 120;
                record.keyName = "C minor";
            });
        stage.area<velk::TempoAndTagsCoordinator>().addTag("groove", ids);
        selectAll(stage, ids);
    };
});

}  // namespace
