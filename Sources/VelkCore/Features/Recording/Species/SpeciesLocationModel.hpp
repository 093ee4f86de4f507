#pragma once

// The location model: which species may occur at a place on earth (and in a
// week of the year). Its predictions may run concurrently.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

namespace velk {

class SpeciesLocationModel final {
public:
    static constexpr std::string_view modelName = "BirdNET3Geo";
    static constexpr std::int64_t speciesCount = 14082;
    // The score from which a species counts as possible at a place.
    static constexpr float defaultThreshold = 0.03f;

    // Loads "BirdNET3Geo" on the CPU, warmed up at 0, 0 without a week.
    // Throws ModelLoadError.
    static SpeciesLocationModel load(ModelRuntime& runtime = ModelRuntime::torch());
    // The model and the resource "species_geo_labels.txt" are both there.
    static bool isInstalled();

    explicit SpeciesLocationModel(std::shared_ptr<const LoadedModel> model) : model_(std::move(model)) {}

    const std::shared_ptr<const LoadedModel>& model() const { return model_; }

    // A score per entry of the geo label list. A week outside 1 ... 48 goes
    // as none. Throws ModelPredictionError.
    std::vector<float> probabilities(double latitude, double longitude, std::optional<int> week) const;

    // The week 1 ... 48 of a date (seconds since 1970) in the Gregorian
    // calendar of a time zone (an ICU zone id; empty: the current one).
    static int week(double date, std::string_view timeZone = {});

private:
    std::shared_ptr<const LoadedModel> model_;
};

}  // namespace velk
