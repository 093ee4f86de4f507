/* Kernels of the sound map: the nearest centroid of many vectors, the best
   k neighbours of one score row, and one epoch of the layout's stochastic
   gradient descent over a range of edges. */
#ifndef CSIMD_MAP_H
#define CSIMD_MAP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* For every row of a row-major rows x columns matrix, the index of its
   largest value; the first maximum wins (a later value must be strictly
   greater). columns < 2 writes 0 for every row; rows <= 0 writes nothing. */
void csimd_argmax_rows_f32(const float *values, int64_t rows, int64_t columns, int32_t *out);

/* The best k of one row of similarity scores, best first. Entry j is the
   sample candidates[j] (or j when candidates is null); the sample `own` is
   skipped. A candidate replaces the worst kept one only with a strictly
   greater score, so earlier candidates win ties. Ranks never filled get
   (fallback, 1); the others (sample, max(1 - score, 0)). k <= 0 writes
   nothing; k above 64 allocates its work buffers. */
void csimd_knn_select_row(const float *scores, int64_t candidate_count, const int32_t *candidates, int32_t own,
                          int32_t k, int32_t fallback, int32_t *out_idx, float *out_dist);

/* One epoch of the map layout over edges [first, end): attraction along each
   edge kept by its probability, repulsion from five drawn samples. The random
   numbers come from the counter `state` (SplitMix64 draws), so shards need no
   coordination. Each (x, y) pair of `positions` (2n floats, 8-byte aligned)
   is read and written as one relaxed 64-bit atomic, so shards may run on the
   same array at once. */
void csimd_map_sgd_shard(float *positions, const int32_t *heads, const int32_t *tails, const float *probabilities,
                         int64_t first, int64_t end, int64_t n, uint64_t state, float alpha);

#ifdef __cplusplus
}
#endif

#endif
