/* Counting-sort build of the map's uniform point grid. No allocation: the
   caller owns every array. */
#ifndef CSIMD_SPATIAL_GRID_H
#define CSIMD_SPATIAL_GRID_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* points: x, y pairs of `count` points. Writes bounds (minX, minY, maxX, maxY)
   over the finite points (all 0 when there are none), the square cell size,
   cell_start (cells_per_axis² + 1 running starts) and items (`count` point
   indices grouped by cell, ascending within a cell). Cells are clamped as
   floats before any conversion, so a point that is not finite lands in a
   valid cell; callers never return such points. */
void csimd_spatial_grid_build(const float *points, int64_t count, int32_t cells_per_axis, float bounds[4],
                              float *cell_size, int32_t *cell_start, int32_t *items);

#ifdef __cplusplus
}
#endif

#endif
