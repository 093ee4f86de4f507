/*
 * Scores rows of half floats against one or several float queries, either as one dot product per
 * row or as the best score per row with the index of its query. On x86-64 a level check picks
 * between an AVX2 kernel and a portable one; elsewhere the portable one serves. Both kernels
 * follow the same order of fused steps, folds and tail, so a change to the arithmetic of one has
 * to be made in the other. The search for the best query is shared and takes the kernel as a
 * function pointer.
 */
#include "Vectors/csimd_dot.h"

#include "Vectors/csimd_vector.h"

#include <math.h>
#include <string.h>

#include "csimd_dispatch.h"

/* Groups of 4 as plain products added in lane order, then the scalar tail. */
static inline float dot_rest(const float *x, const float *q, int64_t n, float sum)
{
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float p0 = x[i] * q[i];
        const float p1 = x[i + 1] * q[i + 1];
        const float p2 = x[i + 2] * q[i + 2];
        const float p3 = x[i + 3] * q[i + 3];
        /* Four separate additions, since adding the products to each other first would round
           differently and change the result. */
        sum += p0;
        sum += p1;
        sum += p2;
        sum += p3;
    }
    /* The 0 to 3 components left are fused, unlike the groups above: for n = 7, components 0 to 3
       form a group and 4 to 6 go through fmaf. */
    for (; i < n; ++i) sum = fmaf(x[i], q[i], sum);
    return sum;
}

static inline float dot_short_scalar(const float *x, const float *q, int64_t n)
{
    float sum = 0.0f;
    for (int64_t i = 0; i < n; ++i) sum = fmaf(x[i], q[i], sum);
    return sum;
}

/* `short_scalar`: below 16 components, scalar FMA over all of them (the
   single-query order) rather than groups and tail. */
static float dot_portable(const uint16_t *row, int64_t dim, const float *q, int short_scalar)
{
    float x[16];
    if (dim <= 0) return 0.0f;
    if (dim < 16) {
        csimd_f16_to_f32_portable(row, x, dim);
        return short_scalar ? dot_short_scalar(x, q, dim) : dot_rest(x, q, dim, 0.0f);
    }
    float acc[16] = {0};
    /* With dim 37, blocks is 32 and the last 5 components go to dot_rest as one group of 4 and one
       fused step. */
    const int64_t blocks = dim - dim % 16;
    for (int64_t b = 0; b < blocks; b += 16) {
        csimd_f16_to_f32_portable(row + b, x, 16);
        for (int j = 0; j < 16; ++j) acc[j] = fmaf(x[j], q[b + j], acc[j]);
    }
    float lane[4];
    /* Accumulators 0-3, 4-7, 8-11 and 12-15 play the parts of A, B, C and D, folded as (A + B) +
       (C + D) in each of four lanes. dot_fast adds its register halves in this same order. */
    for (int k = 0; k < 4; ++k) lane[k] = (acc[k] + acc[4 + k]) + (acc[8 + k] + acc[12 + k]);
    const float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    /* The scratch is reused for the 0 to 15 components left; with none left, dot_rest returns the
       sum unchanged. */
    csimd_f16_to_f32_portable(row + blocks, x, dim - blocks);
    return dot_rest(x, q + blocks, dim - blocks, sum);
}

/* Both arrays get one entry per row. The kernel passed in must accept the short_scalar flag, which
   is 1 for a single query and 0 for several; it changes the order of operations only for dim below
   16. */
static void max_multi_with(float (*dot)(const uint16_t *, int64_t, const float *, int), const uint16_t *rows,
                           int64_t count, int64_t dim, const float *queries, int64_t query_count, float *max_out,
                           int32_t *best_out)
{
    if (count < 1) return;
    /* Rows and queries are packed without gaps, so dim is also the step between them. A negative
       dim becomes 0 to keep the pointers from moving backwards. */
    const int64_t stride = dim > 0 ? dim : 0;
    /* A query_count of 0 or less is treated as one query, so queries must still hold dim values. */
    if (query_count <= 1) {
        for (int64_t i = 0; i < count; ++i) {
            max_out[i] = dot(rows + i * stride, dim, queries, 1);
            best_out[i] = 0;
        }
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const uint16_t *row = rows + i * stride;
        float best = dot(row, dim, queries, 0);
        int32_t which = 0;
        for (int64_t k = 1; k < query_count; ++k) {
            const float score = dot(row, dim, queries + k * stride, 0);
            /* The strict comparison keeps the earliest query on a tie: scores 0.2, 0.7, 0.7 give
               index 1. A NaN from a later query is never taken, while a NaN from query 0 stays,
               because nothing compares greater than it. */
            if (score > best) {
                best = score;
                which = (int32_t)k;
            }
        }
        max_out[i] = best;
        best_out[i] = which;
    }
}

void csimd_dot_f16_rows_portable(const uint16_t *rows, int64_t count, int64_t dim, const float *query, float *out)
{
    const int64_t stride = dim > 0 ? dim : 0;
    for (int64_t i = 0; i < count; ++i) out[i] = dot_portable(rows + i * stride, dim, query, 1);
}

void csimd_dot_f16_max_multi_portable(const uint16_t *rows, int64_t count, int64_t dim, const float *queries,
                                      int64_t query_count, float *max_out, int32_t *best_out)
{
    max_multi_with(dot_portable, rows, count, dim, queries, query_count, max_out, best_out);
}

#if defined(__x86_64__)
#include <immintrin.h>

/* A and B share one 8-lane register, C and D the other; the fused
   multiply-add per lane is the same operation as the portable fmaf. */
__attribute__((target("avx2,fma,f16c"))) static float dot_fast(const uint16_t *row, int64_t dim, const float *q,
                                                              int short_scalar)
{
    float x[16];
    if (dim <= 0) return 0.0f;
    if (dim < 16) {
        /* Converted one at a time, because an 8-lane load could read past the end of a short row. */
        for (int64_t i = 0; i < dim; ++i) x[i] = _cvtsh_ss(row[i]);
        return short_scalar ? dot_short_scalar(x, q, dim) : dot_rest(x, q, dim, 0.0f);
    }
    __m256 ab = _mm256_setzero_ps();
    __m256 cd = _mm256_setzero_ps();
    const int64_t blocks = dim - dim % 16;
    for (int64_t b = 0; b < blocks; b += 16) {
        const __m256 x0 = _mm256_cvtph_ps(_mm_loadu_si128((const __m128i *)(const void *)(row + b)));
        const __m256 x1 = _mm256_cvtph_ps(_mm_loadu_si128((const __m128i *)(const void *)(row + b + 8)));
        ab = _mm256_fmadd_ps(x0, _mm256_loadu_ps(q + b), ab);
        cd = _mm256_fmadd_ps(x1, _mm256_loadu_ps(q + b + 8), cd);
    }
    /* The low half of ab holds A and the high half B, so this is the A + B of the portable fold;
       the next line does the same for C + D. */
    const __m128 a_plus_b = _mm_add_ps(_mm256_castps256_ps128(ab), _mm256_extractf128_ps(ab, 1));
    const __m128 c_plus_d = _mm_add_ps(_mm256_castps256_ps128(cd), _mm256_extractf128_ps(cd, 1));
    float lane[4];
    _mm_storeu_ps(lane, _mm_add_ps(a_plus_b, c_plus_d));
    const float sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    const int64_t rest = dim - blocks;
    for (int64_t i = 0; i < rest; ++i) x[i] = _cvtsh_ss(row[blocks + i]);
    return dot_rest(x, q + blocks, rest, sum);
}

__attribute__((target("avx2,fma,f16c"))) static void rows_fast(const uint16_t *rows, int64_t count, int64_t dim,
                                                              const float *query, float *out)
{
    const int64_t stride = dim > 0 ? dim : 0;
    for (int64_t i = 0; i < count; ++i) out[i] = dot_fast(rows + i * stride, dim, query, 1);
}

/* Must be asked before dot_fast or rows_fast runs, as an AVX2 instruction on a processor without
   it stops the program. */
static int has_fast(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX2; }

void csimd_dot_f16_rows(const uint16_t *rows, int64_t count, int64_t dim, const float *query, float *out)
{
    if (count < 1) return;
    if (has_fast()) rows_fast(rows, count, dim, query, out);
    else csimd_dot_f16_rows_portable(rows, count, dim, query, out);
}

void csimd_dot_f16_max_multi(const uint16_t *rows, int64_t count, int64_t dim, const float *queries,
                             int64_t query_count, float *max_out, int32_t *best_out)
{
    /* The kernel is chosen once per call, so all rows and queries of a call are scored by the same
       one. */
    max_multi_with(has_fast() ? dot_fast : dot_portable, rows, count, dim, queries, query_count, max_out, best_out);
}
#else
void csimd_dot_f16_rows(const uint16_t *rows, int64_t count, int64_t dim, const float *query, float *out)
{
    csimd_dot_f16_rows_portable(rows, count, dim, query, out);
}

void csimd_dot_f16_max_multi(const uint16_t *rows, int64_t count, int64_t dim, const float *queries,
                             int64_t query_count, float *max_out, int32_t *best_out)
{
    csimd_dot_f16_max_multi_portable(rows, count, dim, queries, query_count, max_out, best_out);
}
#endif
