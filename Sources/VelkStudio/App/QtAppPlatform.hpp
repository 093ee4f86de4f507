#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/AppPlatform.hpp"

class QObject;

namespace velk {

// The desktop through Qt: the application's clipboard, and its quitting.
// Make it after the QApplication.
class QtAppPlatform final : public AppPlatform {
public:
    QtAppPlatform();
    ~QtAppPlatform() override;
    bool copyText(const std::string& text) override;

private:
    std::unique_ptr<QObject> quitContext_;  // ends the quit connection with the platform
};

}  // namespace velk
