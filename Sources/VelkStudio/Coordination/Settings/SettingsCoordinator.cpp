/*
 * Mirrors three stored settings into observed values. The setters write only to the preferences;
 * the change observer then calls refresh, which reloads all three, so a write from a control and
 * one from elsewhere take the same path. Observed values are set on the main queue.
 */
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"

#include <string_view>

#include "VelkCore/Features/Updates/UpdateSchedule.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/Settings/SettingsHost.hpp"

namespace velk {

SettingsCoordinator::SettingsCoordinator(Preferences& preferences, MainQueue& queue)
    : preferences_(preferences), queue_(queue) {
    // Loads the starting values, since the observer reports only later changes.
    refresh();
    std::weak_ptr<int> alive = alive_;
    subscription_ = preferences_.observeChanges([this, alive, &queue](std::string_view key) {
        if (key != settingsTabKey && key != UpdateSchedule::automaticCheckKey && key != ReleaseChannels::storageKey)
            return;
        // Observed values change on the main queue only; a write there is
        // seen at once, one from elsewhere on the queue's next turn.
        if (queue.isCurrent()) {
            if (!alive.expired()) refresh();
            return;
        }
        // The coordinator may be destroyed before this closure runs, so the weak token is tested
        // before this is used.
        queue.post([this, alive] {
            if (!alive.expired()) refresh();
        });
    });
}

SettingsCoordinator::SettingsCoordinator(SettingsHost& host) : SettingsCoordinator(host.preferences(), host.queue()) {}

SettingsCoordinator::~SettingsCoordinator() = default;

void SettingsCoordinator::refresh() {
    tabName_.set(preferences_.string(settingsTabKey));
    automaticUpdateChecks_.set(UpdateSchedule::automaticChecksEnabled(preferences_));
    channel_.set(ReleaseChannels::load(preferences_));
}

void SettingsCoordinator::storeTab(SettingsTab tab) {
    preferences_.set(settingsTabKey, std::string(rawValue(tab)));
}

void SettingsCoordinator::setAutomaticUpdateChecks(bool on) {
    preferences_.set(UpdateSchedule::automaticCheckKey, on);
}

// The switch is stored as the name of a channel, not as a boolean.
void SettingsCoordinator::setIncludeBetaVersions(bool on) {
    preferences_.set(ReleaseChannels::storageKey,
                     std::string(ReleaseChannels::rawValue(GeneralSettings::channelFor(on))));
}

}  // namespace velk
