#pragma once

#include <cstdint>

// Counts every operator new in the benchmark program, so a benchmark can
// report how many allocations its loop makes, and how many bytes a step
// asks for on its own thread (other threads' work does not blur it).
namespace velk::bench {
std::uint64_t allocationCount();
std::uint64_t allocatedBytesOnThisThread();
}
