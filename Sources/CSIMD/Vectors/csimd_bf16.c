/*
 * Computes dot products of bfloat16 rows with float vectors and widens bfloat16 arrays to float.
 * Both row entry points run the one kernel dot_row_shared, which fixes the order of the sums, so a
 * vector is summed the same way alone or in a group. The token version takes its vectors three at
 * a time and walks all rows once per group. Nothing is kept between calls.
 */
#include "Vectors/csimd_bf16.h"

#include <string.h>

#include "csimd_dispatch.h"

/* The 8-lane helpers are always inlined, so no vector crosses a call and
   the baseline build's calling convention never sees one. */
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float v8f __attribute__((vector_size(32)));
typedef uint32_t v8u __attribute__((vector_size(32)));
typedef uint16_t v8h __attribute__((vector_size(16)));

static inline float widen(uint16_t h)
{
    /* The 16 bits become the sign, exponent and top mantissa bits of a float whose low half is
       zero: 0x3FC0 becomes 0x3FC00000, which is 1.5. */
    const uint32_t bits = (uint32_t)h << 16;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static inline __attribute__((always_inline)) v8f widen8(const uint16_t *p)
{
    v8h h;
    memcpy(&h, p, sizeof h);
    /* The conversion to 32-bit lanes zero-extends, so each value moves into the upper half with
       nothing stray beside it. */
    const v8u bits = __builtin_convertvector(h, v8u) << 16;
    v8f f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static inline __attribute__((always_inline)) v8f load8(const float *p)
{
    v8f f;
    memcpy(&f, p, sizeof f);
    return f;
}

/* Vectors that share one widened row: three keep their 12 accumulators in
   the 16 vector registers of x86-64-v3. */
enum { most_shared = 3 };

/* out[t * out_stride] = dot(row, x + t * x_stride) for t < n (n at most
   most_shared), each in the documented order; n is a constant where it is
   called, so the loops over it unroll. */
static inline __attribute__((always_inline)) void dot_row_shared(const uint16_t *row, int64_t dim, const float *x,
                                                                 int64_t x_stride, int n, float *out,
                                                                 int64_t out_stride)
{
    v8f acc[most_shared][4];
    for (int t = 0; t < n; ++t)
        for (int j = 0; j < 4; ++j) acc[t][j] = (v8f){0};
    /* With dim 70, blocks is 64 and components 64 to 69 go to the tail loop. A dim below 1 gives 0
       blocks, so neither row nor x is read and the sum stays 0. */
    const int64_t blocks = dim > 0 ? dim - dim % 32 : 0;
    for (int64_t k = 0; k < blocks; k += 32)
        for (int j = 0; j < 4; ++j) {
            const v8f w = widen8(row + k + 8 * j);
            for (int t = 0; t < n; ++t) acc[t][j] += w * load8(x + t * x_stride + k + 8 * j);
        }
    for (int t = 0; t < n; ++t) {
        float sum = 0.0f;
        if (dim > 0) {
            const v8f l = (acc[t][0] + acc[t][1]) + (acc[t][2] + acc[t][3]);
            sum = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
            for (int64_t k = blocks; k < dim; ++k) {
                const float p = widen(row[k]) * x[t * x_stride + k];
                sum += p;
            }
        }
        out[t * out_stride] = sum;
    }
}

CSIMD_DISPATCH_VOID(csimd_bf16_rows_dot,
                    (const uint16_t *rows, int64_t count, int64_t dim, int64_t stride, const float *x, float *out),
                    (rows, count, dim, stride, x, out))
{
    /* With n at 1 only t = 0 occurs, so both strides are multiplied by 0 and their values do not
       matter. */
    for (int64_t i = 0; i < count; ++i) dot_row_shared(rows + i * stride, dim, x, 0, 1, out + i, 0);
}

CSIMD_DISPATCH_VOID(csimd_bf16_rows_dot_tokens,
                    (const uint16_t *rows, int64_t count, int64_t dim, int64_t stride, const float *x, int64_t tokens,
                     int64_t xStride, float *out, int64_t outStride),
                    (rows, count, dim, stride, x, tokens, xStride, out, outStride))
{
    int64_t t = 0;
    for (; t + most_shared <= tokens; t += most_shared)
        for (int64_t i = 0; i < count; ++i)
            dot_row_shared(rows + i * stride, dim, x + t * xStride, xStride, most_shared, out + t * outStride + i,
                           outStride);
    /* Seven tokens run as two groups of three and leave 1; eight leave 2. At most one of the two
       loops below runs, and neither does for tokens below 1. */
    const int64_t left = tokens - t;
    for (int64_t i = 0; i < count && left == 2; ++i)
        dot_row_shared(rows + i * stride, dim, x + t * xStride, xStride, 2, out + t * outStride + i, outStride);
    for (int64_t i = 0; i < count && left == 1; ++i)
        dot_row_shared(rows + i * stride, dim, x + t * xStride, xStride, 1, out + t * outStride + i, outStride);
}

CSIMD_DISPATCH_VOID(csimd_bf16_to_f32, (const uint16_t *src, float *dst, int64_t count), (src, dst, count))
{
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const v8f f = widen8(src + i);
        memcpy(dst + i, &f, sizeof f);
    }
    for (; i < count; ++i) dst[i] = widen(src[i]);
}
