#include "Spectral/csimd_spectrogram_column.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "Spectral/csimd_band_peaks.h"
#include "Spectral/csimd_dft_internal.h"

#include "csimd_dispatch.h"

enum { COLUMN_STACK_POINTS = 2048 };

/* The samples windowed straight into the transform's interleaved input, and
   the magnitudes read straight from its output: the same products and sums
   as the even/odd split and the packed arrays give, without the three copies
   between them. */
CSIMD_DISPATCH_STATIC(float, measure,
                      (const csimd_dft_setup *setup, const float *samples, int64_t count, const float *taper,
                       const int32_t *band_starts, const int32_t *band_ends, int64_t band_count, float *peaks,
                       float *restrict real, float (*restrict spectrum)[2], float *restrict mag_sq),
                      (setup, samples, count, taper, band_starts, band_ends, band_count, peaks, real, spectrum, mag_sq))
{
    const int64_t n = csimd_dft_length(setup);
    const int64_t half = n / 2;
    const int64_t m = count < 0 ? 0 : (count > n ? n : count);
    for (int64_t i = 0; i < m; ++i) real[i] = samples[i] * taper[i];
    if (m < n) memset(real + m, 0, sizeof(float) * (size_t)(n - m));
    csimd_dft_forward_interleaved(setup, real, spectrum);
    const float dc = 2.0f * spectrum[0][0], nyquist = 2.0f * spectrum[half][0];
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
    if (!setup || !csimd_dft_is_forward(setup)) return 0.0f;
    const int64_t n = csimd_dft_length(setup);
    if (n <= COLUMN_STACK_POINTS) {
        _Alignas(CSIMD_DFT_ALIGN) float real[COLUMN_STACK_POINTS];
        _Alignas(CSIMD_DFT_ALIGN) float spectrum[COLUMN_STACK_POINTS / 2 + 1][2];
        float mag_sq[COLUMN_STACK_POINTS / 2 + 1];
        return measure(setup, samples, count, taper, band_starts, band_ends, band_count, peaks, real, spectrum,
                       mag_sq);
    }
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

/* ---- levels */

static inline uint8_t level_exact(float x, float lowest, float ref, float inverse)
{
    const float v = (x < lowest ? lowest : (ref < x ? ref : x)) * inverse;
    const float w = log10f(v) * 31.875f + 255.0f;
    if (!(w == w)) return 0;
    return (uint8_t)(w < 0.0f ? 0.0f : (255.0f < w ? 255.0f : w));
}

enum { LEVEL_BLOCK = 256 };

/* The level in double precision from the float's exponent and a series for
   the logarithm of its mantissa (reduced to 0.71 ... 1.42, so the terms left
   out weigh under 1e-8 of a level). log10f is within 2 units in the last
   place, and the float products add under 1e-4 of a level, so wherever the
   series lies 1e-3 or more from a whole level both truncate alike; nearer
   than that (about one value in 500), and for values that are not positive
   normal floats, the exact expression decides. */
CSIMD_DISPATCH_VOID(csimd_spectrogram_levels_u8,
                    (const float *values, int64_t count, float lowest, float ref, float inverse, uint8_t *levels),
                    (values, count, lowest, ref, inverse, levels))
{
    for (int64_t at = 0; at < count; at += LEVEL_BLOCK) {
        const int64_t n = count - at < LEVEL_BLOCK ? count - at : LEVEL_BLOCK;
        const float *x = values + at;
        uint8_t *out = levels + at;
        uint8_t exact[LEVEL_BLOCK];
        for (int64_t i = 0; i < n; ++i) {
            const float v = (x[i] < lowest ? lowest : (ref < x[i] ? ref : x[i])) * inverse;
            uint32_t bits;
            memcpy(&bits, &v, sizeof bits);
            const uint32_t biased = bits >> 23; /* sign and exponent */
            const uint32_t mantissa_bits = (bits & 0x007fffffu) | 0x3f800000u;
            float mantissa;
            memcpy(&mantissa, &mantissa_bits, sizeof mantissa);
            const int big = mantissa > 1.41421356f;
            const double m = big ? 0.5 * (double)mantissa : (double)mantissa;
            const double e = (double)((int32_t)biased - 127 + big);
            const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
            const double ln_m =
                2.0 * s * (1.0 + s2 * (1.0 / 3.0 + s2 * (1.0 / 5.0 + s2 * (1.0 / 7.0 + s2 * (1.0 / 9.0)))));
            const double h = (e * 0.6931471805599453 + ln_m) * (0.4342944819032518 * 31.875) + 255.0;
            const double near = fabs(h - floor(h + 0.5));
            const double c = h < 0.0 ? 0.0 : (h > 255.0 ? 255.0 : h);
            out[i] = (uint8_t)(int32_t)c;
            exact[i] = (uint8_t)((biased == 0) | (biased >= 255) | !(near >= 1e-3));
        }
        for (int64_t i = 0; i < n; ++i)
            if (exact[i]) out[i] = level_exact(x[i], lowest, ref, inverse);
    }
}
