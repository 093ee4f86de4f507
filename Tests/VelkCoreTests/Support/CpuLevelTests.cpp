/*
 * Checks how the kernels choose their processor level: first the one they start with, from the
 * machine and the environment, then levels set by hand. The level belongs to the whole process, so
 * the test that changes it holds a guard that puts the old one back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "csimd.h"

namespace {

// Restores the level a test found.
struct HeldLevel {
    // Read when the guard is built, so the guard must come before the first change of level.
    int before = csimd_cpu_level();
    ~HeldLevel() { csimd_set_cpu_level(before); }
};

TEST(CpuLevel, TheKernelsTakeTheProcessorsLevelCappedByTheEnvironment) {
    const int machine = csimd_machine_cpu_level();
    int expected = machine;
    if (const char* asked = std::getenv("VELK_CPU_LEVEL")) {
        const int named = csimd_cpu_level_named(asked);
        // An unknown name gives -1 and a higher level than the machine's is ignored, so the
        // variable can lower the level but not raise it.
        if (named >= 0 && named < machine) expected = named;
    }
    EXPECT_EQ(csimd_cpu_level(), expected);
    for (const int level : {CSIMD_LEVEL_BASELINE, CSIMD_LEVEL_AVX2, CSIMD_LEVEL_AVX512})
        EXPECT_EQ(csimd_cpu_level_named(csimd_cpu_level_name(level)), level);
    for (const char* other : {"", "AVX2", "sse2", "avx512f", "x86-64-v3"}) EXPECT_EQ(csimd_cpu_level_named(other), -1);
    EXPECT_EQ(csimd_cpu_level_named(nullptr), -1);
}

// A test can walk the roads in one process: a set level steers the
// kernels' choice from the next call on, and never goes above what the
// processor executes.
TEST(CpuLevel, ASetLevelSteersTheKernelsAndStaysWithinTheProcessor) {
    HeldLevel held;
    const int machine = csimd_machine_cpu_level();
    EXPECT_EQ(csimd_set_cpu_level(CSIMD_LEVEL_BASELINE), held.before);
    EXPECT_EQ(csimd_cpu_level(), CSIMD_LEVEL_BASELINE);
    EXPECT_EQ(csimd_f16c_available(), 0);
    std::vector<float> in(1000);
    // Runs from -100 to about 269.63, so both signs and fractions that need rounding are compared.
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i) * 0.37f - 100.0f;
    std::vector<std::uint16_t> baseline(in.size()), wide(in.size());
    csimd_f32_to_f16(in.data(), baseline.data(), std::int64_t(in.size()));

    csimd_set_cpu_level(CSIMD_LEVEL_AVX512);
    EXPECT_EQ(csimd_cpu_level(), machine);
    EXPECT_EQ(csimd_f16c_available() != 0, machine >= CSIMD_LEVEL_AVX2);
    csimd_f32_to_f16(in.data(), wide.data(), std::int64_t(in.size()));
    EXPECT_EQ(wide, baseline);
    // A value below the lowest level is raised to the baseline.
    csimd_set_cpu_level(-5);
    EXPECT_EQ(csimd_cpu_level(), CSIMD_LEVEL_BASELINE);
}

}  // namespace
