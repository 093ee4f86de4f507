/*
 * Tracks one running job and a first-in, first-out queue per drive. `request` starts or queues a
 * job, and `finish` frees the drive and promotes the next one. The caller must run each started
 * entry and report its ticket, or the drive stays busy.
 */
#include "VelkCore/Features/Devices/Drives/DriveTasks.hpp"

namespace velk {

const DeviceDrive& DriveJob::drive() const {
    // The spelled-out return type matters: without it the lambda would return a copy, and the
    // reference handed out would dangle.
    return std::visit([](const auto& each) -> const DeviceDrive& { return each.drive; }, work);
}

DriveTask DriveJob::task() const {
    return std::holds_alternative<SetUp>(work) ? DriveTask::settingUp : DriveTask::normalizing;
}

DriveTasks::Admission DriveTasks::request(DriveJob job) {
    // Read before the job is moved into the entry.
    const std::string id = job.driveID();
    Entry entry{++lastTicket_, std::move(job)};
    if (!running_.contains(id)) {
        running_.emplace(id, std::move(entry));
        return Started{lastTicket_};
    }
    waiting_[id].push_back(std::move(entry));
    return Queued{lastTicket_};
}

DriveTasks::Finished DriveTasks::finish(std::int64_t ticket, const std::string& driveID, bool driveIsConnected) {
    const auto running = running_.find(driveID);
    // A late report of ticket 3 cannot end ticket 5, which has started since.
    if (running == running_.end() || running->second.ticket != ticket) return {};
    running_.erase(running);
    const auto waiting = waiting_.find(driveID);
    if (waiting == waiting_.end()) return {};
    Finished finished;
    if (!driveIsConnected) {
        for (Entry& entry : waiting->second) finished.dropped.push_back(std::move(entry.job));
        waiting_.erase(waiting);
        return finished;
    }
    finished.next = std::move(waiting->second.front());
    waiting->second.erase(waiting->second.begin());
    if (waiting->second.empty()) waiting_.erase(waiting);
    // Copied, not moved, since the caller needs the same entry and ticket to run it.
    running_.emplace(driveID, *finished.next);
    return finished;
}

std::optional<DriveTask> DriveTasks::task(const std::string& driveID) const {
    const auto running = running_.find(driveID);
    if (running == running_.end()) return std::nullopt;
    return running->second.job.task();
}

std::set<std::string> DriveTasks::normalizingDrives() const {
    std::set<std::string> drives;
    for (const auto& [id, entry] : running_)
        if (entry.job.task() == DriveTask::normalizing) drives.insert(id);
    return drives;
}

}  // namespace velk
