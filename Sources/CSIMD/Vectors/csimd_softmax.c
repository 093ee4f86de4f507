#include "Vectors/csimd_softmax.h"

#include <string.h>

#include "csimd_dispatch.h"

/* The 8-lane helpers are always inlined, so no vector crosses a call and
   the baseline build's calling convention never sees one. */
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float v8f __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

#define CSIMD_INLINE static inline __attribute__((always_inline))

CSIMD_INLINE v8f load8(const float *p)
{
    v8f f;
    memcpy(&f, p, sizeof f);
    return f;
}

CSIMD_INLINE void store8(float *p, v8f f) { memcpy(p, &f, sizeof f); }

CSIMD_INLINE v8f all8(float x) { return (v8f){x, x, x, x, x, x, x, x}; }

/* yes where `mask` is set, no elsewhere. */
CSIMD_INLINE v8f select8(v8i mask, v8f yes, v8f no) { return (v8f)(((v8i)yes & mask) | ((v8i)no & ~mask)); }

CSIMD_INLINE v8f max8(v8f a, v8f b) { return select8(a > b, a, b); }

/* e^x: x = k ln 2 + r with |r| <= ln 2 / 2, a degree-5 polynomial in r,
   and 2^k put straight into the exponent's bits. */
CSIMD_INLINE v8f exp8(v8f x)
{
    x = max8(x, all8(-87.3f));
    x = select8(x > all8(88.3f), all8(88.3f), x);
    const v8f fx = x * all8(1.44269504088896341f) + all8(0.5f);
    /* floor(fx): truncation, one less where that rounded up. */
    v8f k = __builtin_convertvector(__builtin_convertvector(fx, v8i), v8f);
    k = k - (v8f)((v8i)all8(1.0f) & (k > fx));
    v8f r = x - k * all8(0.693359375f);
    r = r - k * all8(-2.12194440e-4f);
    v8f y = all8(1.9875691500e-4f);
    y = y * r + all8(1.3981999507e-3f);
    y = y * r + all8(8.3334519073e-3f);
    y = y * r + all8(4.1665795894e-2f);
    y = y * r + all8(1.6666665459e-1f);
    y = y * r + all8(5.0000001201e-1f);
    y = y * (r * r) + r + all8(1.0f);
    const v8i exponent = (__builtin_convertvector(k, v8i) + 127) << 23;
    return y * (v8f)exponent;
}

CSIMD_INLINE float lane0(v8f v) { return v[0]; }

/* `group` rows side by side (a constant at every call, so the loops unroll):
   their exponentials are independent, and the core overlaps them. */
CSIMD_INLINE void softmax_group(float *rows, int64_t stride, int64_t n, int group)
{
    const int64_t blocks = n - n % 8;
    float most[4];
    v8f shift[4], lanes[4];
    for (int g = 0; g < group; ++g) {
        const float *row = rows + g * stride;
        most[g] = row[0];
        if (blocks > 0) {
            v8f m = load8(row);
            for (int64_t k = 8; k < blocks; k += 8) m = max8(m, load8(row + k));
            for (int j = 0; j < 8; ++j) most[g] = m[j] > most[g] ? m[j] : most[g];
        }
        for (int64_t k = blocks; k < n; ++k) most[g] = row[k] > most[g] ? row[k] : most[g];
        shift[g] = all8(most[g]);
        lanes[g] = all8(0.0f);
    }
    for (int64_t k = 0; k < blocks; k += 8)
        for (int g = 0; g < group; ++g) {
            float *at = rows + g * stride + k;
            const v8f e = exp8(load8(at) - shift[g]);
            store8(at, e);
            lanes[g] = lanes[g] + e;
        }
    for (int g = 0; g < group; ++g) {
        float *row = rows + g * stride;
        const v8f l = lanes[g];
        float sum = ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
        for (int64_t k = blocks; k < n; ++k) {
            row[k] = lane0(exp8(all8(row[k] - most[g])));
            sum += row[k];
        }
        const float scale = 1.0f / sum;
        const v8f scales = all8(scale);
        for (int64_t k = 0; k < blocks; k += 8) store8(row + k, load8(row + k) * scales);
        for (int64_t k = blocks; k < n; ++k) row[k] *= scale;
    }
}

CSIMD_DISPATCH_VOID(csimd_f32_softmax_rows, (float *rows, int64_t count, int64_t n, int64_t stride),
                    (rows, count, n, stride))
{
    if (count < 1 || n < 1) return;
    int64_t i = 0;
    for (; i + 4 <= count; i += 4) softmax_group(rows + i * stride, stride, n, 4);
    for (; i < count; ++i) softmax_group(rows + i * stride, stride, n, 1);
}
