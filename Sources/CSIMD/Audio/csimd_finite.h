/* Finiteness of a block of samples, as effect output is checked block by
   block. */
#ifndef CSIMD_FINITE_H
#define CSIMD_FINITE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* True when no sample is infinite or NaN; an empty block is finite. */
bool csimd_all_finite_f32(const float *x, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
