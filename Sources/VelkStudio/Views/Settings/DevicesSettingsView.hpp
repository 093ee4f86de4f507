#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Coordination/Devices/DeviceProfileSettings.hpp"

class QWidget;

namespace velk {

class AppModel;

// The Devices page of the settings window: a switch per device with
// per-sample settings (owned devices show them in the inspector without
// their drive), then the profiles known, their folder, its problems and the
// buttons that reload, write an example, show or change the folder.
class DevicesSettingsView {
public:
    DevicesSettingsView(AppModel& model, QWidget* parent);
    ~DevicesSettingsView();
    DevicesSettingsView(const DevicesSettingsView&) = delete;
    DevicesSettingsView& operator=(const DevicesSettingsView&) = delete;

    // The page's widget, which owns this view.
    QWidget* widget() const;
    static DevicesSettingsView* of(QWidget* widget);
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    struct Shown {
        std::vector<DeviceProfileSettings::OwnedRow> owned;  // one switch each
        std::vector<DeviceProfileSettings::ProfileRow> profiles;
        std::string folder;
        std::vector<std::string> problems;  // orange
        std::optional<std::string> message;
        std::vector<std::string> buttons;  // the titles shown, in order
        bool operator==(const Shown&) const = default;
    };
    Shown shown() const;

    // The controls, as a user reaches them.
    void press(const std::string& buttonTitle);
    void setOwned(const std::string& id, bool owned);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The page for the settings window's Devices tab.
QWidget* makeDevicesSettingsView(AppModel& model, QWidget* parent);

}  // namespace velk
