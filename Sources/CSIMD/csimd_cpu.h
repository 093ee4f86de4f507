/* Which road the kernels take on this processor. Every kernel with roads for
   wider instructions chooses by csimd_cpu_level(), so one switch steers them
   all: VELK_CPU_LEVEL=baseline|avx2|avx512 in the environment (read once)
   caps the level, and tests run each road that way on any machine that can
   execute it. */
#ifndef CSIMD_CPU_H
#define CSIMD_CPU_H

#ifdef __cplusplus
extern "C" {
#endif

/* Baseline x86-64 (SSE2); x86-64-v3 (AVX2, FMA, F16C, BMI2); x86-64-v4
   (AVX-512 F, BW, CD, DQ, VL) with VBMI, which the Base64 roads of the core
   use (Ice Lake, Zen 4 and later; earlier AVX-512 processors take AVX2). */
enum { CSIMD_LEVEL_BASELINE = 0, CSIMD_LEVEL_AVX2 = 1, CSIMD_LEVEL_AVX512 = 2 };

/* The level the kernels take: the processor's, capped by VELK_CPU_LEVEL or
   by csimd_set_cpu_level. */
int csimd_cpu_level(void);
/* The highest level this processor (and its operating system) executes. */
int csimd_machine_cpu_level(void);
/* Caps the level from now on (never above the processor's) and returns the
   level taken before, for a test that walks the roads in one process. */
int csimd_set_cpu_level(int level);
/* "baseline", "avx2" or "avx512" to its level; -1 for any other name. */
int csimd_cpu_level_named(const char *name);
/* The level's name as VELK_CPU_LEVEL spells it. */
const char *csimd_cpu_level_name(int level);

#ifdef __cplusplus
}
#endif

#endif
