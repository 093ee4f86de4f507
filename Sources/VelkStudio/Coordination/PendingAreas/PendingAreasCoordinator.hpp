#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class PendingAreasHost;

// The calls other areas make of areas not built yet: collections, the drum
// grooves' store, project settings and USB drives. Each notes its call
// (`placeholderCalls()`) until its area replaces it.
class PendingAreasCoordinator {
public:
    explicit PendingAreasCoordinator(PendingAreasHost& host) : host_(host) {}
    PendingAreasCoordinator(const PendingAreasCoordinator&) = delete;
    PendingAreasCoordinator& operator=(const PendingAreasCoordinator&) = delete;

    // The sheets and problems those areas will own; the root's
    // sheets and the status bar read them already.
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(bool, showKit, setShowKit)
    VELK_OBSERVED_FIELD(bool, showExport, setShowExport)
    // The samples the export sheet was opened for; none: the selection.
    VELK_OBSERVED_FIELD(std::optional<std::vector<std::int64_t>>, exportIDs, setExportIDs)
    // Notes a call of any area not built yet. The latest calls (up to 1024),
    // with the argument where one is given ("loadAnalysisSnapshotAsync clap-2").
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
