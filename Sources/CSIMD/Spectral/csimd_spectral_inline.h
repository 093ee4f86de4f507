/* Steps shared by the short-time spectral kernels, so that every kernel that
   frames, windows and measures a spectrum does it with the same arithmetic. */
#ifndef CSIMD_SPECTRAL_INLINE_H
#define CSIMD_SPECTRAL_INLINE_H

#include <math.h>
#include <stdint.h>
#include <string.h>

/* The frame loops are built a second time for AVX2 processors (see
   csimd_dispatch.h). */
#include "csimd_dispatch.h"

typedef float csimd_v4sf __attribute__((vector_size(16)));
typedef int32_t csimd_v4si __attribute__((vector_size(16)));

static inline csimd_v4sf csimd_load4(const float *p) {
    csimd_v4sf v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline void csimd_store4(float *p, csimd_v4sf v) { memcpy(p, &v, sizeof v); }

static inline csimd_v4sf csimd_select4(csimd_v4si mask, csimd_v4sf a, csimd_v4sf b) {
    return (csimd_v4sf)((mask & (csimd_v4si)a) | (~mask & (csimd_v4si)b));
}

/* Non-zero when every sample is +0 or -0. */
static inline int csimd_all_zero(const float *x, int64_t n) {
    uint32_t bits = 0;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t u;
        memcpy(&u, &x[i], sizeof u);
        bits |= u & 0x7fffffffu;
    }
    return bits == 0;
}

/* Even samples times wEven into re, odd samples times wOdd into im. */
static inline void csimd_window_split(const float *restrict frame, int32_t half, const float *restrict wEven,
                                      const float *restrict wOdd, float *restrict re, float *restrict im) {
    for (int32_t i = 0; i < half; ++i) {
        re[i] = frame[2 * i] * wEven[i];
        im[i] = frame[2 * i + 1] * wOdd[i];
    }
}

/* Windowed frame into an interleaved buffer; returns 0 when every sample of
   the frame is +0 or -0 (the transform can then be skipped). */
static inline int csimd_window_interleaved(const float *restrict frame, int32_t half, const float *restrict wEven,
                                           const float *restrict wOdd, float *restrict real) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < half; ++i) {
        uint32_t a, b;
        memcpy(&a, &frame[2 * i], sizeof a);
        memcpy(&b, &frame[2 * i + 1], sizeof b);
        bits |= (a | b) & 0x7fffffffu;
        real[2 * i] = frame[2 * i] * wEven[i];
        real[2 * i + 1] = frame[2 * i + 1] * wOdd[i];
    }
    return bits != 0;
}

/* |X_k|^2 of the unnormalised DFT of the frame windowed by the unscaled
   Hann window, with three zeros behind Nyquist. Computed from the doubled
   values the packed form would hold, so it matches the packed path bit for
   bit. */
static inline void csimd_r2c_power(const float (*restrict spectrum)[2], int32_t half, float *restrict power) {
    for (int32_t k = 0; k <= half; ++k) {
        const float re = 2.0f * spectrum[k][0];
        const float im = 2.0f * spectrum[k][1];
        power[k] = re * re + im * im;
    }
    /* Bins 0 and N / 2 are real. */
    power[0] = (2.0f * spectrum[0][0]) * (2.0f * spectrum[0][0]);
    power[half] = (2.0f * spectrum[half][0]) * (2.0f * spectrum[half][0]);
    power[half + 1] = 0.0f;
    power[half + 2] = 0.0f;
    power[half + 3] = 0.0f;
}

/* The smaller of `smallest` and the row's values, NaNs never taken. Four
   lanes keep a minimum each, folded in order at the end: the same value as
   comparing one by one, since rows of decibels hold no -0 (only signed zeros
   could make the order show). Never inlined: inside the long transform loops
   the running values were kept on the stack, a store and a load a value; in
   a call of its own they stay in registers, and one call a row costs less. */
static __attribute__((noinline, unused)) float csimd_row_minimum(const float *row, int32_t n, float smallest) {
    csimd_v4sf lanes = {smallest, smallest, smallest, smallest};
    int32_t b = 0;
    for (; b + 4 <= n; b += 4) {
        const csimd_v4sf v = csimd_load4(row + b);
        lanes = csimd_select4(v < lanes, v, lanes);
    }
    for (int l = 0; l < 4; ++l)
        if (lanes[l] < smallest) smallest = lanes[l];
    for (; b < n; ++b)
        if (row[b] < smallest) smallest = row[b];
    return smallest;
}

static inline float csimd_mel_energy(const float *weights, const float *power, int32_t count4) {
    csimd_v4sf acc = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i + 4 <= count4; i += 4) acc += csimd_load4(weights + i) * csimd_load4(power + i);
    return (acc[0] + acc[1]) + (acc[2] + acc[3]);
}

/* The mel energies of bands b … b + 3 as one vector, put together in
   registers: written lane by lane into a vector on the stack, they were
   read back as a whole before the four stores could be forwarded. */
static inline csimd_v4sf csimd_mel_energy4(const float *melWeights, const int32_t *melOffsets, const float *power,
                                           const int32_t *melStarts, const int32_t *melCounts4, int32_t b) {
    const float e0 = csimd_mel_energy(melWeights + melOffsets[b], power + melStarts[b], melCounts4[b]);
    const float e1 = csimd_mel_energy(melWeights + melOffsets[b + 1], power + melStarts[b + 1], melCounts4[b + 1]);
    const float e2 = csimd_mel_energy(melWeights + melOffsets[b + 2], power + melStarts[b + 2], melCounts4[b + 2]);
    const float e3 = csimd_mel_energy(melWeights + melOffsets[b + 3], power + melStarts[b + 3], melCounts4[b + 3]);
    const csimd_v4sf e = {e0, e1, e2, e3};
    return e;
}

static inline float csimd_db_exact(float e) {
    /* Written so that NaN passes through the floor. */
    const float floored = e < 1e-10f ? 1e-10f : e;
    return 10.0f * log10f(floored);
}

/* Four decibel values at once: exponent times 10 log10(2) plus a polynomial in
   the mantissa brought into [sqrt(1/2), sqrt(2)). Lanes that are not finite
   fall back to the exact logarithm. */
static inline csimd_v4sf csimd_db4(csimd_v4sf e) {
    const csimd_v4sf floor4 = {1e-10f, 1e-10f, 1e-10f, 1e-10f};
    const csimd_v4sf x = csimd_select4(e < floor4, floor4, e);
    const csimd_v4si bits = (csimd_v4si)x;
    const csimd_v4si expField = (bits >> 23) & 0xff;
    if (expField[0] == 0xff || expField[1] == 0xff || expField[2] == 0xff || expField[3] == 0xff) {
        csimd_v4sf r;
        for (int i = 0; i < 4; ++i) r[i] = csimd_db_exact(e[i]);
        return r;
    }
    csimd_v4sf mant = (csimd_v4sf)((bits & 0x007fffff) | 0x3f800000);
    const csimd_v4si high = mant >= 1.41421356f;
    mant = csimd_select4(high, mant * 0.5f, mant);
    const csimd_v4sf ex = __builtin_convertvector((expField - 127) - high, csimd_v4sf);
    const csimd_v4sf m = mant - 1.0f;
    const csimd_v4sf m2 = m * m;
    const csimd_v4sf m4 = m2 * m2;
    const csimd_v4sf p = ((4.3429494f - 2.1715105f * m) + (1.4467896f - 1.0822765f * m) * m2) +
                         ((0.8914087f - 0.80665165f * m) + 0.5062921f * m2) * m4;
    const csimd_v4sf r = 3.0103f * ex + m * p;
    const csimd_v4sf lowest = {-100.0f, -100.0f, -100.0f, -100.0f};
    return csimd_select4(r < lowest, lowest, r);
}

#endif
