/* Single to half precision (IEEE 754 binary16): round to nearest, ties to
   even; overflow gives infinity of the same sign, NaN stays NaN (quieted,
   top payload bits kept), tiny values become subnormals or signed zero. */
#ifndef CSIMD_HALF_H
#define CSIMD_HALF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Uses the processor's F16C conversion when it has one, else the portable
   form; both give the same bits. */
void csimd_f32_to_f16(const float *src, uint16_t *dst, int64_t count);
/* The portable form alone. */
void csimd_f32_to_f16_portable(const float *src, uint16_t *dst, int64_t count);
/* 1 when csimd_f32_to_f16 takes the F16C road on this processor. */
int csimd_f16c_available(void);

#ifdef __cplusplus
}
#endif

#endif
