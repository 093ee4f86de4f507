#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace velk::test {

// Long enough for any wait of a test on a loaded machine; reached only when
// the awaited condition never comes, which is the fault being shown.
inline constexpr auto patience = std::chrono::seconds(30);

// Waits for `ready`, at most `patience`; whether it came.
inline bool waitFor(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // A short pause between looks leaves the core to the thread awaited.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace velk::test
