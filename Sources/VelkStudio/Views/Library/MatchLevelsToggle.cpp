/*
 * Keeps a checkbox and the devices state in step both ways: a toggle writes the setting, and a
 * change of the setting runs `render` to move the box.
 */
#include "VelkStudio/Views/Library/MatchLevelsToggle.hpp"

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

MatchLevelsToggle::MatchLevelsToggle(DevicesState& devices, MainQueue& queue, QWidget* parent)
    : QCheckBox(qs(DeviceViewValues::matchLevelsTitle), parent), devices_(devices), queue_(queue) {
    setObjectName(QStringLiteral("matchLevelsToggle"));
    setToolTip(qs(DeviceViewValues::matchLevelsHelp));
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        // `render` moving the box also emits `toggled`; the comparison stops that from writing
        // back a value the state already has.
        if (devices_.deviceMatchLevels() != on) devices_.setDeviceMatchLevels(on);
    });
    render();
}

void MatchLevelsToggle::render() {
    bool on = false;
    // The setting is read inside the tracked function so that its change is noticed, and each run
    // replaces the previous observation with a new one.
    observation_ = Observation::track([&] { on = devices_.deviceMatchLevels(); }, [this] { render(); }, queue_);
    if (isChecked() != on) setChecked(on);
}

}  // namespace velk
