#pragma once

#include <QCheckBox>

#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class DevicesState;
class MainQueue;

// The "Match levels" switch of the send sheets, bound to the devices'
// saved setting: turned in one sheet, it shows turned in every other.
class MatchLevelsToggle final : public QCheckBox {
public:
    MatchLevelsToggle(DevicesState& devices, MainQueue& queue, QWidget* parent = nullptr);

private:
    void render();

    DevicesState& devices_;
    MainQueue& queue_;
    Observation observation_;
};

}  // namespace velk
