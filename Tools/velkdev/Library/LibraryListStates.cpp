// The sample list's named states: its decorations, expanded joined samples
// and matching moments, and a drive pool's outline.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Features/Devices/DeviceContents.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// The pool outline spreads these as two, three and three, and the other states use positions up to
// 4, so a smaller number would empty folders or break the fixed positions.
constexpr int listSamples = 8;

// Changes one record in the sample table, then tells the coordinator that a listed record changed;
// the table edit alone does not go through that notice. The change is a plain function pointer, so
// only lambdas without captures fit.
void editLibraryListStates(WindowStage& stage, std::int64_t id, void (*change)(velk::SampleRecord&)) {
    auto& library = stage.area<velk::LibraryDataCoordinator>();
    library.modifySampleByID([&](velk::SampleTable& table) { table.modify(id, change); });
    library.listedRecordChanged(id);
}

// A search by example that scores every sample and finds a recording's sound
// at four moments, the best at 1:05.
void searchWithMoments(WindowStage& stage, std::int64_t recording) {
    velk::ExampleQuery::Scores scores;
    // Scores fall by 0.01 per position, from 0.90 for the first sample to 0.83 for the eighth, so
    // ranking by score keeps the fixture's order.
    for (std::size_t i = 0; i < stage.sampleIDs.size(); ++i)
        scores[stage.sampleIDs[i]] = 0.9f - 0.01f * static_cast<float>(i);
    // The best moment, 65 to 66 seconds, is also the first entry of the list, so the four moments
    // include it; the others start at 2:10, 3:20 and 5:10.
    velk::SegmentMatch match{65, 66, 0.9f, std::string("dog_bark"), {{65, 66}, {130, 131}, {200, 201}, {310, 312}}};
    velk::SearchMode search;
    search.startExample(velk::ExampleQuery("Dog bark", scores, {{recording, match}}, std::nullopt, std::nullopt));
    stage.area<velk::LibraryState>().setSearch(search);
}

// The first sample becomes a joined file made of the second, a file outside
// the library and the third.
void joinFirst(WindowStage& stage) {
    // Needs at least three samples, all present in the table, since the lookups below are
    // dereferenced directly.
    const auto& ids = stage.sampleIDs;
    const velk::SampleTable& table = stage.area<velk::LibraryDataCoordinator>().sampleByID();
    const auto url = [&](std::int64_t id) { return table[id]->url(); };
    // The outer two sources carry a sample ID. The middle one has only a path and a name, its path
    // being built under an "Elsewhere" folder beside the first sample.
    const std::vector<velk::JoinSource> sources{
        velk::JoinSource(url(ids[1]), std::nullopt, table[ids[1]]->name, ids[1]),
        velk::JoinSource(url(ids[0]).parent_path() / "Elsewhere" / "Old Snare.wav", std::nullopt,
                         std::string("Old Snare")),
        velk::JoinSource(url(ids[2]), std::nullopt, table[ids[2]]->name, ids[2])};
    // The three pieces are numbered 0 to 2 like the sources, and their ranges follow on without a
    // gap: 0 to 100, 100 to 200 and 200 to 300.
    const std::vector<velk::JoinedOutput> outputs{{url(ids[0]), {{0, 0, 0, 100}, {1, 0, 100, 200}, {2, 0, 200, 300}}}};
    stage.area<velk::AppServices>().store->joins().recordJoinedOutputs(outputs, sources);
    // Flags the record after the join is stored, so the parts can already be looked up when the
    // list hears of the change.
    editLibraryListStates(stage, ids[0], [](velk::SampleRecord& r) { r.isJoined = true; });
}

// Opens the row of one sample in the list by toggling it, so it expects the row to be closed. An
// id that is not among the list's lines is ignored.
void expand(WindowStage& stage, std::int64_t id) {
    velk::LibraryTable& table = stage.app.table();
    // Brings the table up to date first, because the row is looked up in the lines it shows.
    table.update();
    velk::LibraryListCoordinator* list = table.list();
    const auto row = list->lines().rowOf(id);
    if (!row) return;
    // A copy, so the record stays valid even if toggling rebuilds the lines it was found in.
    const velk::SampleRecord record = *list->sample(*row);
    list->toggle(record);
}

// Gives each of the first five samples a different decoration: favourite, used in the drum
// pattern, missing, pending, and matching moments.
VELKDEV_WINDOW_STATE("list-plain", [](WindowState& state) {
    state.samples = listSamples;
    state.setup = [](WindowStage& stage) {
        const auto& ids = stage.sampleIDs;
        searchWithMoments(stage, ids[4]);
        editLibraryListStates(stage, ids[0], [](velk::SampleRecord& r) { r.favorite = true; });
        editLibraryListStates(stage, ids[2], [](velk::SampleRecord& r) { r.status = velk::SampleStatus::missing; });
        editLibraryListStates(stage, ids[3], [](velk::SampleRecord& r) { r.status = velk::SampleStatus::pending; });
        auto& drums = stage.area<velk::DrumState>();
        // Works on a copy that is handed back through setPattern, so the tracks already there are
        // kept and the state learns of the new one.
        velk::DrumPattern pattern = drums.pattern();
        velk::DrumTrack track;
        track.sampleID = ids[1];
        pattern.tracks.push_back(track);
        drums.setPattern(pattern);
    };
});

VELKDEV_WINDOW_STATE("list-joined-expanded", [](WindowState& state) {
    state.samples = listSamples;
    state.setup = [](WindowStage& stage) {
        joinFirst(stage);
        // Lets the join's effects reach the list before the row is looked up and opened.
        velkdev::settleQuiet(stage);
        expand(stage, stage.sampleIDs[0]);
    };
});

VELKDEV_WINDOW_STATE("list-timestamps-expanded", [](WindowState& state) {
    state.samples = listSamples;
    state.setup = [](WindowStage& stage) {
        searchWithMoments(stage, stage.sampleIDs[4]);
        // The search has to settle first, since the row is found by its place in the list as it
        // stands after the search.
        velkdev::settleQuiet(stage);
        expand(stage, stage.sampleIDs[4]);
    };
});

VELKDEV_WINDOW_STATE("list-pool-outline", [](WindowState& state) {
    state.samples = listSamples;
    state.setup = [](WindowStage& stage) {
        // The fixture's folder stands for a connected Nebulae card, whose
        // Pool is the card's top: the outline follows the sidebar's choice of
        // that Pool and the card's folders.
        const velk::SampleTable& table = stage.area<velk::LibraryDataCoordinator>().sampleByID();
        std::vector<velk::SampleRecord> records;
        for (const std::int64_t id : stage.sampleIDs)
            if (const velk::SampleRecord* record = table[id]) records.push_back(*record);
        // The card's address is taken from the first record, and front() on an empty vector is
        // undefined.
        if (records.empty()) return;
        velk::UsbDrive usb;
        usb.url = records.front().rootPath;
        usb.name = "NEBULAE";
        usb.formatDescription = "FAT32";
        // The id of this drive ties together the contents, the closed folder and the sidebar
        // selection below; each has to use the same one.
        const velk::DeviceDrive drive{usb, velk::DeviceProfile::nebulae()};
        velk::DeviceContents contents;
        contents.hasPool = true;
        // Each folder carries its full path from the pool's top, so Kicks repeats "Sounds". The
        // counts are written by hand and not worked out from the placement below.
        contents.poolFolders = {velk::DevicePoolFolder{"Sounds", {"Sounds"}, listSamples,
                                                       {velk::DevicePoolFolder{"Kicks", {"Sounds", "Kicks"}, 3, {}}}},
                                velk::DevicePoolFolder{"Vocals", {"Vocals"}, 2, {}}};
        auto& devices = stage.area<velk::DevicesState>();
        devices.setDrives({drive});
        devices.setContents({{drive.id(), contents}});
        devices.setSamples(records);
        // The key combines the drive's id with the folder's path, so only Vocals starts closed.
        devices.setClosedPoolFolders({velk::PoolOutline::closedKey(drive.id(), {"Vocals"}, std::nullopt)});
        // Until drive layouts place records, place the fixture by its order:
        // two at the pool's top, three in Sounds, three in Sounds/Kicks.
        std::map<std::int64_t, std::vector<std::string>> placed;
        for (std::size_t i = 0; i < stage.sampleIDs.size(); ++i) {
            placed[stage.sampleIDs[i]] = i < 2   ? std::vector<std::string>{}
                                         : i < 5 ? std::vector<std::string>{"Sounds"}
                                                 : std::vector<std::string>{"Sounds", "Kicks"};
        }
        // The map is captured by value because the list keeps this callback after the setup
        // function has returned. A record that was not placed gets an empty path, which means the
        // pool's top.
        stage.app.table().list()->poolPlacement = [placed](const velk::SampleRecord& r) {
            const auto found = placed.find(r.id);
            return found == placed.end() ? std::vector<std::string>{} : found->second;
        };
        // Comes last, so the drive, its contents and the placement are in place when the pool is
        // chosen.
        stage.area<velk::SidebarCoordinator>().selectSidebar(
            velk::SidebarSelection{velk::UsbSelection{drive.id(), velk::UsbSelection::Pool{}}});
    };
});

}  // namespace
