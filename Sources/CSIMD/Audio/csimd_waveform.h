/* Waveform kernels of playback and trimming: peak pairs of file chunks and of
   in-memory buffers, peak pairs regrouped into picture columns, grey-plus-alpha
   waveform pixels, and a cascade of second-order filter sections. No kernel
   allocates or keeps state; any thread.

   Peak arrays hold one (minimum, maximum) pair per bin. NaN samples never
   change a pair. Between values that compare equal, -0 counts as the smaller,
   so the result does not depend on the order samples are visited in. */
#ifndef CSIMD_WAVEFORM_H
#define CSIMD_WAVEFORM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Folds the chunk of frames start ..< start + count of a file of `total`
   frames into the pairs of every bin it touches, starting from the stored
   pairs. Bin k covers frames ceil(k * total / bins) ..< ceil((k + 1) * total /
   bins); channel pointers point at the chunk's first frame. */
void csimd_peaks_chunk_f32(const float *const *channels, int32_t channel_count, int64_t start, int64_t count,
                           int64_t total, int64_t bins, float *peaks);

/* Writes the pairs of bins first ..< end of a whole in-memory buffer. Bin k
   covers frames floor(k * frames / bins) ..< min(max(that + 1,
   floor((k + 1) * frames / bins)), frames); pairs start at (0, 0). */
void csimd_peaks_buffer_f32(const float *const *channels, int32_t channel_count, int64_t frames, int64_t bins,
                            int64_t first, int64_t end, float *peaks);

/* One (minimum, maximum) pair per picture column from `pairs` peak pairs of a
   sound of `duration` seconds, for the visible span from `visible_start`
   lasting `visible_length` seconds. */
void csimd_columns_f32(const float *peaks, int64_t pairs, int64_t columns, float *out, double visible_start,
                       double visible_length, double duration);

/* Grey-plus-alpha pixels (both bytes the coverage of the column's span
   top ..< bottom in that row) for a picture of width × height. */
void csimd_rasterize_waveform_la8(const float *top, const float *bottom, int64_t width, int64_t height,
                                  uint8_t *pixels, float smallest_top, float largest_bottom);

/* Runs `sections` second-order sections (b0, b1, b2, a1, a2 each, a0 = 1) in
   transposed direct form II with double state over every channel in place.
   `state` holds 2 doubles per section per channel, channel by channel, and is
   carried over to the next call:
     y = fma(b0, x, s1); s1 = fma(b1, x, fma(-a1, y, s2)); s2 = fma(b2, x, -a2 * y). */
void csimd_biquad_f32(float *const *channels, int32_t channel_count, int64_t frames, const double *coefficients,
                      int32_t sections, double *state);

#ifdef __cplusplus
}
#endif

#endif
