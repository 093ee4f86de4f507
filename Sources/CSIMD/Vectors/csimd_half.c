#include "Vectors/csimd_half.h"

#include <string.h>

#include "csimd_dispatch.h"

static inline uint16_t to_half(float value)
{
    uint32_t u;
    memcpy(&u, &value, sizeof u);
    const uint32_t sign = (u >> 16) & 0x8000u;
    u &= 0x7FFFFFFFu;
    if (u >= 0x7F800000u) {
        if (u == 0x7F800000u) return (uint16_t)(sign | 0x7C00u);
        /* Quiet NaN with the top payload bits, as the hardware does. */
        return (uint16_t)(sign | 0x7E00u | ((u >> 13) & 0x03FFu));
    }
    if (u >= 0x47800000u) return (uint16_t)(sign | 0x7C00u); /* 2^16 and above */
    if (u < 0x38800000u) {
        /* Below the smallest normal half: adding 0.5 lines the half's
           subnormal units up with the float's last mantissa bits, and the
           addition itself rounds to nearest even. */
        float f;
        memcpy(&f, &u, sizeof f);
        const float magic = 0.5f;
        uint32_t m;
        f += magic;
        memcpy(&m, &f, sizeof m);
        return (uint16_t)(sign | (m - 0x3F000000u));
    }
    /* Normal: rebias the exponent and round the 13 dropped bits to nearest
       even; a carry out of the mantissa moves into the exponent, up to
       infinity for 65520 and above. */
    const uint32_t odd = (u >> 13) & 1u;
    u += 0xC8000FFFu + odd;
    return (uint16_t)(sign | (u >> 13));
}

void csimd_f32_to_f16_portable(const float *src, uint16_t *dst, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) dst[i] = to_half(src[i]);
}

#if defined(__x86_64__)
#include <immintrin.h>

__attribute__((target("avx,f16c"))) static void to_half_f16c(const float *src, uint16_t *dst, int64_t count)
{
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(src + i);
        _mm_storeu_si128((__m128i *)(void *)(dst + i), _mm256_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT));
    }
    for (; i < count; ++i) {
        const __m128 v = _mm_set_ss(src[i]);
        dst[i] = (uint16_t)_mm_extract_epi16(_mm_cvtps_ph(v, _MM_FROUND_TO_NEAREST_INT), 0);
    }
}

int csimd_f16c_available(void) { return csimd_level_now() >= CSIMD_LEVEL_AVX2; }

void csimd_f32_to_f16(const float *src, uint16_t *dst, int64_t count)
{
    if (count < 1) return;
    if (csimd_f16c_available()) to_half_f16c(src, dst, count);
    else csimd_f32_to_f16_portable(src, dst, count);
}
#else
int csimd_f16c_available(void) { return 0; }

void csimd_f32_to_f16(const float *src, uint16_t *dst, int64_t count)
{
    csimd_f32_to_f16_portable(src, dst, count);
}
#endif
