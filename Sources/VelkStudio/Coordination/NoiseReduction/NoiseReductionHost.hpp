#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

struct SampleRecord;

// What noise reduction needs of the application model. The model implements
// it (NoiseReductionLink.cpp); tests may give a double.
class NoiseReductionHost : public ModelHost {
public:
    // A record's clamped trim.
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;

    // The noise-reduction model is installed; else the user is asked for it,
    // and `retry` runs once it is.
    virtual bool hasNoiseModel() const = 0;
    virtual void askForNoiseModel(std::function<void()> retry) = 0;
    // The sentence saying this build cannot obtain the missing model; none
    // while it is installed or can be downloaded.
    virtual std::optional<std::string> noiseModelNotOffered() const { return std::nullopt; }
    // Each sample's edit changed by `change`, as one step named `actionName`.
    virtual void changeEdits(const std::vector<std::int64_t>& ids, const std::string& actionName,
                             const std::function<void(SampleEdit&)>& change) = 0;
    // Plays a library sample from its start, as an audition that is not a play.
    virtual void audition(const SampleRecord& record) = 0;
};

}  // namespace velk
