// The duplicate search.

#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"

#include <memory>
#include <set>
#include <vector>

#include "VelkCore/Features/Library/Duplicates/DuplicateFinder.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesHost.hpp"

namespace velk {

void DuplicatesCoordinator::findDuplicates() {
    LibraryStore* store = host_.store();
    if (!store) return;
    if (!duplicateSearch_.modify([](DuplicateSearch& search) { return search.begin(); })) return;
    const std::set<std::int64_t>& unavailable = host_.unavailableRootIDs();
    DuplicateFinder::RootIDSet roots(unavailable.begin(), unavailable.end());
    // Published while the model lives, which owns this coordinator.
    const std::shared_ptr<DuplicatesCoordinator> self(host_.lifetime().lock(), this);
    // The search always ends with a result, empty when the library could
    // not be read, so the sheet never waits forever.
    host_.holdStoreTask(BackgroundTask::runPublishing<DuplicatesCoordinator, std::vector<DuplicateGroup>>(
        host_.queue(), self,
        [store, roots = std::move(roots)](const TaskHandle&) { return DuplicateFinder::find(*store, roots); },
        [store](DuplicatesCoordinator& duplicates) { return duplicates.host_.store() == store; },
        [](DuplicatesCoordinator& duplicates, std::vector<DuplicateGroup> groups) {
            duplicates.duplicateSearch_.modify([&](DuplicateSearch& search) { (void)search.finish(groups); });
        }));
}

void DuplicatesCoordinator::hid(const std::unordered_set<std::int64_t>& ids) {
    duplicateSearch_.modify([&](DuplicateSearch& search) { search.hid(ids); });
}

}  // namespace velk
