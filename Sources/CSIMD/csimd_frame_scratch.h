/* Scratch for kernels that window frames straight into the transform input:
   the frame, the transform's real input and its spectrum. Sizes up to
   CSIMD_FRAME_STACK points live in a block the caller keeps on its stack;
   larger ones take one heap block per call. */
#ifndef CSIMD_FRAME_SCRATCH_H
#define CSIMD_FRAME_SCRATCH_H

#include <stdlib.h>

#include "Spectral/csimd_dft_internal.h"

enum { CSIMD_FRAME_STACK = 2048 };

typedef struct {
    _Alignas(CSIMD_DFT_ALIGN) float frame[CSIMD_FRAME_STACK];
    _Alignas(CSIMD_DFT_ALIGN) float real[CSIMD_FRAME_STACK];
    _Alignas(CSIMD_DFT_ALIGN) float spectrum[CSIMD_FRAME_STACK / 2 + 1][2];
} FrameStack;

typedef struct {
    float *frame;
    float *real;
    float (*spectrum)[2];
    void *heap;
} FrameScratch;

static inline FrameScratch frameScratchMake(FrameStack *stack, int nFFT, int half) {
    FrameScratch s = {stack->frame, stack->real, stack->spectrum, NULL};
    if (nFFT > CSIMD_FRAME_STACK) {
        /* Frame, transform input and spectrum in one block. */
        const size_t floats = (size_t)nFFT * 2 + ((size_t)half + 1) * 2;
        const size_t bytes = (floats * sizeof(float) + CSIMD_DFT_ALIGN - 1) / CSIMD_DFT_ALIGN * CSIMD_DFT_ALIGN;
        s.heap = aligned_alloc(CSIMD_DFT_ALIGN, bytes);
        if (!s.heap) abort();
        s.real = (float *)s.heap;
        s.frame = s.real + nFFT;
        s.spectrum = (float(*)[2])(s.frame + nFFT);
    }
    return s;
}

static inline void frameScratchFree(FrameScratch *s) {
    free(s->heap);
    s->heap = NULL;
}

#endif
