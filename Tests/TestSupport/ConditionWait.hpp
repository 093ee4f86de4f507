#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace velk::test {

// How long the rest of the program may use no processor time before a wait
// gives up: reached only when the awaited condition can no longer come,
// which is the fault being shown, never at a loaded machine's pace.
inline constexpr std::chrono::seconds stallBound{20};

// Waits for `ready`; whether it came. Before each look `step` runs, if given
// (a queue's pending work on the waiting thread) and returns how much it
// did, which counts as progress as the other threads' processor time does.
// Given up once nothing has moved for `stall` on end.
bool waitFor(const std::function<bool()>& ready, const std::function<std::size_t()>& step = {},
             std::chrono::steady_clock::duration stall = stallBound);

}  // namespace velk::test
