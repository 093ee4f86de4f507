#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameter.hpp"
#include "VelkStudio/Composition/Devices/DeviceSettingsValues.hpp"

class QComboBox;
class QLineEdit;
class QSlider;
class QToolButton;
class QWidget;

namespace velk {

class AppModel;
class MixedStateCheckbox;

// What a device settings section shows, for tools and tests.
struct DeviceSectionShown {
    struct Row {
        std::string label;
        std::string value;
        bool mixed = false;
        bool changed = false;
        bool operator==(const Row&) const = default;
    };
    std::string title;
    bool open = false;
    std::vector<Row> rows;
    bool operator==(const DeviceSectionShown&) const = default;
};

// One per-sample setting: its title, the control of its kind (a slider
// with a number field, a menu of choices or a checkbox) and a reset button
// that keeps its place when there is nothing to reset.
class DeviceSettingRow {
public:
    DeviceSettingRow(SampleParameter parameter, std::function<void(std::int64_t)> commit,
                     std::function<void()> reset, QWidget* parent);
    ~DeviceSettingRow();
    DeviceSettingRow(const DeviceSettingRow&) = delete;
    DeviceSettingRow& operator=(const DeviceSettingRow&) = delete;

    QWidget* widget() const;
    const SampleParameter& parameter() const;
    // The edited samples' state; a new shared value drops unsubmitted text.
    void update(const DeviceSettings::RowState& state);
    DeviceSectionShown::Row shown() const;

    // The controls, as a user reaches them; each is null where the kind has none.
    QSlider* slider() const;
    QLineEdit* field() const;
    QComboBox* picker() const;
    MixedStateCheckbox* checkbox() const;
    QToolButton* resetButton() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The disclosure group of one device's per-sample settings for the samples
// the inspector shows; it starts closed. Every edit is one undo step of the
// model, named after the setting (and the sample count from two on).
class DeviceSettingsSection {
public:
    DeviceSettingsSection(AppModel& model, DeviceProfile device, QWidget* parent);
    ~DeviceSettingsSection();
    DeviceSettingsSection(const DeviceSettingsSection&) = delete;
    DeviceSettingsSection& operator=(const DeviceSettingsSection&) = delete;

    QWidget* widget() const;
    const DeviceProfile& device() const;
    // Shows the samples' values (a tracked read of the devices state).
    void show(const std::vector<std::int64_t>& ids);
    bool isOpen() const;
    void setOpen(bool open);
    DeviceSectionShown shown() const;

    // The rows in table order; "Reset All", present while a value is stored.
    const std::vector<std::unique_ptr<DeviceSettingRow>>& rows() const;
    DeviceSettingRow* row(const std::string& parameterID) const;
    QToolButton* disclosure() const;
    QWidget* resetAll() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velk
