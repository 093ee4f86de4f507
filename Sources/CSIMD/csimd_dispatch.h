/* Kernels built once for baseline x86-64 and once for x86-64-v3, the public
   function taking the road csimd_cpu_level() names on each call (no loader
   resolver: a test, or VELK_CPU_LEVEL, steers it). Multiplies and adds stay
   apart in this library (-ffp-contract=off) and no sum is reordered, so
   both builds give the same values bit for bit.

       CSIMD_DISPATCH(int, csimd_x, (const float *x, int64_t n), (x, n))
       {
           ... the body, as in a plain function ...
       }

   CSIMD_DISPATCH_VOID for a kernel returning nothing; CSIMD_DISPATCH_STATIC
   and CSIMD_DISPATCH_STATIC_VOID for one of a file's own. The body is
   inlined into both builds, so the vectoriser sees it with each one's
   instructions; what it calls is inlined as the compiler chooses. */
#ifndef CSIMD_DISPATCH_H
#define CSIMD_DISPATCH_H

#include <stdatomic.h>

#include "csimd_cpu.h"

extern _Atomic int csimd_chosen_level;

/* csimd_cpu_level() without a call once it is known. */
static inline int csimd_level_now(void)
{
    const int level = atomic_load_explicit(&csimd_chosen_level, memory_order_relaxed);
    return level >= 0 ? level : csimd_cpu_level();
}

#if defined(__x86_64__)
#define CSIMD_TARGET_AVX2 __attribute__((target("arch=x86-64-v3")))
#define CSIMD_DISPATCH_(STORAGE, RET, RETURN, NAME, PARAMS, ARGS)                                  \
    static inline __attribute__((always_inline)) RET NAME##_body PARAMS;                           \
    __attribute__((noinline)) static RET NAME##_baseline PARAMS { RETURN NAME##_body ARGS; }       \
    __attribute__((noinline)) CSIMD_TARGET_AVX2 static RET NAME##_avx2 PARAMS                      \
    {                                                                                              \
        RETURN NAME##_body ARGS;                                                                   \
    }                                                                                              \
    STORAGE RET NAME PARAMS                                                                        \
    {                                                                                              \
        if (csimd_level_now() >= CSIMD_LEVEL_AVX2) {                                               \
            RETURN NAME##_avx2 ARGS;                                                               \
        } else {                                                                                   \
            RETURN NAME##_baseline ARGS;                                                           \
        }                                                                                          \
    }                                                                                              \
    static inline __attribute__((always_inline)) RET NAME##_body PARAMS
#else
#define CSIMD_DISPATCH_(STORAGE, RET, RETURN, NAME, PARAMS, ARGS) STORAGE RET NAME PARAMS
#endif

#define CSIMD_DISPATCH(RET, NAME, PARAMS, ARGS) CSIMD_DISPATCH_(, RET, return, NAME, PARAMS, ARGS)
#define CSIMD_DISPATCH_VOID(NAME, PARAMS, ARGS) CSIMD_DISPATCH_(, void, , NAME, PARAMS, ARGS)
#define CSIMD_DISPATCH_STATIC(RET, NAME, PARAMS, ARGS) CSIMD_DISPATCH_(static, RET, return, NAME, PARAMS, ARGS)
#define CSIMD_DISPATCH_STATIC_VOID(NAME, PARAMS, ARGS) CSIMD_DISPATCH_(static, void, , NAME, PARAMS, ARGS)

#endif
