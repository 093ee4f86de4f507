#pragma once

namespace velk::test {

// A process id no process can hold: Linux hands out ids below pid_max, which
// never exceeds 2^22. A file named after it stands for a run that has ended,
// however the machine reuses the ids of processes that really ended.
inline constexpr long endedProcessID = 4'194'304;

}  // namespace velk::test
