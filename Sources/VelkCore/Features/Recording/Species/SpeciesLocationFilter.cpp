/*
 * Answers which species may occur at a place by running the location model and keeping the result
 * under the number of the place's grid cell. A later place in the same cell gets the kept result
 * without a prediction. The label list and the threshold turn the model's scores into the allowed
 * species.
 */
#include "VelkCore/Features/Recording/Species/SpeciesLocationFilter.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

namespace {

constexpr std::int64_t latitudeOffset = 9000;
constexpr std::int64_t longitudeOffset = 18000;
constexpr std::int64_t cellColumns = 36001;  // 0.01-degree columns from -180 to 180 inclusive

}  // namespace

SpeciesLocationFilter::SpeciesLocationFilter(SpeciesLocationModel model, SpeciesLabels geoLabels, float threshold)
    : model_(std::move(model)), geoLabels_(std::move(geoLabels)), threshold_(threshold) {}

std::shared_ptr<SpeciesLocationFilter> SpeciesLocationFilter::load(ModelRuntime& runtime) {
    const std::optional<SpeciesLabels> detector = SpeciesLabels::load(SpeciesLabels::detectorFile);
    std::optional<SpeciesLabels> geo = SpeciesLabels::load(SpeciesLabels::geoFile);
    // Both lists are checked before the model is loaded, so a missing one fails early.
    if (!detector || !geo) throw ModelLoadError::notFound("species labels");
    return std::make_shared<SpeciesLocationFilter>(SpeciesLocationModel::load(runtime), std::move(*geo),
                                                   SpeciesLocationModel::defaultThreshold);
}

std::int64_t SpeciesLocationFilter::cell(double latitude, double longitude) {
    const auto a = static_cast<std::int64_t>(std::round(latitude * 100));
    const auto b = static_cast<std::int64_t>(std::round(longitude * 100));
    // 52.52, 13.41 gives (5252 + 9000) x 36001 + 1341 + 18000 = 513105593.
    return (a + latitudeOffset) * cellColumns + (b + longitudeOffset);
}

std::int64_t SpeciesLocationFilter::cell(const GeoPoint& place) { return cell(place.latitude(), place.longitude()); }

SpeciesAllowed SpeciesLocationFilter::allowed(const GeoPoint& place) const {
    const std::int64_t key = cell(place);
    {
        std::lock_guard guard(lock_);
        // Copied out under the lock, since another thread may assign to the same entry.
        if (const auto found = cache_.find(key); found != cache_.end()) return found->second;
    }
    const std::vector<float> probabilities = model_.probabilities(place.latitude(), place.longitude(), std::nullopt);
    SpeciesAllowed allowed(probabilities, geoLabels_, threshold_);
    std::lock_guard guard(lock_);
    cache_.insert_or_assign(key, allowed);
    return allowed;
}

}  // namespace velk
