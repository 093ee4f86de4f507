#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

class MainQueue;
class SampleTable;
struct SampleRecord;

// What noise reduction needs of the rest of the application model. The model
// implements it; tests of the model reach it through the model.
class NoiseReductionHost {
public:
    virtual ~NoiseReductionHost() = default;

    // Held weakly by work that may outlive the model.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;

    // Every record by id (a tracked read), a record's clamped trim, and the
    // focused sample.
    virtual const SampleTable& samples() const = 0;
    virtual std::optional<SampleTrim> clampedTrim(const SampleRecord& record) const = 0;
    virtual std::optional<std::int64_t> selectedID() const = 0;

    // The noise-reduction model is installed; else the user is asked for it,
    // and `retry` runs once it is.
    virtual bool hasNoiseModel() const = 0;
    virtual void askForNoiseModel(std::function<void()> retry) = 0;
    // Each sample's edit changed by `change`, as one step named `actionName`.
    virtual void changeEdits(const std::vector<std::int64_t>& ids, const std::string& actionName,
                             const std::function<void(SampleEdit&)>& change) = 0;
    // Plays a library sample from its start, as an audition that is not a play.
    virtual void audition(const SampleRecord& record) = 0;

    // The status line and the error road.
    virtual void setStatusMessage(std::string text) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
};

}  // namespace velk
