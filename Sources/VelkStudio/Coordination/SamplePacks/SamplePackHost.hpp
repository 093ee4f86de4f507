#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class CollectionsState;

// What exports of selections and sample packs need of the application model.
class SamplePackHost : public ModelHost {
public:
    virtual CollectionsState& collections() = 0;
    // The sample editor's stored trim, as stored.
    virtual std::optional<SampleTrim> storedTrim(std::int64_t id) const = 0;
};

// The application model's side (SamplePackLink.cpp).
std::unique_ptr<SamplePackHost> makeSamplePackHost(AppModel& model);

}  // namespace velk
