/* Dot products of half-precision rows with single-precision queries. Both
   kernels keep one fixed order of sums, so the F16C/FMA road and the portable
   one give the same bits:
   - from 16 components on, blocks of 16 feed four 4-lane fused accumulators
     (A takes components 0-3 of a block, B 4-7, C 8-11, D 12-15), combined as
     (A + B) + (C + D) lane by lane, then (l0 + l1) + (l2 + l3);
   - of the rest, groups of 4 are multiplied lane-wise and the four products
     added one after another; the last 0-3 components by scalar fused
     multiply-add;
   - csimd_dot_f16_rows computes a dimension of 1-15 by scalar fused
     multiply-add over every component. */
#ifndef CSIMD_DOT_H
#define CSIMD_DOT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* out[i] = dot(row i, query) for `count` rows of `dim` halves, row-major.
   A dimension of 0 or less gives 0 for every row. */
void csimd_dot_f16_rows(const uint16_t *rows, int64_t count, int64_t dim, const float *query, float *out);

/* For every row, the largest dot product with any of `query_count` queries
   (row-major, `dim` floats each) and the index of that query; equal scores
   keep the earlier query. With one query or none, query 0 alone is scored
   exactly as csimd_dot_f16_rows scores it and every best index is 0. A row
   count below 1 writes nothing. */
void csimd_dot_f16_max_multi(const uint16_t *rows, int64_t count, int64_t dim, const float *queries,
                             int64_t query_count, float *max_out, int32_t *best_out);

/* The portable forms alone, for checking the fast road against. */
void csimd_dot_f16_rows_portable(const uint16_t *rows, int64_t count, int64_t dim, const float *query, float *out);
void csimd_dot_f16_max_multi_portable(const uint16_t *rows, int64_t count, int64_t dim, const float *queries,
                                      int64_t query_count, float *max_out, int32_t *best_out);

#ifdef __cplusplus
}
#endif

#endif
