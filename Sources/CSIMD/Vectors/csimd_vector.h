/* Half precision (IEEE 754 binary16) to single precision. The widening is
   exact for every half, subnormals and signed zeros included, so the F16C
   road and the portable one give the same bits. */
#ifndef CSIMD_VECTOR_H
#define CSIMD_VECTOR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* `src` holds `count` little-endian 16-bit halves at any alignment (blobs
   come straight from the database). Counts below 1 write nothing. */
void csimd_f16_to_f32(const void *src, float *dst, int64_t count);
/* The portable form alone. */
void csimd_f16_to_f32_portable(const void *src, float *dst, int64_t count);

#ifdef __cplusplus
}
#endif

#endif
