#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velk {

class StudioApp;

// "--quit-when-listed N": the program quits with status 0 once its main window
// shows its list (not a placeholder) with at least N samples, or with status
// 1 when that has not happened within the time allowed. It lets a script prove that the program a
// user builds starts and shows its library, without a person at the screen.
namespace ReadyCheck {

inline constexpr const char* argument = "--quit-when-listed";
inline constexpr int timeLimitSeconds = 180;

// The count asked for, taken out of the arguments; nothing when the argument
// is absent. Throws std::invalid_argument when its count is missing or not a
// whole number of at least 1.
std::optional<int> take(std::vector<std::string>& arguments);

// Calls `done` once, on the Qt event loop: with true once the shown list
// has `count` samples, with false at the time limit; `samples` is how many
// it listed. Checked every `checkInterval`.
void watch(StudioApp& app, int count, std::function<void(bool listed, std::int64_t samples)> done,
           std::chrono::milliseconds checkInterval = std::chrono::milliseconds(100));

// Watches until the window lists `count` samples, then quits the application
// with 0 (or 1 at the time limit), saying so on stdout.
void quitWhenListed(StudioApp& app, int count);

}  // namespace ReadyCheck

}  // namespace velk
