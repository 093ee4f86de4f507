/* Mixing a planar float block into another: what the audio engine's render
   thread does for every node, and the plain loops over one block that
   levelling a sound needs. No allocation, no state. */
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

/* The single-precision sum of x[i] × x[i] for i in 0 … count − 1, added in
   order from +0: bit for bit what the plain loop
       float s = 0; for (i …) s += x[i] * x[i];
   gives, NaNs and infinities included, without its chain of dependent adds
   (see the .c file). 0 for counts below 1. */
float csimd_ordered_sumsq_f32(const float *x, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
