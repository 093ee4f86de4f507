#pragma once

// Which species can occur at a place, from the location model, remembered
// per 0.01-degree grid cell for as long as the filter lives. Safe to use from
// several threads: only the cache is shared, and predictions run outside its
// lock (two threads may work out one cell at once; both keep the same value).

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesAllowed.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLocationModel.hpp"

namespace velk {

class GeoPoint;

class SpeciesLocationFilter final {
public:
    // The detector's list is only checked to be there.
    SpeciesLocationFilter(SpeciesLocationModel model, SpeciesLabels geoLabels,
                          float threshold = SpeciesLocationModel::defaultThreshold);

    // Both label lists, then the location model. Throws ModelLoadError.
    static std::shared_ptr<SpeciesLocationFilter> load(ModelRuntime& runtime = ModelRuntime::torch());

    // (round(latitude x 100) + 9000) x 36001 + round(longitude x 100) + 18000,
    // halves away from zero: one number per cell within +-90 / +-180.
    static std::int64_t cell(double latitude, double longitude);
    static std::int64_t cell(const GeoPoint& place);

    // The species of the place's cell over the whole year. Throws
    // ModelPredictionError; a failed prediction is not remembered.
    SpeciesAllowed allowed(const GeoPoint& place) const;

    float threshold() const { return threshold_; }
    const SpeciesLabels& geoLabels() const { return geoLabels_; }

private:
    SpeciesLocationModel model_;
    SpeciesLabels geoLabels_;
    float threshold_;
    mutable std::mutex lock_;
    mutable std::unordered_map<std::int64_t, SpeciesAllowed> cache_;
};

}  // namespace velk
