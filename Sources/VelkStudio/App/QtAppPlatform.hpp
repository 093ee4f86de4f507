#pragma once

#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

namespace velk {

// The desktop through Qt: the application's clipboard.
class QtAppPlatform final : public AppPlatform {
public:
    bool copyText(const std::string& text) override;
};

}  // namespace velk
