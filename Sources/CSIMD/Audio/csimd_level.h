/* Level measurement: RMS loudness envelopes, peak and finiteness, the active
   (non-silent) range, and block-wise active loudness. Levels are dB relative
   to full scale; silence in an envelope reads -180 dB (RMS floored at 1e-9).
   No kernel allocates on ordinary input. */
#ifndef CSIMD_LEVEL_H
#define CSIMD_LEVEL_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Envelopes over interleaved frames (little-endian, any alignment), one level
   per window of `window` frames; a trailing partial window counts only when it
   holds more than half a window (or is the only window). `out` must hold
   frames / window + 1 levels. Returns the levels written; 0 when channels,
   frames or window is below 1. */
int64_t csimd_loudness_envelope_pcm16(const void *src, int32_t channels, int64_t frames, int64_t window,
                                      float *out);
int64_t csimd_loudness_envelope_pcm24(const void *src, int32_t channels, int64_t frames, int64_t window,
                                      float *out);
int64_t csimd_loudness_envelope_f32_interleaved(const void *src, int32_t channels, int64_t frames,
                                                int64_t window, float *out);

/* Streaming envelope over planar floats: continues the window in progress
   from `*sum` (sum of squares of the mono mix) and `*in_window` (its frames),
   writes a level for every window completed, and leaves the unfinished
   window's state behind. `out` must hold (*in_window + frames) / window
   levels. */
int64_t csimd_loudness_envelope_planar(const float *const *planes, uint32_t channels, int64_t frames,
                                       int64_t window, double *sum, int64_t *in_window, float *out);

/* Largest |x| (NaN ignored) into *peak; false when any sample is NaN or
   infinite (the peak is then meaningless). An empty array gives 0 and true. */
bool csimd_peak_and_finite_f32(const float *x, int64_t count, float *peak);

/* The non-silent span [*start, *end) of x: the first and last windows of
   `window` samples whose mean square reaches threshold^2 (a linear level).
   All of x when nothing qualifies; 0, 0 for an empty array. */
void csimd_active_range_f32(const float *x, int64_t count, int64_t window, int64_t *start, int64_t *end,
                            double threshold);

/* Peak and sum of squares; 1 when every sample is finite, else 0 with both
   outputs 0. An empty array gives 1, 0, 0. */
int csimd_peak_finite_sumsq_f32(const float *x, int64_t count, float *peak, double *sumsq);

/* Active loudness: 10 log10 of the mean of the mean squares of the blocks of
   1024 samples within 40 dB of the peak's power; -120 when there is none,
   when the peak is at most 1e-6, or for an empty array. Writes the peak. */
double csimd_peak_and_active_loudness_f32(const float *x, int64_t count, float *peak);

/* The same, also writing the sum of squares of all samples and whether every
   sample is finite (1) or not (0); a non-finite sample gives -120. */
double csimd_peak_active_loudness_sumsq_f32(const float *x, int64_t count, float *peak, double *sumsq,
                                            int32_t *finite);

#ifdef __cplusplus
}
#endif

#endif
