/* Short-time spectral kernels of the audio analysis: log-mel spectrogram,
   YIN difference function and chroma profile. They use the packed real DFT
   of csimd_dft.h, keep no state and work in the caller's scratch. */
#ifndef CSIMD_SPECTRAL_H
#define CSIMD_SPECTRAL_H

#include <stdint.h>

#include "Spectral/csimd_dft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Log-mel spectrogram of centred frames over a signal padded (by zeros, or
   by repeating it whole when `repeatPad` is set) to `paddedLength` samples and
   reflected at both ends. Writes `frames` rows of `nMels` decibel values,
   never below -100, and the smallest value written to `minOut` (-100 when
   nothing was written; `minOut` may be null). `power` holds nFFT / 2 + 4
   floats. Band m sums melCounts4[m] (a multiple of 4) weights from
   melWeights + melOffsets[m] against power + melStarts[m]. Allocates nothing
   for nFFT up to 2048. */
void csimd_logmel_stft_f32(const csimd_dft_setup *setup, int32_t nFFT, int32_t hop, const float *signal,
                           int64_t count, int64_t paddedLength, int32_t repeatPad, const float *wEven,
                           const float *wOdd, float *re, float *im, float *outRe, float *outIm, float *power,
                           int32_t frames, int32_t nMels, const int32_t *melStarts, const int32_t *melCounts4,
                           const int32_t *melOffsets, const float *melWeights, float *melOut, float *minOut);

/* Band energy of one mel band: four running lanes (lane j takes the products
   i = j mod 4), added as (lane0 + lane1) + (lane2 + lane3). count4 is a
   multiple of 4. */
float csimd_mel_energy_f32(const float *weights, const float *power, int32_t count4);

/* 10 log10(max(e, 1e-10)) for n energies, never below -100. Whole groups of
   four use a polynomial logarithm (error below 1e-5 dB); the rest, and any
   group holding a value that is not finite, use the exact logarithm. */
void csimd_power_db_f32(const float *energy, float *out, int32_t n);

/* YIN difference function d(0 .. maxLag) over a window of w samples from x
   (which must hold w + maxLag samples), through DFTs of n points
   (n >= w + maxLag). The six scratch arrays hold n / 2 floats each.
   d(tau) = sum over j < w of (x[j] - x[j + tau])^2, negative results as 0. */
void csimd_yin_diff_f32(const csimd_dft_setup *forward, const csimd_dft_setup *inverse, int32_t n,
                        const float *x, int32_t w, int32_t maxLag, float *aRe, float *aIm, float *bRe,
                        float *bIm, float *cRe, float *cIm, float *diff);

/* Pitch-class profile of a sound: magnitudes of Hann-windowed frames of nFFT
   samples (nFFT at most 4096) summed per bin, peaks above 1.6 times their
   local mean added into chromaOut[chromaClass[k - chromaStart]] for the bins
   chromaStart .. chromaStart + chromaCount - 1. chromaOut (12 doubles) and
   strengthOut are always written; both stay 0 when nothing can be measured. */
void csimd_chroma_stft_f32(const csimd_dft_setup *setup, int32_t nFFT, const float *samples, int64_t count,
                           const float *wEven, const float *wOdd, float *re, float *im, float *outRe,
                           float *outIm, int32_t chromaStart, int32_t chromaCount, const uint8_t *chromaClass,
                           double *chromaOut, float *strengthOut);

#ifdef __cplusplus
}
#endif

#endif
