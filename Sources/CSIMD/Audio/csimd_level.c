/*
 * Measures the level of audio samples: decibel envelopes window by window, the range that is loud
 * enough, and peak, finiteness and gated loudness of a buffer. The interleaved envelopes share one
 * windowing macro and differ in the function that sums the squares and in the scale; the planar
 * one leaves its unfinished window with the caller, so a stream may arrive in pieces. Active
 * loudness takes one pass over the samples and a second over block means, since its gate depends
 * on the final peak. Long sums of squares are gathered in short float runs and added up in double.
 */
#include "Audio/csimd_level.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the envelope kernels read little-endian samples"
#endif

typedef float v4f __attribute__((vector_size(16)));

#include "csimd_dispatch.h"

/* Turns a mean square into decibels of its root: 0.25 gives an RMS of 0.5 and so about -6.02 dB. */
static inline float level_db(double mean_square)
{
    double rms = sqrt(mean_square);
    /* The floor of 1e-9 makes silence read -180 dB, not minus infinity. Written as a negated
       comparison, it catches a NaN as well. */
    if (!(rms > 1e-9)) rms = 1e-9;
    return (float)(20.0 * log10(rms));
}

/* Widens each lane before adding, so that joining the lanes loses nothing to float rounding. */
static inline double hsum4(v4f v) { return (double)v[0] + (double)v[1] + (double)v[2] + (double)v[3]; }

static inline int32_t rd16(const uint8_t *p) { int16_t x; memcpy(&x, p, 2); return x; }
/* Puts the three bytes in the upper 24 bits, so that the sample's sign lands in the sign bit. The
   result is 256 times the sample: FF FF FF, which is -1, becomes -256. The caller's scale has to
   allow for that. */
static inline int32_t rd24(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24);
}
static inline float rdf(const uint8_t *p) { float x; memcpy(&x, p, 4); return x; }

/* The windows of an interleaved envelope; `sumsq` gives a window's sum of
   squared frame sums, scaled to full scale by `scale`. */
#define ENVELOPE_WINDOWS(SUMSQ, SCALE)                                                             \
    if (channels < 1 || frames < 1 || window < 1) return 0;                                        \
    const uint8_t *s = (const uint8_t *)src;                                                       \
    int64_t written = 0;                                                                           \
    for (int64_t i = 0; i < frames; i += window) {                                                 \
        const int64_t n = (frames - i < window) ? frames - i : window;                             \
        if (i + window >= frames && i > 0 && n <= window / 2) break;                               \
        const double sum = SUMSQ(s + i * stride, channels, n);                                      \
        out[written++] = level_db(sum * (SCALE) / (double)n);                                      \
    }                                                                                              \
    return written;

/* 16-bit: one or two channels square whole groups of 8 frames in float lanes. */
static inline double sumsq_pcm16(const uint8_t *p, int32_t channels, int64_t n)
{
    const int64_t stride = 2 * (int64_t)channels;
    double sum = 0.0;
    int64_t f = 0;
    if (channels <= 2) {
        v4f acc = {0, 0, 0, 0};
        int64_t groups = 0;
        for (; f + 8 <= n; f += 8) {
            float m[8];
            for (int k = 0; k < 8; ++k) {
                const uint8_t *q = p + (f + k) * stride;
                /* A stereo frame is the plain sum of its channels; the division by their number
                   waits for the scale. The sum lies within 65,536 of zero, which a float holds
                   exactly. */
                m[k] = (float)(channels == 1 ? rd16(q) : rd16(q) + rd16(q + 2));
            }
            v4f a, b;
            memcpy(&a, m, sizeof a);
            memcpy(&b, m + 4, sizeof b);
            acc += a * a + b * b;
            /* Flush before float lanes lose small contributions. */
            if (++groups == 128) { sum += hsum4(acc); acc = (v4f){0, 0, 0, 0}; groups = 0; }
        }
        /* Picks up the groups added since the last flush. */
        sum += hsum4(acc);
    }
    /* Takes the up to 7 frames left over, or every frame when there are more than two channels,
       adding the samples as integers. */
    for (; f < n; ++f) {
        const uint8_t *q = p + f * stride;
        int64_t m = 0;
        for (int32_t c = 0; c < channels; ++c) m += rd16(q + 2 * c);
        sum += (double)m * (double)m;
    }
    return sum;
}

CSIMD_DISPATCH(int64_t, csimd_loudness_envelope_pcm16,
               (const void *src, int32_t channels, int64_t frames, int64_t window, float *out),
               (src, channels, frames, window, out))
{
    const int64_t stride = 2 * (int64_t)channels;
    /* Squared below because it scales sums of squares. With both stereo channels at 16384 a frame
       sums to 32768, and k is 1/65536, so the level is that of 0.5. */
    const double k = 1.0 / ((double)channels * 32768.0);
    /* The macro uses stride and the parameters by name and returns from the function. A last
       window of at most half the length is dropped unless it is the first: 250 frames in windows
       of 100 write 2 values, 260 write 3, the third averaged over its 60 frames. So out needs room
       for frames / window, rounded up. */
    ENVELOPE_WINDOWS(sumsq_pcm16, k * k)
}

static inline double sumsq_pcm24(const uint8_t *p, int32_t channels, int64_t n)
{
    const int64_t stride = 3 * (int64_t)channels;
    double sum = 0.0;
    for (int64_t f = 0; f < n; ++f) {
        const uint8_t *q = p + f * stride;
        double m = 0.0;
        for (int32_t c = 0; c < channels; ++c) m += (double)rd24(q + 3 * c);
        sum += m * m;
    }
    return sum;
}

int64_t csimd_loudness_envelope_pcm24(const void *src, int32_t channels, int64_t frames, int64_t window,
                                      float *out)
{
    const int64_t stride = 3 * (int64_t)channels;
    /* The divisor is 2 to the 31st, not the 23rd, because rd24 returns samples shifted up by 8
       bits: the lowest sample, -8388608, comes to exactly -1. */
    const double k = 1.0 / ((double)channels * 2147483648.0);
    ENVELOPE_WINDOWS(sumsq_pcm24, k * k)
}

/* Float: one or two channels square whole groups of 4 frames in float lanes. */
static inline double sumsq_f32(const uint8_t *p, int32_t channels, int64_t n)
{
    const int64_t stride = 4 * (int64_t)channels;
    double sum = 0.0;
    int64_t f = 0;
    if (channels <= 2) {
        v4f acc = {0, 0, 0, 0};
        int64_t groups = 0;
        for (; f + 4 <= n; f += 4) {
            v4f m;
            for (int k = 0; k < 4; ++k) {
                const uint8_t *q = p + (f + k) * stride;
                m[k] = channels == 1 ? rdf(q) : rdf(q) + rdf(q + 4);
            }
            acc += m * m;
            /* 256 groups of 4 are 1024 frames, the same run between flushes as for 16-bit samples. */
            if (++groups == 256) { sum += hsum4(acc); acc = (v4f){0, 0, 0, 0}; groups = 0; }
        }
        sum += hsum4(acc);
    }
    for (; f < n; ++f) {
        const uint8_t *q = p + f * stride;
        double m = 0.0;
        for (int32_t c = 0; c < channels; ++c) m += (double)rdf(q + 4 * c);
        sum += m * m;
    }
    return sum;
}

CSIMD_DISPATCH(int64_t, csimd_loudness_envelope_f32_interleaved,
               (const void *src, int32_t channels, int64_t frames, int64_t window, float *out),
               (src, channels, frames, window, out))
{
    const int64_t stride = 4 * (int64_t)channels;
    /* Float samples are taken as already at full scale 1, so just the channel count is divided
       out. A NaN sample makes its window's sum NaN, which level_db reports as -180. */
    const double k = 1.0 / (double)channels;
    ENVELOPE_WINDOWS(sumsq_f32, k * k)
}

/* Averages the channels at once, unlike the interleaved sums, so the planar envelope needs no
   scale afterwards. */
static inline float mix_planar(const float *const *planes, uint32_t channels, int64_t f)
{
    if (channels == 1) return planes[0][f];
    if (channels == 2) return (planes[0][f] + planes[1][f]) * 0.5f;
    float s = 0.0f;
    for (uint32_t c = 0; c < channels; ++c) s += planes[c][f];
    return s * (1.0f / (float)channels);
}

/* The caller keeps sum and in_window between calls, both zero at the start of a stream, with
   in_window below window and the same channels and window throughout. A window is written when
   full, never as a tail: with windows of 100, a call of 250 frames writes 2 values and leaves 50
   frames pending; a further 50 complete the third. Rejected arguments leave the carried state as
   it was. */
CSIMD_DISPATCH(int64_t, csimd_loudness_envelope_planar,
               (const float *const *planes, uint32_t channels, int64_t frames, int64_t window, double *sum,
                int64_t *in_window, float *out),
               (planes, channels, frames, window, sum, in_window, out))
{
    if (channels < 1 || frames < 1 || window < 1) return 0;
    double s = *sum;
    int64_t have = *in_window;
    int64_t written = 0;
    int64_t f = 0;
    while (f < frames) {
        /* Frames until the current window is full, or the call ends. */
        int64_t take = window - have;
        if (take > frames - f) take = frames - f;
        int64_t k = 0;
        if (channels <= 2) {
            v4f acc = {0, 0, 0, 0};
            for (; k + 4 <= take; k += 4) {
                v4f m;
                for (int j = 0; j < 4; ++j) m[j] = mix_planar(planes, channels, f + k + j);
                acc += m * m;
                /* k moves in steps of 4, so this holds at 1020, 2044 and so on: after each 1024
                   frames, counted from the start of this run. */
                if ((k & 1023) == 1020) { s += hsum4(acc); acc = (v4f){0, 0, 0, 0}; }
            }
            s += hsum4(acc);
        }
        for (; k < take; ++k) {
            const double m = (double)mix_planar(planes, channels, f + k);
            s += m * m;
        }
        f += take;
        have += take;
        if (have == window) {
            out[written++] = level_db(s / (double)window);
            s = 0.0;
            have = 0;
        }
    }
    *sum = s;
    *in_window = have;
    return written;
}

/* Integer view of four floats. With the sign bit cleared, bit patterns order as the magnitudes do,
   and vector comparisons give masks of all ones or all zeros. */
typedef int32_t v4i __attribute__((vector_size(16)));

/* Eight lanes keep their own largest magnitude and whether any of theirs is
   not finite: no running sum, whose chain of dependent adds was the time.
   A NaN is never larger, so it is left out as one by one, and the largest of
   the lanes is the largest of all whatever the order. */
CSIMD_DISPATCH(bool, csimd_peak_and_finite_f32,
               (const float *x, int64_t count, float *peak),
               (x, count, peak))
{
    if (count <= 0) { *peak = 0.0f; return true; }
    const v4i magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    /* The bits of the largest finite float; a magnitude above them is infinite or NaN. */
    const v4i largestFinite = {0x7f7fffff, 0x7f7fffff, 0x7f7fffff, 0x7f7fffff};
    v4f p0 = {0, 0, 0, 0}, p1 = {0, 0, 0, 0};
    v4i bad = {0, 0, 0, 0};
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        v4i u, v;
        memcpy(&u, x + i, sizeof u);
        memcpy(&v, x + i + 4, sizeof v);
        u &= magnitude;
        v &= magnitude;
        bad |= (u > largestFinite) | (v > largestFinite);
        const v4f a = (v4f)u, b = (v4f)v;
        /* A comparison with NaN is false in its lane, so the masks below keep the old peak there. */
        const v4i upA = a > p0, upB = b > p1;
        p0 = (v4f)((upA & (v4i)a) | (~upA & (v4i)p0));
        p1 = (v4f)((upB & (v4i)b) | (~upB & (v4i)p1));
    }
    float p = 0.0f;
    for (int l = 0; l < 4; ++l) {
        p = p0[l] > p ? p0[l] : p;
        p = p1[l] > p ? p1[l] : p;
    }
    int notFinite = (bad[0] | bad[1] | bad[2] | bad[3]) != 0;
    for (; i < count; ++i) {
        const float a = fabsf(x[i]);
        p = a > p ? a : p;
        notFinite |= !isfinite(x[i]);
    }
    *peak = p;
    /* With bad samples the peak is still written, and is infinite if one of them was, so callers
       must look at this result before using it. */
    return !notFinite;
}

/* Sums afresh over from up to, but not including, to. */
static double window_sumsq(const float *x, int64_t from, int64_t to)
{
    double s = 0.0;
    for (int64_t i = from; i < to; ++i) s += (double)x[i] * (double)x[i];
    return s;
}

/* Finds the part whose RMS over a trailing window reaches the threshold; end is exclusive. The
   start is the last sample of the first window that is loud enough, not that window's beginning.
   For 0, 0, 1, 1, 0, 0 with a window of 2 and a threshold of 0.5, the sum must reach 0.25 * 2:
   going forward it does at sample 2, going back with the window of samples 3 and 4, so the range
   is 2 to 5. */
void csimd_active_range_f32(const float *x, int64_t count, int64_t window, int64_t *start, int64_t *end,
                            double threshold)
{
    if (count <= 0) { *start = 0; *end = 0; return; }
    const int64_t w = window > 1 ? window : 1;
    const double t = threshold * threshold;
    int64_t first = -1;
    double s = 0.0;
    for (int64_t i = 1; i <= count; ++i) {
        /* Adding and subtracting squares lets rounding errors gather, and a NaN would stay in the
           sum after leaving the window. A fresh sum every 4096 steps ends both. */
        if (i % 4096 == 0) {
            s = window_sumsq(x, i > w ? i - w : 0, i);
        } else {
            s += (double)x[i - 1] * (double)x[i - 1];
            if (i > w) s -= (double)x[i - 1 - w] * (double)x[i - 1 - w];
            /* Rounding can take the sum of a nearly silent window just below zero. */
            if (s < 0.0) s = 0.0;
        }
        const int64_t n = i < w ? i : w;
        /* Near the start the window holds i samples, fewer than w, and is judged by that number.
           The test for s above zero keeps silence from counting even at a threshold of 0. */
        if (s > 0.0 && s >= t * (double)n) { first = i - 1; break; }
    }
    /* With nothing loud enough the whole buffer is the range, not an empty one. */
    if (first < 0) { *start = 0; *end = count; return; }
    /* Should no window further back pass, the range still holds one sample. */
    int64_t last = first + 1;
    s = window_sumsq(x, count > w ? count - w : 0, count);
    int64_t steps = 0;
    for (int64_t e = count; e > first + 1; --e) {
        if (e != count) {
            if (++steps % 4096 == 0) {
                s = window_sumsq(x, e > w ? e - w : 0, e);
            } else {
                /* Window moved from [e+1-w, e] to [e-w, e-1]. */
                s -= (double)x[e] * (double)x[e];
                if (e - w >= 0) s += (double)x[e - w] * (double)x[e - w];
                if (s < 0.0) s = 0.0;
            }
        }
        const int64_t n = e < w ? e : w;
        if (s > 0.0 && s >= t * (double)n) { last = e; break; }
    }
    *start = first;
    *end = last;
}

/* ---- block-wise active loudness */

enum { LEVEL_BLOCK = 1024, STACK_BLOCKS = 1024 };

/* One block's sum of squares: groups of 8 in float lanes with fused
   multiply-adds, the rest one by one in float. */
static inline float block_sumsq(const float *x, int64_t n, float *peak, int32_t *finite)
{
    float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    float p = *peak;
    uint32_t bad = 0;
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int l = 0; l < 8; ++l) {
            const float v = x[i + l];
            const float a = fabsf(v);
            uint32_t bits;
            memcpy(&bits, &a, sizeof bits);
            /* fabsf cleared the sign, so bits from this value up mean infinity or NaN. */
            bad |= bits >= 0x7F800000u;
            p = a > p ? a : p;
            acc[l] = fmaf(v, v, acc[l]);
        }
    }
    /* This order of additions is part of the result: block_sumsq_v3 must add its lanes in the same
       order to give the same bits. */
    float s = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; i < n; ++i) {
        const float v = x[i];
        const float a = fabsf(v);
        uint32_t bits;
        memcpy(&bits, &a, sizeof bits);
        bad |= bits >= 0x7F800000u;
        p = a > p ? a : p;
        s += v * v;
    }
    *peak = p;
    /* The flag is cleared but never set here, and the peak is carried on, so one pair of variables
       serves a run of blocks. The caller starts them at 1 and 0. */
    if (bad) *finite = 0;
    return s;
}

#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__)
typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

/* block_sumsq for machines with vector FMA, the same bits: lane l takes
   samples i + l with the same fused multiply-add, and the peak is kept a
   lane at a time (the largest magnitude is the same in any order: NaNs never
   win and magnitudes have no -0). The running peak of the plain form keeps
   the vectoriser from it. */
__attribute__((target("arch=x86-64-v3"))) static float block_sumsq_v3(const float *x, int64_t n, float *peak,
                                                                     int32_t *finite)
{
    v8f acc = {0, 0, 0, 0, 0, 0, 0, 0};
    /* Each lane starts from the peak so far, so the largest lane is the new running peak. */
    v8f lanePeak = {*peak, *peak, *peak, *peak, *peak, *peak, *peak, *peak};
    v8i bad8 = {0, 0, 0, 0, 0, 0, 0, 0};
    const v8i magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                           0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const v8i infinity = {0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000,
                          0x7F800000, 0x7F800000, 0x7F800000, 0x7F800000};
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        v8f v;
        memcpy(&v, x + i, sizeof v);
        const v8i bits = (v8i)v & magnitude;
        bad8 |= bits >= infinity; /* both below 2^31: the signed compare is the unsigned one */
        const v8f a = (v8f)bits;
        const v8i larger = a > lanePeak;
        lanePeak = (v8f)((larger & (v8i)a) | (~larger & (v8i)lanePeak));
        acc = __builtin_ia32_vfmaddps256(v, v, acc);
    }
    float p = *peak;
    uint32_t bad = 0;
    for (int l = 0; l < 8; ++l) {
        p = lanePeak[l] > p ? lanePeak[l] : p;
        bad |= bad8[l] != 0;
    }
    float s = ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
    for (; i < n; ++i) {
        const float v = x[i];
        const float a = fabsf(v);
        uint32_t bits;
        memcpy(&bits, &a, sizeof bits);
        bad |= bits >= 0x7F800000u;
        p = a > p ? a : p;
        s = s + v * v;
    }
    *peak = p;
    if (bad) *finite = 0;
    return s;
}
/* Must be asked before block_sumsq_v3 is called: that function is built for x86-64-v3, and a
   processor without those instructions would stop on it. */
static int level_has_fma(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX2; }
#else
/* Keeps the name defined so that level_pass reads the same in both builds; with level_has_fma at 0
   it is not chosen. */
static float block_sumsq_v3(const float *x, int64_t n, float *peak, int32_t *finite)
{
    return block_sumsq(x, n, peak, finite);
}
static int level_has_fma(void) { return 0; }
#endif

/* Needs a count of at least 1, which both callers check. The gate depends on the peak of the whole
   buffer, so the block means are stored and chosen from afterwards. */
CSIMD_DISPATCH_STATIC(double, level_pass,
                      (const float *x, int64_t count, float *peak, double *sumsq, int32_t *finite),
                      (x, count, peak, sumsq, finite))
{
    /* Rounds up: 2500 samples make 3 blocks, the last of 452. */
    const int64_t blocks = (count + LEVEL_BLOCK - 1) / LEVEL_BLOCK;
    /* Holds the means of up to 1,048,576 samples; longer buffers take the heap. */
    float stack_ms[STACK_BLOCKS];
    float *ms = stack_ms;
    if (blocks > STACK_BLOCKS) {
        ms = malloc((size_t)blocks * sizeof *ms);  /* NULL: the loudness reads -120 */
    }
    float p = 0.0f;
    int32_t ok = 1;
    double total = 0.0;
    const int fused = level_has_fma();
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t from = b * LEVEL_BLOCK;
        const int64_t n = count - from < LEVEL_BLOCK ? count - from : LEVEL_BLOCK;
        const float s = fused ? block_sumsq_v3(x + from, n, &p, &ok) : block_sumsq(x + from, n, &p, &ok);
        total += (double)s;
        /* Divided by the block's own length, so that a short last block is not read as quieter
           than it is. */
        if (ms) ms[b] = s / (float)n;
    }
    *peak = p;
    *sumsq = total;
    *finite = ok;
    double loudness = -120.0;
    if (ms) {
        /* A hundredth of the peak, squared, or 40 dB below it: for a peak of 0.5 blocks with a
           mean square under 2.5e-5, about -46 dB, are left out. */
        const float gate = p * p * 1e-4f;
        double sum = 0.0;
        int64_t active = 0;
        for (int64_t b = 0; b < blocks; ++b) {
            if (ms[b] >= gate) { sum += (double)ms[b]; ++active; }
        }
        /* The active blocks weigh the same, a short last one included. In pure silence the gate is
           0 and all blocks pass, so this gives minus infinity; the callers replace it after
           testing the peak. */
        if (active > 0) loudness = 10.0 * log10(sum / (double)active);
        if (ms != stack_ms) free(ms);
    }
    return loudness;
}

double csimd_peak_and_active_loudness_f32(const float *x, int64_t count, float *peak)
{
    if (count < 1) { *peak = 0.0f; return -120.0; }
    double sumsq;
    int32_t finite;
    const double loudness = level_pass(x, count, peak, &sumsq, &finite);
    return *peak > 1e-6f ? loudness : -120.0;
}

/* Also hands out the sum of squares and the finite flag. With bad samples the loudness reads -120,
   but peak and sum stay as measured. */
double csimd_peak_active_loudness_sumsq_f32(const float *x, int64_t count, float *peak, double *sumsq,
                                            int32_t *finite)
{
    if (count < 1) { *peak = 0.0f; *sumsq = 0.0; *finite = 1; return -120.0; }
    const double loudness = level_pass(x, count, peak, sumsq, finite);
    if (!*finite || !(*peak > 1e-6f)) return -120.0;
    return loudness;
}

CSIMD_DISPATCH(int, csimd_peak_finite_sumsq_f32,
               (const float *x, int64_t count, float *peak, double *sumsq),
               (x, count, peak, sumsq))
{
    float p = 0.0f;
    double total = 0.0;
    uint32_t bad = 0;
    /* Rounds down to a multiple of 8. A count of zero or less skips both loops and gives a peak
       and sum of 0 and a result of 1. */
    const int64_t whole = count > 0 ? count / 8 * 8 : 0;
    /* Runs of 4096 samples put at most 512 squares into each float lane before they go to the
       double total. */
    for (int64_t from = 0; from < whole; from += 4096) {
        const int64_t to = whole - from < 4096 ? whole : from + 4096;
        v4f a = {0, 0, 0, 0}, b = {0, 0, 0, 0};
        for (int64_t i = from; i < to; i += 8) {
            v4f u, v;
            memcpy(&u, x + i, sizeof u);
            memcpy(&v, x + i + 4, sizeof v);
            a += u * u;
            b += v * v;
            for (int l = 0; l < 8; ++l) {
                const float m = fabsf(x[i + l]);
                uint32_t bits;
                memcpy(&bits, &m, sizeof bits);
                bad |= bits >= 0x7F800000u;
                p = m > p ? m : p;
            }
        }
        total += hsum4(a + b);
    }
    for (int64_t i = whole; i < count; ++i) {
        const float m = fabsf(x[i]);
        uint32_t bits;
        memcpy(&bits, &m, sizeof bits);
        bad |= bits >= 0x7F800000u;
        p = m > p ? m : p;
        total += (double)x[i] * (double)x[i];
    }
    /* Unlike level_pass, this hides what was measured: a single infinite or NaN sample sets both
       outputs to zero. */
    if (bad) { *peak = 0.0f; *sumsq = 0.0; return 0; }
    *peak = p;
    *sumsq = total;
    return 1;
}
