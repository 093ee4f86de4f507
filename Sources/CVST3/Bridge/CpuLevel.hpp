#pragma once

namespace VelkHost {

// The processor levels the bridge's wide roads choose by, counted and named
// as the core's kernels count them (baseline 0, avx2 1, avx512 2), so one
// VELK_CPU_LEVEL steers both; the bridge links nothing of the core.
enum CpuLevel { cpuBaseline = 0, cpuAVX2 = 1, cpuAVX512 = 2 };

// The highest level this processor executes.
int machineCpuLevel();
// The level the bridge takes: the processor's, capped by VELK_CPU_LEVEL
// (baseline, avx2 or avx512), read once.
int cpuLevel();

}  // namespace VelkHost
