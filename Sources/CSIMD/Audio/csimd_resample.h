/* Windowed-sinc resampling of mono float blocks with polyphase tables. */
#ifndef CSIMD_RESAMPLE_H
#define CSIMD_RESAMPLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes exactly `dst_count` samples of `src` converted from `src_rate` to
   `dst_rate` (output 0 aligned with source sample 0; the source counts as
   silent beyond its ends). Writes nothing when a rate is not a positive
   finite number or a count is below 1. No heap allocation; any thread. */
void csimd_resample_sinc_f32(const float *src, int64_t src_count, float *dst, int64_t dst_count,
                             double src_rate, double dst_rate);

#ifdef __cplusplus
}
#endif

#endif
