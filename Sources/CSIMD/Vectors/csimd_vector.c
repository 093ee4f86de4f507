/*
 * Widens little-endian halves to floats, choosing the road on each call from the level the other
 * kernels share. The portable loop decodes every value with load_half and from_half; the F16C road
 * converts in vectors and hands its last few values to the same two helpers. Off x86-64 the
 * portable loop does all the work.
 */
#include "Vectors/csimd_vector.h"

#include <string.h>

#include "csimd_dispatch.h"

static inline float from_half(uint16_t h)
{
    const uint32_t sign = (uint32_t)(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    const uint32_t mantissa = h & 0x3FFu;
    uint32_t u;
    if (exponent == 0) {
        /* Zero or subnormal: mantissa x 2^-24 is exact in single precision. */
        const float magnitude = (float)mantissa * 0x1p-24f;
        memcpy(&u, &magnitude, sizeof u);
        /* The sign goes in last because the product is never negative: 0x8000 has magnitude 0 and
           must come out as -0.0. */
        u |= sign;
    } else if (exponent == 31) {
        /* Infinity; a NaN keeps its payload and comes out quiet, as F16C gives it. */
        u = sign | 0x7F800000u | (mantissa << 13) | (mantissa ? 0x00400000u : 0u);
    } else {
        /* 112 is the difference of the exponent biases, 127 - 15: 0x3C00 has exponent 15, which
           becomes 127 and gives 0x3F800000, 1.0f. */
        u = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float out;
    memcpy(&out, &u, sizeof out);
    return out;
}

static inline uint16_t load_half(const unsigned char *bytes)
{
    /* Joining single bytes, low one first, needs no alignment and ignores the host's byte order:
       00 3C reads as 0x3C00. */
    return (uint16_t)(bytes[0] | (bytes[1] << 8));
}

void csimd_f16_to_f32_portable(const void *src, float *dst, int64_t count)
{
    const unsigned char *bytes = (const unsigned char *)src;
    for (int64_t i = 0; i < count; ++i) dst[i] = from_half(load_half(bytes + 2 * i));
}

#if defined(__x86_64__)
#include <immintrin.h>

/* 32 values a round, then 4, then one at a time. */
__attribute__((target("avx,f16c"))) static void widen_f16c(const unsigned char *src, float *dst, int64_t count)
{
    int64_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m128i a = _mm_loadu_si128((const __m128i *)(const void *)(src + 2 * i));
        const __m128i b = _mm_loadu_si128((const __m128i *)(const void *)(src + 2 * i + 16));
        const __m128i c = _mm_loadu_si128((const __m128i *)(const void *)(src + 2 * i + 32));
        const __m128i d = _mm_loadu_si128((const __m128i *)(const void *)(src + 2 * i + 48));
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(a));
        _mm256_storeu_ps(dst + i + 8, _mm256_cvtph_ps(b));
        _mm256_storeu_ps(dst + i + 16, _mm256_cvtph_ps(c));
        _mm256_storeu_ps(dst + i + 24, _mm256_cvtph_ps(d));
    }
    for (; i + 4 <= count; i += 4) {
        /* Loads only the 8 bytes of these four halves; a 16-byte load could run past the end of
           src. */
        const __m128i v = _mm_loadl_epi64((const __m128i *)(const void *)(src + 2 * i));
        _mm_storeu_ps(dst + i, _mm_cvtph_ps(v));
    }
    /* At most 3 values remain: a count of 39 goes as 32, 4 and 3. */
    for (; i < count; ++i) dst[i] = from_half(load_half(src + 2 * i));
}

/* The AVX2 level implies F16C, and a level capped to baseline turns this road off too. */
static int has_f16c(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX2; }

void csimd_f16_to_f32(const void *src, float *dst, int64_t count)
{
    if (count < 1) return;
    if (has_f16c()) widen_f16c((const unsigned char *)src, dst, count);
    else csimd_f16_to_f32_portable(src, dst, count);
}
#else
void csimd_f16_to_f32(const void *src, float *dst, int64_t count)
{
    csimd_f16_to_f32_portable(src, dst, count);
}
#endif
