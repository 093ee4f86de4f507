#include "Audio/csimd_mix.h"

#include <math.h>
#include <string.h>

/* Plain C that the compiler vectorises at this library's optimisation; the
   multiply and the add stay apart, so the result is the scalar one. */
void csimd_add_scaled_f32(float *restrict dst, const float *restrict src, int64_t count, float gain) {
    for (int64_t i = 0; i < count; ++i) dst[i] += src[i] * gain;
}

void csimd_scaled_copy_f32(float *restrict dst, const float *restrict src, int64_t count, float gain) {
    for (int64_t i = 0; i < count; ++i) dst[i] = src[i] * gain;
}

/* The ordered sum of squares.

   While the running sum s stays in one binade [2^e, 2^(e+1)), every sum it
   takes lies on the grid u = 2^(e-23), and rounding s + a to the nearest
   float is rounding a / u to the nearest integer k, the same for any s of
   that binade, unless a / u ends in exactly one half (a tie, which rounds to
   the even neighbour and so depends on s). A block of squares whose integers
   sum to less than what leaves the binade therefore moves s by exactly u
   times their sum, computed side by side. a / u is exact (a power of two
   scales a; one too small to reach 1/2 rounds to 0 whatever bits it loses).
   A block that leaves the binade, holds a tie, a square of 2^24 steps or
   more, an infinity or a NaN, or starts from a sum below 2^-104 (where 1/u is
   no float), is added one square at a time as the plain loop does. */

/* Squares are tried a long block at a time with the grid of the block's
   first sum, so blocks do not wait on each other; a long block that fails is
   tried again in short ones, and a short one that fails is added square by
   square. A step count below 2^22 keeps a long block's sum in 32 bits. */
enum { ORDERED_SHORT = 64, ORDERED_LONG = 512 };

#include "csimd_dispatch.h"

static float ordered_sumsq_plain(const float *x, int64_t n, float s) {
    for (int64_t i = 0; i < n; ++i) s += x[i] * x[i];
    return s;
}

/* The sum of n squares' grid steps at 1/u = `toGrid`, or UINT32_MAX when
   they must be added one at a time. */
static inline uint32_t ordered_block_steps(const float *x, int32_t n, float toGrid) {
    uint32_t total = 0;
    int32_t refuse = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float t = (x[i] * x[i]) * toGrid;
        const float k = rintf(t);
        const int32_t fits = t < 4194304.0f; /* 2^22; false for NaN too */
        refuse |= !fits | (fabsf(t - k) == 0.5f);
        total += (uint32_t)(int32_t)(fits ? k : 0.0f);
    }
    return refuse ? UINT32_MAX : total;
}

/* s advanced over n squares by grid steps; 0 when that cannot be done. */
static inline int ordered_try_block(const float *x, int32_t n, float *s) {
    uint32_t bits;
    memcpy(&bits, s, sizeof bits);
    const uint32_t se = bits >> 23; /* s >= +0 or NaN */
    if (se < 23u || se > 254u) return 0;
    const uint32_t gridBits = (150u - se + 127u) << 23;
    float toGrid;
    memcpy(&toGrid, &gridBits, sizeof toGrid);
    const uint32_t steps = ordered_block_steps(x, n, toGrid);
    const uint32_t mantissa = (bits & 0x7fffffu) | 0x800000u;
    if (steps == UINT32_MAX || mantissa + steps >= 0x1000000u) return 0;
    bits = (se << 23) | ((mantissa + steps) & 0x7fffffu);
    memcpy(s, &bits, sizeof bits);
    return 1;
}

CSIMD_DISPATCH(float, csimd_ordered_sumsq_f32,
               (const float *x, int64_t count),
               (x, count)) {
    float s = 0.0f;
    int64_t i = 0;
    for (; i + ORDERED_LONG <= count; i += ORDERED_LONG) {
        if (ordered_try_block(x + i, ORDERED_LONG, &s)) continue;
        for (int64_t j = i; j < i + ORDERED_LONG; j += ORDERED_SHORT)
            if (!ordered_try_block(x + j, ORDERED_SHORT, &s)) s = ordered_sumsq_plain(x + j, ORDERED_SHORT, s);
    }
    return count > i ? ordered_sumsq_plain(x + i, count - i, s) : s;
}
