/* Rows of brain floats (bfloat16: the upper half of a float) against
   single-precision vectors, for language model weights kept at the size the
   checkpoint stores them. Widening a brain float is exact. One fixed order
   of sums, so the x86-64-v3 road and the baseline one give the same bits:
   - blocks of 32 components feed four 8-lane accumulators (A takes
     components 0-7 of a block, B 8-15, C 16-23, D 24-31), each product
     rounded before it is added; they combine as (A + B) + (C + D) lane by
     lane, then ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7));
   - the last 0-31 components are added one after another, each product
     rounded first. */
#ifndef CSIMD_BF16_H
#define CSIMD_BF16_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* out[i] = dot(row i, x) for `count` rows of `dim` brain floats, row-major
   with `stride` elements from one row to the next. Counts below 1 write
   nothing; a dimension below 1 gives 0. */
void csimd_bf16_rows_dot(const uint16_t *rows, int64_t count, int64_t dim, int64_t stride, const float *x,
                         float *out);

/* out[t * outStride + i] = dot(row i, x + t * xStride) for `tokens` vectors,
   each sum in the order above, so the bits are those of csimd_bf16_rows_dot
   on each vector alone; a few vectors share each widened row (a prompt's
   few tokens read the weights once and widen them once per group). */
void csimd_bf16_rows_dot_tokens(const uint16_t *rows, int64_t count, int64_t dim, int64_t stride, const float *x,
                                int64_t tokens, int64_t xStride, float *out, int64_t outStride);

/* dst[i] = src[i] widened, for `count` brain floats. */
void csimd_bf16_to_f32(const uint16_t *src, float *dst, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
