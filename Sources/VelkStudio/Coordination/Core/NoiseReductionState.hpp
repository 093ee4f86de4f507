#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// The noise-reduction jobs that run now, by sample id; none at first. The
// noise-reduction coordination adds their progress and results.
class NoiseReductionState {
public:
    const std::set<std::int64_t>& jobs() const { return jobs_.get(); }
    bool isRunning(std::int64_t sampleID) const { return jobs().count(sampleID) > 0; }
    void setJobs(std::set<std::int64_t> jobs) { jobs_.set(std::move(jobs)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const { return {{"jobs", &jobs_}}; }

private:
    Observed<std::set<std::int64_t>> jobs_;
};

}  // namespace velk
