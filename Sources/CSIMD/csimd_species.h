/* The species detector's numeric kernels: the model's input image of one
   3-second window (a 224 x 281 normalised log-mel spectrogram of 32 kHz mono
   audio), the silence test that keeps empty windows from the model, and the
   best-scoring species of one window. None of them allocates. */
#ifndef CSIMD_SPECIES_H
#define CSIMD_SPECIES_H

#include <stdint.h>

#include "Spectral/csimd_dft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The image's fixed geometry (the model's input contract). */
enum {
    CSIMD_SPECIES_WINDOW = 96000, /* samples at 32 kHz */
    CSIMD_SPECIES_DFT = 2048,
    CSIMD_SPECIES_HOP = 512,
    CSIMD_SPECIES_FRAMES = 188,
    CSIMD_SPECIES_BANDS = 128,
    CSIMD_SPECIES_KEPT_BANDS = 125, /* bands 1 ... 125 reach the image */
    CSIMD_SPECIES_ROWS = 224,
    CSIMD_SPECIES_COLUMNS = 281,
    CSIMD_SPECIES_POWER = 1028 /* bins 0 ... 1024 and three zeros */
};

/* Fills `horiz` (125 x 281, row 0 the highest kept band) from the first
   min(count, 96000) samples; the rest of the window is zeros, and the window
   is reflected about its own ends (the edge sample not repeated). The mel
   band b is the four-lane dot product of binCount4[b] power bins from
   binStart[b] with the weights from weightOffset[b]. The row tables are not
   read here; they are taken so that every stage has the same arguments.
   `power` holds 1028 floats, `db` 128 x 188; `re`, `im`, `outRe` and
   `outIm` (1024 floats each) are room for the packed transform, which this
   kernel does without: frames go straight into the transform's interleaved
   input. Does nothing without a forward setup of 2048 points. */
void birdnet_compute_horiz(const csimd_dft_setup *setup, const float *samples, int64_t count, const float *wEven,
                           const float *wOdd, const int32_t *binStart, const int32_t *binCount4,
                           const int32_t *weightOffset, const float *weights, const int32_t *colIdx0,
                           const int32_t *colIdx1, const float *colW0, const float *colW1, const int32_t *rowIdx0,
                           const int32_t *rowIdx1, const float *rowW0, const float *rowW1, float *re, float *im,
                           float *outRe, float *outIm, float *power, float *db, float *horiz);

/* birdnet_compute_horiz, then the 224 x 281 image, row-major, into `out`.
   Writes nothing without a usable setup. */
void csimd_birdnet_spectrogram_f32(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *wEven, const float *wOdd, const int32_t *binStart,
                                   const int32_t *binCount4, const int32_t *weightOffset, const float *weights,
                                   const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                                   const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1,
                                   const float *rowW0, const float *rowW1, float *re, float *im, float *outRe,
                                   float *outIm, float *power, float *db, float *horiz, float *out);

/* The same image with each value rounded to the nearest half (ties to even,
   as csimd_f32_to_f16 rounds), as half bit patterns. */
void csimd_birdnet_spectrogram_f16(const csimd_dft_setup *setup, const float *samples, int64_t count,
                                   const float *wEven, const float *wOdd, const int32_t *binStart,
                                   const int32_t *binCount4, const int32_t *weightOffset, const float *weights,
                                   const int32_t *colIdx0, const int32_t *colIdx1, const float *colW0,
                                   const float *colW1, const int32_t *rowIdx0, const int32_t *rowIdx1,
                                   const float *rowW0, const float *rowW1, float *re, float *im, float *outRe,
                                   float *outIm, float *power, float *db, float *horiz, uint16_t *out);

/* 1 when every sample's magnitude is strictly below `threshold` (also for
   count <= 0), else 0; a NaN sample is not silent. */
int csimd_is_silent_f32(const float *samples, int64_t count, float threshold);

/* The best scores at or above `floor`, at most k, by descending score (equal
   scores by ascending index), into outIndices and outScores; returns how many.
   `mask` (or null: every index allowed) holds bit j of word j / 64, lowest bit
   first, set for an allowed index. Once k are held, a score must be strictly
   greater than the smallest to enter. */
int csimd_species_top_candidates_f32(const float *scores, int32_t count, const uint64_t *mask, int32_t k,
                                     uint32_t *outIndices, float *outScores, float floor);

/* The same over half-precision scores (bit patterns); each score is compared
   with `floor` exactly, in single precision. */
int csimd_species_top_candidates_f16(const uint16_t *scores, int32_t count, const uint64_t *mask, int32_t k,
                                     uint32_t *outIndices, float *outScores, float floor);

#ifdef __cplusplus
}
#endif

#endif
