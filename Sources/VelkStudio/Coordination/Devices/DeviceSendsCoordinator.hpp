#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceNormalizer.hpp"
#include "VelkCore/Features/Devices/Drives/DriveTasks.hpp"
#include "VelkCore/Features/Devices/Sending/DeviceSource.hpp"
#include "VelkCore/Features/Devices/Sending/SendTarget.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/Values/DevicePlan.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"

namespace velk {

class DeviceSendNotes;
class DeviceSendsHost;
class DriveFileCalls;
struct DeviceCollectionPlan;
struct DriveSetUpRequest;
struct SampleRecord;

// Everything between a command and a sampler's card: opening the send sheet
// on a first destination, running plain, joined and collection sends, and
// the set-up and level-matching jobs queued per drive. Every write to a card
// happens off the main queue inside that drive's one write turn, so a send
// waits for a job (or another send) on the same drive, in the order asked,
// while other drives go on. Answers come back on the main queue.
class DeviceSendsCoordinator {
public:
    explicit DeviceSendsCoordinator(DeviceSendsHost& host);
    // Waits for the writes still running.
    ~DeviceSendsCoordinator();
    DeviceSendsCoordinator(const DeviceSendsCoordinator&) = delete;
    DeviceSendsCoordinator& operator=(const DeviceSendsCoordinator&) = delete;

    // ---- Opening a send (DeviceSendsOpening.cpp) ----------------------------
    // Publishes the send being prepared, its profile, drive and first
    // destination chosen from the request, the sidebar's drive area or the
    // last destination; nothing without a recognised drive or a profile.
    void openDeviceSend(const DeviceSendRequest& request);
    // The target of the send being prepared; the empty one without a send.
    DeviceTarget deviceTarget() const;
    // What one library sample is to a send on `device`; none when the
    // library no longer holds it.
    std::optional<DeviceSource> deviceSource(std::int64_t id, const std::optional<DeviceProfile>& device) const;

    // ---- Running sends (DeviceSendsCoordinator.cpp) -------------------------------------
    // None: the send succeeded; else the sentence to show.
    using Answer = std::function<void(std::optional<std::string>)>;
    void sendToDevice(const DevicePlan& plan, const std::string& driveID, Answer answer);
    void sendJoinedToDevice(const DevicePlanCases::Joined& plan, const std::string& driveID, Answer answer);
    // The send's samples still in the library, as join sources.
    std::vector<JoinSource> deviceJoinSources() const;
    // How many joined files the send would make on `device`.
    std::int64_t deviceJoinEstimate(const DeviceProfile& device) const;

    // ---- Collection sends (DeviceSendsCoordinator.cpp) ----------------------------------
    struct CollectionInput {
        struct Child {
            std::string name;
            std::vector<std::int64_t> ids;
            bool operator==(const Child&) const = default;
        };
        std::string name;
        std::vector<std::int64_t> own;  // the samples lying in it, in the order added
        std::vector<Child> children;    // its sub-collections, in tree order
        bool operator==(const CollectionInput&) const = default;
    };
    // Only samples the library still holds; none for an unknown collection.
    std::optional<CollectionInput> deviceCollectionInput(std::int64_t id) const;
    void sendCollectionToDevice(const DeviceCollectionPlan& plan, const std::string& driveID, Answer answer);

    // ---- Drive jobs (DeviceSendsDriveJobs.cpp) ------------------------------------------
    // Works out off the main queue what setting the drive up would do and
    // publishes the request for confirmation; nothing is written.
    void requestSetUp(const UsbDrive& drive, const DeviceProfile& device);
    // A confirmed request: remembered only, or run as a drive job.
    void setUp(const DriveSetUpRequest& request);
    // Admits the job to its drive's queue: it starts, or waits its turn.
    void submitDriveTask(const DriveJob& job);
    bool isDriveConnected(const std::string& id) const;
    // The level-matching report's lines.
    static std::string normalizeSummary(const DeviceNormalizeReport& report, const std::string& drive);

    // What matches levels on a drive, off the main queue; tests hold it.
    using Normalizer = std::function<DeviceNormalizeReport(const std::filesystem::path& root)>;
    void setNormalizer(Normalizer normalizer) { normalizer_ = std::move(normalizer); }
    // The set-up's file calls (live when none); tests make them fail.
    void setDriveFileCalls(DriveFileCalls* calls) { driveFiles_ = calls; }
    // True while a write, a plan or a job's ending is still under way.
    bool hasWorkInFlight() const { return inFlight_ > 0; }

private:
    using Failure = std::optional<std::string>;
    // Runs `write` off the main queue inside the drive's write turn, then
    // `done` on the main queue with the error's sentence (none: it wrote).
    void writeInTurn(const UsbDrive& drive, std::function<void()> write, std::function<void(Failure)> done);
    // Runs `work` off the main queue, then `done` on it.
    void offMain(std::function<void()> work, std::function<void()> done);
    // What every send does once its write went through (or, for a plain
    // send, failed): forget the decoded files, re-read the drives.
    void afterWrite(const DeviceDrive& drive);
    void showNotes(const DeviceSendNotes& notes);
    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const;

    void runDriveTask(std::int64_t ticket, DriveJob job);
    void perform(const DriveJob& job, std::function<void()> done);
    void createFolders(const DeviceDrive& drive, std::function<void()> done);
    void reportDropped(const std::vector<DriveJob>& dropped);

    DeviceSendsHost& host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<TaskHandle> running_;
    int inFlight_ = 0;
    Normalizer normalizer_;
    DriveFileCalls* driveFiles_ = nullptr;
};

VELK_AREA(DeviceSendsCoordinator);

}  // namespace velk
