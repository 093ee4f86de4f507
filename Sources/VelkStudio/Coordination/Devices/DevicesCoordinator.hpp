#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DevicesHost;

// Keeps the picture of connected sampler drives current: lists and matches
// the mounted volumes, reads the cards, keeps their sample folders as
// transient library roots, repairs a drive selection whose place went, and
// answers which drive and which records a place on a card holds. Files on a
// drive are only read here; every writer to a card takes its drive's turn.
class DevicesCoordinator {
public:
    // How often a settling refresh tries to list the volumes, and for how long.
    static constexpr double settlePollSeconds = 0.1;
    static constexpr double settleLimitSeconds = 2.0;

    explicit DevicesCoordinator(DevicesHost& host);
    // Waits for the refresh work still running off the main queue.
    ~DevicesCoordinator();
    DevicesCoordinator(const DevicesCoordinator&) = delete;
    DevicesCoordinator& operator=(const DevicesCoordinator&) = delete;

    // ---- Watching ---------------------------------------------------------
    // Starts once: mounts, unmounts, label changes and the application
    // coming to the front each refresh the drives; then one refresh.
    void watchUsbDrives();
    bool isWatching() const { return watching_; }
    enum class VolumeEvent { mounted, unmounted, renamed, becameActive };
    // What a watcher reports: added folders follow their volume, then the
    // drives refresh (waiting for a new volume to list when it mounted).
    void volumesChanged(VolumeEvent event);
    // A new refresh; the one before is cancelled and publishes nothing.
    void refreshUsbDrives(bool settle);
    // Runs `continuation` on the main queue once a refresh asked now, and
    // every refresh asked meanwhile, has published.
    void afterDrivesSettle(std::function<void()> continuation);
    // Lets added folders follow a remounted or renamed volume.
    void reconnectLibraryRoots();
    // True while refresh work runs off the main queue or its result waits
    // on it (tests pump until this is false).
    bool hasWorkInFlight() const { return inFlight_ > 0; }
    // How many refreshes have published their drives.
    std::int64_t publishCount() const { return publishCount_; }
    // Drives the user set up as a device although nothing on them shows it.
    MarkedDrives& markedDrives() { return marked_; }
    // Whether a volume's top folder lists, asked off the main queue while a
    // refresh settles; tests make a card unlistable for a while.
    using VolumeListing = std::function<bool(const std::filesystem::path& volume)>;
    void setVolumeListing(VolumeListing listing) { listsVolume_ = std::move(listing); }

    // ---- Lookups ----------------------------------------------------------
    std::vector<std::string> sampleRoots(const DeviceDrive& drive) const;
    std::optional<DeviceDrive> drive(const std::string& id) const;
    // The drive whose roots hold a record's root path, exactly.
    std::optional<DeviceDrive> driveHoldingSample(const std::string& rootPath) const;
    bool isAvailable(const UsbSelection& selection) const;
    std::vector<SampleRecord> usbSamples(const UsbSelection& selection) const;

    // ---- Writes to a card -------------------------------------------------
    // The drive's one write turn, handed to `work` on the main queue; the
    // turn is given up when the last copy of it goes.
    using DriveTurn = std::shared_ptr<FileWriteSerializer::Turn>;
    void withDriveTurn(const UsbDrive& drive, std::function<void(DriveTurn)> work);
    // Unmounts and powers the drive off after its writes; a failure is shown.
    void ejectUsb(const UsbDrive& drive);

    // ---- Owned devices and the drum machine --------------------------------
    void setDeviceOwned(const std::string& id, bool owned);
    // Replaces the drum pattern's tracks by the samples (a bank's, in slot
    // order where they lie in slots), as one undo step.
    static constexpr const char* tryBankStepName = "Try Bank in Drum Machine";
    void loadBankIntoDrums(const std::vector<SampleRecord>& records);

private:
    struct Refresh;
    struct Reading;
    void waitForVolumes(std::shared_ptr<Refresh> refresh);
    void readDrives(std::shared_ptr<Refresh> refresh);
    void publish(Reading reading);
    void syncUsbRoots();
    bool isCurrent(const Refresh& refresh) const;
    // Runs `work` off the main queue and hands its result (none when it
    // threw) back on it.
    template <class Result>
    void offMain(std::function<Result()> work, std::function<void(std::optional<Result>)> done);

    DevicesHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool watching_ = false;
    std::shared_ptr<void> mountWatch_;
    std::optional<Signal<>::Connection> activeObserver_;
    std::int64_t publishCount_ = 0;
    std::int64_t generation_ = 0;
    int inFlight_ = 0;
    std::vector<TaskHandle> running_;
    std::vector<std::function<void()>> settleWaiters_;
    MarkedDrives marked_;
    VolumeListing listsVolume_;
    FileWriteSerializer turns_;
};

VELK_AREA(DevicesCoordinator);

}  // namespace velk
