/* Single-precision weight rows against a few single-precision vectors at
   once, for a linear layer fed a handful of tokens: each row is read from
   memory once and kept in cache while every vector takes its product, and
   the weights are used in the layout they are stored in (no copy a call).
   One fixed order of sums, so the x86-64-v3 road and the baseline one give
   the same bits:
   - blocks of 8 components feed one 8-lane accumulator, each product
     rounded before it is added; the lanes combine as
     ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7));
   - the last 0-7 components are added one after another, each product
     rounded first;
   - the bias, when given, is added last. */
#ifndef CSIMD_F32_ROWS_H
#define CSIMD_F32_ROWS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* out[v * out_stride + i] = dot(row i, vector v) + bias[i], for `count` rows
   of `dim` floats (`row_stride` from one row to the next) and `vectors`
   vectors of `dim` floats (`vector_stride` apart). `bias` may be NULL (no
   bias). Counts below 1 write nothing; a dimension below 1 gives the bias
   (or 0). */
void csimd_f32_rows_dot_vectors(const float *rows, int64_t count, int64_t dim, int64_t row_stride,
                                const float *vectors, int64_t vectors_count, int64_t vector_stride,
                                const float *bias, float *out, int64_t out_stride);

#ifdef __cplusplus
}
#endif

#endif
