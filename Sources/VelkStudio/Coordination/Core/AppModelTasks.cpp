// The background work the model holds until it ends.

#include <algorithm>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"

namespace velk {

void AppModel::holdStoreTask(TaskHandle task) {
    std::erase_if(storeTasks_, [](const TaskHandle& held) { return held.isFinished(); });
    storeTasks_.push_back(std::move(task));
}

bool AppModel::hasRunningJobs() const {
    // A drive refresh still reading cards will yet publish the drives.
    if (area<DevicesCoordinator>(const_cast<AppModel&>(*this)).hasWorkInFlight()) return true;
    // A language model check started by the opening will yet set the
    // language capability, over any set since.
    if (area<ModelPacksCoordinator>(const_cast<AppModel&>(*this)).hasWorkInFlight()) return true;
    return std::any_of(storeTasks_.begin(), storeTasks_.end(), [](const TaskHandle& task) { return !task.isFinished(); });
}

void AppModel::waitForStoreTasks() {
    // Pictures, orders and searches stop early; writes of the user's files
    // never read the flag and run to their end.
    for (const TaskHandle& task : storeTasks_) task.cancel();
    for (const TaskHandle& task : storeTasks_) task.wait();
    storeTasks_.clear();
}

}  // namespace velk
