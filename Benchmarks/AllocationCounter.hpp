#pragma once

#include <cstdint>

// Counts every operator new in the benchmark program, so a benchmark can
// report how many allocations its loop makes.
namespace velk::bench {
std::uint64_t allocationCount();
}
