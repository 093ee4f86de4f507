/*
 * Lists the mounted volumes and reads the cards off the main queue, then publishes what was found
 * on it and brings the library's transient roots into line. A refresh runs from refreshUsbDrives,
 * through waitForVolumes when it must settle, to readDrives, publish and syncUsbRoots. At each
 * return to the main queue generation_ decides whether that refresh still counts. Callbacks that
 * may outlive the coordinator hold a weak copy of alive_ and test it before they use the object.
 * Background refresh work gets copies of what it needs, so the refresh fields stay on the main
 * queue without a lock.
 */
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceOwnership.hpp"
#include "VelkCore/Features/Devices/Volumes/VolumeSource.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkCore/State/Devices/DriveAreas.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/Devices/DevicesHost.hpp"
#include "VelkStudio/Coordination/Devices/DrumBankCalls.hpp"

namespace fs = std::filesystem;

namespace velk {

namespace {

constexpr const char* addRootFailure =
    "Could not read the files on a connected drive. Files on the drive are only read, never changed.";

// The error code overload reports a folder that cannot be opened without throwing. Only the error
// is looked at, so an empty folder counts as listing.
bool topFolderLists(const fs::path& volume) {
    std::error_code error;
    fs::directory_iterator listing(volume, error);
    return !error;
}

// Whether every mounted drive's top folder lists (a new volume may not yet).
bool everyVolumeLists(VolumeSource& volumes, const DevicesCoordinator::VolumeListing& lists) {
    // The first drive that does not list ends the check. With no drive mounted the answer is true,
    // so a settling refresh goes straight on to reading.
    for (const UsbDrive& drive : UsbDrive::current(volumes))
        if (!(lists ? lists(drive.url) : topFolderLists(drive.url))) return false;
    return true;
}

}  // namespace

// One refresh request: later requests make it stale.
struct DevicesCoordinator::Refresh {
    // The number generation_ had when this refresh was asked for; isCurrent compares the two.
    std::int64_t generation = 0;
    // A time on the host's uptime scale, read only while the refresh waits for volumes.
    double deadline = 0;
};

// What one refresh found, in drive order.
struct DevicesCoordinator::Reading {
    std::vector<DeviceDrive> drives;
    // Listed volumes whose id matched no device drive.
    std::vector<UsbDrive> otherDrives;
    std::map<std::string, DeviceContents> contents;
};

DevicesCoordinator::DevicesCoordinator(DevicesHost& host) : host_(host) {}

DevicesCoordinator::~DevicesCoordinator() {
    // Reset before anything else goes: alive_ is declared ahead of turns_ and would otherwise
    // outlast it, and a write turn released meanwhile would take the coordinator for living.
    alive_.reset();
    // Cancelled refreshes are still in running_ until they finish, so they are waited for too.
    // Their posted results find alive_ gone and do nothing.
    for (const TaskHandle& task : running_) task.wait();
}

// Call on the main queue, as it changes running_ and inFlight_ without a lock. `done` is skipped
// when the coordinator has gone.
template <class Result>
void DevicesCoordinator::offMain(std::function<Result()> work, std::function<void(std::optional<Result>)> done) {
    // Finished handles are dropped here, so polling does not make the list grow without end.
    std::erase_if(running_, [](const TaskHandle& task) { return task.isFinished(); });
    ++inFlight_;
    MainQueue& queue = host_.queue();
    std::weak_ptr<bool> alive = alive_;
    // The task uses `queue`, not host_, since the coordinator may be going away while it runs.
    running_.push_back(TaskHandle::run([&queue, alive, this, work = std::move(work),
                                        done = std::move(done)](const TaskHandle&) {
        // Shared because the posted callback must be copyable, while the result is moved out once,
        // into `done`.
        auto result = std::make_shared<std::optional<Result>>();
        try {
            result->emplace(work());
        } catch (...) {
            // The result stays empty after an exception and is still posted, so inFlight_ drops
            // and `done` learns of the failure.
            BackgroundTask::logFailure(std::current_exception());
        }
        queue.post([alive, this, done, result] {
            if (!alive.lock()) return;
            --inFlight_;
            done(std::move(*result));
        });
    }));
    // Each poll and the final read replace this handle, so refreshUsbDrives cancels whichever step
    // started last.
    host_.usbRefreshTask() = running_.back();
}

// ---- Watching -------------------------------------------------------------

void DevicesCoordinator::watchUsbDrives() {
    if (watching_) return;
    watching_ = true;
    std::weak_ptr<bool> alive = alive_;
    // May be null when the host watches nothing; coming to the front still refreshes.
    mountWatch_ = host_.watchMounts([this, alive] {
        if (alive.lock()) volumesChanged(VolumeEvent::mounted);
    });
    activeObserver_ = host_.platform().didBecomeActive.connect([this, alive] {
        if (alive.lock()) volumesChanged(VolumeEvent::becameActive);
    });
    // Finds the drives that were mounted before watching began.
    refreshUsbDrives(false);
}

// Only a mount or a new label waits for the volumes to list; an unmount or a return to the front
// reads at once.
void DevicesCoordinator::volumesChanged(VolumeEvent event) {
    reconnectLibraryRoots();
    refreshUsbDrives(event == VolumeEvent::mounted || event == VolumeEvent::renamed);
}

void DevicesCoordinator::refreshUsbDrives(bool settle) {
    // Cancelling alone does not keep an old result out, as the work never looks at its handle. The
    // raised generation does: if refresh 4 is running when 5 is asked, the result of 4 fails
    // isCurrent.
    if (auto& task = host_.usbRefreshTask()) task->cancel();
    ++host_.usbRefreshCount();
    auto refresh = std::make_shared<Refresh>(Refresh{++generation_, host_.uptime() + settleLimitSeconds});
    if (settle)
        waitForVolumes(std::move(refresh));
    else
        readDrives(std::move(refresh));
}

bool DevicesCoordinator::isCurrent(const Refresh& refresh) const { return refresh.generation == generation_; }

void DevicesCoordinator::waitForVolumes(std::shared_ptr<Refresh> refresh) {
    if (!isCurrent(*refresh)) return;
    offMain<bool>([source = host_.volumes(), lists = listsVolume_] { return everyVolumeLists(*source, lists); },
                  [this, refresh](std::optional<bool> listed) {
                      if (!isCurrent(*refresh)) return;
                      // A check that threw counts as not listed. Once the deadline passes the
                      // drives are read anyway, so one unreadable volume cannot hold back the
                      // others. Asked at uptime 10.0, the refresh polls until 12.0 at the latest,
                      // give or take a running check.
                      if (listed.value_or(false) || host_.uptime() >= refresh->deadline) {
                          readDrives(refresh);
                          return;
                      }
                      std::weak_ptr<bool> alive = alive_;
                      // inFlight_ does not count this pause; it rises again when the next check
                      // starts.
                      host_.queue().postAfter(
                          std::chrono::duration_cast<MainQueue::Duration>(
                              std::chrono::duration<double>(settlePollSeconds)),
                          [this, alive, refresh] {
                              if (alive.lock()) waitForVolumes(refresh);
                          });
                  });
}

void DevicesCoordinator::readDrives(std::shared_ptr<Refresh> refresh) {
    // The registry and marked drives are copied here on the main queue, so later changes to them
    // show only in the next refresh.
    offMain<Reading>(
        [source = host_.volumes(), registry = host_.devices().currentRegistry(), marked = marked_] {
            SystemCardLister lister;
            Reading reading;
            const std::vector<UsbDrive> listed = UsbDrive::current(*source);
            reading.drives = registry.deviceDrives(listed, marked, lister);
            // With volumes A, B and C listed and only B matched to a device, A and C become the
            // other drives.
            std::set<std::string> matched;
            for (const DeviceDrive& drive : reading.drives) matched.insert(drive.id());
            for (const UsbDrive& drive : listed)
                if (!matched.contains(drive.id())) reading.otherDrives.push_back(drive);
            // Results are paired with drives by index below, so the list must not be reordered in
            // between.
            const auto read = BoundedConcurrency::map(
                reading.drives, BoundedConcurrency::defaultWidth(), [&lister](const DeviceDrive& drive) {
                    return DeviceStick(DeviceLayout(drive.device)).read(drive.url(), lister);
                });
            // Cloned cards share an id: the first drive's contents stand, as
            // the first drive is the one drive lookups find.
            for (std::size_t i = 0; i < read.size(); ++i) reading.contents.emplace(reading.drives[i].id(), read[i]);
            return reading;
        },
        [this, refresh](std::optional<Reading> reading) {
            // A failed reading leaves the published drives as they were, and the settle waiters
            // stay queued for a later publish.
            if (!isCurrent(*refresh) || !reading) return;
            publish(std::move(*reading));
        });
}

void DevicesCoordinator::publish(Reading reading) {
    DevicesState& devices = host_.devices();
    // The state must be set before syncUsbRoots, which works out the wanted folders from it.
    devices.setDrives(std::move(reading.drives));
    devices.setOtherDrives(std::move(reading.otherDrives));
    devices.setContents(std::move(reading.contents));
    syncUsbRoots();
    ++publishCount_;
    // The list is emptied before the calls, so a waiter that asks for another settle joins the
    // next round instead of changing the list being walked.
    for (auto& waiter : std::exchange(settleWaiters_, {})) waiter();
}

void DevicesCoordinator::afterDrivesSettle(std::function<void()> continuation) {
    // Queued before the refresh is asked. If another refresh replaces that one, the waiter runs
    // when the newer one publishes.
    settleWaiters_.push_back(std::move(continuation));
    refreshUsbDrives(false);
}

// ---- Transient roots --------------------------------------------------------

void DevicesCoordinator::syncUsbRoots() {
    LibraryStore* store = host_.store();
    if (!store) return;
    LibraryRoots& roots = store->rootFolders();
    std::vector<std::string> wanted;
    for (const DeviceDrive& drive : host_.devices().drives())
        for (std::string& root : sampleRoots(drive)) wanted.push_back(std::move(root));
    const std::set<std::string> wantedSet(wanted.begin(), wanted.end());
    const auto transientPaths = [&roots] {
        std::set<std::string> paths;
        for (const RootRecord& root : roots.transientRoots()) paths.insert(root.path);
        return paths;
    };
    // Taken before any change, to tell at the end whether a root came or went.
    const std::set<std::string> before = transientPaths();

    // With A and B present and B and C wanted, A is removed, then B and C are both handed to
    // addRoot.
    for (const RootRecord& root : roots.transientRoots()) {
        if (wantedSet.contains(root.path)) continue;
        try {
            roots.removeRoot(root.id);
        } catch (const DBError&) {
            // Left in the library; the next refresh tries again.
        }
    }
    for (const std::string& path : wanted) {
        try {
            roots.addRoot(path, true, VolumeLocator::live());
        } catch (const DBError& error) {
            host_.show(error, addRootFailure);
        }
    }

    // Comes after the new drives are in the state, against which the selection is checked.
    if (const auto& selection = host_.library().usbSelectionValue())
        if (const auto repaired = DriveAreas::repairedSelection(*selection, host_.devices()))
            host_.selectSidebar(*repaired);

    // Leaves early only when no card folder is wanted and none was removed. With a card connected,
    // each publish reloads and indexes again, even if the roots are the same.
    if (wanted.empty() && transientPaths() == before) return;
    host_.reloadSamples(true);
    // Ids are read back from the store, so a folder that could not be added is not indexed.
    std::set<std::int64_t> onCards;
    for (const RootRecord& root : roots.transientRoots())
        if (wantedSet.contains(root.path)) onCards.insert(root.id);
    if (!onCards.empty()) host_.startIndexing(IndexingSchedule::Scan::roots(std::move(onCards)));
}

void DevicesCoordinator::reconnectLibraryRoots() {
    LibraryStore* store = host_.store();
    if (!store) return;
    RootReconnection reconnection;
    try {
        reconnection = store->rootFolders().reconnectRoots(VolumeLocator::live());
    } catch (const DBError&) {
        return;  // the folders stay where they were; nothing to tell
    }
    if (!reconnection.changed()) return;
    // A root that both moved and adopted an identity is named once.
    std::set<std::int64_t> ids;
    for (const RootRecord& root : reconnection.moved) ids.insert(root.id);
    for (const RootRecord& root : reconnection.adoptedIdentity) ids.insert(root.id);
    host_.followReconnectedRoots(IndexingSchedule::Scan::roots(std::move(ids)));
}

// ---- Lookups ----------------------------------------------------------------

std::vector<std::string> DevicesCoordinator::sampleRoots(const DeviceDrive& drive) const {
    SystemCardLister lister;
    return DriveAreas::sampleRoots(drive, host_.devices(), lister);
}

std::optional<DeviceDrive> DevicesCoordinator::drive(const std::string& id) const { return host_.devices().drive(id); }

std::optional<DeviceDrive> DevicesCoordinator::driveHoldingSample(const std::string& rootPath) const {
    SystemCardLister lister;
    return DriveAreas::driveHoldingSample(rootPath, host_.devices(), lister);
}

bool DevicesCoordinator::isAvailable(const UsbSelection& selection) const {
    return DriveAreas::isAvailable(selection, host_.devices());
}

std::vector<SampleRecord> DevicesCoordinator::usbSamples(const UsbSelection& selection) const {
    SystemCardLister lister;
    return DriveAreas::usbSamples(selection, host_.devices(), lister);
}

// ---- Writes to a card -------------------------------------------------------

void DevicesCoordinator::withDriveTurn(const UsbDrive& drive, std::function<void(DriveTurn)> work) {
    MainQueue& queue = host_.queue();
    std::weak_ptr<bool> alive = alive_;
    // The callback takes no pointer to the coordinator, only the queue and the weak copy of
    // alive_.
    turns_.whenTurn(drive.url, [&queue, alive, work = std::move(work)](FileWriteSerializer::Turn turn) {
        // The post may outlive the coordinator, and the serializer with it:
        // a turn then has no one to go back to.
        auto held = std::shared_ptr<FileWriteSerializer::Turn>(
            new FileWriteSerializer::Turn(std::move(turn)), [alive](FileWriteSerializer::Turn* held) {
                if (!alive.lock()) held->abandon();
                delete held;
            });
        queue.post([alive, work, held] {
            if (alive.lock()) work(held);
        });
    });
}

void DevicesCoordinator::ejectUsb(const UsbDrive& drive) {
    std::weak_ptr<bool> alive = alive_;
    withDriveTurn(drive, [this, alive, drive](DriveTurn turn) {
        // The callback keeps `turn` without using it: other writers to this drive wait until the
        // eject has reported back.
        host_.platform().ejectDrive(drive.url, [this, alive, name = drive.name,
                                                turn](std::optional<std::string> failure) {
            if (!alive.lock() || !failure) return;
            host_.show(Error(*failure), "Could not eject " + name + ".");
        });
    });
}

// ---- Owned devices ----------------------------------------------------------

void DevicesCoordinator::setDeviceOwned(const std::string& id, bool owned) {
    DevicesState& devices = host_.devices();
    std::set<std::string> ids = devices.ownedIDs();
    if (owned)
        ids.insert(id);
    else
        ids.erase(id);
    // The state changes first, then the same set is saved to the preferences.
    devices.setOwnedIDs(ids);
    DeviceOwnership::save(ids, host_.preferences());
}

void DevicesCoordinator::loadBankIntoDrums(const std::vector<SampleRecord>& records) {
    // A bank plays slot 1 on the first track: records in slots go in slot
    // order, the others keep their place after them.
    std::vector<std::pair<std::int64_t, std::int64_t>> bySlot;  // (slot, id)
    for (const SampleRecord& record : records) {
        // The largest value stands for no slot and sorts last. Slots 3, none and 1 for ids 10, 11
        // and 12 give the order 12, 10, 11.
        std::int64_t slot = std::numeric_limits<std::int64_t>::max();
        if (const auto drive = driveHoldingSample(record.rootPath)) {
            const auto onCard = record.url().lexically_relative(drive->rootURL());
            const DeviceLocation location = DeviceLayout(drive->device).location(onCard.string());
            if (const auto* bank = location.bank()) slot = bank->slot.value_or(slot);
        }
        bySlot.emplace_back(slot, record.id);
    }
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::int64_t> ids;
    for (const auto& [slot, id] : bySlot) ids.push_back(id);

    DrumBankCalls& drums = host_.drumCalls();
    drums.stopDrumMachine();
    // Opened before the pattern is cleared, so that clearing and adding fall into one step.
    drums.beginSequencerEdit(tryBankStepName);
    DrumState& state = host_.drumState();
    const DrumPattern& pattern = state.pattern();
    // An empty pattern of one bar needs no clearing. Otherwise the tracks go and the swing is
    // kept.
    if (!pattern.tracks.empty() || pattern.bars != 1) {
        state.setPattern(DrumPattern({}, pattern.swing, 1));
        drums.pushDrumPattern();
        drums.updateDrumTracks();
        drums.storeDrumPatternSoon();
    }
    drums.addToDrums(ids);
    drums.finishSequencerEdit();
}

}  // namespace velk
