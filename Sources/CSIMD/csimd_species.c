#include "csimd_species.h"

#include <math.h>
#include <string.h>

#include "csimd_half.h"
#include "csimd_spectral_inline.h"
#include "csimd_vector.h"

#if defined(__x86_64__)
#define CSIMD_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define CSIMD_CLONES
#endif

enum {
    HALF_DFT = CSIMD_SPECIES_DFT / 2,
    LAST_SAMPLE = CSIMD_SPECIES_WINDOW - 1,
    DB_RANGE = 100
};

/* ---- the image ---- */

static int usableSetup(const csimd_dft_setup *setup) {
    return setup && csimd_dft_length(setup) == CSIMD_SPECIES_DFT && csimd_dft_is_forward(setup);
}

/* Position p of the window: reflected about both ends of the 96,000-sample
   window (not about the last real sample), zeros from n on. */
static inline float windowSample(const float *samples, int64_t n, int64_t p) {
    if (p < 0) p = -p;
    else if (p > LAST_SAMPLE) p = 2 * (int64_t)LAST_SAMPLE - p;
    return p < n ? samples[p] : 0.0f;
}

/* Even positions of the frame into re, odd ones into im, windowed. Interior
   frames read the samples in place; only the first two and those reaching
   past the real samples test every position. */
static void windowFrame(const float *samples, int64_t n, int32_t t, const float *wEven, const float *wOdd,
                        float *re, float *im) {
    const int64_t start = (int64_t)t * CSIMD_SPECIES_HOP - HALF_DFT;
    if (t >= 2 && start + CSIMD_SPECIES_DFT <= n) {
        csimd_window_split(samples + start, HALF_DFT, wEven, wOdd, re, im);
        return;
    }
    for (int32_t i = 0; i < HALF_DFT; ++i) {
        re[i] = windowSample(samples, n, start + 2 * i) * wEven[i];
        im[i] = windowSample(samples, n, start + 2 * i + 1) * wOdd[i];
    }
}

/* The packed transform holds twice the DFT, so a quarter of its squares is
   the plain DFT's squared magnitude. */
static void packedPower(const float *outRe, const float *outIm, float *power) {
    power[0] = 0.25f * (outRe[0] * outRe[0]);
    for (int32_t k = 1; k < HALF_DFT; ++k) power[k] = 0.25f * (outRe[k] * outRe[k] + outIm[k] * outIm[k]);
    power[HALF_DFT] = 0.25f * (outIm[0] * outIm[0]);
    power[HALF_DFT + 1] = 0.0f;
    power[HALF_DFT + 2] = 0.0f;
    power[HALF_DFT + 3] = 0.0f;
}

void birdnet_compute_horiz(const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                           const float *wOdd, const int32_t *binStart, const int32_t *binCount4,
                           const int32_t *weightOffset, const float *weights, const int32_t *colIdx0,
                           const int32_t *colIdx1, const float *colW0, const float *colW1, const int32_t *rowIdx0,
                           const int32_t *rowIdx1, const float *rowW0, const float *rowW1, float *re, float *im,
                           float *outRe, float *outIm, float *power, float *db, float *horiz) {
    (void)rowIdx0;
    (void)rowIdx1;
    (void)rowW0;
    (void)rowW1;
    if (!usableSetup(setup)) return;
    const int64_t n = count < 0 ? 0 : count > CSIMD_SPECIES_WINDOW ? CSIMD_SPECIES_WINDOW : count;

    for (int32_t t = 0; t < CSIMD_SPECIES_FRAMES; ++t) {
        windowFrame(samples, n, t, wEven, wOdd, re, im);
        csimd_dft_execute(setup, re, im, outRe, outIm);
        packedPower(outRe, outIm, power);
        for (int32_t b = 0; b < CSIMD_SPECIES_BANDS; ++b) {
            const float e = csimd_mel_energy(weights + weightOffset[b], power + binStart[b], binCount4[b]);
            /* Written so that a NaN passes the floor as it is. */
            db[b * CSIMD_SPECIES_FRAMES + t] = e < 1e-10f ? 1e-10f : e;
        }
    }

    const int32_t cells = CSIMD_SPECIES_BANDS * CSIMD_SPECIES_FRAMES;
    float loudest = -INFINITY;
    for (int32_t i = 0; i < cells; ++i) {
        db[i] = 10.0f * log10f(db[i]);
        if (db[i] > loudest) loudest = db[i];
    }

    /* Bands 1 ... 125 only; the others take part in the loudest value alone. */
    float *kept = db + CSIMD_SPECIES_FRAMES;
    const int32_t keptCells = CSIMD_SPECIES_KEPT_BANDS * CSIMD_SPECIES_FRAMES;
    const float quietest = loudest - (float)DB_RANGE;
    float a = -INFINITY, b = INFINITY;
    for (int32_t i = 0; i < keptCells; ++i) {
        const float v = kept[i] < quietest ? quietest : kept[i];
        kept[i] = v;
        if (v > a) a = v;
        if (v < b) b = v;
    }
    /* Inverted: the loudest cell becomes 0, the quietest 1. */
    const float scale = 1.0f / (a - b + 1e-10f);
    for (int32_t i = 0; i < keptCells; ++i) kept[i] = (a - kept[i]) * scale;

    for (int32_t r = 0; r < CSIMD_SPECIES_KEPT_BANDS; ++r) {
        const float *band = db + (CSIMD_SPECIES_KEPT_BANDS - r) * CSIMD_SPECIES_FRAMES;
        float *row = horiz + r * CSIMD_SPECIES_COLUMNS;
        for (int32_t c = 0; c < CSIMD_SPECIES_COLUMNS; ++c)
            row[c] = colW0[c] * band[colIdx0[c]] + colW1[c] * band[colIdx1[c]];
    }
}

static inline void imageRow(const float *horiz, const int32_t *rowIdx0, const int32_t *rowIdx1, const float *rowW0,
                            const float *rowW1, int32_t r, float *restrict out) {
    const float *h0 = horiz + rowIdx0[r] * CSIMD_SPECIES_COLUMNS;
    const float *h1 = horiz + rowIdx1[r] * CSIMD_SPECIES_COLUMNS;
    const float w0 = rowW0[r], w1 = rowW1[r];
    for (int32_t c = 0; c < CSIMD_SPECIES_COLUMNS; ++c) out[c] = w0 * h0[c] + w1 * h1[c];
}

void csimd_birdnet_spectrogram_f32(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *wEven, const float *wOdd, const int32_t *binStart,
                                   const int32_t *binCount4, const int32_t *weightOffset, const float *weights,
                                   const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                                   const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1,
                                   const float *rowW0, const float *rowW1, float *re, float *im, float *outRe,
                                   float *outIm, float *power, float *db, float *horiz, float *out) {
    if (!usableSetup(setup)) return;
    birdnet_compute_horiz(setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0,
                          colIdx1, colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db,
                          horiz);
    for (int32_t r = 0; r < CSIMD_SPECIES_ROWS; ++r)
        imageRow(horiz, rowIdx0, rowIdx1, rowW0, rowW1, r, out + r * CSIMD_SPECIES_COLUMNS);
}

void csimd_birdnet_spectrogram_f16(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *wEven, const float *wOdd, const int32_t *binStart,
                                   const int32_t *binCount4, const int32_t *weightOffset, const float *weights,
                                   const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                                   const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1,
                                   const float *rowW0, const float *rowW1, float *re, float *im, float *outRe,
                                   float *outIm, float *power, float *db, float *horiz, uint16_t *out) {
    if (!usableSetup(setup)) return;
    birdnet_compute_horiz(setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0,
                          colIdx1, colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db,
                          horiz);
    /* Each row as the single-precision image has it, then rounded, so the
       two images agree value for value. */
    float row[CSIMD_SPECIES_COLUMNS];
    for (int32_t r = 0; r < CSIMD_SPECIES_ROWS; ++r) {
        imageRow(horiz, rowIdx0, rowIdx1, rowW0, rowW1, r, row);
        csimd_f32_to_f16(row, out + r * CSIMD_SPECIES_COLUMNS, CSIMD_SPECIES_COLUMNS);
    }
}

/* ---- silence ---- */

enum { SILENCE_BLOCK = 16 };

CSIMD_CLONES int csimd_is_silent_f32(const float *samples, int64_t count, float threshold) {
    int64_t i = 0;
    for (; i + SILENCE_BLOCK <= count; i += SILENCE_BLOCK) {
        int loud = 0;
        for (int j = 0; j < SILENCE_BLOCK; ++j) loud |= !(fabsf(samples[i + j]) < threshold);
        if (loud) return 0;
    }
    for (; i < count; ++i)
        if (!(fabsf(samples[i]) < threshold)) return 0;
    return 1;
}

/* ---- best species ---- */

enum { F32_BLOCK = 8, F16_BLOCK = 16 };

typedef float csimd_v8sf __attribute__((vector_size(32)));
typedef int32_t csimd_v8si __attribute__((vector_size(32)));
typedef int16_t csimd_v16hi __attribute__((vector_size(32)));

static inline int allowed(const uint64_t *mask, uint32_t j) { return !mask || ((mask[j >> 6] >> (j & 63)) & 1u); }

/* The list stays sorted by descending score; a candidate moves ahead only
   past strictly smaller scores, so equal scores keep index order, and one
   equal to the smallest of a full list stays out. */
static inline void offer(uint32_t j, float p, int32_t k, uint32_t *outIndices, float *outScores, int32_t *held) {
    int32_t at;
    if (*held < k) at = (*held)++;
    else if (p > outScores[k - 1]) at = k - 1;
    else return;
    while (at > 0 && outScores[at - 1] < p) {
        outScores[at] = outScores[at - 1];
        outIndices[at] = outIndices[at - 1];
        --at;
    }
    outScores[at] = p;
    outIndices[at] = j;
}

static inline void consider(uint32_t j, float p, float floor, const uint64_t *mask, int32_t k, uint32_t *outIndices,
                            float *outScores, int32_t *held) {
    if (floor <= p && allowed(mask, j)) offer(j, p, k, outIndices, outScores, held);
}

CSIMD_CLONES int csimd_species_top_candidates_f32(const float *scores, int32_t count, const uint64_t *mask, int32_t k,
                                                  uint32_t *outIndices, float *outScores, float floor) {
    if (count <= 0 || k <= 0) return 0;
    int32_t held = 0;
    int32_t j = 0;
    for (; j + F32_BLOCK <= count; j += F32_BLOCK) {
        csimd_v8sf v;
        memcpy(&v, scores + j, sizeof v);
        const csimd_v8si reach = v >= floor;
        int any = 0;
        for (int i = 0; i < F32_BLOCK; ++i) any |= reach[i];
        if (!any) continue;
        for (int i = 0; i < F32_BLOCK; ++i)
            consider((uint32_t)(j + i), scores[j + i], floor, mask, k, outIndices, outScores, &held);
    }
    for (; j < count; ++j) consider((uint32_t)j, scores[j], floor, mask, k, outIndices, outScores, &held);
    return held;
}

/* Half bit patterns as signed integers in the order of their values (-0
   just below +0, NaNs beyond the infinities). */
static inline int16_t halfOrderKey(uint16_t h) {
    const int16_t s = (int16_t)h;
    return (int16_t)(s ^ ((s >> 15) & 0x7fff));
}

CSIMD_CLONES int csimd_species_top_candidates_f16(const uint16_t *scores, int32_t count, const uint64_t *mask,
                                                  int32_t k, uint32_t *outIndices, float *outScores, float floor) {
    if (count <= 0 || k <= 0) return 0;
    /* The shortcut compares in half precision against a bound a little
       below the floor, so rounding to half never hides a qualifying score;
       every score of a block that passes is compared exactly. */
    const float bound = floor > 0.0f ? floor * 0.995f : floor - 0.001f;
    uint16_t boundHalf;
    csimd_f32_to_f16(&bound, &boundHalf, 1);
    const int16_t boundKey = halfOrderKey(boundHalf);

    int32_t held = 0;
    int32_t j = 0;
    float wide[F16_BLOCK];
    for (; j + F16_BLOCK <= count; j += F16_BLOCK) {
        csimd_v16hi h;
        memcpy(&h, scores + j, sizeof h);
        const csimd_v16hi key = h ^ ((h >> 15) & 0x7fff);
        const csimd_v16hi reach = key >= boundKey;
        int any = 0;
        for (int i = 0; i < F16_BLOCK; ++i) any |= reach[i];
        if (!any) continue;
        csimd_f16_to_f32(scores + j, wide, F16_BLOCK);
        for (int i = 0; i < F16_BLOCK; ++i)
            consider((uint32_t)(j + i), wide[i], floor, mask, k, outIndices, outScores, &held);
    }
    if (j < count) {
        const int32_t rest = count - j;
        csimd_f16_to_f32(scores + j, wide, rest);
        for (int32_t i = 0; i < rest; ++i)
            consider((uint32_t)(j + i), wide[i], floor, mask, k, outIndices, outScores, &held);
    }
    return held;
}
