#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppServices;
class MapState;
struct AnalysisSnapshot;

// What the sound map's side of the model needs of the application model.
// The model implements it; tests may give a double.
class MapHost : public ModelHost {
public:
    // The map's settings: colour mode, axes, the sweep and the dots.
    virtual MapState& mapState() = 0;
    // The colouring and layout jobs and their tokens.
    virtual AppServices& services() = 0;
    // The library's analysis (a tracked read), and the points it draws now
    // (none: all of them).
    virtual std::shared_ptr<const AnalysisSnapshot> snapshot() const = 0;
    virtual std::optional<BitSet> mapMask(const AnalysisSnapshot& analysis) = 0;
    // Folders whose files cannot be reached: their dots are unavailable.
    virtual const std::set<std::int64_t>& unavailableRootIDs() const = 0;
    // The group legend for what the map shows now.
    virtual void clusterInfoForCurrentFilter() = 0;
};

}  // namespace velk
