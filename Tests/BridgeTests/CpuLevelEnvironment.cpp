#include "Bridge/CpuLevel.hpp"
#include "TestSupport/CpuLevels.hpp"

namespace {

// The bridge's suites run once per processor level (VELK_CPU_LEVEL); a level
// this processor cannot execute is skipped by name.
[[maybe_unused]] const bool registered = [] {
    velk::test::addCpuLevelEnvironment(VelkHost::machineCpuLevel());
    return true;
}();

}  // namespace
