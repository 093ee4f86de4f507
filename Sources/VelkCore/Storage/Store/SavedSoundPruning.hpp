#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velk {

using SampleIDSet = std::unordered_set<std::int64_t>;

// What became of the samples a saved drum or melody document refers to.
struct SavedSoundReconciliation {
    SampleIDSet removed;                  // no row in the library any more
    SampleIDSet offline;                  // not loaded now, but still a row
    std::optional<std::string> problem;   // why the library check failed

    bool failed() const noexcept { return problem.has_value(); }
    bool operator==(const SavedSoundReconciliation&) const = default;
};

// The pure decisions behind reconciling saved references with the library.
namespace SavedSoundPruning {

// `offline` is asked once with the candidates (ids neither loaded nor the
// unassigned id) and answers which of them still have a row. When it throws,
// nothing is called removed or offline and `problem` holds its sentence, so
// the caller keeps every reference.
SavedSoundReconciliation match(const std::vector<std::int64_t>& ids,
                               const std::function<bool(std::int64_t)>& inLibrary,
                               const std::function<SampleIDSet(const SampleIDSet&)>& offline,
                               std::optional<std::int64_t> unassigned);

// The same decision from a set of existing ids the caller holds; without it
// nothing can be called removed.
SampleIDSet removed(const std::vector<std::int64_t>& ids, const std::function<bool(std::int64_t)>& inLibrary,
                    const std::optional<SampleIDSet>& existing, std::optional<std::int64_t> unassigned);

}  // namespace SavedSoundPruning

}  // namespace velk
