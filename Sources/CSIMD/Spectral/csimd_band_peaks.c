/*
 * Reduces ranges of values to their maxima, and turns byte columns into rows tile by tile. The two
 * functions are independent and write only to the caller's arrays.
 */
#include "Spectral/csimd_band_peaks.h"

#include <string.h>

float csimd_band_peaks_f32(const float *values, const int32_t *starts, const int32_t *ends, int64_t band_count,
                           float *peaks)
{
    float most = 0.0f;
    for (int64_t i = 0; i < band_count; ++i) {
        const int32_t start = starts[i];
        /* Read before the range is tested, so starts[i] must be a valid index even for an empty
           band. */
        float peak = values[start];
        for (int32_t k = start + 1; k < ends[i]; ++k) peak = values[k] > peak ? values[k] : peak;
        peaks[i] = peak;
        if (peak > most) most = peak;
    }
    return most;
}

/* Tiles keep both the strided reads and the strided writes inside the cache. */
enum { transpose_tile = 32 };

void csimd_transpose_u8(const uint8_t *src, int64_t rows, int64_t columns, int64_t dst_stride, int64_t dst_offset,
                        uint8_t *dst)
{
    if (rows < 1 || columns < 1) return;
    uint8_t *out = dst + dst_offset;
    if (columns == 1) {
        memcpy(out, src, (size_t)rows);
        return;
    }
    for (int64_t i0 = 0; i0 < columns; i0 += transpose_tile) {
        /* The last tile is cut short: 70 columns run as 0 to 32, 32 to 64 and 64 to 70. */
        const int64_t i1 = i0 + transpose_tile < columns ? i0 + transpose_tile : columns;
        for (int64_t j0 = 0; j0 < rows; j0 += transpose_tile) {
            const int64_t j1 = j0 + transpose_tile < rows ? j0 + transpose_tile : rows;
            for (int64_t i = i0; i < i1; ++i) {
                uint8_t *line = out + i * dst_stride;
                for (int64_t j = j0; j < j1; ++j) line[j] = src[i + j * columns];
            }
        }
    }
}
