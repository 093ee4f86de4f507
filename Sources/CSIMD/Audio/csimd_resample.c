#include "Audio/csimd_resample.h"

#include <math.h>
#include <pthread.h>
#include <string.h>

#include "csimd_dispatch.h"

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
__extension__ typedef unsigned __int128 u128;

enum { PHASES = 128 };
static const double pi = 3.14159265358979323846;

/* Shared tables for the frequent rate pairs, filled once. */
static float table_up[PHASES * 8];
static float table_44_32[PHASES * 8];
static float table_48_32[PHASES * 8];
static float table_88_48[PHASES * 12];
static float table_96_48[PHASES * 12];
static float table_96_32[PHASES * 12];
static pthread_once_t tables_once = PTHREAD_ONCE_INIT;

/* Modified Bessel function of order 0 by its power series. */
static double bessel_i0(double y)
{
    const double half = y * 0.5;
    double sum = 1.0, term = 1.0;
    for (int m = 1; m <= 25; ++m) {
        term *= half / m;
        const double add = term * term;
        sum += add;
        if (add < 1e-15 * sum) break;
    }
    return sum;
}

/* Kaiser-windowed (beta 5) sinc rows, one per 1/128 of a source sample,
   each normalised to unity gain at zero frequency. */
static void build_polyphase_table(float *table, int taps, double cutoff)
{
    const double beta = 5.0;
    const double i0_beta = bessel_i0(beta);
    const int half = taps / 2;
    for (int p = 0; p < PHASES; ++p) {
        double row[12];
        double sum = 0.0;
        for (int k = 0; k < taps; ++k) {
            const double t = (double)(k - half + 1) - (double)p / 128.0;
            const double x = t / (double)half;
            const double w = fabs(x) < 1.0 ? bessel_i0(beta * sqrt(1.0 - x * x)) / i0_beta : 0.0;
            const double ft = cutoff * t;
            const double s = fabs(ft) < 1e-12 ? 1.0 : sin(pi * cutoff * t) / (pi * cutoff * t);
            row[k] = w * cutoff * s;
            sum += row[k];
        }
        for (int k = 0; k < taps; ++k) table[p * taps + k] = (float)(sum > 0.0 ? row[k] / sum : row[k]);
    }
}

static void init_sinc_tables(void)
{
    build_polyphase_table(table_up, 8, 0.96);
    build_polyphase_table(table_44_32, 8, 0.6893424036281178);
    build_polyphase_table(table_48_32, 8, 0.6333333333333333);
    build_polyphase_table(table_88_48, 12, 0.5170068027210885);
    build_polyphase_table(table_96_48, 12, 0.475);
    build_polyphase_table(table_96_32, 12, 0.31666666666666665);
}

/* Four fused multiply-adds, one per lane: a * b + c rounded once. */
typedef v4f (*fma4_fn)(v4f, v4f, v4f);
static inline v4f fma4(v4f a, v4f b, v4f c)
{
    return (v4f){fmaf(a[0], b[0], c[0]), fmaf(a[1], b[1], c[1]), fmaf(a[2], b[2], c[2]),
                 fmaf(a[3], b[3], c[3])};
}

static inline v4f load4(const float *p)
{
    v4f v;
    memcpy(&v, p, sizeof v);
    return v;
}

/* Rows a..d become columns: out[k] holds element k of each input. */
static inline void transpose4(v4f a, v4f b, v4f c, v4f d, v4f out[4])
{
    const v4f t0 = __builtin_shuffle(a, b, (v4i){0, 4, 1, 5});
    const v4f t1 = __builtin_shuffle(a, b, (v4i){2, 6, 3, 7});
    const v4f t2 = __builtin_shuffle(c, d, (v4i){0, 4, 1, 5});
    const v4f t3 = __builtin_shuffle(c, d, (v4i){2, 6, 3, 7});
    out[0] = __builtin_shuffle(t0, t2, (v4i){0, 1, 4, 5});
    out[1] = __builtin_shuffle(t0, t2, (v4i){2, 3, 6, 7});
    out[2] = __builtin_shuffle(t1, t3, (v4i){0, 1, 4, 5});
    out[3] = __builtin_shuffle(t1, t3, (v4i){2, 3, 6, 7});
}

/* Positions are 32.32 fixed point; half a phase (2^24) is added so the
   fraction rounds to the nearest of the 128 phases, carrying into the next
   sample at the top. Wide arithmetic keeps huge counts from wrapping. */
static inline int64_t whole_of(u128 pos) { return (int64_t)((pos + ((u128)1 << 24)) >> 32); }
static inline int phase_of(u128 pos) { return (int)((pos + ((u128)1 << 24)) >> 25) & (PHASES - 1); }

/* One output with every tap checked against the source's ends, fused
   multiply-adds in tap order from zero. */
static inline float eval_guarded(const float *src, int64_t n, const float *row, int taps, int64_t first)
{
    float acc = 0.0f;
    for (int k = 0; k < taps; ++k) {
        const int64_t i = first + k;
        if (i >= 0 && i < n) acc = fmaf(row[k], src[i], acc);
    }
    return acc;
}

/* Outputs [from, to) one by one. Once the filter lies wholly past the
   source's end, the rest are zero. */
static inline void run_guarded(const float *src, int64_t n, const float *table, int taps, float *dst,
                               int64_t from, int64_t to, uint64_t inc)
{
    const int lead = taps / 2 - 1;
    for (int64_t j = from; j < to; ++j) {
        const u128 pos = (u128)j * inc;
        const int64_t first = whole_of(pos) - lead;
        if (first > n - 1) {
            memset(dst + j, 0, (size_t)(to - j) * sizeof(float));
            return;
        }
        dst[j] = eval_guarded(src, n, table + phase_of(pos) * taps, taps, first);
    }
}

static inline __attribute__((always_inline)) void resample_with_table(const float *src, int64_t n,
                                                                      const float *table, int taps,
                                                                      float *dst, int64_t m, double step,
                                                                      fma4_fn fma)
{
    /* Steps so large that the fixed-point increment would not fit leave
       every output after the first beyond any real source. */
    const double inc_exact = step * 4294967296.0;
    const uint64_t inc = inc_exact < 0x1p62 ? (uint64_t)llround(inc_exact) : (uint64_t)1 << 62;
    const int lead = taps / 2 - 1, trail = taps / 2;

    /* Head: outputs whose taps may reach before sample 0. */
    const double head_d = ceil((double)lead / step) + 1.0;
    const int64_t head = head_d < (double)m ? (int64_t)head_d : m;
    /* Tail from here on: outputs whose taps may reach past the end. */
    const double tail_d = floor((double)(n - (taps == 8 ? 6 : 8)) / step);
    int64_t tail = tail_d < (double)m ? (tail_d > (double)head ? (int64_t)tail_d : head) : m;
    /* The vector loop reads without checks, so make sure of both ends. */
    int64_t begin = head;
    while (begin < tail && whole_of((u128)begin * inc) - lead < 0) ++begin;
    while (tail > begin && whole_of((u128)(tail - 1) * inc) + trail > n - 1) --tail;

    run_guarded(src, n, table, taps, dst, 0, begin, inc);

    int64_t j = begin;
    for (; j + 4 <= tail; j += 4) {
        const float *row[4], *s[4];
        for (int l = 0; l < 4; ++l) {
            const u128 pos = (u128)(j + l) * inc;
            row[l] = table + phase_of(pos) * taps;
            s[l] = src + whole_of(pos) - lead;
        }
        v4f acc = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < taps; k += 4) {
            v4f c[4], x[4];
            transpose4(load4(row[0] + k), load4(row[1] + k), load4(row[2] + k), load4(row[3] + k), c);
            transpose4(load4(s[0] + k), load4(s[1] + k), load4(s[2] + k), load4(s[3] + k), x);
            acc = fma(c[0], x[0], acc);
            acc = fma(c[1], x[1], acc);
            acc = fma(c[2], x[2], acc);
            acc = fma(c[3], x[3], acc);
        }
        memcpy(dst + j, &acc, sizeof acc);
    }
    run_guarded(src, n, table, taps, dst, j, m, inc);
}

/* The vector loop needs a vector FMA to be quick. Machines that have one
   get a build of the loops that uses it; elsewhere fmaf gives the same
   bits, lane by lane. */
#if defined(__x86_64__)
__attribute__((target("arch=x86-64-v3"))) static inline v4f fma4_hw(v4f a, v4f b, v4f c)
{
    return __builtin_ia32_vfmaddps(a, b, c);
}
__attribute__((target("arch=x86-64-v3"))) static void table8_v3(const float *src, int64_t n, const float *table,
                                                                float *dst, int64_t m, double step)
{
    resample_with_table(src, n, table, 8, dst, m, step, fma4_hw);
}
__attribute__((target("arch=x86-64-v3"))) static void table12_v3(const float *src, int64_t n, const float *table,
                                                                 float *dst, int64_t m, double step)
{
    resample_with_table(src, n, table, 12, dst, m, step, fma4_hw);
}
static int has_fma(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX2; }
#endif

static void resample_with_table8(const float *src, int64_t n, const float *table, float *dst, int64_t m,
                                 double step)
{
#if defined(__x86_64__)
    if (has_fma()) {
        table8_v3(src, n, table, dst, m, step);
        return;
    }
#endif
    resample_with_table(src, n, table, 8, dst, m, step, fma4);
}

static void resample_with_table12(const float *src, int64_t n, const float *table, float *dst, int64_t m,
                                  double step)
{
#if defined(__x86_64__)
    if (has_fma()) {
        table12_v3(src, n, table, dst, m, step);
        return;
    }
#endif
    resample_with_table(src, n, table, 12, dst, m, step, fma4);
}

static int near_rate(double rate, double wanted) { return fabs(rate - wanted) < 1.0; }

void csimd_resample_sinc_f32(const float *src, int64_t src_count, float *dst, int64_t dst_count,
                             double src_rate, double dst_rate)
{
    if (!(src_rate > 0.0) || !(dst_rate > 0.0) || !isfinite(src_rate) || !isfinite(dst_rate)) return;
    if (src_count < 1 || dst_count < 1) return;
    if (fabs(src_rate - dst_rate) < 1e-6) {
        const int64_t copied = src_count < dst_count ? src_count : dst_count;
        memcpy(dst, src, (size_t)copied * sizeof(float));
        memset(dst + copied, 0, (size_t)(dst_count - copied) * sizeof(float));
        return;
    }
    pthread_once(&tables_once, init_sinc_tables);
    const double step = src_rate / dst_rate;
    if (dst_rate >= src_rate) {
        resample_with_table8(src, src_count, table_up, dst, dst_count, step);
    } else if (near_rate(src_rate, 48000.0) && near_rate(dst_rate, 32000.0)) {
        /* Exactly 3:2: every output lands on phase 0 or 64. */
        resample_with_table8(src, src_count, table_48_32, dst, dst_count, 1.5);
    } else if (near_rate(src_rate, 44100.0) && near_rate(dst_rate, 32000.0)) {
        resample_with_table8(src, src_count, table_44_32, dst, dst_count, step);
    } else if (near_rate(src_rate, 88200.0) && near_rate(dst_rate, 48000.0)) {
        resample_with_table12(src, src_count, table_88_48, dst, dst_count, step);
    } else if (near_rate(src_rate, 96000.0) && near_rate(dst_rate, 48000.0)) {
        resample_with_table12(src, src_count, table_96_48, dst, dst_count, step);
    } else if (near_rate(src_rate, 96000.0) && near_rate(dst_rate, 32000.0)) {
        resample_with_table12(src, src_count, table_96_32, dst, dst_count, step);
    } else {
        float table[PHASES * 12];
        build_polyphase_table(table, 12, 0.95 * dst_rate / src_rate);
        resample_with_table12(src, src_count, table, dst, dst_count, step);
    }
}
