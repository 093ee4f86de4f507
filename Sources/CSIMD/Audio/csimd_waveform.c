/*
 * Turns audio samples into drawable waveforms and runs recursive filters over audio in place. On
 * the drawing side, samples are folded into minimum and maximum pairs per bin, either chunk by
 * chunk or from a whole buffer, those pairs are then reduced to one pair per screen column, and
 * column edges become two-byte pixels with soft edges. The filter is a cascade of second-order
 * sections whose caller-owned state carries from one block to the next. It picks a kernel by
 * section count, channel count and processor level, and the kernels share one sequence of fused
 * steps. Nothing here allocates memory or keeps state between calls.
 */
#include "Audio/csimd_waveform.h"

#include <float.h>
#include <math.h>
#include <string.h>

/* Eight floats and eight 32-bit integers of the same total size, so a comparison of two v8f values
   gives a lane mask that can be combined bitwise with sample patterns held in a v8i. */
typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

#include "csimd_dispatch.h"

/* ---- ordered minimum and maximum

   x replaces m when it is smaller, or equal with its sign bit set (so -0 wins
   over +0 whatever the order); a NaN x never replaces anything. The maximum is
   the minimum of the negated values, negated back. */

static inline float min_ordered(float m, float x)
{
    /* The sign test matters for zeros: with m = +0 and x = -0 the values compare equal, the sign
       bit is set and -0 is taken, while the reverse order keeps m. A NaN already in m stays there,
       since both comparisons then fail, so the starting value must be a number. */
    return (x < m || (x == m && signbit(x))) ? x : m;
}

static inline float max_ordered(float m, float x)
{
    /* Mirror of min_ordered for zeros: with m = -0 and x = +0 the values are equal and the clear
       sign bit lets +0 in. For equal values other than zero, either choice has the same bits. */
    return (x > m || (x == m && !signbit(x))) ? x : m;
}

/* Eight-lane forms for the peak folds (two SSE registers in the baseline
   clone, one AVX register in the x86-64-v3 one), updating an accumulator in
   place; macros, so no 32-byte vector crosses a function boundary. */
#define VMIN8(M, X)                                                                                \
    do {                                                                                           \
        v8i xi_, mi_;                                                                              \
        memcpy(&xi_, &(X), sizeof xi_);                                                            \
        memcpy(&mi_, &(M), sizeof mi_);                                                            \
        const v8i take_ = ((X) < (M)) | (((X) == (M)) & (xi_ < 0));                                \
        (M) = (v8f)((take_ & xi_) | (~take_ & mi_));                                               \
    } while (0)

/* Both arguments are expanded several times and M is assigned, so pass plain variables, not
   expressions with side effects. The lane mask is all ones or all zeros, which makes the and/or
   pair a bitwise select. Testing xi_ >= 0 reads the sign bit without converting the float. */
#define VMAX8(M, X)                                                                                \
    do {                                                                                           \
        v8i xi_, mi_;                                                                              \
        memcpy(&xi_, &(X), sizeof xi_);                                                            \
        memcpy(&mi_, &(M), sizeof mi_);                                                            \
        const v8i take_ = ((X) > (M)) | (((X) == (M)) & (xi_ >= 0));                               \
        (M) = (v8f)((take_ & xi_) | (~take_ & mi_));                                               \
    } while (0)

/* Folds x[0 ..< n] into *mn and *mx with the ordered comparisons: four
   vector accumulators over blocks of 32 samples, scalar code for the rest. */
static inline __attribute__((always_inline)) void fold_min_max_ordered(const float *x, int64_t n, float *mn,
                                                                       float *mx)
{
    /* The caller's values are the starting point, so calls can be chained over several runs or
       channels. With n of 0 or less both loops are skipped and the values come back unchanged. */
    float lo = *mn, hi = *mx;
    int64_t i = 0;
    if (n >= 32) {
        /* Every lane starts from the caller's value. Counting that value many times is harmless,
           because a minimum or maximum does not change when an operand is repeated. */
        v8f l0 = {lo, lo, lo, lo, lo, lo, lo, lo}, l1 = l0, l2 = l0, l3 = l0;
        v8f h0 = {hi, hi, hi, hi, hi, hi, hi, hi}, h1 = h0, h2 = h0, h3 = h0;
        for (; i + 32 <= n; i += 32) {
            v8f a, b, c, d;
            memcpy(&a, x + i, sizeof a);
            memcpy(&b, x + i + 8, sizeof b);
            memcpy(&c, x + i + 16, sizeof c);
            memcpy(&d, x + i + 24, sizeof d);
            VMIN8(l0, a); VMAX8(h0, a);
            VMIN8(l1, b); VMAX8(h1, b);
            VMIN8(l2, c); VMAX8(h2, c);
            VMIN8(l3, d); VMAX8(h3, d);
        }
        /* Joins the four accumulators in pairs, leaving the result of all the blocks in l0 and h0,
           whose eight lanes are then folded into the scalars. Order does not matter here, since
           the ordered comparisons settle ties between zeros the same way whichever comes first. */
        VMIN8(l0, l1); VMIN8(l2, l3); VMIN8(l0, l2);
        VMAX8(h0, h1); VMAX8(h2, h3); VMAX8(h0, h2);
        for (int k = 0; k < 8; ++k) {
            lo = min_ordered(lo, l0[k]);
            hi = max_ordered(hi, h0[k]);
        }
    }
    /* Takes the samples left after the last full block, at most 31 of them, or the whole run when
       it is shorter than 32. */
    for (; i < n; ++i) {
        lo = min_ordered(lo, x[i]);
        hi = max_ordered(hi, x[i]);
    }
    *mn = lo;
    *mx = hi;
}

static inline uint32_t float_bits(const float *p)
{
    /* Copying the bytes reads the pattern without breaking the aliasing rules, as a pointer cast
       would; compilers turn the copy into a plain register move. */
    uint32_t u;
    memcpy(&u, p, sizeof u);
    return u;
}

static inline float bits_float(uint32_t u)
{
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

/* The same fold on the samples' bit patterns, which need one integer
   instruction per vector and bound where the ordered comparisons need six.
   Negative floats have the sign bit set, so the largest pattern read unsigned
   is the most negative value when there is one; among non-negative floats the
   order of the patterns read signed is theirs; and among values of one sign
   the smallest unsigned pattern is the one nearest zero. That gives the
   minimum (-0 below +0) and the maximum (+0 above -0) of the run. A NaN's
   pattern lies beyond the infinities', so a run holding one yields a NaN
   minimum or maximum, and only such a run is folded again the ordered way. */
static inline __attribute__((always_inline)) void fold_min_max(const float *x, int64_t n, float *mn, float *mx)
{
    /* Short runs would gain little from the integer form and go straight to the ordered fold. Past
       this point there is at least one sample, so the starting patterns below are sure to be
       replaced or equalled by a real one. */
    if (n < 32) {
        fold_min_max_ordered(x, n, mn, mx);
        return;
    }
    /* Three running extremes are enough for both answers. For -1.0 (0xBF800000) and 0.5
       (0x3F000000), umax gives -1.0 and smax gives 0.5. For -2.0 (0xC0000000) and -1.0, umax gives
       -2.0, smax stays negative, and umin supplies the maximum, -1.0. */
    uint32_t umax = 0, umin = UINT32_MAX;
    int32_t smax = INT32_MIN;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t u = float_bits(x + i);
        umax = u > umax ? u : umax;
        umin = u < umin ? u : umin;
        smax = (int32_t)u > smax ? (int32_t)u : smax;
    }
    /* A set top bit in umax means some sample is negative, and umax is then the lowest. Otherwise
       the run has no negative value and umin is the lowest. The next line asks the matching
       question of smax: if it is negative, the whole run is. */
    const float lo = bits_float((umax >> 31) ? umax : umin);
    const float hi = bits_float(smax >= 0 ? (uint32_t)smax : umin);
    /* A NaN with a clear sign bit surfaces in hi and one with a set sign bit in lo, so both are
       tested. The caller's values have not been touched yet, so the second fold can start from
       them afresh, and it passes over the NaN samples. */
    if (isnan(lo) || isnan(hi)) {
        fold_min_max_ordered(x, n, mn, mx);
        return;
    }
    *mn = min_ordered(*mn, lo);
    *mx = max_ordered(*mx, hi);
}

__extension__ typedef __int128 wide_t;

/* floor(a * b / c) and ceil(a * b / c) for non-negative a, b and positive c,
   without overflow. */
static inline int64_t mul_div_floor(int64_t a, int64_t b, int64_t c)
{
    /* The product is formed in 128 bits, so two large 64-bit operands cannot wrap. Division
       truncates toward zero, which equals the floor only because the operands are not negative.
       The quotient itself must still fit in 64 bits. */
    return (int64_t)(((wide_t)a * (wide_t)b) / (wide_t)c);
}

static inline int64_t mul_div_ceil(int64_t a, int64_t b, int64_t c)
{
    /* Adding c - 1 before the division rounds any remainder up: for 3 * 10 / 4 it computes (30 +
       3) / 4 = 8, while an exact quotient such as 8 / 4 stays 2. */
    return (int64_t)(((wide_t)a * (wide_t)b + (wide_t)(c - 1)) / (wide_t)c);
}

/* Folds one chunk of a longer recording into bins spread over `total` frames. Frame x belongs to
   bin floor(x * bins / total), so with 10 frames and 4 bins the bins begin at frames 0, 3, 5 and
   8. Existing entries of `peaks` are folded in, not overwritten, so the caller must fill them with
   starting values before the first chunk, and a bin split between chunks ends up complete. The
   channel pointers address the chunk itself, with element 0 being frame `start`. */
CSIMD_DISPATCH_VOID(csimd_peaks_chunk_f32,
                    (const float *const *channels, int32_t channel_count, int64_t start, int64_t count, int64_t total,
                     int64_t bins, float *peaks),
                    (channels, channel_count, start, count, total, bins, peaks))
{
    if (channel_count <= 0 || count <= 0 || total <= 0 || bins <= 0 || start < 0) return;
    const int64_t end = start + count;
    /* The range of bins touched comes from the chunk's first and last frame. With 10 frames and 4
       bins, a chunk of frames 4 to 6 gives first = 16 / 10 = 1 and last = 24 / 10 = 2. */
    int64_t first = mul_div_floor(start, bins, total);
    int64_t last = mul_div_floor(bins, end - 1, total);
    if (first < 0) first = 0;
    /* A chunk reaching past `total` would otherwise name bins that do not exist. Its extra frames
       are ignored, because the final bin ends at `total`. */
    if (last > bins - 1) last = bins - 1;
    for (int64_t k = first; k <= last; ++k) {
        /* Rounding up gives the first frame whose floor mapping is k, so these bounds agree with
           the bin range found above and neighbouring bins neither overlap nor leave gaps. Clipping
           to the chunk then keeps reads inside the channel buffers. */
        int64_t lo = mul_div_ceil(k, total, bins);
        int64_t hi = mul_div_ceil(k + 1, total, bins);
        if (lo < start) lo = start;
        if (hi > end) hi = end;
        /* With more bins than frames some bins own no frame. For 2 frames in 4 bins, bin 1 spans
           frames 1 to 1 exclusive, and its entry is left as it was. */
        if (lo >= hi) continue;
        float mn = peaks[2 * k], mx = peaks[2 * k + 1];
        for (int32_t c = 0; c < channel_count; ++c) fold_min_max(channels[c] + (lo - start), hi - lo, &mn, &mx);
        peaks[2 * k] = mn;
        peaks[2 * k + 1] = mx;
    }
}

/* Computes bins `first` up to but excluding `end` from a complete buffer and overwrites their
   entries. `peaks` is indexed by the absolute bin number, not relative to `first`, so disjoint
   ranges write disjoint entries of one array. Channels are merged into a single pair per bin. */
CSIMD_DISPATCH_VOID(csimd_peaks_buffer_f32,
                    (const float *const *channels, int32_t channel_count, int64_t frames, int64_t bins, int64_t first,
                     int64_t end, float *peaks),
                    (channels, channel_count, frames, bins, first, end, peaks))
{
    if (channel_count <= 0 || frames <= 0 || bins <= 0 || first >= end) return;
    if (first < 0) first = 0;
    if (end > bins) end = bins;
    for (int64_t k = first; k < end; ++k) {
        /* Bounds are rounded down here and a bin takes at least one frame, so no bin goes empty
           when bins outnumber frames: with 2 frames and 4 bins, bins 0 and 1 both read frame 0 and
           bins 2 and 3 both read frame 1. */
        const int64_t lo = mul_div_floor(k, frames, bins);
        int64_t hi = mul_div_floor(k + 1, frames, bins);
        if (hi < lo + 1) hi = lo + 1;
        if (hi > frames) hi = frames;
        /* Starting from zero makes the pair span the zero line: the minimum never ends above 0 nor
           the maximum below it, even for a run of samples that all have one sign. */
        float mn = 0.0f, mx = 0.0f;
        if (lo < hi)
            for (int32_t c = 0; c < channel_count; ++c) fold_min_max(channels[c] + lo, hi - lo, &mn, &mx);
        peaks[2 * k] = mn;
        peaks[2 * k + 1] = mx;
    }
}

/* A real position as a whole number of bins, kept where the cast is defined. */
static inline int64_t whole_bins(double x)
{
    /* The negated comparison also catches NaN, which goes the way of very low values. Halved
       limits leave room for the caller to subtract 1 without overflow, and the caller's own
       clamping then brings the result into range. */
    if (!(x > -9.0e18)) return INT64_MIN / 2;
    if (x >= 9.0e18) return INT64_MAX / 2;
    return (int64_t)x;
}

/* Reduces the stored pairs to one minimum and maximum per screen column for a visible stretch of
   time. A column takes in every pair its time span touches, so neighbours may share one. With 100
   pairs over 10 seconds, 2 visible seconds and 8 columns, a column spans 2.5 pairs: column 0 reads
   pairs 0 to 2 and column 1 reads pairs 2 to 4. */
CSIMD_DISPATCH_VOID(csimd_columns_f32,
                    (const float *peaks, int64_t pairs, int64_t columns, float *out, double visible_start,
                     double visible_length, double duration),
                    (peaks, pairs, columns, out, visible_start, visible_length, duration))
{
    /* Written as negated comparisons so that a NaN length or duration is turned away too; `out` is
       then left untouched. */
    if (!(visible_length > 0) || !(duration > 0) || pairs <= 0 || columns <= 0) return;
    const double per_second = (double)pairs / duration;
    for (int64_t i = 0; i < columns; ++i) {
        /* Index of the first pair, inclusive. Clamping means a column lying before the recording
           repeats the first pair and one lying after it repeats the last. */
        int64_t e = whole_bins(floor(per_second * (visible_start + visible_length * (double)i / (double)columns)));
        if (e < 0) e = 0;
        if (e > pairs - 1) e = pairs - 1;
        const int64_t f =
            whole_bins(ceil(per_second * (visible_start + visible_length * (double)(i + 1) / (double)columns)));
        /* Index of the last pair, inclusive, from the exclusive end f. When the end does not pass
           e, as for a column before the start, the column still gets one pair. Together with the
           clamped e this guarantees 0 <= e <= l <= pairs - 1, which the unchecked reads below rely
           on. */
        const int64_t l = f <= e ? e : (f > pairs ? pairs - 1 : f - 1);
        if (e == l) {
            out[2 * i] = peaks[2 * e];
            out[2 * i + 1] = peaks[2 * e + 1];
            continue;
        }
        /* Pairs two at a time, maxima negated so one ordered minimum serves
           both lanes of a pair. */
        const float *p = peaks + 2 * e;
        /* Counts floats, not pairs, so it is even. That is why the closing loop can step by 2 and
           read p[j + 1] without a further check. */
        const int64_t n = 2 * (l - e + 1);
        const v8f flip = {1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
        /* FLT_MAX stands for "nothing seen yet" in both the minimum lanes and the negated maximum
           lanes. When there are fewer than eight pairs the vector loop does not run and these
           values pass through the reduction without effect. */
        v8f acc0 = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, acc1 = acc0;
        int64_t j = 0;
        for (; j + 16 <= n; j += 16) {
            v8f a, b;
            memcpy(&a, p + j, sizeof a);
            memcpy(&b, p + j + 8, sizeof b);
            a *= flip;
            b *= flip;
            VMIN8(acc0, a);
            VMIN8(acc1, b);
        }
        VMIN8(acc0, acc1);
        float mn = FLT_MAX, neg_mx = FLT_MAX;
        /* Even lanes hold minima and odd lanes negated maxima, so the two kinds are gathered
           separately. */
        for (int k = 0; k < 8; k += 2) {
            mn = min_ordered(mn, acc0[k]);
            neg_mx = min_ordered(neg_mx, acc0[k + 1]);
        }
        for (; j < n; j += 2) {
            mn = min_ordered(mn, p[j]);
            neg_mx = min_ordered(neg_mx, -p[j + 1]);
        }
        out[2 * i] = mn;
        out[2 * i + 1] = -neg_mx;
    }
}

/* Rounds an edge to a row number and limits it to 0 ... height. The limits are tested while the
   value is still a float, since casting an infinite or huge value would be undefined; a NaN fails
   the first test and gives row 0. */
static inline int64_t pixel_row(float v, int64_t height, int up)
{
    const float r = up ? ceilf(v) : floorf(v);
    if (!(r > 0)) return 0;
    if (r >= (float)height) return height;
    return (int64_t)r;
}

/* Draws a vertical bar per column from top[x] to bottom[x], measured in rows with row 0 first. A
   pixel's value is the share of its height the bar covers: a bar from 1.25 to 3.5 gives 0.75 or
   191 in row 1, 255 in row 2, and 0.5 or 128 in row 3. `smallest_top` and `largest_bottom` must
   enclose all the bars, because rows outside them are cleared without looking at the columns. */
CSIMD_DISPATCH_VOID(csimd_rasterize_waveform_la8,
                    (const float *top, const float *bottom, int64_t width, int64_t height, uint8_t *pixels,
                     float smallest_top, float largest_bottom),
                    (top, bottom, width, height, pixels, smallest_top, largest_bottom))
{
    if (width <= 0 || height <= 0) return;
    const int64_t r0 = pixel_row(smallest_top, height, 0);
    int64_t r1 = pixel_row(largest_bottom, height, 1);
    /* Keeps the two cleared areas from overlapping or leaving a gap when the limits are inverted;
       the loop over rows is then empty and the whole image is zero. */
    if (r1 < r0) r1 = r0;
    const size_t row_bytes = (size_t)width * 2;
    memset(pixels, 0, (size_t)r0 * row_bytes);
    memset(pixels + (size_t)r1 * row_bytes, 0, (size_t)(height - r1) * row_bytes);
    for (int64_t r = r0; r < r1; ++r) {
        uint8_t *row = pixels + (size_t)r * row_bytes;
        const float upper = (float)r, lower = (float)(r + 1);
        for (int64_t x = 0; x < width; ++x) {
            /* Clips the bar to the current row. A NaN edge fails its comparison and so counts as
               the row's own edge. A bar that misses the row gives a difference of zero or less and
               is written as 0. */
            const float b = bottom[x] < lower ? bottom[x] : lower;
            const float t = top[x] > upper ? top[x] : upper;
            const float coverage = b - t;
            uint8_t value;
            if (!(coverage > 0.0f)) value = 0;
            else if (coverage >= 1.0f) value = 255;
            else value = (uint8_t)rintf(coverage * 255.0f);
            row[2 * x] = value;
            row[2 * x + 1] = value;
        }
    }
}

/* ---- biquad cascade */

typedef struct {
    /* Feedback terms a1 and a2 are subtracted in the recursion, and the leading denominator
       coefficient is taken as 1, so coefficients must be normalised beforehand. */
    double b0, b1, b2, a1, a2;
} section_t;

static inline __attribute__((always_inline)) double section_step(const section_t *s, double x, double *s1, double *s2)
{
    /* The order is part of the result: y needs the old s1, the new s1 needs the old s2, and s2 is
       replaced last. With b0 = 0.5, a1 = -0.5 and the rest 0, an input of 1 then 0 gives 0.5,
       stores 0.25 in s1 and gives 0.25 next. The a2 product is rounded by itself before the last
       fused step, and the vector kernels must keep that rounding to match bit for bit. */
    const double y = fma(s->b0, x, *s1);
    *s1 = fma(s->b1, x, fma(-s->a1, y, *s2));
    *s2 = fma(s->b2, x, -s->a2 * y);
    return y;
}

static inline section_t section_at(const double *coefficients, int32_t s)
{
    /* Sections are packed as five doubles in a row, in the order b0, b1, b2, a1, a2. */
    const double *c = coefficients + 5 * s;
    section_t out = {c[0], c[1], c[2], c[3], c[4]};
    return out;
}

/* Any section count, one channel. Inlined into each clone of the kernel, so
   the fused multiply-adds become instructions where the machine has them. */
static inline __attribute__((always_inline)) void biquad_general(float *x, int64_t frames, const double *coefficients, int32_t sections, double *st)
{
    /* Sections run inside the sample loop, passing a double from one to the next, so rounding to
       float happens once per sample, after the last section. */
    for (int64_t i = 0; i < frames; ++i) {
        double v = (double)x[i];
        for (int32_t s = 0; s < sections; ++s) {
            const section_t sec = section_at(coefficients, s);
            v = section_step(&sec, v, &st[2 * s], &st[2 * s + 1]);
        }
        x[i] = (float)v;
    }
}

/* Two or four sections over L channels at once, each channel in a lane of
   its own: the lanes' recursions are independent, so the fused steps of one
   section run as one vector instruction for all of them where the machine
   has the width, with every state in a register (the sections' loop is
   unrolled, or the states stay in memory). Functions of their own with
   their own two builds: inlined into the channel loop below, GCC leaves the
   lanes scalar. Each lane computes exactly the steps of `section_step`. */
#define BIQUAD_LANES(NAME, L, N)                                                                       \
    CSIMD_DISPATCH_STATIC_VOID(NAME,                                                                   \
                               (float *const *channels, int64_t frames, const double *coefficients,    \
                                double *state),                                                        \
                               (channels, frames, coefficients, state))                                \
    {                                                                                                  \
        double s1[N][L], s2[N][L];                                                                     \
        float *p[L];                                                                                   \
        for (int k = 0; k < L; ++k) {                                                                  \
            p[k] = channels[k];                                                                        \
            for (int s = 0; s < N; ++s) {                                                              \
                s1[s][k] = state[k * 2 * N + 2 * s];                                                   \
                s2[s][k] = state[k * 2 * N + 2 * s + 1];                                               \
            }                                                                                          \
        }                                                                                              \
        for (int64_t i = 0; i < frames; ++i) {                                                         \
            double v[L];                                                                               \
            for (int k = 0; k < L; ++k) v[k] = (double)p[k][i];                                        \
            _Pragma("GCC unroll 4") for (int s = 0; s < N; ++s) {                                      \
                const double *c = coefficients + 5 * s;                                                \
                const double b0 = c[0], b1 = c[1], b2 = c[2], na1 = -c[3], na2 = -c[4];                \
                double y[L];                                                                           \
                for (int k = 0; k < L; ++k) y[k] = fma(b0, v[k], s1[s][k]);                            \
                for (int k = 0; k < L; ++k) s1[s][k] = fma(b1, v[k], fma(na1, y[k], s2[s][k]));        \
                for (int k = 0; k < L; ++k) s2[s][k] = fma(b2, v[k], na2 * y[k]);                      \
                for (int k = 0; k < L; ++k) v[k] = y[k];                                               \
            }                                                                                          \
            for (int k = 0; k < L; ++k) p[k][i] = (float)v[k];                                         \
        }                                                                                              \
        for (int k = 0; k < L; ++k)                                                                    \
            for (int s = 0; s < N; ++s) {                                                              \
                state[k * 2 * N + 2 * s] = s1[s][k];                                                   \
                state[k * 2 * N + 2 * s + 1] = s2[s][k];                                               \
            }                                                                                          \
    }

/* The macro takes lanes first and sections second, the reverse of the order in the names:
   biquad_two_x4 is two sections on four lanes. State is stored channel after channel, a pair per
   section, and is copied back after the last frame so the next block can continue. */
BIQUAD_LANES(biquad_two_x4, 4, 2)
BIQUAD_LANES(biquad_two_x1, 1, 2)
BIQUAD_LANES(biquad_four_x4, 4, 4)
BIQUAD_LANES(biquad_four_x1, 1, 4)

typedef void (*biquad_lanes_fn)(float *const *channels, int64_t frames, const double *coefficients, double *state);

/* `count` channels, fewer than `width`, on `width` lanes, the last channel
   filling the free ones: lanes sharing a channel compute and store the same
   values. */
static void biquad_padded(biquad_lanes_fn kernel, int width, float *const *channels, int32_t count, int64_t frames,
                          const double *coefficients, int64_t per_channel, double *state)
{
    /* Sized for the largest case, eight lanes of four sections with two states each. */
    float *lanes[8];
    double lane_state[8 * 8];
    for (int k = 0; k < width; ++k) {
        /* Three channels on four lanes become 0, 1, 2, 2. The count must be at least 1, or there
           would be no last channel to repeat. The repeated lane also gets a copy of that channel's
           state, without which its output would differ. */
        const int32_t from = k < count ? k : count - 1;
        lanes[k] = channels[from];
        memcpy(lane_state + k * per_channel, state + from * per_channel, sizeof(double) * (size_t)per_channel);
    }
    /* Sharing a channel works because the kernels load a frame, or a block of eight, for all lanes
       before storing any of it. A kernel that stored one lane before loading the next would filter
       the shared channel twice. Afterwards the states of the first `count` lanes are copied back
       and those of the filler lanes dropped. */
    kernel(lanes, frames, coefficients, lane_state);
    memcpy(state, lane_state, sizeof(double) * (size_t)(count * per_channel));
}

#if defined(__x86_64__)
#include <immintrin.h>
#define CSIMD_HAS_WIDE_BIQUAD 1

/* Eight rows of eight floats transposed in registers, so eight lanes read
   and write eight frames each with whole-vector moves. */
__attribute__((target("avx512f,avx2"), always_inline)) static inline void transpose8x8(__m256 r[8])
{
    /* Unpacking and shuffling act within each 128-bit half, so these first two stages build
       columns of four in both halves at once: u0 holds element 0 of rows 0 to 3 in its low half
       and element 4 in its high half. */
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    /* Joins matching halves: selector 0x20 pairs the low halves for columns 0 to 3, 0x31 the high
       halves for columns 4 to 7. Applying the whole function twice restores the input, which is
       how the kernel returns to channel order. */
    r[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

/* Eight lanes in one 512-bit register each: with four lanes the recursion's
   three dependent fused steps leave the machine's pipes half idle, with
   eight its throughput is used. Each lane computes exactly the steps of
   `section_step`. */
#define BIQUAD_WIDE_STEP(N, v)                                                                          \
    for (int s = 0; s < N; ++s) {                                                                       \
        const __m512d y = _mm512_fmadd_pd(b0[s], v, s1[s]);                                             \
        s1[s] = _mm512_fmadd_pd(b1[s], v, _mm512_fmadd_pd(na1[s], y, s2[s]));                           \
        s2[s] = _mm512_fmadd_pd(b2[s], v, _mm512_mul_pd(na2[s], y));                                    \
        v = y;                                                                                          \
    }

/* `stride` steps 2 * N doubles from one channel's state to the next, so a gather collects the same
   state of eight channels. After the transpose r[j] holds frame j of all channels, and the frames
   are stepped in time order as the recursion demands. Up to seven closing frames are assembled one
   at a time and take the same steps, so the block length does not alter the output. */
#define BIQUAD_WIDE(NAME, N)                                                                            \
    __attribute__((target("avx512f,avx2"))) static void NAME(float *const *channels, int64_t frames,   \
                                                             const double *coefficients, double *state) \
    {                                                                                                   \
        __m512d s1[N], s2[N], b0[N], b1[N], b2[N], na1[N], na2[N];                                      \
        const __m512i stride = _mm512_setr_epi64(0, 2 * N, 4 * N, 6 * N, 8 * N, 10 * N, 12 * N, 14 * N); \
        for (int s = 0; s < N; ++s) {                                                                   \
            s1[s] = _mm512_i64gather_pd(stride, state + 2 * s, 8);                                      \
            s2[s] = _mm512_i64gather_pd(stride, state + 2 * s + 1, 8);                                  \
            b0[s] = _mm512_set1_pd(coefficients[5 * s]);                                                \
            b1[s] = _mm512_set1_pd(coefficients[5 * s + 1]);                                            \
            b2[s] = _mm512_set1_pd(coefficients[5 * s + 2]);                                            \
            na1[s] = _mm512_set1_pd(-coefficients[5 * s + 3]);                                          \
            na2[s] = _mm512_set1_pd(-coefficients[5 * s + 4]);                                          \
        }                                                                                               \
        int64_t i = 0;                                                                                  \
        for (; i + 8 <= frames; i += 8) {                                                               \
            __m256 r[8];                                                                                \
            for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(channels[k] + i);                        \
            transpose8x8(r);                                                                            \
            for (int j = 0; j < 8; ++j) {                                                               \
                __m512d v = _mm512_cvtps_pd(r[j]);                                                      \
                BIQUAD_WIDE_STEP(N, v)                                                                  \
                r[j] = _mm512_cvtpd_ps(v);                                                              \
            }                                                                                           \
            transpose8x8(r);                                                                            \
            for (int k = 0; k < 8; ++k) _mm256_storeu_ps(channels[k] + i, r[k]);                        \
        }                                                                                               \
        for (; i < frames; ++i) {                                                                       \
            __m512d v = _mm512_cvtps_pd(_mm256_setr_ps(channels[0][i], channels[1][i], channels[2][i], \
                                                       channels[3][i], channels[4][i], channels[5][i], \
                                                       channels[6][i], channels[7][i]));               \
            BIQUAD_WIDE_STEP(N, v)                                                                      \
            float out[8];                                                                               \
            _mm256_storeu_ps(out, _mm512_cvtpd_ps(v));                                                  \
            for (int k = 0; k < 8; ++k) channels[k][i] = out[k];                                        \
        }                                                                                               \
        for (int s = 0; s < N; ++s) {                                                                   \
            _mm512_i64scatter_pd(state + 2 * s, stride, s1[s], 8);                                      \
            _mm512_i64scatter_pd(state + 2 * s + 1, stride, s2[s], 8);                                  \
        }                                                                                               \
    }

/* These are built for AVX-512 regardless of which clone calls them, so wide_biquad must be
   consulted first; a processor without those instructions would stop on them. */
BIQUAD_WIDE(biquad_two_x8, 2)
BIQUAD_WIDE(biquad_four_x8, 4)

static int wide_biquad(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX512; }
#else
/* Lets the preprocessor drop the eight-lane branch on other architectures, where its kernels are
   not defined. */
#define CSIMD_HAS_WIDE_BIQUAD 0
#endif

/* Filters the channels in place with one shared set of coefficients. `state` holds 2 * sections
   doubles per channel, must be set before the first block and passed back unchanged for the next.
   Two and four sections have lane kernels; other counts go through the scalar loop at the end. */
CSIMD_DISPATCH_VOID(csimd_biquad_f32,
                    (float *const *channels, int32_t channel_count, int64_t frames, const double *coefficients,
                     int32_t sections, double *state),
                    (channels, channel_count, frames, coefficients, sections, state))
{
    if (channel_count <= 0 || frames <= 0 || sections <= 0) return;
    const int64_t per_channel = 2 * (int64_t)sections;
    if (sections == 2 || sections == 4) {
        const int four = sections == 4;
        int32_t c = 0;
#if CSIMD_HAS_WIDE_BIQUAD
        /* Full groups of eight go first. With 14 channels the six left over are padded to eight
           lanes and the work is done; with 11 the three left over fall through to the four-lane
           code below, c already standing at 8. */
        if (wide_biquad()) {
            for (; c + 8 <= channel_count; c += 8) {
                if (four) biquad_four_x8(channels + c, frames, coefficients, state + c * per_channel);
                else biquad_two_x8(channels + c, frames, coefficients, state + c * per_channel);
            }
            const int32_t left = channel_count - c;
            /* Exactly four remaining channels are left for the four-lane kernel, which they fill
               without padding. */
            if (left > 4) { /* five to seven channels take eight lanes */
                biquad_padded(four ? biquad_four_x8 : biquad_two_x8, 8, channels + c, left, frames, coefficients,
                              per_channel, state + c * per_channel);
                return;
            }
        }
#endif
        for (; c + 4 <= channel_count; c += 4) {
            if (four) biquad_four_x4(channels + c, frames, coefficients, state + c * per_channel);
            else biquad_two_x4(channels + c, frames, coefficients, state + c * per_channel);
        }
        /* Between 0 and 3 channels remain here. None needs no work, and a single one has a kernel
           of its own, which spares it the copying of state done for padding. */
        const int32_t rest = channel_count - c;
        if (rest == 1) {
            if (four) biquad_four_x1(channels + c, frames, coefficients, state + c * per_channel);
            else biquad_two_x1(channels + c, frames, coefficients, state + c * per_channel);
        } else if (rest > 1) {
            /* Two or three channels take four lanes too (a step costs the
               same). */
            biquad_padded(four ? biquad_four_x4 : biquad_two_x4, 4, channels + c, rest, frames, coefficients,
                          per_channel, state + c * per_channel);
        }
        return;
    }
    for (int32_t c = 0; c < channel_count; ++c)
        biquad_general(channels[c], frames, coefficients, sections, state + c * per_channel);
}
