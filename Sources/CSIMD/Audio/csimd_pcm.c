/*
 * Averages the channels of each audio frame into one mono float, from interleaved 8-, 16-, 24- or
 * 32-bit integer samples, interleaved floats or planar floats. Each kernel returns without writing
 * when channels or frames is below 1, then branches on mono, stereo or more channels. Integer
 * input is scaled so that negative full scale becomes -1. Where a loop takes several frames at a
 * time, a scalar loop finishes the remainder with the same arithmetic, so a frame's value does not
 * depend on which loop reached it. Nothing is kept between calls; dst must have room for frames
 * floats and must not overlap the source.
 */
#include "Audio/csimd_pcm.h"

#include <string.h>

/* Vector loads go through memcpy: the sources are file bytes at any
   alignment. Interleaved samples are little-endian, as the host must be. */
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the PCM kernels read little-endian samples straight into vectors"
#endif

typedef float v4f __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef uint32_t v4u __attribute__((vector_size(16)));
typedef uint16_t v8u16 __attribute__((vector_size(16)));
typedef uint8_t v16u8 __attribute__((vector_size(16)));

/* 24-bit frames need byte shuffles; wider machines get them in one
   instruction, the baseline build composes them. Same bits either way. */
#include "csimd_dispatch.h"

static inline v4f load4f(const uint8_t *p) { v4f v; memcpy(&v, p, sizeof v); return v; }
static inline v4i load4i(const uint8_t *p) { v4i v; memcpy(&v, p, sizeof v); return v; }
static inline v16u8 load16b(const uint8_t *p) { v16u8 v; memcpy(&v, p, sizeof v); return v; }
static inline void store4f(float *p, v4f v) { memcpy(p, &v, sizeof v); }
/* Converts lane values rather than reinterpreting bits; integers beyond 2^24 may round, as they do
   in the scalar casts of the tails. */
static inline v4f tofloat(v4i v) { return __builtin_convertvector(v, v4f); }

static inline float rd8(const uint8_t *p) { return (float)p[0]; }
static inline int32_t rd16(const uint8_t *p) { int16_t x; memcpy(&x, p, 2); return x; }
/* Puts the sample in the top 24 bits, so its sign bit becomes the sign of the int32 and the value
   is 256 times the sample. Bytes 00 00 80 give -2^31, which 0x1p-31f scales to -1. The low byte is
   zero, so the conversion to float is exact. */
static inline int32_t rd24(const uint8_t *p)
{
    return (int32_t)((uint32_t)p[0] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 24);
}
static inline int32_t rd32(const uint8_t *p) { int32_t x; memcpy(&x, p, 4); return x; }
static inline float rd24f(const uint8_t *p) { return (float)rd24(p); }
static inline float rd32f(const uint8_t *p) { return (float)rd32(p); }
static inline float rdf(const uint8_t *p) { float x; memcpy(&x, p, 4); return x; }

/* Three or more channels: four frames per step, one frame per lane, each
   lane summing its channels in channel order like the scalar tail. */
typedef float (*read_fn)(const uint8_t *);
/* Inlined by force so that the reader passed as rd can be folded into the loops instead of being
   called through a pointer for each sample. Needs n of at least 1, since channel 0 is read before
   the channel loop. The result is (sum - bias) * k, where bias is the sum that silence would give. */
static inline __attribute__((always_inline)) void mix_n(const uint8_t *s, int64_t width, int32_t n,
                                                        int64_t frames, float *dst, read_fn rd,
                                                        float bias, float k)
{
    const int64_t stride = width * n;
    int64_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const uint8_t *p = s + i * stride;
        /* Lanes are a stride apart: with three 24-bit channels the stride is 9, so the step at i =
           4 reads channel 0 at bytes 36, 45, 54 and 63. */
        v4f acc = {rd(p), rd(p + stride), rd(p + 2 * stride), rd(p + 3 * stride)};
        for (int32_t c = 1; c < n; ++c) {
            const uint8_t *q = p + c * width;
            acc += (v4f){rd(q), rd(q + stride), rd(q + 2 * stride), rd(q + 3 * stride)};
        }
        store4f(dst + i, (acc - bias) * k);
    }
    for (; i < frames; ++i) {
        const uint8_t *p = s + i * stride;
        float acc = rd(p);
        for (int32_t c = 1; c < n; ++c) acc += rd(p + c * width);
        dst[i] = (acc - bias) * k;
    }
}

void csimd_pcm8_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *restrict dst)
{
    if (channels < 1 || frames < 1) return;
    const uint8_t *restrict s = src;
    if (channels == 1) {
        /* Unsigned samples have their zero at 128: 0 gives -1, 128 gives 0 and 255 gives
           0.9921875. */
        for (int64_t i = 0; i < frames; ++i) dst[i] = (float)((int32_t)s[i] - 128) * 0x1p-7f;
    } else if (channels == 2) {
        const float k = 1.0f / 256.0f;
        int64_t i = 0;
        for (; i + 8 <= frames; i += 8) {
            v8u16 w;
            memcpy(&w, s + 2 * i, sizeof w);
            /* Each 16-bit lane holds one stereo frame, a channel per byte. Their sum is at most
               510, so it cannot overflow the lane. */
            const v8u16 pair = (w & 0xff) + (w >> 8);
            const v4i lo = __builtin_convertvector(__builtin_shufflevector(pair, pair, 0, 1, 2, 3), v4i);
            const v4i hi = __builtin_convertvector(__builtin_shufflevector(pair, pair, 4, 5, 6, 7), v4i);
            /* The sums were widened to signed lanes first because subtracting 256 from an unsigned
               16-bit lane would wrap for any sum below it. */
            store4f(dst + i, tofloat(lo - 256) * k);
            store4f(dst + i + 4, tofloat(hi - 256) * k);
        }
        for (; i < frames; ++i) dst[i] = (float)((int32_t)s[2 * i] + s[2 * i + 1] - 256) * k;
    } else {
        const float k = 1.0f / (float)(128 * channels);
        /* Removes the offset once from the whole sum: for three channels the bias is 384, so all
           zeros give -384 / 384 = -1. */
        mix_n(s, 1, channels, frames, dst, rd8, (float)(128 * channels), k);
    }
}

void csimd_pcm16_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *restrict dst)
{
    if (channels < 1 || frames < 1) return;
    const uint8_t *restrict s = src;
    if (channels == 1) {
        for (int64_t i = 0; i < frames; ++i) dst[i] = (float)rd16(s + 2 * i) * 0x1p-15f;
    } else if (channels == 2) {
        int64_t i = 0;
        /* A stereo frame is one 32-bit word: left in the low half, right in
           the high half; shifts split and sign-extend both. */
        for (; i + 8 <= frames; i += 8) {
            const v4i w0 = load4i(s + 4 * i), w1 = load4i(s + 4 * i + 16);
            /* The left shift is done unsigned because moving bits into the sign of a signed lane
               could overflow; the signed right shift then copies the sign down. The word
               0x0001FFFF splits into left -1 and right 1. */
            const v4i a0 = (v4i)((v4u)w0 << 16) >> 16, b0 = w0 >> 16;
            const v4i a1 = (v4i)((v4u)w1 << 16) >> 16, b1 = w1 >> 16;
            store4f(dst + i, tofloat(a0 + b0) * 0x1p-16f);
            store4f(dst + i + 4, tofloat(a1 + b1) * 0x1p-16f);
        }
        for (; i < frames; ++i) dst[i] = (float)(rd16(s + 4 * i) + rd16(s + 4 * i + 2)) * 0x1p-16f;
    } else {
        /* Integer sums are exact, so any order gives the same value. */
        const float k = 1.0f / (float)(32768 * channels);
        /* Widened before multiplying, so byte offsets into long sources are computed in 64 bits. */
        const int64_t stride = 2 * (int64_t)channels;
        int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const uint8_t *p = s + i * stride;
            v4i acc = {0, 0, 0, 0};
            for (int32_t c = 0; c < channels; ++c) {
                const uint8_t *q = p + 2 * c;
                acc += (v4i){rd16(q), rd16(q + stride), rd16(q + 2 * stride), rd16(q + 3 * stride)};
            }
            /* The sum rounds at most once, here, and only when it exceeds 2^24 in magnitude, which
               takes more than 512 channels. */
            store4f(dst + i, tofloat(acc) * k);
        }
        for (; i < frames; ++i) {
            int32_t acc = 0;
            for (int32_t c = 0; c < channels; ++c) acc += rd16(s + i * stride + 2 * c);
            dst[i] = (float)acc * k;
        }
    }
}

/* Byte masks that place three sample bytes in the low 24 bits of a lane;
   the shift by 8 then moves them to the top, dropping the filler byte. */
static const v16u8 mono24_lo = {0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0};
/* Indices start at 4 because this mask applies to a load from byte 8, while the fifth sample
   starts at byte 12. */
static const v16u8 mono24_hi = {4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0};
/* Stereo, from the 24 bytes of four frames loaded as bytes 0-15 (indices
   0-15) and bytes 8-23 (indices 16-31). */
static const v16u8 left24 = {0, 1, 2, 0, 6, 7, 8, 0, 12, 13, 14, 0, 26, 27, 28, 0};
/* The third frame's right sample straddles the loads: it occupies bytes 15, 16 and 17, which are
   index 15 of the first load and indices 24 and 25 of the second. */
static const v16u8 right24 = {3, 4, 5, 0, 9, 10, 11, 0, 15, 24, 25, 0, 29, 30, 31, 0};

/* Yields in each lane the same value as rd24, so shuffled samples and the scalar tail share one
   scale. */
static inline v4f top24(v16u8 bytes)
{
    v4u w;
    memcpy(&w, &bytes, sizeof w);
    return tofloat((v4i)(w << 8));
}

/* The macro takes the parameter list and the argument names separately, so a change to one must be
   made in the other. */
CSIMD_DISPATCH_VOID(csimd_pcm24_to_mono_f32,
                    (const void *src, int32_t channels, int64_t frames, float *restrict dst),
                    (src, channels, frames, dst))
{
    if (channels < 1 || frames < 1) return;
    const uint8_t *restrict s = src;
    if (channels == 1) {
        int64_t i = 0;
        for (; i + 8 <= frames; i += 8) {
            const uint8_t *p = s + 3 * i;
            /* The loads overlap to cover exactly the 24 bytes of eight samples; a second load from
               byte 12 would read 4 bytes past them. */
            const v16u8 a = load16b(p), b = load16b(p + 8);
            store4f(dst + i, top24(__builtin_shuffle(a, mono24_lo)) * 0x1p-31f);
            store4f(dst + i + 4, top24(__builtin_shuffle(b, mono24_hi)) * 0x1p-31f);
        }
        for (; i < frames; ++i) dst[i] = (float)rd24(s + 3 * i) * 0x1p-31f;
    } else if (channels == 2) {
        int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const uint8_t *p = s + 6 * i;
            const v16u8 a = load16b(p), b = load16b(p + 8);
            const v4f l = top24(__builtin_shuffle(a, b, left24));
            const v4f r = top24(__builtin_shuffle(a, b, right24));
            /* Added as floats because two samples near full scale would overflow a 32-bit integer.
               The sum may round, and the tail adds the same two floats so that it rounds alike. */
            store4f(dst + i, (l + r) * 0x1p-32f);
        }
        for (; i < frames; ++i) dst[i] = ((float)rd24(s + 6 * i) + (float)rd24(s + 6 * i + 3)) * 0x1p-32f;
    } else {
        const float k = 1.0f / (0x1p31f * (float)channels);
        mix_n(s, 3, channels, frames, dst, rd24f, 0.0f, k);
    }
}

void csimd_pcm32_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *restrict dst)
{
    if (channels < 1 || frames < 1) return;
    const uint8_t *restrict s = src;
    if (channels == 1) {
        /* The conversion keeps 24 significant bits, so the largest sample, 2147483647, rounds up
           to 2^31 and gives exactly 1, which the narrower formats never reach. */
        for (int64_t i = 0; i < frames; ++i) dst[i] = (float)rd32(s + 4 * i) * 0x1p-31f;
    } else if (channels == 2) {
        int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const v4i x = load4i(s + 8 * i), y = load4i(s + 8 * i + 16);
            /* x holds frames 0 and 1 and y frames 2 and 3, so the even lanes of the pair are left
               and the odd ones right. */
            const v4f l = tofloat(__builtin_shuffle(x, y, (v4i){0, 2, 4, 6}));
            const v4f r = tofloat(__builtin_shuffle(x, y, (v4i){1, 3, 5, 7}));
            store4f(dst + i, (l + r) * 0x1p-32f);
        }
        for (; i < frames; ++i) dst[i] = ((float)rd32(s + 8 * i) + (float)rd32(s + 8 * i + 4)) * 0x1p-32f;
    } else {
        const float k = 1.0f / (0x1p31f * (float)channels);
        mix_n(s, 4, channels, frames, dst, rd32f, 0.0f, k);
    }
}

void csimd_f32_to_mono_f32(const void *src, int32_t channels, int64_t frames, float *restrict dst)
{
    if (channels < 1 || frames < 1) return;
    const uint8_t *restrict s = src;
    if (channels == 1) {
        /* A plain copy: values beyond full scale, infinities and NaNs pass through unchanged, with
           no clipping. */
        memcpy(dst, s, (size_t)frames * sizeof(float));
    } else if (channels == 2) {
        int64_t i = 0;
        for (; i + 4 <= frames; i += 4) {
            const v4f x = load4f(s + 8 * i), y = load4f(s + 8 * i + 16);
            const v4f l = __builtin_shuffle(x, y, (v4i){0, 2, 4, 6});
            const v4f r = __builtin_shuffle(x, y, (v4i){1, 3, 5, 7});
            store4f(dst + i, (l + r) * 0.5f);
        }
        for (; i < frames; ++i) dst[i] = (rdf(s + 8 * i) + rdf(s + 8 * i + 4)) * 0.5f;
    } else {
        const float k = 1.0f / (float)channels;
        mix_n(s, 4, channels, frames, dst, rdf, 0.0f, k);
    }
}

/* Needs one readable plane of at least frames floats for each channel. */
void csimd_planar_to_mono_f32(const float *const *planes, uint32_t channels, int64_t frames, float *restrict dst)
{
    if (channels < 1 || frames < 1) return;
    if (channels == 1) {
        memcpy(dst, planes[0], (size_t)frames * sizeof(float));
    } else if (channels == 2) {
        const float *restrict a = planes[0], *restrict b = planes[1];
        for (int64_t i = 0; i < frames; ++i) dst[i] = (a[i] + b[i]) * 0.5f;
    } else {
        /* Channel by channel, so the sum's order is fixed: channel 0, then
           each further channel added in turn. */
        memcpy(dst, planes[0], (size_t)frames * sizeof(float));
        /* dst serves as the accumulator and holds unscaled sums until the last pass. Channels at
           0.5, 0.25 and 0 build up 0.75, which then becomes about 0.25. The order and factor match
           those of the interleaved float kernel. */
        for (uint32_t c = 1; c < channels; ++c) {
            const float *restrict x = planes[c];
            for (int64_t i = 0; i < frames; ++i) dst[i] += x[i];
        }
        const float k = 1.0f / (float)channels;
        for (int64_t i = 0; i < frames; ++i) dst[i] *= k;
    }
}
