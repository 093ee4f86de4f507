/* PCM to mono float: each output sample is the mean of a frame's channels,
   full scale at +-1.0. Interleaved sources are little-endian and may have any
   alignment. Counts below 1 write nothing; source and destination must not
   overlap. */
#ifndef CSIMD_PCM_H
#define CSIMD_PCM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void csimd_pcm8_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *dst);
void csimd_pcm16_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *dst);
void csimd_pcm24_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *dst);
void csimd_pcm32_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *dst);
/* Source floats, read unaligned (a WAV data chunk need not start on a
   four-byte boundary). */
void csimd_f32_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *dst);
/* `planes` holds `channels` pointers to `frames` floats each. */
void csimd_planar_to_mono_f32(const float *const *planes, uint32_t channels, int64_t frames, float *dst);

#ifdef __cplusplus
}
#endif

#endif
