/*
 * Carries out the collection changes that take more than a plain setter. Cover steps run inside
 * one modify and pass back the edit's own answer, matched by the token pickCover returned. The
 * description and sample-pack changes look at the current value first and return before writing
 * when there is nothing to do.
 */
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

#include <algorithm>

#include "VelkCore/Features/Library/Collections/CollectionDescription.hpp"

namespace velk {

std::int64_t CollectionsState::subCollectionCount(std::int64_t id) const {
    const auto& all = records();
    return std::count_if(all.begin(), all.end(), [id](const CollectionRecord& record) { return record.parentID == id; });
}

int CollectionsState::pickCover(std::int64_t collectionID) {
    return coverEdit_.modify([collectionID](CollectionCoverEdit& edit) { return edit.pick(collectionID); });
}

bool CollectionsState::coverPrepared(int token) {
    return coverEdit_.modify([token](CollectionCoverEdit& edit) { return edit.prepared(token); });
}

bool CollectionsState::coverSaved(int token) {
    return coverEdit_.modify([token](CollectionCoverEdit& edit) { return edit.saved(token); });
}

bool CollectionsState::coverFailed(const std::string& message, int token) {
    return coverEdit_.modify([&message, token](CollectionCoverEdit& edit) { return edit.failed(message, token); });
}

void CollectionsState::refreshDescriptionTarget(std::int64_t collectionID) {
    const auto& target = descriptionTarget_.untracked();
    if (!target || target->id != collectionID) return;
    descriptionTarget_.set(collection(collectionID));
}

void CollectionsState::replaceDescription(const std::optional<std::string>& text, std::int64_t collectionID) {
    const auto& all = records_.untracked();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [collectionID](const CollectionRecord& record) { return record.id == collectionID; });
    // Leaving before modify keeps an unknown id from notifying observers.
    if (found == all.end()) return;
    // The search gives a const iterator, so its position is what reaches the writable vector
    // inside modify.
    const auto index = static_cast<std::size_t>(found - all.begin());
    auto stored = CollectionDescription::cleaned(text);
    records_.modify([&](std::vector<CollectionRecord>& records) { records[index].description = std::move(stored); });
}

void CollectionsState::openSamplePack(std::int64_t collectionID) {
    // While a run is going, opening collection 7 leaves the present target as it was.
    if (samplePackRun_.untracked().isRunning()) return;
    if (!std::holds_alternative<SamplePackRun::Idle>(samplePackRun_.untracked().phase))
        samplePackRun_.modify([](SamplePackRun& run) { run.dismiss(); });
    // Set last, so observers of the new target already find the old run dismissed.
    samplePackTarget_.set(collectionID);
}

}  // namespace velk
