// The application model as the crash-report offers' host.

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsHost.hpp"

namespace velk {

class CrashReportsLink final : public CrashReportsHost {
public:
    explicit CrashReportsLink(AppModel& model) : model_(model) {}

    std::weak_ptr<void> lifetime() override { return model_.weak_from_this(); }
    MainQueue& queue() override { return model_.queue_; }
    AppPlatform& platform() override { return model_.platform(); }
    std::optional<std::filesystem::path> dataFolder() const override {
        if (model_.dataFolder_.empty()) return std::nullopt;
        return model_.dataFolder_;
    }
    std::string applicationVersion() const override { return model_.applicationVersion(); }
    void holdStoreTask(TaskHandle task) override { model_.holdStoreTask(std::move(task)); }
    void showFailure(const std::string& sentence) override { model_.showFailure(sentence); }
    void setStatusMessage(std::string message) override { model_.setStatusMessage(std::move(message)); }
    void maybePresentContributionPrompt() override { model_.maybePresentContributionPrompt(); }

private:
    AppModel& model_;
};

std::unique_ptr<CrashReportsHost> makeCrashReportsHost(AppModel& model) {
    return std::make_unique<CrashReportsLink>(model);
}

}  // namespace velk
