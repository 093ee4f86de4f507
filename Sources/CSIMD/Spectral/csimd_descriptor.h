/* Descriptor frames of the sound measurements, the fused log-mel and
   descriptor pass of indexing, and the statistics of the built-in embedder.
   No state, no allocation for nFFT up to 2048. */
#ifndef CSIMD_DESCRIPTOR_H
#define CSIMD_DESCRIPTOR_H

#include <stdint.h>

#include "Spectral/csimd_dft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* F descriptor frames of nFFT samples centred at i x hop (zeros outside the
   samples): per frame the magnitude sum (energy), the magnitude-weighted
   mean frequency (centroid, Hz) and, with `computeFlux`, the positive
   spectral flux against the previous frame. magA, magB hold nFFT / 2 + 1
   floats. Writes the largest energy and the first frame that has it (0 and
   0 when every frame is empty). */
void csimd_descriptor_stft_f32(const csimd_dft_setup *setup, int32_t nFFT, int32_t hop, const float *samples,
                               int64_t count, const float *wEven, const float *wOdd, float binWidth, float *magA,
                               float *magB, int32_t frames,
                               int32_t computeFlux, float *energy, float *centroids, float *flux,
                               float *maxEnergyOut, int32_t *maxIndexOut);

/* The arguments of the fused pass, grouped by what they describe. */
typedef struct csimd_fused_pass {
    /* Framing: frames of nFFT samples centred at i x hop, windowed by the
       even and odd halves of the window. `paddedLength` and `repeatPad` as
       csimd_logmel_stft_f32 takes them. */
    const csimd_dft_setup *setup;
    int32_t nFFT;
    int32_t hop;
    const float *samples;
    int64_t count;
    int64_t paddedLength;
    int32_t repeatPad;
    const float *wEven;
    const float *wOdd;
    /* Scratch: nFFT / 2 + 1 power values (nFFT / 2 + 4 allocated). */
    float *power;
    /* Log-mel rows: melFrames rows of nMels bands into melOut. */
    float melScale;
    int32_t melFrames;
    int32_t nMels;
    const int32_t *melStarts;
    const int32_t *melCounts4;
    const int32_t *melOffsets;
    const float *melWeights;
    float *melOut;
    /* Descriptor frames: every descStride-th frame (1 or 2), descFrames of
       them; magA, magB hold nFFT / 2 + 1 floats. */
    float binWidth;
    int32_t computeFlux;
    int32_t descStride;
    int32_t descFrames;
    float *magA;
    float *magB;
    float *energy;
    float *centroids;
    float *flux;
    /* Which frames this call works (csimd_fused_rows). With ROWS_LATER the
       frames that are both a row and a descriptor frame keep their power in
       `kept` (nFFT / 2 + 4 floats each, by descriptor frame) and whether
       they were silent in `keptSilent`, and no row is written; ROWS_FROM_KEPT
       then writes only the rows, reading those frames' kept power rather
       than transforming them again. Together the two write what one call of
       ROWS_WITH_DESCRIPTORS writes, bit for bit. */
    int32_t rows;
    float *kept;
    uint8_t *keptSilent;
} csimd_fused_pass;

enum csimd_fused_rows { CSIMD_ROWS_WITH_DESCRIPTORS = 0, CSIMD_ROWS_LATER = 1, CSIMD_ROWS_FROM_KEPT = 2 };

typedef struct csimd_fused_result {
    float minimum;    /* the smallest mel value written (-100 when none) */
    float maxEnergy;  /* the largest descriptor energy (0 when every frame is empty) */
    int32_t maxIndex; /* the first descriptor frame that has it */
} csimd_fused_result;

/* One transform per frame for both the log-mel rows (as csimd_logmel_stft_f32
   reads and writes them, band energies multiplied by `melScale`) and the
   descriptor frames. A frame that is only a descriptor frame reads the
   samples with zeros outside them. With melScale 1 and no descriptor frames
   the rows equal those of csimd_logmel_stft_f32 bit for bit. */
csimd_fused_result csimd_fused_logmel_desc_f32(const csimd_fused_pass *pass);

/* Per band of a log-mel spectrogram (dB rows) and its linear power rows:
   mean, population standard deviation and maximum (floor -100); per frame:
   level (dB, -120 when silent), centroid as a fraction of the band count and
   spectral flatness (both 0 when silent). Returns at once when frames or
   bands is below 1. */
void csimd_handcrafted_mel_stats(const float *mel, const float *power, int32_t frames, int32_t bands,
                                 float *bandMean, float *bandStd, float *bandMax, float *frameLevel,
                                 float *frameCentroid, float *frameFlatness);

#ifdef __cplusplus
}
#endif

#endif
