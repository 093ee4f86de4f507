/* Softmax of rows in place, for the audio model's window attention, whose
   score rows are 64 wide and already in cache when their softmax runs.
   e^x is Cephes' single-precision polynomial (within 2 units in the last
   place of float's own, inputs clamped to [-87.3, 88.3]), each row shifted
   by its maximum first. One fixed order of sums, so the x86-64-v3 road and
   the baseline one give the same bits:
   - blocks of 8 elements feed one 8-lane sum; the lanes combine as
     ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7));
   - the last 0-7 elements are added one after another;
   - every element is then multiplied by 1 / sum. */
#ifndef CSIMD_SOFTMAX_H
#define CSIMD_SOFTMAX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `count` rows of `n` floats, `stride` from one row to the next, each made
   its softmax in place. Counts or widths below 1 write nothing. */
void csimd_f32_softmax_rows(float *rows, int64_t count, int64_t n, int64_t stride);

#ifdef __cplusplus
}
#endif

#endif
