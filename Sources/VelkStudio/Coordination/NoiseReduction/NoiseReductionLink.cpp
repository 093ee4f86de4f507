// The application model as the host of noise reduction.

#include "VelkStudio/Composition/Settings/ModelPackRowValues.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionHost.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Passes each request on to the area that owns the matter. Availability, the prompt and the reason
// for not offering must all name the same model feature, or the user would be asked for a model
// other than the one checked.
class NoiseReductionLink final : public ModelLink<NoiseReductionHost> {
public:
    using ModelLink::ModelLink;

    std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const override {
        return area<FocusCoordinator>(model_).clampedTrim(record);
    }
    bool hasNoiseModel() const override { return model_.modelState().isAvailable(ModelFeature::noiseReduction); }
    // The retry is handed on and may run after this call has returned, so it has to guard its own
    // lifetime, as the one from reduceNoise does.
    void askForNoiseModel(std::function<void()> retry) override {
        area<ModelPacksCoordinator>(model_).prompt(ModelFeature::noiseReduction, std::move(retry));
    }
    std::optional<std::string> noiseModelNotOffered() const override {
        const auto pack = model_.modelState().unobtainable(ModelFeature::noiseReduction);
        // The explicit optional is needed: a plain string and nullopt have no common type for the
        // conditional.
        return pack ? std::optional(ModelPackTexts::notOfferedBrief(*pack)) : std::nullopt;
    }
    void changeEdits(const std::vector<std::int64_t>& ids, const std::string& actionName,
                     const std::function<void(SampleEdit&)>& change) override {
        area<TrimCoordinator>(model_).changeEdits(ids, actionName, change);
    }
    void audition(const SampleRecord& record) override { area<PlaybackCoordinator>(model_).playSample(record, 0, false, false, 0); }
};

// The coordinator keeps only a reference to its host, so ownership of the link is handed over
// together with it.
VELK_MADE_AREA(NoiseReductionCoordinator, 60, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<NoiseReductionCoordinator>(std::make_unique<NoiseReductionLink>(model));
})
}  // namespace velk
