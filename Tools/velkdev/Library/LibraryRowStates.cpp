// Named states of the library rows, the Pool browser and the duplicates
// sheet.
#include <string>
#include <vector>

#include "Devices/DriveCardFixtures.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// A favourite, a pending sample, a missing file, a recording with a best
// match at 1:05 and three more timestamps, and rising use counts.
void dressRows(WindowStage& stage) {
    auto& library = stage.area<velk::LibraryDataCoordinator>();
    const auto& ids = stage.sampleIDs;
    // Puts every row in the same state first, with use counts equal to the position, 0 to 8 for
    // nine samples. The decorations have to follow, as this loop would reset their status.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        library.mutate(ids[i], [i](velk::SampleRecord& record) {
            record.status = velk::SampleStatus::ok;
            record.useCount = static_cast<int>(i);
        });
    }
    // The decorations use positions 0 to 4; a smaller fixture keeps plain rows with their use
    // counts.
    if (ids.size() < 5) return;
    library.mutate(ids[0], [](velk::SampleRecord& record) { record.favorite = true; });
    library.mutate(ids[1], [](velk::SampleRecord& record) { record.status = velk::SampleStatus::pending; });
    library.mutate(ids[2], [](velk::SampleRecord& record) { record.status = velk::SampleStatus::missing; });
    // The long name sits on the row that also has a star and several timestamps, so these compete
    // for the column's width.
    library.mutate(ids[3], [](velk::SampleRecord& record) {
        record.favorite = true;
        record.name = "Harbour at Dawn, Long Take With Gulls";
    });
    velk::SegmentMatch match{65, 70, 0.9F, std::nullopt, {{65, 70}, {120, 124}, {300, 305}, {410, 412}}};
    // The second match, from 5 to 8 seconds, has an empty list of moments, so that row has a best
    // match and no further timestamps.
    stage.area<velk::SearchCoordinator>().setSoundSegments(
            {{ids[3], match}, {ids[4], velk::SegmentMatch{5, 8, 0.8F, std::nullopt, {}}}});
}

VELKDEV_WINDOW_STATE("rows-states", [](WindowState& state) {
    state.samples = 9;
    state.setup = dressRows;
});

// The name column at its narrowest: names cut first, the pill, the star and
// the spinner left out where they would pass the column.
VELKDEV_WINDOW_STATE("rows-narrow-name", [](WindowState& state) {
    state.samples = 9;
    state.width = 1000;
    state.setup = [](WindowStage& stage) {
        dressRows(stage);
        // Set here and not beside the window width above, because it needs the live table, which
        // exists only once the stage does.
        stage.app.table().setColumnWidth("name", 150);
    };
});

VELKDEV_WINDOW_STATE("pool-browser", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        // The Squid's pool is titled "Pool" and shared by the whole card.
        auto& library = stage.area<velk::LibraryState>();
        // The selection is made in the callback handed to the fixture and not after the call. It
        // names the same "SP-CARD", and its path starts below the Pool folder: Drums, then Kicks.
        velkdev::plugFixtureCards(stage, {{"SP-CARD", "SP-CARD", {"ALM022/Pool/Drums/Kicks/kick.wav"}}}, [&library] {
            library.modifyInputs([](velk::LibraryInputs& inputs) {
                inputs.usb = velk::UsbSelection{"SP-CARD", velk::UsbSelection::PoolFolder{{"Drums", "Kicks"}}};
            });
        });
    };
});

// Shows two finished groups, one of three samples and one of two, which use positions 0 to 4 and
// leave the sixth sample without a duplicate.
VELKDEV_WINDOW_STATE("duplicates-found", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        const auto& ids = stage.sampleIDs;
        if (ids.size() < 5) return;
        // Sets one copy in the group of three apart from the others by its use count.
        stage.area<velk::LibraryDataCoordinator>().mutate(ids[2],
                                                          [](velk::SampleRecord& record) { record.useCount = 3; });
        // The search is driven by hand from begin to finish with ready-made groups, so no files
        // are compared.
        velk::DuplicateSearch search;
        (void)search.begin();
        (void)search.finish({{"a1", {ids[0], ids[1], ids[2]}}, {"b2", {ids[3], ids[4]}}});
        auto& duplicates = stage.area<velk::DuplicatesCoordinator>();
        // Handed over before the sheet is shown, so the sheet opens with the groups already there.
        duplicates.setDuplicateSearch(search);
        duplicates.setShowDuplicates(true);
    };
});

VELKDEV_WINDOW_STATE("duplicates-searching", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        // Begun and never finished, so the sheet stays in its searching state for as long as the
        // window is shown.
        velk::DuplicateSearch search;
        (void)search.begin();
        auto& duplicates = stage.area<velk::DuplicatesCoordinator>();
        duplicates.setDuplicateSearch(search);
        duplicates.setShowDuplicates(true);
    };
});

}  // namespace
