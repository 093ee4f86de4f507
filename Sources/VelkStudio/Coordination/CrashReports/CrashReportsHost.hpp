#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

// What the crash-report offers need of the application model. The model
// implements it; tests may give a double.
class CrashReportsHost : public ModelHost {
public:
    // The data folder given at start; none: the user's.
    virtual std::optional<std::filesystem::path> dataFolder() const = 0;
    virtual std::string applicationVersion() const = 0;
    // No report left to offer: the label-sharing prompt may follow.
    virtual void maybePresentContributionPrompt() = 0;
};

}  // namespace velk
