/*
 * Wraps the location model: loads it, asks it for species scores at a place, and turns dates into
 * the weeks it takes. A prediction packs latitude, longitude and week into one row of three floats
 * and returns the scores as a vector. Loading runs one prediction as a warm-up through the same
 * path.
 */
#include "VelkCore/Features/Recording/Species/SpeciesLocationModel.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

#include "VelkCore/Features/Audio/ML/Runtime/ModelEmbedding.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesLabels.hpp"

namespace velk {

namespace {

constexpr std::string_view locationDisplayName = "BirdNET location";
constexpr int weeksInYear = 48;

}  // namespace

SpeciesLocationModel SpeciesLocationModel::load(ModelRuntime& runtime) {
    auto warmUp = [](LoadedModel& model) {
        SpeciesLocationModel(ModelEmbedding::borrowed(model)).probabilities(0, 0, std::nullopt);
    };
    try {
        return SpeciesLocationModel(ModelLocator::load(std::string(modelName), MLComputeUnits::cpuOnly, warmUp, runtime));
    } catch (const ModelLoadError&) {
        // Passed on as it is; other standard exceptions become a ModelLoadError below, so callers
        // have one type to catch.
        throw;
    } catch (const std::exception& error) {
        throw ModelLoadError::failed(error.what());
    }
}

bool SpeciesLocationModel::isInstalled() {
    return ModelLocator::exists(modelName) && ModelLocator::resource(SpeciesLabels::geoFile).has_value();
}

std::vector<float> SpeciesLocationModel::probabilities(double latitude, double longitude,
                                                       std::optional<int> week) const {
    const bool knownWeek = week && *week >= 1 && *week <= weeksInYear;
    // The input view only points at this array, so it must live until predict returns. -1 tells
    // the model that no week is given.
    std::array<float, 3> values{static_cast<float>(latitude), static_cast<float>(longitude),
                                knownWeek ? static_cast<float>(*week) : -1.0f};
    const std::vector<NamedArray> inputs{
        NamedArray{"location", StridedArrayView{values.data(), {1, 3}, {}, StridedArrayView::ElementType::float32}}};
    const ModelPrediction prediction =
        ModelEmbedding::predicting(locationDisplayName, [&] { return model_->predict(inputs); });
    const StridedArrayView* output = prediction.find("probabilities");
    if (!output) throw ModelPredictionError(std::string(locationDisplayName), "missing output");
    return contiguousFloats(*output);
}

int SpeciesLocationModel::week(double date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    icu::TimeZone* zone = timeZone.empty()
                              ? icu::TimeZone::createDefault()
                              : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                    icu::StringPiece(timeZone.data(), static_cast<std::int32_t>(timeZone.size()))));
    icu::GregorianCalendar calendar(zone, status);  // adopts the zone
    int day = 1;
    int days = 365;
    // If the calendar fails, day 1 of 365 stays and the result is week 1.
    if (U_SUCCESS(status)) {
        calendar.setTime(date * 1000.0, status);
        const int32_t dayOfYear = calendar.get(UCAL_DAY_OF_YEAR, status);
        const int32_t yearDays = calendar.getActualMaximum(UCAL_DAY_OF_YEAR, status);
        if (U_SUCCESS(status) && dayOfYear > 0 && yearDays > 0) {
            day = dayOfYear;
            days = yearDays;
        }
    }
    // Splits the year into 48 equal parts, not calendar weeks: in a 365-day year day 7 gives 0.92,
    // so week 1, and day 8 gives 1.05, so week 2.
    const auto weekOfYear = static_cast<int>(std::ceil(double(day) / double(days) * weeksInYear));
    return std::clamp(weekOfYear, 1, weeksInYear);
}

}  // namespace velk
