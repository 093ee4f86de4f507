#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class PendingAreasHost;

// A log of calls between areas that leave nothing else to read: the map's
// analysis snapshot asked for, the places list rebuilt, a drum pattern to be
// stored. Tests and velkdev read it to see that a call was made.
class PendingAreasCoordinator {
public:
    explicit PendingAreasCoordinator(PendingAreasHost& host) : host_(host) {}
    PendingAreasCoordinator(const PendingAreasCoordinator&) = delete;
    PendingAreasCoordinator& operator=(const PendingAreasCoordinator&) = delete;

    // Notes a call. The latest calls (up to 1024), with the argument where
    // one is given ("loadAnalysisSnapshotAsync clap-2").
    void notePlaceholder(std::string call);
    const std::vector<std::string>& placeholderCalls() const { return placeholderCalls_; }
    // How often the places list was rebuilt, and which analysis snapshots
    // were asked for.
    int placesRefilters() const;
    std::vector<std::string> analysisLoads() const;

private:
    PendingAreasHost& host_;
    std::vector<std::string> placeholderCalls_;
};

VELK_AREA(PendingAreasCoordinator);

}  // namespace velk
