/*
 * Sorts the sample ids a saved document refers to into those gone from the library and those
 * merely not loaded. Both functions apply the same filter; one then asks a callback which ids
 * exist, the other looks them up in a set.
 */
#include "VelkCore/Storage/Store/SavedSoundPruning.hpp"

#include <exception>

namespace velk::SavedSoundPruning {

SavedSoundReconciliation match(const std::vector<std::int64_t>& ids,
                               const std::function<bool(std::int64_t)>& inLibrary,
                               const std::function<SampleIDSet(const SampleIDSet&)>& offline,
                               std::optional<std::int64_t> unassigned) {
    SampleIDSet candidates;
    for (std::int64_t id : ids) {
        // An empty `unassigned` is unequal to every id, so then no id is exempt. Ids 4, 4, 7, 9
        // with 7 loaded and 9 unassigned leave the one candidate 4.
        if (id != unassigned && !inLibrary(id)) candidates.insert(id);
    }
    SampleIDSet existing;
    try {
        existing = offline(candidates);
    } catch (const std::exception& error) {
        return SavedSoundReconciliation{{}, {}, std::string(error.what())};
    }
    SavedSoundReconciliation result;
    for (std::int64_t id : candidates) {
        // Walking the candidates, not the answer, keeps ids that were not asked about out of the
        // result.
        if (existing.contains(id)) {
            result.offline.insert(id);
        } else {
            result.removed.insert(id);
        }
    }
    return result;
}

SampleIDSet removed(const std::vector<std::int64_t>& ids, const std::function<bool(std::int64_t)>& inLibrary,
                    const std::optional<SampleIDSet>& existing, std::optional<std::int64_t> unassigned) {
    SampleIDSet out;
    if (!existing) return out;
    for (std::int64_t id : ids) {
        if (id != unassigned && !inLibrary(id) && !existing->contains(id)) out.insert(id);
    }
    return out;
}

}  // namespace velk::SavedSoundPruning
