#pragma once

#include <cstdint>
#include <functional>

namespace velk {

// What the drum machine reports back, on the main queue: the drum and melody
// steps as they sound, and starting or stopping.
struct DrumMachineCallbacks {
    std::function<void(std::int64_t)> onStep;
    std::function<void(std::int64_t)> onMelodyStep;
    std::function<void(bool)> onRunningChange;
};

}  // namespace velk
