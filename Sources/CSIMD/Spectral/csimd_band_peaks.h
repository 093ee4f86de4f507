/* Picture kernels of the spectrogram: band peaks and byte columns written as
   image rows. No allocation, no state; any thread on its own buffers. */
#ifndef CSIMD_BAND_PEAKS_H
#define CSIMD_BAND_PEAKS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* peaks[i] = the largest of values[starts[i]] ... values[ends[i] - 1]
   (values[starts[i]] alone when ends[i] <= starts[i] + 1). Returns the largest
   peak, never below 0; 0 and nothing written when band_count < 1. */
float csimd_band_peaks_f32(const float *values, const int32_t *starts, const int32_t *ends, int64_t band_count,
                           float *peaks);

/* src is rows × columns bytes, row-major. Column i becomes destination row
   i: dst[offset + i × stride + j] = src[i + j × columns]. Nothing is written
   unless both rows and columns are at least 1. */
void csimd_transpose_u8(const uint8_t *src, int64_t rows, int64_t columns, int64_t dst_stride, int64_t dst_offset,
                        uint8_t *dst);

#ifdef __cplusplus
}
#endif

#endif
