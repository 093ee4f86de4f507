/*
 * Turns one frame of samples into band peaks: the frame is tapered, padded with zeros to the
 * transform's length, transformed, squared bin by bin and handed to csimd_band_peaks_f32, whose
 * return value becomes the result. The exported function only decides where the scratch arrays
 * live, on the stack up to 2048 points and on the heap beyond, and the static function does the
 * arithmetic on either.
 */
#include "csimd_spectrogram_column.h"

#include <stdlib.h>
#include <string.h>

#include "csimd_band_peaks.h"
#include "csimd_dft_internal.h"

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
#define CSIMD_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define CSIMD_CLONES
#endif

enum { COLUMN_STACK_POINTS = 2048 };

/* The samples windowed straight into the transform's interleaved input, and
   the magnitudes read straight from its output: the same products and sums
   as the even/odd split and the packed arrays give, without the three copies
   between them. */
CSIMD_CLONES
static float measure(const csimd_dft_setup *setup, const float *samples, int64_t count, const float *taper,
                     const int32_t *band_starts, const int32_t *band_ends, int64_t band_count, float *peaks,
                     float *restrict real, float (*restrict spectrum)[2], float *restrict mag_sq)
{
    const int64_t n = csimd_dft_length(setup);
    const int64_t half = n / 2;
    /* Clamped to 0...n: a negative count gives a frame of zeros, and 3000 samples for 2048 points
       are read only up to 2048. */
    const int64_t m = count < 0 ? 0 : (count > n ? n : count);
    for (int64_t i = 0; i < m; ++i) real[i] = samples[i] * taper[i];
    if (m < n) memset(real + m, 0, sizeof(float) * (size_t)(n - m));
    csimd_dft_forward_interleaved(setup, real, spectrum);
    const float dc = 2.0f * spectrum[0][0], nyquist = 2.0f * spectrum[half][0];
    /* Bin 0 carries both end bins, as in a packed layout: outputs 3 and 4 double to 6 and 8, so
       bin 0 gets 100 and the last bin 64. */
    mag_sq[0] = dc * dc + nyquist * nyquist;
    for (int64_t k = 1; k < half; ++k) {
        const float re = 2.0f * spectrum[k][0], im = 2.0f * spectrum[k][1];
        mag_sq[k] = re * re + im * im;
    }
    mag_sq[half] = nyquist * nyquist;
    return csimd_band_peaks_f32(mag_sq, band_starts, band_ends, band_count, peaks);
}

float csimd_spectrogram_column_f32(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *taper, const int32_t *band_starts, const int32_t *band_ends,
                                   int64_t band_count, float *peaks)
{
    /* This exit leaves peaks unwritten. */
    if (!setup || !csimd_dft_is_forward(setup)) return 0.0f;
    const int64_t n = csimd_dft_length(setup);
    if (n <= COLUMN_STACK_POINTS) {
        _Alignas(CSIMD_DFT_ALIGN) float real[COLUMN_STACK_POINTS];
        /* A real input of 2048 points has 1025 distinct bins, 0 to 1024, hence the extra element. */
        _Alignas(CSIMD_DFT_ALIGN) float spectrum[COLUMN_STACK_POINTS / 2 + 1][2];
        float mag_sq[COLUMN_STACK_POINTS / 2 + 1];
        return measure(setup, samples, count, taper, band_starts, band_ends, band_count, peaks, real, spectrum,
                       mag_sq);
    }
    /* aligned_alloc takes a size that is a multiple of the alignment, so both sizes are rounded
       up. */
    const size_t real_bytes = ((size_t)n * sizeof(float) + CSIMD_DFT_ALIGN - 1) / CSIMD_DFT_ALIGN * CSIMD_DFT_ALIGN;
    const size_t spectrum_bytes =
        (((size_t)n / 2 + 1) * 2 * sizeof(float) + CSIMD_DFT_ALIGN - 1) / CSIMD_DFT_ALIGN * CSIMD_DFT_ALIGN;
    float *real = (float *)aligned_alloc(CSIMD_DFT_ALIGN, real_bytes);
    float(*spectrum)[2] = (float(*)[2])aligned_alloc(CSIMD_DFT_ALIGN, spectrum_bytes);
    float *mag_sq = (float *)malloc(((size_t)n / 2 + 1) * sizeof(float));
    if (!real || !spectrum || !mag_sq) abort(); /* out of memory: no result could be right */
    const float top = measure(setup, samples, count, taper, band_starts, band_ends, band_count, peaks, real,
                              spectrum, mag_sq);
    free(real);
    free(spectrum);
    free(mag_sq);
    return top;
}
