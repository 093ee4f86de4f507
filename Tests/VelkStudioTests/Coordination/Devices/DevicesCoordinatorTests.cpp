/*
 * Runs the devices coordinator against folders that stand for cards and checks the drives it
 * publishes, the root folders it adds to or removes from the library, and the calls it makes on
 * its host. A test mounts a set of cards, starts a refresh and settles the queue before looking at
 * the results. Time moves only when a test advances the manual queue, so waiting periods are
 * checked without real delays. The later tests cover ejecting, owned devices and loading a bank
 * into the drum machine, which use the same host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/QueuePump.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesHost.hpp"
#include "VelkStudio/Coordination/Devices/DrumBankCalls.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

using namespace velk;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Settings that count their writes, so a save of an unchanged set shows.
class CountedSettings final : public InMemoryPreferences {
public:
    void set(std::string_view key, PreferenceValue value) override {
        // Counts the call before passing it on, so setting a value that is already there counts
        // too.
        ++writes;
        InMemoryPreferences::set(key, std::move(value));
    }
    int writes = 0;
};

// The model around the devices coordinator: a real library file, the real
// devices and library states, folders standing for cards, and a record of
// what was reloaded, indexed, selected and shown. Indexing a root scans it
// for real, so a card's files become records.
class DrivesHost final : public DevicesHost {
public:
    DrivesHost() : store_(std::make_unique<LibraryStore>(dir / "library.sqlite")) {}

    // life_ is the shared owner kept by the host, so this pointer expires when the host is
    // destroyed and late callbacks can notice.
    std::weak_ptr<void> lifetime() override { return life_; }
    MainQueue& queue() override { return queue_; }
    AppPlatform& platform() override { return platform_; }
    Preferences& preferences() override { return preferences_; }
    // Null once closeStore has run, which is how a test plays a model without a library.
    LibraryStore* store() override { return store_.get(); }
    LibraryState& library() override { return library_; }
    SelectionState& selectionState() override { return selection_; }
    const SampleTable& samples() const override { return table_; }
    std::optional<std::int64_t> selectedID() const override { return std::nullopt; }
    // Blocks until the task is done, so store work handed over here has finished when the call
    // returns.
    void holdStoreTask(TaskHandle task) override { task.wait(); }
    void record(UndoStep) override {}
    void show(const std::exception& error, const std::string& sentence) override {
        // Joins the sentence and the error text with " | ", so the one list also shows whether a
        // message came with an error or through showFailure.
        shown.push_back(sentence + " | " + error.what());
    }
    void showFailure(const std::string& sentence) override { shown.push_back(sentence); }
    void setStatusMessage(std::string) override {}

    DevicesState& devices() override { return devices_; }
    std::shared_ptr<VolumeSource> volumes() override { return volumes_; }
    // Reads the manual queue's clock, so advancing the queue by 100 ms moves the uptime by 0.1
    // seconds.
    double uptime() const override { return std::chrono::duration<double>(queue_.now()).count(); }
    Task& usbRefreshTask() override { return refreshTask_; }
    std::int64_t& usbRefreshCount() override { return refreshCount; }
    std::shared_ptr<void> watchMounts(std::function<void()> changed) override {
        // Keeps the callback and returns no handle, as there is no real watcher for the caller to
        // hold on to.
        mountChanged = std::move(changed);
        return nullptr;
    }
    void reloadSamples(bool refreshing) override {
        // Stores the flag of each call in order, so a test can check both how often samples were
        // reloaded and in which way.
        reloads.push_back(refreshing);
        loadDriveRecords();
    }
    void startIndexing(const IndexingSchedule::Scan& scan) override {
        scans.push_back(scan);
        const auto* roots = std::get_if<IndexingSchedule::Scan::Roots>(&scan.value);
        // Scans of another kind are recorded above but not carried out.
        if (!roots) return;
        CancelToken token;
        for (const RootRecord& root : store_->rootFolders().allRoots())
            if (roots->ids.contains(root.id))
                StoreIndexingWork::syncRoot(root, *store_, token, [] { return false; }, [](std::int64_t) {});
        // The devices state does not follow the store by itself. Without this, it would still hold
        // the records from before the scan.
        loadDriveRecords();
    }
    void selectSidebar(const SidebarSelection& selection) override { selected.push_back(selection); }
    void followReconnectedRoots(const IndexingSchedule::Scan& scan) override { followed.push_back(scan); }
    DrumState& drumState() override { return drums_; }
    DrumBankCalls& drumCalls() override { return drumCalls_; }

    // The records of the transient roots, as an applied snapshot gives them.
    void loadDriveRecords() {
        // Dereferences the store, so this must not run after closeStore.
        devices_.setSamples(LibrarySnapshot::build(*store_, {}, true, LibrarySortChoice{}, 0).usbSamples);
    }
    void closeStore() { store_.reset(); }
    std::vector<std::string> transientPaths() {
        std::vector<std::string> paths;
        for (const RootRecord& root : store_->rootFolders().transientRoots()) paths.push_back(root.path);
        return paths;
    }

    // Declared before store_, so the folder exists when the library file is opened in it and is
    // removed only after the store has been closed.
    test::TempDir dir{"drives"};
    ManualMainQueue queue_;
    std::shared_ptr<FolderVolumeSource> volumes_ =
        std::make_shared<FolderVolumeSource>(std::vector<fs::path>{}, std::vector<VolumeFacts>{});
    std::int64_t refreshCount = 0;
    std::vector<bool> reloads;
    std::vector<IndexingSchedule::Scan> scans;
    std::vector<SidebarSelection> selected;
    std::vector<IndexingSchedule::Scan> followed;
    std::vector<std::string> shown;
    std::function<void()> mountChanged;
    RecordingAppPlatform platform_;
    // Must stay above devices_ and drums_: members are initialized in declaration order, and both
    // take the preferences in their initializers.
    CountedSettings preferences_;
    DevicesState devices_{preferences_};
    LibraryState library_;
    DrumState drums_{preferences_};
    RecordingDrumBankCalls drumCalls_;

private:
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::unique_ptr<LibraryStore> store_;
    SelectionState selection_;
    SampleTable table_;
    Task refreshTask_;
};

class DevicesCoordinatorTest : public testing::Test {
protected:
    // Mounts the cards as their folders, named as given.
    void mount(const std::vector<std::pair<const test::CardBuilder*, std::string>>& cards) {
        std::vector<VolumeFacts> facts;
        std::vector<fs::path> roots;
        for (const auto& [card, name] : cards) {
            VolumeFacts volume;
            volume.mountPath = card->volume();
            volume.name = name;
            volume.formatDescription = "FAT32";
            // The id is built from the name, so a card mounted as "SQUID" is addressed as
            // "SQUID-ID" throughout the tests.
            volume.uuid = name + "-ID";
            volume.isRemovable = true;
            facts.push_back(volume);
            // The source gets the folder that contains the volume, while the facts name the volume
            // itself.
            roots.push_back(card->volume().parent_path());
        }
        // Replaces the whole source, so a card left out of the list counts as unplugged at the
        // next refresh, and an empty list unplugs them all.
        host.volumes_ = std::make_shared<FolderVolumeSource>(roots, facts);
    }
    // Runs the queue until the refresh work has come back.
    void settle() {
        // A failed ASSERT leaves only this helper, not the test that called it, so a timeout is
        // reported and the test carries on.
        ASSERT_TRUE(test::pumpUntil(host.queue_, [&] { return !drives.hasWorkInFlight(); }))
                << "the refresh did not come back";
    }
    // Passing true makes the refresh wait for the volumes to list their contents; the default
    // publishes without that wait.
    void refresh(bool settled = false) {
        drives.refreshUsbDrives(settled);
        settle();
    }
    std::vector<std::string> driveNames() const {
        std::vector<std::string> names;
        for (const auto& drive : host.devices_.drives()) names.push_back(drive.name());
        return names;
    }

    // Declared before the coordinator, which is constructed with it, and therefore destroyed after
    // it.
    DrivesHost host;
    DevicesCoordinator drives{host};
};

// Removes dots and doubled separators without touching the disk, so the text can be compared with
// the paths kept in the library.
std::string plainCardPath(const fs::path& path) { return path.lexically_normal().string(); }

}  // namespace

TEST_F(DevicesCoordinatorTest, APluggedCardIsReadItsSampleFolderIndexedAndUnpluggingRemovesIt) {
    test::CardBuilder squid;
    // One sample in a bank slot and one in the pool, so the test can tell a bank's samples from
    // those of the whole card.
    squid.file("ALM022/Bank 1/1/kick.wav", "RIFF").file("ALM022/Pool/loop.wav", "RIFF");
    test::CardBuilder blank;
    blank.file("notes.txt");
    mount({{&squid, "SQUID"}, {&blank, "OTHER"}});

    drives.watchUsbDrives();
    drives.watchUsbDrives();  // once
    settle();
    EXPECT_TRUE(drives.isWatching());
    // Watching was asked for twice, yet only one refresh was started.
    EXPECT_EQ(host.refreshCount, 1);
    EXPECT_EQ(driveNames(), std::vector<std::string>{"SQUID"});
    ASSERT_EQ(host.devices_.otherDrives().size(), 1u);
    EXPECT_EQ(host.devices_.otherDrives()[0].name, "OTHER");
    ASSERT_TRUE(host.devices_.contents("SQUID-ID"));
    EXPECT_TRUE(host.devices_.contents("SQUID-ID")->hasPool);

    // The root is the device's folder on the card, not the top of the card.
    const std::string root = plainCardPath(squid / "ALM022");
    EXPECT_EQ(host.transientPaths(), std::vector<std::string>{root});
    EXPECT_EQ(host.reloads, std::vector<bool>{true});
    ASSERT_EQ(host.scans.size(), 1u);
    EXPECT_EQ(host.devices_.samples().size(), 2u);
    // Bank 1 outside any set holds kick.wav but not loop.wav, so one of the card's two records is
    // returned.
    EXPECT_EQ(drives.usbSamples(UsbSelection{"SQUID-ID", UsbSelection::Bank{std::nullopt, 1}}).size(), 1u);

    // A selection on the card falls back to all samples once it goes.
    host.library_.modifyInputs(
        [](LibraryInputs& inputs) { inputs.usb = UsbSelection{"SQUID-ID", UsbSelection::Pool{}}; });
    mount({{&blank, "OTHER"}});
    refresh();
    EXPECT_TRUE(driveNames().empty());
    EXPECT_TRUE(host.transientPaths().empty());
    // Removing the card's root brings a second reload, which clears its records from the devices
    // state.
    EXPECT_EQ(host.reloads, (std::vector<bool>{true, true}));
    EXPECT_TRUE(host.devices_.samples().empty());
    ASSERT_EQ(host.selected.size(), 1u);
    EXPECT_EQ(host.selected[0], SidebarSelection{SidebarSelection::Smart{SmartFilter::all}});

    // Nothing wanted and nothing there: nothing is reloaded.
    mount({});
    refresh();
    EXPECT_EQ(host.reloads.size(), 2u);
    // The third refresh did run; it just found no reason to reload, so the reload count stays at
    // 2.
    EXPECT_EQ(host.refreshCount, 3);
}

TEST_F(DevicesCoordinatorTest, ACardFolderAddedByTheUserStaysAnOrdinaryRoot) {
    test::CardBuilder squid;
    squid.file("ALM022/Bank 1/1/kick.wav", "RIFF");
    const std::string root = plainCardPath(squid / "ALM022");
    // Added before the card is mounted, so the refresh finds its sample folder already in the
    // library and adds no transient root for it.
    host.store()->rootFolders().addRoot(root, false, VolumeLocator::live());
    mount({{&squid, "SQUID"}});

    refresh();
    EXPECT_TRUE(host.transientPaths().empty());
    // One reload still comes, although no root was added and no scan was started.
    EXPECT_EQ(host.reloads, std::vector<bool>{true});
    EXPECT_TRUE(host.scans.empty());  // the user's folder is indexed as the user's

    mount({});
    refresh();
    // Unplugging takes away transient roots only, so the user's folder stays in the library while
    // its card is gone.
    ASSERT_EQ(host.store()->rootFolders().roots().size(), 1u);
    EXPECT_EQ(host.store()->rootFolders().roots()[0].path, root);
}

TEST_F(DevicesCoordinatorTest, APoolInEverySetBecomesARootOnceTheSetHasOne) {
    test::CardBuilder octatrack;
    // Two sets on one card: "Live" already has its AUDIO pool and "Empty" has none yet.
    octatrack.file("Live/AUDIO/a.wav", "RIFF").folder("Empty");
    mount({{&octatrack, "OCTA"}});
    DeviceProfile only = DeviceProfile::octatrack();
    // With a single profile in the registry, no other device can claim the card.
    host.devices_.setRegistry(DeviceRegistry({only}, {}, {}));

    refresh();
    ASSERT_EQ(driveNames(), std::vector<std::string>{"OCTA"});
    EXPECT_EQ(host.transientPaths(), std::vector<std::string>{plainCardPath(octatrack / "Live/AUDIO")});

    // Gives the second set its pool while the card stays mounted, so the next refresh has to add
    // one root and keep the first.
    octatrack.folder("Empty/AUDIO");
    refresh();
    EXPECT_EQ(host.transientPaths(),  // in the order they were added
              (std::vector<std::string>{plainCardPath(octatrack / "Live/AUDIO"), plainCardPath(octatrack / "Empty/AUDIO")}));
}

TEST_F(DevicesCoordinatorTest, ASettlingRefreshWaitsForTheVolumeAtMostTwoSeconds) {
    test::CardBuilder blank;
    mount({{&blank, "LATE"}});
    // Atomic so that the listing callback can read it from a worker thread.
    std::atomic<bool> lists{false};
    drives.setVolumeListing([&](const fs::path&) { return lists.load(); });

    drives.refreshUsbDrives(true);
    // Returns although the refresh has not published: the wait between two looks at the volume
    // does not count as work in flight.
    settle();
    // Nineteen steps of 100 ms reach 1.9 seconds with the volume still not listing, and nothing
    // may be published up to then.
    for (int tenth = 1; tenth < 20; ++tenth) {
        host.queue_.advance(100ms);
        settle();
        ASSERT_EQ(drives.publishCount(), 0) << "published at " << tenth << " tenths";
    }
    // The twentieth step reaches 2.0 seconds, where the refresh gives up waiting and publishes the
    // card even though it never listed.
    host.queue_.advance(100ms);
    settle();
    EXPECT_EQ(drives.publishCount(), 1);
    ASSERT_EQ(host.devices_.otherDrives().size(), 1u);
}

TEST_F(DevicesCoordinatorTest, ANewerRefreshCancelsOneStillSettlingAndOnlyItPublishes) {
    test::CardBuilder blank;
    mount({{&blank, "CARD"}});
    // The volume never lists, so the first refresh stays waiting until it is cancelled or its time
    // runs out.
    drives.setVolumeListing([](const fs::path&) { return false; });
    drives.refreshUsbDrives(true);
    settle();

    drives.refreshUsbDrives(false);
    settle();
    EXPECT_EQ(drives.publishCount(), 1);
    // Goes past the two-second limit. If the first refresh were still alive, it would publish now
    // and the count would become 2.
    host.queue_.advance(3s);
    settle();
    EXPECT_EQ(drives.publishCount(), 1);
    // Counts refreshes started, including the cancelled one, unlike publishCount.
    EXPECT_EQ(host.refreshCount, 2);

    bool settled = false;
    drives.afterDrivesSettle([&] { settled = true; });
    // Even with no refresh waiting, the callback does not run inside the call but only once the
    // queue is pumped.
    EXPECT_FALSE(settled);
    settle();
    EXPECT_TRUE(settled);
}

TEST_F(DevicesCoordinatorTest, ADeletedPlaceFallsBackToWhatIsStillThere) {
    test::CardBuilder squid;
    squid.folder("ALM022/Set Drums/Bank 1").folder("ALM022/Set Drums/Pool/Kicks").folder("ALM022/Pool/Loops");
    mount({{&squid, "SQUID"}});
    refresh();
    ASSERT_EQ(driveNames(), std::vector<std::string>{"SQUID"});
    ASSERT_TRUE(drives.isAvailable(UsbSelection{"SQUID-ID", UsbSelection::PoolFolder{{"Loops"}}}));

    const auto select = [&](UsbSelection::Area area) {
        host.library_.modifyInputs([&](LibraryInputs& inputs) { inputs.usb = UsbSelection{"SQUID-ID", area}; });
    };
    const auto set = [](std::optional<std::string> name) {
        return SidebarSelection{UsbSelection{"SQUID-ID", UsbSelection::Set{std::move(name)}}};
    };
    struct Case {
        const char* what;
        UsbSelection::Area area;
        const char* removed;
        SidebarSelection fallback;
    };
    // The order matters, because the cases remove folders from one card one after another. The set
    // "Drums" goes last, as the first two cases need it as their fallback: losing its Bank 1
    // selects the set, while losing the set itself selects the default smart filter.
    const std::vector<Case> cases = {
        {"a bank", UsbSelection::Bank{"Drums", 1}, "ALM022/Set Drums/Bank 1", set("Drums")},
        {"a set's pool folder", UsbSelection::SetPoolFolder{"Drums", {"Kicks"}}, "ALM022/Set Drums/Pool/Kicks",
         set("Drums")},
        {"a pool folder", UsbSelection::PoolFolder{{"Loops"}}, "ALM022/Pool/Loops",
         SidebarSelection{UsbSelection{"SQUID-ID", UsbSelection::Pool{}}}},
        {"a set", UsbSelection::Set{"Drums"}, "ALM022/Set Drums", SidebarSelection{SidebarSelection::Smart{}}},
    };
    for (const Case& each : cases) {
        select(each.area);
        // Cleared each round, so a size of 1 below means that this refresh made exactly one
        // selection.
        host.selected.clear();
        squid.remove(each.removed);
        refresh();
        ASSERT_EQ(host.selected.size(), 1u) << each.what;
        EXPECT_EQ(host.selected[0], each.fallback) << each.what;
    }
}

TEST_F(DevicesCoordinatorTest, WithoutALibraryTheDrivesAreStillPublished) {
    test::CardBuilder squid;
    squid.folder("ALM022/Bank 1");
    mount({{&squid, "SQUID"}});
    // From here on the host's store() is null, so the refresh has no roots to update and nothing
    // to reload or scan.
    host.closeStore();
    refresh();
    EXPECT_EQ(driveNames(), std::vector<std::string>{"SQUID"});
    EXPECT_TRUE(host.reloads.empty());
    EXPECT_TRUE(host.scans.empty());
    // Without a library there are no roots to reconnect, so the call must return without asking
    // the host to follow any.
    drives.reconnectLibraryRoots();
    EXPECT_TRUE(host.followed.empty());
}

TEST_F(DevicesCoordinatorTest, EjectTakesTheDrivesTurnAndShowsAFailure) {
    const UsbDrive card{"/media/u/CARD", "CARD", "FAT32", {}, {}, false, "id"};
    host.platform_.ejectFailure = "No disk service is available on the system bus.";
    FileWriteSerializer::Turn* held = nullptr;
    DevicesCoordinator::DriveTurn writing;
    drives.withDriveTurn(card, [&](DevicesCoordinator::DriveTurn turn) {
        // Keeping a copy of the turn holds the drive after the callback has returned, as a long
        // write would.
        writing = turn;
        held = turn.get();
    });
    // The turn is handed out through the queue, so the callback has not run before this.
    host.queue_.runPending();
    ASSERT_TRUE(held);
    drives.ejectUsb(card);
    host.queue_.runPending();
    EXPECT_TRUE(host.platform_.ejected.empty());  // waits for the write

    // Lets go of the last copy of the turn, which allows the waiting eject to run at the next
    // pump.
    writing.reset();
    host.queue_.runPending();
    // The attempt is recorded even though it fails; the failure then reaches the user as a message
    // with the error text added.
    EXPECT_EQ(host.platform_.ejected, std::vector<fs::path>{"/media/u/CARD"});
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0], "Could not eject CARD. | No disk service is available on the system bus.");
}

TEST_F(DevicesCoordinatorTest, OwningADeviceTwiceKeepsOneEntryAndSavesEachTime) {
    drives.setDeviceOwned("x", true);
    drives.setDeviceOwned("x", true);
    // Both calls write, even though the second one leaves the set of owned ids unchanged.
    EXPECT_EQ(host.preferences_.writes, 2);
    EXPECT_EQ(host.devices_.ownedIDs(), std::set<std::string>{"x"});
    EXPECT_EQ(host.preferences_.strings("devices.owned"), std::vector<std::string>{"x"});
    drives.setDeviceOwned("x", false);
    EXPECT_TRUE(host.devices_.ownedIDs().empty());
    // Giving up the last device stores an empty list, so the saved setting follows the state.
    EXPECT_EQ(host.preferences_.strings("devices.owned"), std::vector<std::string>{});
}

TEST_F(DevicesCoordinatorTest, TryingABankEmptiesThePatternOnceAndAddsItsSlotsInOrderAsOneStep) {
    test::CardBuilder squid;
    squid.file("ALM022/Bank 1/3/c.wav", "RIFF").file("ALM022/Bank 1/1/a.wav", "RIFF");
    mount({{&squid, "SQUID"}});
    refresh();
    std::vector<SampleRecord> bank = drives.usbSamples(UsbSelection{"SQUID-ID", UsbSelection::Bank{std::nullopt, 1}});
    ASSERT_EQ(bank.size(), 2u);
    // Hands the bank over in the wrong order on purpose, so the result shows whether loading sorts
    // by slot.
    std::sort(bank.begin(), bank.end(), [](const auto& a, const auto& b) { return a.relPath > b.relPath; });  // slot 3 first
    std::vector<std::string> steps;
    host.drumCalls_.stepRecorded = [&](const std::string& name) { steps.push_back(name); };
    // After the sort, bank[1] is slot 1 and bank[0] is slot 3, so this is the slot order that
    // addToDrums must receive.
    const std::string ids = std::to_string(bank[1].id) + "," + std::to_string(bank[0].id);

    // Four bars without any hits. Such a pattern is still cut down to one bar, with 0.25 kept.
    host.drums_.setPattern(DrumPattern({}, 0.25, 4));
    drives.loadBankIntoDrums(bank);
    // The pattern is cleared, pushed and stored before the samples are added, and all of it lies
    // between beginEdit and finishEdit, so one undo step covers the whole load.
    EXPECT_EQ(host.drumCalls_.calls,
              (std::vector<std::string>{"makeDrumMachine", "stop", "beginEdit Try Bank in Drum Machine",
                                        "pushDrumPattern", "updateDrumTracks", "storeDrumPatternSoon",
                                        "addToDrums " + ids, "finishEdit"}));
    EXPECT_EQ(host.drums_.pattern(), DrumPattern({}, 0.25, 1));  // the swing stays

    // Already an empty bar: nothing to clear.
    host.drumCalls_.calls.clear();
    drives.loadBankIntoDrums(bank);
    // The second load neither makes a drum machine nor touches the pattern, but it still stops
    // playback and adds the slots within its own edit.
    EXPECT_EQ(host.drumCalls_.calls, (std::vector<std::string>{"stop", "beginEdit Try Bank in Drum Machine",
                                                               "addToDrums " + ids, "finishEdit"}));
    // One name for each load: the second is a step of its own although the pattern was already
    // empty.
    EXPECT_EQ(steps, (std::vector<std::string>{"Try Bank in Drum Machine", "Try Bank in Drum Machine"}));
}
