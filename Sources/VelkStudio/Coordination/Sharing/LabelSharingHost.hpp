#pragma once

#include <memory>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What the sharing of hand-made labels needs of the application model.
class LabelSharingHost : public ModelHost {
public:
    // Notes a call in the model's record of placeholder calls.
    virtual void notePlaceholder(std::string call) = 0;
    virtual const std::vector<std::string>& placeholderCalls() const = 0;
};

// The application model's side (LabelSharingLink.cpp).
std::unique_ptr<LabelSharingHost> makeLabelSharingHost(AppModel& model);

}  // namespace velk
