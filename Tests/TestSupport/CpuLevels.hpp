#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace velk::test {

// The roads of the runtime-dispatched code, as VELK_CPU_LEVEL names them:
// CTest runs the suites of that code once per level (`Suite@avx2`). A level
// the processor cannot execute skips every test with a sentence naming the
// road, which CTest reports as skipped; an unknown name fails.
inline constexpr const char* cpuLevelNames[] = {"baseline", "avx2", "avx512"};
inline constexpr const char* cpuLevelRoads[] = {"baseline x86-64 (SSE2)", "x86-64-v3 (AVX2, FMA, F16C)",
                                                "x86-64-v4 with VBMI (AVX-512 F, BW, CD, DQ, VL, VBMI)"};

class CpuLevelEnvironment : public testing::Environment {
public:
    explicit CpuLevelEnvironment(int machineLevel) : machine_(machineLevel) {}

    void SetUp() override {
        const char* asked = std::getenv("VELK_CPU_LEVEL");
        if (!asked || !*asked) return;
        int level = -1;
        for (int i = 0; i < 3; ++i)
            if (std::string_view(asked) == cpuLevelNames[i]) level = i;
        ASSERT_GE(level, 0) << "VELK_CPU_LEVEL=" << asked << " is none of baseline, avx2, avx512";
        if (level > machine_)
            GTEST_SKIP() << "The " << cpuLevelRoads[level] << " road (VELK_CPU_LEVEL=" << asked
                         << ") is not executable on this processor, which runs up to "
                         << cpuLevelRoads[machine_] << ".";
    }

private:
    int machine_;
};

// Registers the check; `machineLevel` is what the dispatching code reports
// the processor executes.
inline void addCpuLevelEnvironment(int machineLevel) {
    testing::AddGlobalTestEnvironment(new CpuLevelEnvironment(machineLevel));
}

}  // namespace velk::test
