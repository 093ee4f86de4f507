/* Packed real DFT: N real samples held as N / 2 complex values, even samples
   in the real array and odd samples in the imaginary array.

   Forward: the output is twice the unnormalised DFT X[k] = sum x[n] e^(-2 pi i k n / N).
   outRe[0] holds 2 X[0] (DC), outIm[0] holds 2 X[N / 2] (Nyquist), and
   (outRe[k], outIm[k]) hold 2 X[k] for 1 <= k < N / 2.

   Inverse: takes a spectrum in that packed form and gives the unnormalised
   inverse y[n] = sum over k < N of Z[k] e^(+2 pi i k n / N), with Z[N - k] the
   conjugate of Z[k], written back in the even/odd form. So forward then
   inverse gives 2 N times the input.

   A setup is read-only once made and may run on several threads at once.
   Executing allocates nothing for N up to 2048; larger transforms take one
   temporary buffer from the heap. Input and output may be the same arrays. */
#ifndef CSIMD_DFT_H
#define CSIMD_DFT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct csimd_dft_setup csimd_dft_setup;

/* A setup for `length` points (forward when `forward` is non-zero), or null
   when that length cannot be set up (odd, below 2, or out of memory). */
csimd_dft_setup *csimd_dft_setup_create(int32_t length, int32_t forward);

/* Null is ignored. */
void csimd_dft_setup_destroy(csimd_dft_setup *setup);

/* Runs the transform on N / 2 values in each array. */
void csimd_dft_execute(const csimd_dft_setup *setup, const float *inRe, const float *inIm, float *outRe,
                       float *outIm);

int32_t csimd_dft_length(const csimd_dft_setup *setup);
int32_t csimd_dft_is_forward(const csimd_dft_setup *setup);

#ifdef __cplusplus
}
#endif

#endif
