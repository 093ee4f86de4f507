#include "csimd_mix.h"

/* Plain C that the compiler vectorises at this library's optimisation; the
   multiply and the add stay apart, so the result is the scalar one. */
void csimd_add_scaled_f32(float *restrict dst, const float *restrict src, int64_t count, float gain) {
    for (int64_t i = 0; i < count; ++i) dst[i] += src[i] * gain;
}

void csimd_scaled_copy_f32(float *restrict dst, const float *restrict src, int64_t count, float gain) {
    for (int64_t i = 0; i < count; ++i) dst[i] = src[i] * gain;
}
