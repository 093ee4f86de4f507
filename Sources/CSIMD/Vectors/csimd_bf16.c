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
    const uint32_t bits = (uint32_t)h << 16;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

static inline __attribute__((always_inline)) v8f widen8(const uint16_t *p)
{
    v8h h;
    memcpy(&h, p, sizeof h);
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

static inline __attribute__((always_inline)) float dot_row(const uint16_t *row, int64_t dim, const float *x)
{
    if (dim <= 0) return 0.0f;
    v8f a = {0}, b = {0}, c = {0}, d = {0};
    const int64_t blocks = dim - dim % 32;
    for (int64_t k = 0; k < blocks; k += 32) {
        a += widen8(row + k) * load8(x + k);
        b += widen8(row + k + 8) * load8(x + k + 8);
        c += widen8(row + k + 16) * load8(x + k + 16);
        d += widen8(row + k + 24) * load8(x + k + 24);
    }
    const v8f l = (a + b) + (c + d);
    float sum = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
    for (int64_t k = blocks; k < dim; ++k) {
        const float p = widen(row[k]) * x[k];
        sum += p;
    }
    return sum;
}

CSIMD_DISPATCH_VOID(csimd_bf16_rows_dot,
                    (const uint16_t *rows, int64_t count, int64_t dim, int64_t stride, const float *x, float *out),
                    (rows, count, dim, stride, x, out))
{
    for (int64_t i = 0; i < count; ++i) out[i] = dot_row(rows + i * stride, dim, x);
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
