#include "csimd_species.h"

#include <math.h>
#include <string.h>

#include "Spectral/csimd_dft_internal.h"
#include "Vectors/csimd_half.h"
#include "Spectral/csimd_spectral_inline.h"
#include "Vectors/csimd_vector.h"

#include "csimd_dispatch.h"

enum {
    HALF_DFT = CSIMD_SPECIES_DFT / 2,
    LAST_SAMPLE = CSIMD_SPECIES_WINDOW - 1,
    DB_RANGE = 100
};

/* ---- the image ---- */

_Static_assert(CSIMD_SPECIES_FRAMES % 2 == 0, "frames go through the bands in pairs");
_Static_assert(CSIMD_SPECIES_BANDS % 4 == 0 && (CSIMD_SPECIES_KEPT_BANDS * CSIMD_SPECIES_FRAMES) % 4 == 0,
               "bands and cells go four at a time");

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

typedef float csimd_v8sf __attribute__((vector_size(32)));

/* Through a pointer: returning a 32-byte vector would tie the calling
   convention to AVX. */
static inline void load8(csimd_v8sf *v, const float *p) { memcpy(v, p, sizeof *v); }

/* The windowed frame t straight into the transform's interleaved input.
   Interior frames read the samples in place and always transform; the
   first two and those reaching past the real samples test every position,
   and return 0 when every windowed value is +0 or -0 (the spectrum is then
   zero and the transform can be skipped). */
static inline int windowFrame(const float *samples, int64_t n, int32_t t, const float *window, float *restrict real) {
    const int64_t start = (int64_t)t * CSIMD_SPECIES_HOP - HALF_DFT;
    if (t >= 2 && start + CSIMD_SPECIES_DFT <= n) {
        const float *frame = samples + start;
        for (int32_t i = 0; i < CSIMD_SPECIES_DFT; ++i) real[i] = frame[i] * window[i];
        return 1;
    }
    for (int32_t i = 0; i < CSIMD_SPECIES_DFT; ++i) real[i] = windowSample(samples, n, start + i) * window[i];
    return !csimd_all_zero(real, CSIMD_SPECIES_DFT);
}

/* The squared magnitude of the plain DFT, eight bins at a time. The packed
   form would hold twice these values, and a quarter of its squares is the
   same number exactly (scaling by powers of two does not round). DC and
   Nyquist are real. */
static inline void spectrumPower(const float (*restrict spectrum)[2], float *restrict power) {
    for (int32_t k = 0; k < HALF_DFT; k += 8) {
        csimd_v8sf a, b;
        load8(&a, &spectrum[k][0]);
        load8(&b, &spectrum[k + 4][0]);
        a *= a;
        b *= b;
        const csimd_v8sf re2 = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
        const csimd_v8sf im2 = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        const csimd_v8sf p = re2 + im2;
        memcpy(power + k, &p, sizeof p);
    }
    power[0] = spectrum[0][0] * spectrum[0][0];
    power[HALF_DFT] = spectrum[HALF_DFT][0] * spectrum[HALF_DFT][0];
    power[HALF_DFT + 1] = 0.0f;
    power[HALF_DFT + 2] = 0.0f;
    power[HALF_DFT + 3] = 0.0f;
}

/* Four bands' lane sums as four band energies: each band's lanes added as
   (lane0 + lane1) + (lane2 + lane3), after a transpose, floored at 1e-10 (a
   NaN passes the floor as it is), into column t of db. */
static inline void storeBands(csimd_v4sf a0, csimd_v4sf a1, csimd_v4sf a2, csimd_v4sf a3, int32_t b, int32_t t,
                              float *db) {
    const csimd_v4sf floor4 = {1e-10f, 1e-10f, 1e-10f, 1e-10f};
    const csimd_v4sf t0 = __builtin_shufflevector(a0, a1, 0, 4, 1, 5);
    const csimd_v4sf t1 = __builtin_shufflevector(a0, a1, 2, 6, 3, 7);
    const csimd_v4sf t2 = __builtin_shufflevector(a2, a3, 0, 4, 1, 5);
    const csimd_v4sf t3 = __builtin_shufflevector(a2, a3, 2, 6, 3, 7);
    const csimd_v4sf lane0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    const csimd_v4sf lane1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    const csimd_v4sf lane2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    const csimd_v4sf lane3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    const csimd_v4sf e = (lane0 + lane1) + (lane2 + lane3);
    const csimd_v4sf floored = csimd_select4(e < floor4, floor4, e);
    for (int j = 0; j < 4; ++j) db[(b + j) * CSIMD_SPECIES_FRAMES + t] = floored[j];
}

/* The bands of frames t and t + 1 together: eight lanes, the low four for
   frame t and the high four for t + 1, so every lane takes the same products
   in the same order as a four-lane dot product of its own frame. */
static inline void melFramePair(const float *powerA, const float *powerB, const int32_t *binStart,
                                const int32_t *binCount4, const int32_t *weightOffset, const float *weights,
                                int32_t t, float *db) {
    for (int32_t b = 0; b < CSIMD_SPECIES_BANDS; b += 4) {
        csimd_v8sf acc[4];
        for (int j = 0; j < 4; ++j) {
            const float *w = weights + weightOffset[b + j];
            const float *pA = powerA + binStart[b + j];
            const float *pB = powerB + binStart[b + j];
            csimd_v8sf sum = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            for (int32_t i = 0; i < binCount4[b + j]; i += 4) {
                const csimd_v4sf w4 = csimd_load4(w + i);
                const csimd_v8sf ww = __builtin_shufflevector(w4, w4, 0, 1, 2, 3, 0, 1, 2, 3);
                const csimd_v8sf pp = __builtin_shufflevector(csimd_load4(pA + i), csimd_load4(pB + i), 0, 1, 2, 3, 4,
                                                              5, 6, 7);
                sum += ww * pp;
            }
            acc[j] = sum;
        }
        storeBands(__builtin_shufflevector(acc[0], acc[0], 0, 1, 2, 3),
                   __builtin_shufflevector(acc[1], acc[1], 0, 1, 2, 3),
                   __builtin_shufflevector(acc[2], acc[2], 0, 1, 2, 3),
                   __builtin_shufflevector(acc[3], acc[3], 0, 1, 2, 3), b, t, db);
        storeBands(__builtin_shufflevector(acc[0], acc[0], 4, 5, 6, 7),
                   __builtin_shufflevector(acc[1], acc[1], 4, 5, 6, 7),
                   __builtin_shufflevector(acc[2], acc[2], 4, 5, 6, 7),
                   __builtin_shufflevector(acc[3], acc[3], 4, 5, 6, 7), b, t + 1, db);
    }
}

/* Decibels of every cell; returns the loudest. The values are already
   floored at 1e-10, so the logarithm's own floor changes nothing. */
static inline float decibels(float *db) {
    const int32_t cells = CSIMD_SPECIES_BANDS * CSIMD_SPECIES_FRAMES;
    csimd_v4sf loudest4 = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    for (int32_t i = 0; i < cells; i += 4) {
        const csimd_v4sf v = csimd_db4(csimd_load4(db + i));
        csimd_store4(db + i, v);
        loudest4 = csimd_select4(v > loudest4, v, loudest4);
    }
    float loudest = loudest4[0];
    for (int i = 1; i < 4; ++i)
        if (loudest4[i] > loudest) loudest = loudest4[i];
    return loudest;
}

/* The kept bands within 100 dB of the loudest cell, then inverted and
   normalised: the loudest cell becomes 0, the quietest 1. */
static inline void normalise(float *kept, float loudest) {
    const int32_t keptCells = CSIMD_SPECIES_KEPT_BANDS * CSIMD_SPECIES_FRAMES;
    const float quietest = loudest - (float)DB_RANGE;
    const csimd_v4sf q = {quietest, quietest, quietest, quietest};
    csimd_v4sf high = {-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    csimd_v4sf low = {INFINITY, INFINITY, INFINITY, INFINITY};
    for (int32_t i = 0; i < keptCells; i += 4) {
        csimd_v4sf v = csimd_load4(kept + i);
        v = csimd_select4(v < q, q, v);
        csimd_store4(kept + i, v);
        high = csimd_select4(v > high, v, high);
        low = csimd_select4(v < low, v, low);
    }
    float a = high[0], b = low[0];
    for (int i = 1; i < 4; ++i) {
        if (high[i] > a) a = high[i];
        if (low[i] < b) b = low[i];
    }
    const float scale = 1.0f / (a - b + 1e-10f);
    for (int32_t i = 0; i < keptCells; ++i) kept[i] = (a - kept[i]) * scale;
}

CSIMD_DISPATCH_VOID(birdnet_compute_horiz,
                    (const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                     const float *wOdd, const int32_t *binStart, const int32_t *binCount4, const int32_t *weightOffset,
                     const float *weights, const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                     const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1, const float *rowW0,
                     const float *rowW1, float *re, float *im, float *outRe, float *outIm, float *power, float *db,
                     float *horiz),
                    (setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0, colIdx1,
                     colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db, horiz)) {
    (void)rowIdx0;
    (void)rowIdx1;
    (void)rowW0;
    (void)rowW1;
    (void)re;
    (void)im;
    (void)outRe;
    (void)outIm;
    if (!usableSetup(setup)) return;
    const int64_t n = count < 0 ? 0 : count > CSIMD_SPECIES_WINDOW ? CSIMD_SPECIES_WINDOW : count;

    /* Frames are windowed straight into the transform's interleaved input
       (on this stack, aligned as the transform wants it), which saves the
       even/odd split and its undoing: the split buffers re, im, outRe and
       outIm are not needed. */
    struct {
        _Alignas(CSIMD_DFT_ALIGN) float real[CSIMD_SPECIES_DFT];
        _Alignas(CSIMD_DFT_ALIGN) float spectrum[HALF_DFT + 1][2];
        _Alignas(CSIMD_DFT_ALIGN) float window[CSIMD_SPECIES_DFT];
        _Alignas(CSIMD_DFT_ALIGN) float powerB[CSIMD_SPECIES_POWER]; /* the second frame of a pair */
    } work;
    for (int32_t i = 0; i < HALF_DFT; ++i) {
        work.window[2 * i] = wEven[i];
        work.window[2 * i + 1] = wOdd[i];
    }
    float *powers[2] = {power, work.powerB};
    for (int32_t t = 0; t < CSIMD_SPECIES_FRAMES; t += 2) {
        for (int32_t h = 0; h < 2; ++h) {
            if (windowFrame(samples, n, t + h, work.window, work.real)) {
                csimd_dft_forward_interleaved(setup, work.real, work.spectrum);
                spectrumPower((const float(*)[2])work.spectrum, powers[h]);
            } else {
                /* A silent frame: every band meets zeros and takes the floor. */
                memset(powers[h], 0, CSIMD_SPECIES_POWER * sizeof(float));
            }
        }
        melFramePair(power, work.powerB, binStart, binCount4, weightOffset, weights, t, db);
    }

    /* Bands 0, 126 and 127 take part in the loudest value alone. */
    const float loudest = decibels(db);
    normalise(db + CSIMD_SPECIES_FRAMES, loudest);

    /* Row r of horiz is band 125 - r resized along time; rows go five at a
       time so each column's table entry is read once for all five. */
    enum { ROWS_TOGETHER = 5 };
    for (int32_t r = 0; r < CSIMD_SPECIES_KEPT_BANDS; r += ROWS_TOGETHER) {
        for (int32_t c = 0; c < CSIMD_SPECIES_COLUMNS; ++c) {
            const int32_t i0 = colIdx0[c], i1 = colIdx1[c];
            const float w0 = colW0[c], w1 = colW1[c];
            for (int32_t j = 0; j < ROWS_TOGETHER; ++j) {
                const float *band = db + (CSIMD_SPECIES_KEPT_BANDS - r - j) * CSIMD_SPECIES_FRAMES;
                horiz[(r + j) * CSIMD_SPECIES_COLUMNS + c] = w0 * band[i0] + w1 * band[i1];
            }
        }
    }
}

/* The image into exactly one of `single` and `half`. The half image takes
   each row as the single-precision image has it, then rounded, so the two
   agree value for value. */
static inline void writeImage(const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                              const float *wOdd, const int32_t *binStart, const int32_t *binCount4,
                              const int32_t *weightOffset, const float *weights, const int32_t *colIdx0,
                              const int32_t *colIdx1, const float *colW0, const float *colW1,
                              const int32_t *rowIdx0, const int32_t *rowIdx1, const float *rowW0, const float *rowW1,
                              float *re, float *im, float *outRe, float *outIm, float *power, float *db,
                              float *horiz, float *single, uint16_t *half) {
    if (!usableSetup(setup)) return;
    birdnet_compute_horiz(setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0,
                          colIdx1, colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db,
                          horiz);
    float row[CSIMD_SPECIES_COLUMNS];
    for (int32_t r = 0; r < CSIMD_SPECIES_ROWS; ++r) {
        const float *h0 = horiz + rowIdx0[r] * CSIMD_SPECIES_COLUMNS;
        const float *h1 = horiz + rowIdx1[r] * CSIMD_SPECIES_COLUMNS;
        const float w0 = rowW0[r], w1 = rowW1[r];
        float *out = single ? single + r * CSIMD_SPECIES_COLUMNS : row;
        for (int32_t c = 0; c < CSIMD_SPECIES_COLUMNS; ++c) out[c] = w0 * h0[c] + w1 * h1[c];
        if (half) csimd_f32_to_f16(row, half + r * CSIMD_SPECIES_COLUMNS, CSIMD_SPECIES_COLUMNS);
    }
}

CSIMD_DISPATCH_VOID(csimd_birdnet_spectrogram_f32,
                    (const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                     const float *wOdd, const int32_t *binStart, const int32_t *binCount4, const int32_t *weightOffset,
                     const float *weights, const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                     const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1, const float *rowW0,
                     const float *rowW1, float *re, float *im, float *outRe, float *outIm, float *power, float *db,
                     float *horiz, float *out),
                    (setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0, colIdx1,
                     colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db, horiz, out)) {
    writeImage(setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0, colIdx1, colW0,
               colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db, horiz, out, NULL);
}

CSIMD_DISPATCH_VOID(csimd_birdnet_spectrogram_f16,
                    (const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                     const float *wOdd, const int32_t *binStart, const int32_t *binCount4, const int32_t *weightOffset,
                     const float *weights, const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                     const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1, const float *rowW0,
                     const float *rowW1, float *re, float *im, float *outRe, float *outIm, float *power, float *db,
                     float *horiz, uint16_t *out),
                    (setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0, colIdx1,
                     colW0, colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db, horiz, out)) {
    writeImage(setup, samples, count, wEven, wOdd, binStart, binCount4, weightOffset, weights, colIdx0, colIdx1, colW0,
               colW1, rowIdx0, rowIdx1, rowW0, rowW1, re, im, outRe, outIm, power, db, horiz, NULL, out);
}

/* ---- silence ---- */

enum { SILENCE_BLOCK = 16 };

CSIMD_DISPATCH(int, csimd_is_silent_f32,
               (const float *samples, int64_t count, float threshold),
               (samples, count, threshold)) {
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

/* Half bit patterns as signed integers in the order of their values (-0
   just below +0, NaNs beyond the infinities). */
static inline int16_t halfOrderKey(uint16_t h) {
    const int16_t s = (int16_t)h;
    return (int16_t)(s ^ ((s >> 15) & 0x7fff));
}

/* The block shortcut. Blocks are tested a few at a time (a run of
   several blocks none of which reaches the floor is skipped at once), then
   one by one. */
enum { BLOCKS_TOGETHER = 4 };

#if defined(__SSE2__)
#include <emmintrin.h>

/* 1 when any of the n scores (a multiple of 8) is at or above the floor. */
static inline int f32Reaches(const float *scores, int32_t n, float floor) {
    const __m128 f = _mm_set1_ps(floor);
    __m128 reach = _mm_setzero_ps();
    for (int32_t i = 0; i < n; i += 4) reach = _mm_or_ps(reach, _mm_cmpge_ps(_mm_loadu_ps(scores + i), f));
    return _mm_movemask_ps(reach) != 0;
}

/* 1 when any of the n halves (a multiple of 8) orders at or above the bound. */
static inline int f16Reaches(const uint16_t *scores, int32_t n, int16_t boundKey) {
    const __m128i bound = _mm_set1_epi16(boundKey);
    const __m128i magnitude = _mm_set1_epi16(0x7fff);
    __m128i below = _mm_set1_epi16(-1);
    for (int32_t i = 0; i < n; i += 8) {
        const __m128i h = _mm_loadu_si128((const __m128i *)(const void *)(scores + i));
        const __m128i key = _mm_xor_si128(h, _mm_and_si128(_mm_srai_epi16(h, 15), magnitude));
        below = _mm_and_si128(below, _mm_cmpgt_epi16(bound, key));
    }
    return _mm_movemask_epi8(below) != 0xffff;
}
#else
static inline int f32Reaches(const float *scores, int32_t n, float floor) {
    int reach = 0;
    for (int32_t i = 0; i < n; ++i) reach |= floor <= scores[i];
    return reach;
}

static inline int f16Reaches(const uint16_t *scores, int32_t n, int16_t boundKey) {
    int reach = 0;
    for (int32_t i = 0; i < n; ++i) reach |= halfOrderKey(scores[i]) >= boundKey;
    return reach;
}
#endif

static inline void f32Block(const float *scores, int32_t j, float floor, const uint64_t *mask, int32_t k,
                            uint32_t *outIndices, float *outScores, int32_t *held) {
    if (!f32Reaches(scores + j, F32_BLOCK, floor)) return;
    for (int32_t i = 0; i < F32_BLOCK; ++i)
        consider((uint32_t)(j + i), scores[j + i], floor, mask, k, outIndices, outScores, held);
}

CSIMD_DISPATCH(int, csimd_species_top_candidates_f32,
               (const float *scores, int32_t count, const uint64_t *mask, int32_t k, uint32_t *outIndices,
                float *outScores, float floor),
               (scores, count, mask, k, outIndices, outScores, floor)) {
    if (count <= 0 || k <= 0) return 0;
    int32_t held = 0;
    int32_t j = 0;
    for (; j + BLOCKS_TOGETHER * F32_BLOCK <= count; j += BLOCKS_TOGETHER * F32_BLOCK) {
        if (!f32Reaches(scores + j, BLOCKS_TOGETHER * F32_BLOCK, floor)) continue;
        for (int32_t b = 0; b < BLOCKS_TOGETHER; ++b)
            f32Block(scores, j + b * F32_BLOCK, floor, mask, k, outIndices, outScores, &held);
    }
    for (; j + F32_BLOCK <= count; j += F32_BLOCK) f32Block(scores, j, floor, mask, k, outIndices, outScores, &held);
    for (; j < count; ++j) consider((uint32_t)j, scores[j], floor, mask, k, outIndices, outScores, &held);
    return held;
}

static inline void f16Block(const uint16_t *scores, int32_t j, int16_t boundKey, float floor, const uint64_t *mask,
                            int32_t k, uint32_t *outIndices, float *outScores, int32_t *held) {
    if (!f16Reaches(scores + j, F16_BLOCK, boundKey)) return;
    float wide[F16_BLOCK];
    csimd_f16_to_f32(scores + j, wide, F16_BLOCK);
    for (int32_t i = 0; i < F16_BLOCK; ++i)
        consider((uint32_t)(j + i), wide[i], floor, mask, k, outIndices, outScores, held);
}

CSIMD_DISPATCH(int, csimd_species_top_candidates_f16,
               (const uint16_t *scores, int32_t count, const uint64_t *mask, int32_t k, uint32_t *outIndices,
                float *outScores, float floor),
               (scores, count, mask, k, outIndices, outScores, floor)) {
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
    for (; j + 2 * F16_BLOCK <= count; j += 2 * F16_BLOCK) {
        if (!f16Reaches(scores + j, 2 * F16_BLOCK, boundKey)) continue;
        for (int32_t b = 0; b < 2; ++b)
            f16Block(scores, j + b * F16_BLOCK, boundKey, floor, mask, k, outIndices, outScores, &held);
    }
    for (; j + F16_BLOCK <= count; j += F16_BLOCK)
        f16Block(scores, j, boundKey, floor, mask, k, outIndices, outScores, &held);
    if (j < count) {
        float wide[F16_BLOCK];
        const int32_t rest = count - j;
        csimd_f16_to_f32(scores + j, wide, rest);
        for (int32_t i = 0; i < rest; ++i)
            consider((uint32_t)(j + i), wide[i], floor, mask, k, outIndices, outScores, &held);
    }
    return held;
}
