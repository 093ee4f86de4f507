#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"

namespace velk {

// What a drive is busy with.
enum class DriveTask { settingUp, normalizing };

// Work that writes to one drive: setting it up for a profile, or matching the
// levels of its samples.
struct DriveJob {
    struct SetUp {
        DeviceDrive drive;  // the drive and the profile to set it up for
        bool operator==(const SetUp&) const = default;
    };
    struct Normalize {
        DeviceDrive drive;  // the drive and its matched profile
        bool operator==(const Normalize&) const = default;
    };
    std::variant<SetUp, Normalize> work;

    static DriveJob setUp(DeviceDrive drive) { return DriveJob{SetUp{std::move(drive)}}; }
    static DriveJob normalize(DeviceDrive drive) { return DriveJob{Normalize{std::move(drive)}}; }
    bool operator==(const DriveJob&) const = default;

    const DeviceDrive& drive() const;
    // The drive's key, as UsbDrive::id gives it.
    std::string driveID() const { return drive().id(); }
    const std::string& driveName() const { return drive().name(); }
    DriveTask task() const;
};

// Keeps jobs on one drive from overlapping: at most one runs per drive, the
// rest wait in order; drives are independent. It does no work itself: the
// devices coordination runs what it starts and reports back with `finish`.
// A plain value used on the main queue only.
class DriveTasks {
public:
    struct Entry {
        std::int64_t ticket = 0;
        DriveJob job;
        bool operator==(const Entry&) const = default;
    };
    struct Started {
        std::int64_t ticket = 0;
        bool operator==(const Started&) const = default;
    };
    struct Queued {
        std::int64_t ticket = 0;
        bool operator==(const Queued&) const = default;
    };
    using Admission = std::variant<Started, Queued>;
    struct Finished {
        std::optional<Entry> next;  // started now: the caller runs it
        std::vector<DriveJob> dropped;
        bool operator==(const Finished&) const = default;
    };

    // Tickets count up from 1 and are never reused; the same job asked for
    // twice runs twice.
    Admission request(DriveJob job);
    // Ends the running job `ticket` on the drive; any other ticket changes
    // nothing. A drive that is gone drops what waited on it.
    Finished finish(std::int64_t ticket, const std::string& driveID, bool driveIsConnected);

    std::optional<DriveTask> task(const std::string& driveID) const;
    bool isBusy(const std::string& driveID) const { return running_.contains(driveID); }
    // Drives whose running job matches levels; a waiting one does not count.
    std::set<std::string> normalizingDrives() const;

    bool operator==(const DriveTasks&) const = default;

private:
    std::map<std::string, Entry> running_;
    std::map<std::string, std::vector<Entry>> waiting_;  // a key only while its list is not empty
    std::int64_t lastTicket_ = 0;
};

}  // namespace velk
