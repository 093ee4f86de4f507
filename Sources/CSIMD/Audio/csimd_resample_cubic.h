/* Four-point cubic (Catmull-Rom) resampling of one channel, used by speed
   changes. No allocation, no state; any thread. */
#ifndef CSIMD_RESAMPLE_CUBIC_H
#define CSIMD_RESAMPLE_CUBIC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Output i is the source read at ratio × i: with a = the position truncated,
   f = its fraction (32-bit) and taps b, c, d, e at a - 1 ... a + 2 (clamped
   to the source), c + 0.5f·f × ((d - b) + f × ((2b - 5c + 4d - e) +
   f × (3(c - d) + e - b))) in 32-bit fused multiply-adds. Writes nothing when
   either count is below 1. */
void csimd_resample_cubic_f32(const float *src, int64_t src_count, float *dst, int64_t dst_count, double ratio);

#ifdef __cplusplus
}
#endif

#endif
