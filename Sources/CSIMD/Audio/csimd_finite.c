#include "Audio/csimd_finite.h"

#include <string.h>

#include "csimd_dispatch.h"

/* On the bits, with no early exit, so that the loop vectorises: a sample is
   infinite or NaN exactly when its exponent bits are all set. */
CSIMD_DISPATCH(bool, csimd_all_finite_f32,
               (const float *x, int64_t count),
               (x, count))
{
    uint32_t invalid = 0;
    for (int64_t i = 0; i < count; ++i) {
        uint32_t bits;
        memcpy(&bits, x + i, sizeof bits);
        invalid |= (uint32_t)((bits & 0x7F800000u) == 0x7F800000u);
    }
    return invalid == 0;
}
