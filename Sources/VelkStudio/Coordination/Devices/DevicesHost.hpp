#pragma once

#include <functional>
#include <memory>

#include "VelkCore/Features/Library/Indexing/IndexingSchedule.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class DevicesState;
class DrumBankCalls;
class DrumState;
class VolumeSource;
struct SidebarSelection;

// What drive watching, the transient roots and the drive lookups need of the
// application model. The model's adaptor is DevicesLink.cpp; tests give a
// double over a store and folders standing for cards.
class DevicesHost : public ModelHost {
public:
    virtual DevicesState& devices() = 0;
    // The mounted volumes drives are listed from; safe to read off the main queue.
    virtual std::shared_ptr<VolumeSource> volumes() = 0;
    // Seconds on a steady clock (the queue's virtual clock in tests).
    virtual double uptime() const = 0;
    // The handle of the newest refresh and the count of refresh requests,
    // which writers compare to know the drives have settled.
    virtual Task& usbRefreshTask() = 0;
    virtual std::int64_t& usbRefreshCount() = 0;
    // Starts the system's mount notifications, each calling `changed` on the
    // main queue; none where nothing is watched (tests and tools announce
    // mounts themselves). Dropping the handle stops them.
    virtual std::shared_ptr<void> watchMounts(std::function<void()> changed) = 0;

    virtual void reloadSamples(bool refreshing) = 0;
    virtual void startIndexing(const IndexingSchedule::Scan& scan) = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;
    // Added folders moved or learned their volume: the folder list, records
    // and watcher follow, and the roots named are indexed.
    virtual void followReconnectedRoots(const IndexingSchedule::Scan& scan) = 0;

    // The drum pattern and the drum calls trying a bank makes.
    virtual DrumState& drumState() = 0;
    virtual DrumBankCalls& drumCalls() = 0;
};

}  // namespace velk
