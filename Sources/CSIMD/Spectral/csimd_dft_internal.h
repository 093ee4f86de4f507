/* For kernels that frame their own input: the forward transform on an
   interleaved real buffer, skipping the even/odd split and the packed
   rearrangement. The packed form's values are exactly twice spectrum[k]. */
#ifndef CSIMD_DFT_INTERNAL_H
#define CSIMD_DFT_INTERNAL_H

#include "Spectral/csimd_dft.h"

/* Buffers must be aligned to CSIMD_DFT_ALIGN bytes: `real` holds N floats
   (overwritten), `spectrum` N / 2 + 1 complex values. */
#define CSIMD_DFT_ALIGN 64
void csimd_dft_forward_interleaved(const csimd_dft_setup *setup, float *real, float (*spectrum)[2]);

#endif
