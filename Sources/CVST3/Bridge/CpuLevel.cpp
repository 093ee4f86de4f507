/*
 * Finds the highest processor level the machine supports and lets VELK_CPU_LEVEL lower it, never
 * raise it.
 */
#include "Bridge/CpuLevel.hpp"

#include <cstdlib>
#include <string_view>

namespace VelkHost {

int machineCpuLevel() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("x86-64-v4") && __builtin_cpu_supports("avx512vbmi")) return cpuAVX512;
    if (__builtin_cpu_supports("x86-64-v3")) return cpuAVX2;
#endif
    return cpuBaseline;
}

int cpuLevel() {
    static const int level = []() -> int {
        const int machine = machineCpuLevel();
        const char* asked = std::getenv("VELK_CPU_LEVEL");
        const std::string_view name = asked ? asked : "";
        // An unknown name caps nothing.
        if (name == "baseline") return cpuBaseline;
        if (name == "avx2" && machine > cpuAVX2) return cpuAVX2;
        // "avx512" also ends here, so on an AVX2 machine it gives cpuAVX2, as does "avx2", which
        // has nothing to lower.
        return machine;
    }();
    return level;
}

}  // namespace VelkHost
