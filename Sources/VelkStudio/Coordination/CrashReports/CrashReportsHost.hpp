#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velk {

class AppModel;
class AppPlatform;
class MainQueue;
class TaskHandle;

// What the crash-report offers need of the application model. The model
// implements it; tests may give a double.
class CrashReportsHost {
public:
    virtual ~CrashReportsHost() = default;

    // Held weakly by work that may outlive the model; locked, it keeps the
    // model (and so the coordinator) alive.
    virtual std::weak_ptr<void> lifetime() = 0;
    virtual MainQueue& queue() = 0;
    virtual AppPlatform& platform() = 0;
    // The data folder given at start; none: the user's.
    virtual std::optional<std::filesystem::path> dataFolder() const = 0;
    virtual std::string applicationVersion() const = 0;
    // Background work the model waits for before it goes.
    virtual void holdStoreTask(TaskHandle task) = 0;
    virtual void showFailure(const std::string& sentence) = 0;
    virtual void setStatusMessage(std::string message) = 0;
    // No report left to offer: the label-sharing prompt may follow.
    virtual void maybePresentContributionPrompt() = 0;
};

// The application model's side (CrashReportsLink.cpp).
std::unique_ptr<CrashReportsHost> makeCrashReportsHost(AppModel& model);

}  // namespace velk
