#pragma once

#include <optional>
#include <string>

#include "VelkCore/Features/Updates/ReleaseChannel.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class MainQueue;
class SettingsHost;
enum class SettingsTab;

// The stored settings the settings window binds ("settings.tab",
// "updates.automaticCheck", "updates.channel") as observed values, so two
// controls on one key stay in step and a tab chosen elsewhere shows at once.
// A write from any thread is picked up on the main queue.
class SettingsCoordinator {
public:
    SettingsCoordinator(Preferences& preferences, MainQueue& queue);
    // Over the model's settings and queue.
    explicit SettingsCoordinator(SettingsHost& host);
    ~SettingsCoordinator();
    SettingsCoordinator(const SettingsCoordinator&) = delete;
    SettingsCoordinator& operator=(const SettingsCoordinator&) = delete;

    // The stored tab name, as stored; none when nothing is.
    const Observed<std::optional<std::string>>& tabName() const { return tabName_; }
    // On when nothing is stored.
    const Observed<bool>& automaticUpdateChecks() const { return automaticUpdateChecks_; }
    // Stable when nothing or an unknown name is stored.
    const Observed<ReleaseChannel>& channel() const { return channel_; }

    // The window's writes: each stores at once.
    void storeTab(SettingsTab tab);
    void setAutomaticUpdateChecks(bool on);
    void setIncludeBetaVersions(bool on);

private:
    void refresh();

    Preferences& preferences_;
    MainQueue& queue_;
    Observed<std::optional<std::string>> tabName_;
    Observed<bool> automaticUpdateChecks_{true};
    Observed<ReleaseChannel> channel_{ReleaseChannel::stable};
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    Preferences::ChangeSubscription subscription_;
};

VELK_AREA(SettingsCoordinator);

}  // namespace velk
