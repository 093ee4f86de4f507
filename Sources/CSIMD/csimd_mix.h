/* Mixing a planar float block into another: what the audio engine's render
   thread does for every node. No allocation, no state. */
#ifndef CSIMD_MIX_H
#define CSIMD_MIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* dst[i] += src[i] × gain for i in 0 … count − 1; the two never overlap.
   Counts below 1 change nothing. */
void csimd_add_scaled_f32(float *dst, const float *src, int64_t count, float gain);

/* dst[i] = src[i] × gain for i in 0 … count − 1; the two never overlap.
   Each value is the scalar product's, signed zeros and NaNs included.
   Counts below 1 change nothing. */
void csimd_scaled_copy_f32(float *dst, const float *src, int64_t count, float gain);

#ifdef __cplusplus
}
#endif

#endif
