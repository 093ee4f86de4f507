#include "csimd_cpu.h"
#include "csimd_dispatch.h"

#include <stdlib.h>
#include <string.h>

/* -1 until the first kernel asks. */
_Atomic int csimd_chosen_level = -1;

int csimd_machine_cpu_level(void)
{
#if defined(__x86_64__)
    /* Also true to its answer when called from another constructor. */
    __builtin_cpu_init();
#if defined(__clang__) && __clang_major__ < 16
    /* Older clang knows neither level names nor f16c, movbe and lzcnt; every
       processor with these features has those too. */
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return CSIMD_LEVEL_AVX512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return CSIMD_LEVEL_AVX2;
#else
    if (__builtin_cpu_supports("x86-64-v4") && __builtin_cpu_supports("avx512vbmi")) return CSIMD_LEVEL_AVX512;
    if (__builtin_cpu_supports("x86-64-v3")) return CSIMD_LEVEL_AVX2;
#endif
#endif
    return CSIMD_LEVEL_BASELINE;
}

int csimd_cpu_level_named(const char *name)
{
    if (!name) return -1;
    if (strcmp(name, "baseline") == 0) return CSIMD_LEVEL_BASELINE;
    if (strcmp(name, "avx2") == 0) return CSIMD_LEVEL_AVX2;
    if (strcmp(name, "avx512") == 0) return CSIMD_LEVEL_AVX512;
    return -1;
}

const char *csimd_cpu_level_name(int level)
{
    switch (level) {
    case CSIMD_LEVEL_AVX2: return "avx2";
    case CSIMD_LEVEL_AVX512: return "avx512";
    default: return "baseline";
    }
}

int csimd_cpu_level(void)
{
    int level = atomic_load_explicit(&csimd_chosen_level, memory_order_relaxed);
    if (level >= 0) return level;
    level = csimd_machine_cpu_level();
    /* An unknown name caps nothing: the kernels stay on the fastest road. */
    const int asked = csimd_cpu_level_named(getenv("VELK_CPU_LEVEL"));
    if (asked >= 0 && asked < level) level = asked;
    int unset = -1;
    /* A level set meanwhile by csimd_set_cpu_level stands. */
    atomic_compare_exchange_strong_explicit(&csimd_chosen_level, &unset, level, memory_order_relaxed,
                                            memory_order_relaxed);
    return atomic_load_explicit(&csimd_chosen_level, memory_order_relaxed);
}

int csimd_set_cpu_level(int level)
{
    const int before = csimd_cpu_level();
    const int machine = csimd_machine_cpu_level();
    if (level < CSIMD_LEVEL_BASELINE) level = CSIMD_LEVEL_BASELINE;
    if (level > machine) level = machine;
    atomic_store_explicit(&csimd_chosen_level, level, memory_order_relaxed);
    return before;
}
