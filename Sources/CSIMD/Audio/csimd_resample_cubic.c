#include "Audio/csimd_resample_cubic.h"

#include <math.h>

#include "csimd_dispatch.h"

static inline int64_t clamp_index(int64_t i, int64_t last) { return i < 0 ? 0 : (i > last ? last : i); }


static inline float cubic(float b, float c, float d, float e, float f)
{
    const float x = fmaf(3.0f, c - d, e) - b;
    const float y = fmaf(x, f, 2.0f * b - 5.0f * c + 4.0f * d - e);
    const float z = fmaf(y, f, d - b);
    return fmaf(z, 0.5f * f, c);
}

CSIMD_DISPATCH_VOID(csimd_resample_cubic_f32,
                    (const float *src, int64_t src_count, float *dst, int64_t dst_count, double ratio),
                    (src, src_count, dst, dst_count, ratio))
{
    if (src_count < 1 || dst_count < 1) return;
    const int64_t last = src_count - 1;
    for (int64_t i = 0; i < dst_count; ++i) {
        /* Every position below -2 or past the source reads the clamped
           edge, so clamping first gives the same output and keeps the
           conversion defined; a position that is not a number reads as 0. */
        double t = ratio * (double)i;
        if (t != t) t = 0.0;
        else if (t < -2.0) t = -2.0;
        else if (t > (double)src_count) t = (double)src_count;
        const double whole = trunc(t);
        const int64_t a = (int64_t)whole;
        const float f = (float)(t - whole);
        const float b = src[clamp_index(a - 1, last)];
        const float c = src[clamp_index(a, last)];
        const float d = src[clamp_index(a + 1, last)];
        const float e = src[clamp_index(a + 2, last)];
        dst[i] = cubic(b, c, d, e, f);
    }
}
