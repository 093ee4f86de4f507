/*
 * Takes the bounds from the finite points, then sorts all point indices into a square grid by
 * counting: one pass sizes the cells, a second drops each index into its cell's range. Both passes
 * must compute the same cell for a point, or a write cursor would run into the next cell's range.
 */
#include "Map/csimd_spatial_grid.h"

#include <math.h>
#include <string.h>

static inline int32_t grid_cell(float v, float limit)
{
    /* NaN fails the first test and lands in cell 0. */
    if (!(v >= 0.0f)) return 0;
    if (v > limit) v = limit;
    return (int32_t)v;
}

void csimd_spatial_grid_build(const float *points, int64_t count, int32_t cells_per_axis, float bounds[4],
                              float *cell_size, int32_t *cell_start, int32_t *items)
{
    const int64_t cells = (int64_t)cells_per_axis * cells_per_axis;
    memset(cell_start, 0, (size_t)(cells + 1) * sizeof(int32_t));
    float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    for (int64_t i = 0; i < count; ++i) {
        const float x = points[2 * i], y = points[2 * i + 1];
        if (!isfinite(x) || !isfinite(y)) continue;
        min_x = x < min_x ? x : min_x;
        min_y = y < min_y ? y : min_y;
        max_x = x > max_x ? x : max_x;
        max_y = y > max_y ? y : max_y;
    }
    if (!(min_x <= max_x)) min_x = min_y = max_x = max_y = 0.0f;
    bounds[0] = min_x;
    bounds[1] = min_y;
    bounds[2] = max_x;
    bounds[3] = max_y;
    float extent = fmaxf(max_x - min_x, max_y - min_y);
    if (!(extent >= 1e-6f)) extent = 1e-6f;
    /* The slight enlargement keeps the largest coordinate inside the last cell: with extent 8 and
       4 cells the size is 2.0002, and 8 / 2.0002 truncates to 3, not 4. */
    const float size = extent / (float)cells_per_axis * 1.0001f;
    *cell_size = size;
    if (count <= 0) return;

    const float inverse = 1.0f / size;
    const float limit = (float)(cells_per_axis - 1);
    for (int64_t i = 0; i < count; ++i) {
        const int32_t column = grid_cell((points[2 * i] - min_x) * inverse, limit);
        const int32_t row = grid_cell((points[2 * i + 1] - min_y) * inverse, limit);
        cell_start[column + row * cells_per_axis + 1] += 1;
    }
    for (int64_t c = 0; c < cells; ++c) cell_start[c + 1] += cell_start[c];
    /* The running starts are consumed as write cursors, then restored. */
    for (int64_t i = 0; i < count; ++i) {
        const int32_t column = grid_cell((points[2 * i] - min_x) * inverse, limit);
        const int32_t row = grid_cell((points[2 * i + 1] - min_y) * inverse, limit);
        items[cell_start[column + row * cells_per_axis]++] = (int32_t)i;
    }
    /* Each cursor now stands at its cell's end, which is the next cell's start, so shifting up by
       one restores them: 2, 2, 3, 3 becomes 0, 2, 2, 3. Going downwards avoids overwriting unread
       entries. */
    for (int64_t c = cells; c > 0; --c) cell_start[c] = cell_start[c - 1];
    cell_start[0] = 0;
}
