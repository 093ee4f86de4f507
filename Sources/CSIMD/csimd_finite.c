#include "csimd_finite.h"

#include <string.h>

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define CSIMD_FINITE_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define CSIMD_FINITE_CLONES
#endif

/* On the bits, with no early exit, so that the loop vectorises: a sample is
   infinite or NaN exactly when its exponent bits are all set. */
CSIMD_FINITE_CLONES bool csimd_all_finite_f32(const float *x, int64_t count)
{
    uint32_t invalid = 0;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t bits;
        memcpy(&bits, x + i, sizeof bits);
        invalid |= (uint32_t)((bits & 0x7F800000u) == 0x7F800000u);
    }
    return invalid == 0;
}
