/* One column of the editor's spectrogram, measured whole in one call: the
   window, the forward transform and the band peaks. No allocation for
   transforms of up to 2,048 points; any thread. */
#ifndef CSIMD_SPECTROGRAM_COLUMN_H
#define CSIMD_SPECTROGRAM_COLUMN_H

#include <stdint.h>

#include "Spectral/csimd_dft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The `count` (0 ... N) samples from `samples` times the first `count` taper
   values, zero-padded to the forward setup's N points, transformed as
   csimd_dft_execute does (twice the DFT, DC and Nyquist packed into element
   0). Squared magnitudes re * re + im * im of elements 0 ..< N / 2, and the
   Nyquist term squared as bin N / 2, give the band peaks of
   csimd_band_peaks_f32, written to `peaks`; returns the largest. */
float csimd_spectrogram_column_f32(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *taper, const int32_t *band_starts, const int32_t *band_ends,
                                   int64_t band_count, float *peaks);

/* 8-bit levels of band values 80 dB deep below `ref`, the bytes of
     (uint8_t) clamp(log10f(clamp(values[i], lowest, ref) * inverse) * 31.875f + 255.0f, 0, 255)
   (truncated; 0 for a NaN) as the C library's log10f gives them. */
void csimd_spectrogram_levels_u8(const float *values, int64_t count, float lowest, float ref, float inverse,
                                 uint8_t *levels);

#ifdef __cplusplus
}
#endif

#endif
