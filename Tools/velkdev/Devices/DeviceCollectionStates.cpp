// The collection send sheet's named states: a set plan, numbered Pool
// folders, a blocked plan and no drive; and its report under "presented".
#include <nlohmann/json.hpp>

#include <QWidget>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "DriveCardFixtures.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Views/Devices/DeviceCollectionSheet.hpp"
#include "VelkStudio/Views/RootDialogs.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// createCollection's result is not used here, so the new id is found by searching the records
// afterwards. The first record with this name and parent wins, so a state that needs two
// collections must not give them the same name under one parent.
std::int64_t sheetCollection(WindowStage& stage, const std::string& name, std::vector<std::int64_t> members,
                             std::optional<std::int64_t> parent = std::nullopt) {
    stage.area<velk::CollectionsCoordinator>().createCollection(name, members, parent);
    // Comparing the optional parents covers both levels: two empty values are equal, so a
    // top-level name matches only a top-level record, and a child is not mistaken for a namesake
    // elsewhere.
    for (const auto& record : stage.area<velk::CollectionsState>().records())
        if (record.name == name && record.parentID == parent) return record.id;
    throw std::runtime_error("The collection " + name + " was not made.");
}

// The count is clamped to the samples the stage has, so asking for 8 of 5 gives 5 ids and the
// iterator never runs past the end.
std::vector<std::int64_t> firstSamples(const WindowStage& stage, std::size_t count) {
    std::vector<std::int64_t> ids(stage.sampleIDs.begin(),
                                  stage.sampleIDs.begin() + static_cast<std::ptrdiff_t>(std::min(count, stage.sampleIDs.size())));
    return ids;
}

// Opens the sheet for `collection` on `device`, once `cards` are in.
std::function<void(WindowState&)> collectionSheetState(int samples, const velk::DeviceProfile& device,
                                                       std::vector<velkdev::FixtureCard> cards,
                                                       std::function<std::int64_t(WindowStage&)> collection) {
    // Both closures copy what they use, because they run after this function has returned and its
    // parameters are gone.
    return [=](WindowState& state) {
        state.samples = samples;
        state.setup = [=](WindowStage& stage) {
            // The collection is made before any card is plugged in, so its id already exists when
            // open runs.
            const std::int64_t id = collection(stage);
            auto& devices = stage.area<velk::DevicesState>();
            // The device and id are held by value because plugFixtureCards may call this after
            // setup has ended. The reference is to the stage's own DevicesState, not to a local
            // object.
            const auto open = [&devices, device, id] {
                devices.setCollectionDevice(device);
                devices.setCollectionID(id);
            };
            // With no cards there is nothing to wait for, so the sheet is opened directly. This is
            // the path of the state without a drive.
            if (cards.empty()) open();
            else velkdev::plugFixtureCards(stage, cards, open);
        };
    };
}

// collectionSheetState takes its cards by value, so each state that lists this one works on its
// own copy.
const velkdev::FixtureCard squidCard{"SQUID", "SQUID-1", {"ALM022/Bank 1/1/kick.wav", "ALM022/Pool/Loops/loop.wav"}};

// The sheet opens on the parent, which has no samples of its own; eight of the nine samples sit in
// its child Kicks. The parent has to be made first because its id is passed on as the child's
// parent.
VELKDEV_WINDOW_STATE("collection-set-plan",
                     collectionSheetState(9, velk::DeviceProfile::squidSalmple(), {squidCard}, [](WindowStage& stage) {
                         const std::int64_t drums = sheetCollection(stage, "Drums", {});
                         sheetCollection(stage, "Kicks", firstSamples(stage, 8), drums);
                         return drums;
                     }));

// All 210 samples go straight into one collection with no children, so the whole amount has to be
// placed from a single group.
VELKDEV_WINDOW_STATE("collection-pool-numbered",
                     collectionSheetState(210, velk::DeviceProfile::sampleDrum(),
                                          {{"DRUM", "DRUM-1", {"SAMPLES/Kicks/kick.wav"}}}, [](WindowStage& stage) {
                                              return sheetCollection(stage, "Drums", firstSamples(stage, 210));
                                          }));

// The library has two samples but the collection has none. The card is the same as in the set
// plan, which leaves the empty collection as the difference.
VELKDEV_WINDOW_STATE("collection-blocked",
                     collectionSheetState(2, velk::DeviceProfile::squidSalmple(), {squidCard}, [](WindowStage& stage) {
                         return sheetCollection(stage, "Empty", {});
                     }));

// The collection does have samples here, so the missing drive is what sets this state apart from
// the blocked one.
VELKDEV_WINDOW_STATE("collection-no-drive",
                     collectionSheetState(2, velk::DeviceProfile::squidSalmple(), {}, [](WindowStage& stage) {
                         return sheetCollection(stage, "Drums", firstSamples(stage, 2));
                     }));

VELKDEV_WINDOW_REPORT(
        {.name = "collectionSheet",
         .summary = "presented.collectionSheet: the collection send sheet's {title, drive, set, summary, blockers, "
                    "warnings, notes, sendEnabled}, when it is up",
         .order = 31,
         .add = [](velkdev::WindowLook& look, velkdev::Json& out) {
             // The null test on dialogs comes before sheetDialog() is called on it, and `shown` is
             // read only after deviceCollectionSheetShown has returned true. In other cases the
             // report adds nothing, so a missing key means the sheet is not up.
             const velk::RootDialogs* dialogs = velk::RootDialogs::of(look.window);
             velk::DeviceCollectionSheetShown shown;
             if (!dialogs || !velk::deviceCollectionSheetShown(dialogs->sheetDialog(), shown)) return;
             // contains() is asked first because operator[] on a mutable JSON object inserts a
             // null for a missing key, which would leave a stray "presented" behind. The object
             // has to be there already, so this entry depends on an earlier step having written
             // it.
             if (!out.contains("presented") || !out["presented"].is_object()) return;
             out["presented"]["collectionSheet"] = velkdev::Json{{"title", shown.title},
                                                                 {"drive", shown.drive},
                                                                 {"set", shown.set},
                                                                 {"summary", shown.summary},
                                                                 {"blockers", shown.blockers},
                                                                 {"warnings", shown.warnings},
                                                                 {"notes", shown.notes},
                                                                 {"sendEnabled", shown.sendEnabled}};
         }});

}  // namespace
