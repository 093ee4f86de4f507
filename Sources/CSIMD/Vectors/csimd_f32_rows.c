#include "Vectors/csimd_f32_rows.h"

#include <string.h>

#include "csimd_dispatch.h"

/* The 8-lane helpers are always inlined, so no vector crosses a call and
   the baseline build's calling convention never sees one. */
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float v8f __attribute__((vector_size(32)));

static inline __attribute__((always_inline)) v8f load8(const float *p)
{
    v8f f;
    memcpy(&f, p, sizeof f);
    return f;
}

/* A tile of up to 4 rows by up to 3 vectors: 12 accumulators, of which the
   compiler keeps a few on the stack with x86-64-v3's 16 registers; even so
   it beats 4 by 2 tiles, a pass fewer over the rows for most descriptions.
   `rows_n` and `vectors_n` are constants at every call, so the loops unroll.
   `next`, when given, is the next group's first row, asked for a cache line
   at a time while this group computes: the processor's own prefetcher stops
   at every 4 KiB page, and the weights stream from memory once. */
static inline __attribute__((always_inline)) void tile(const float *w, int64_t row_stride, const float *x,
                                                       int64_t vector_stride, int64_t dim, const float *bias,
                                                       float *out, int64_t out_stride, const float *next,
                                                       int rows_n, int vectors_n)
{
    v8f acc[4][3];
    for (int r = 0; r < rows_n; ++r)
        for (int v = 0; v < vectors_n; ++v) acc[r][v] = (v8f){0};
    const int64_t blocks = dim > 0 ? dim - dim % 8 : 0;
    for (int64_t k = 0; k < blocks; k += 8) {
        v8f row[4];
        for (int r = 0; r < rows_n; ++r) row[r] = load8(w + r * row_stride + k);
        if (next && k % 16 == 0)
            for (int r = 0; r < rows_n; ++r) __builtin_prefetch(next + r * row_stride + k, 0, 3);
        for (int v = 0; v < vectors_n; ++v) {
            const v8f xv = load8(x + v * vector_stride + k);
            for (int r = 0; r < rows_n; ++r) acc[r][v] += row[r] * xv;
        }
    }
    for (int r = 0; r < rows_n; ++r) {
        for (int v = 0; v < vectors_n; ++v) {
            const v8f l = acc[r][v];
            float sum = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
            for (int64_t k = blocks; k < dim; ++k) {
                const float p = w[r * row_stride + k] * x[v * vector_stride + k];
                sum += p;
            }
            if (bias) sum += bias[r];
            out[v * out_stride + r] = sum;
        }
    }
}

CSIMD_DISPATCH_VOID(csimd_f32_rows_dot_vectors,
                    (const float *rows, int64_t count, int64_t dim, int64_t row_stride, const float *vectors,
                     int64_t vectors_count, int64_t vector_stride, const float *bias, float *out, int64_t out_stride),
                    (rows, count, dim, row_stride, vectors, vectors_count, vector_stride, bias, out, out_stride))
{
    if (count < 1 || vectors_count < 1) return;
    int64_t i = 0;
    /* Every vector passes over a group of rows before the next group is
       read: the group stays in cache, the weights stream once. */
    for (; i + 4 <= count; i += 4) {
        const float *w = rows + i * row_stride;
        const float *b = bias ? bias + i : NULL;
        const float *next = i + 8 <= count ? w + 4 * row_stride : NULL;
        int64_t v = 0;
        for (; v + 3 <= vectors_count; v += 3)
            tile(w, row_stride, vectors + v * vector_stride, vector_stride, dim, b, out + v * out_stride + i,
                 out_stride, v == 0 ? next : NULL, 4, 3);
        if (v + 2 == vectors_count)
            tile(w, row_stride, vectors + v * vector_stride, vector_stride, dim, b, out + v * out_stride + i,
                 out_stride, v == 0 ? next : NULL, 4, 2);
        else if (v + 1 == vectors_count)
            tile(w, row_stride, vectors + v * vector_stride, vector_stride, dim, b, out + v * out_stride + i,
                 out_stride, v == 0 ? next : NULL, 4, 1);
    }
    for (; i < count; ++i) {
        const float *w = rows + i * row_stride;
        const float *b = bias ? bias + i : NULL;
        int64_t v = 0;
        for (; v + 3 <= vectors_count; v += 3)
            tile(w, row_stride, vectors + v * vector_stride, vector_stride, dim, b, out + v * out_stride + i,
                 out_stride, NULL, 1, 3);
        for (; v < vectors_count; ++v)
            tile(w, row_stride, vectors + v * vector_stride, vector_stride, dim, b, out + v * out_stride + i,
                 out_stride, NULL, 1, 1);
    }
}
